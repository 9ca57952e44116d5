# Sourced by the benchmarks that render what a parent renders. Makes the music file MUSIC (a 240 s
# two-tone MP3) and sets the array `settings` to the render's options: crossfades, face crop,
# best segment, age captions, that music under the clips' own sound, the review cache kept.
parent_settings() {
  local music=$1
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=196:sample_rate=44100:duration=240" \
    -f lavfi -i "sine=frequency=294:sample_rate=44100:duration=240" -filter_complex amix=inputs=2 \
    -c:a libmp3lame -b:a 192k "$music"
  settings=(--set "videoEncoder=CPU: libx264" --set "outputFormat=Landscape 1920x1080 SDR"
    --set "sortMode=Aufnahmedatum aufsteigend" --set segmentLength=3 --set targetClipLength=3
    --set transitionLength=0.5 --set fps=30 --set faceNormalizationEnabled=true
    --set bestSegmentDetectionEnabled=true --set captionMode=Alter --set birthDate=2023-12-01
    --set "musicFile=$music" --set removeAudio=false --set keepRenderCacheForReview=true)
}
