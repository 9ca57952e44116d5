#pragma once

#include "settings/RenderOptions.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

// Width and height of a frame in whole pixels.
struct VideoDimensions {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const VideoDimensions &, const VideoDimensions &) = default;
};

// Everything the user chooses for one render. A plain value: copied into every job, compared field
// by field to notice edits. Paths are absolute path texts.
struct RenderSettings {
  std::optional<QString> inputFolder;
  std::optional<QString> outputFile;
  std::optional<QString> ffmpegExecutable;
  std::optional<QString> ffprobeExecutable;
  RenderMode renderMode = RenderMode::videoMiravel;
  double segmentLength = 20.0;
  double targetClipLength = 3.0;
  double transitionLength = 0.5;
  std::int64_t fps = 30;
  OutputFormat outputFormat = OutputFormat::landscape1920x1080;
  SortMode sortMode = SortMode::filenameAscending;
  DuplicateClipSelection duplicateClipSelection = DuplicateClipSelection::first;
  // Photos of the input folder become still clips between the videos.
  bool includePhotos = true;
  // A photo's still clip zooms slowly towards the face (the picture's centre without one).
  bool photoZoom = false;
  bool removeAudio = true;
  bool takeMiddleSegment = true;
  double startOffset = 0.0;
  bool keepIntermediateClips = false;
  bool keepRenderCacheForReview = true;
  bool burnInClipNumbers = false;
  // The hardware encoder exists only in ffmpeg builds of another platform; stored settings that
  // ask for it keep it (the render falls back to libx264 there).
  VideoEncoder videoEncoder = VideoEncoder::x264;
  // The libx264 work per picture; settings stored without it mean small, what every encode was
  // made with before the choice existed.
  EncodingPreset encodingPreset = EncodingPreset::balanced;
  std::int64_t crf = 20;
  std::int64_t hardwareBitrateMbps = 12;
  bool stabilizationEnabled = false;
  StabilizationMethod stabilizationMethod = StabilizationMethod::vidstab;
  StabilizationStrength stabilizationStrength = StabilizationStrength::medium;
  bool stabilizationAnchorEnabled = false;
  double stabilizationAnchorX = 0.5;
  double stabilizationAnchorY = 0.5;
  double stabilizationAnchorSize = 0.35;
  bool bestSegmentDetectionEnabled = false;
  bool faceNormalizationEnabled = false;
  double targetFaceHeightRatio = 0.28;
  // The face crop follows the face frame by frame (eyes held in place, level, at the target height)
  // instead of one static crop per clip. Stored settings without it keep the static crop.
  bool faceTracking = true;
  // Text burnt into every clip: none, the capture date or the child's age.
  CaptionMode captionMode = CaptionMode::none;
  CaptionPosition captionPosition = CaptionPosition::bottomLeft;
  // The caption's letter height as a fraction of the frame height.
  double captionHeightRatio = 0.045;
  // Whether a clip whose only date is its file's modification date (a copy's date) gets a date or
  // age caption from it; without, such clips get none.
  bool captionModificationDates = false;
  // The child's day of birth, for age captions; without it the age comes from the file names.
  std::optional<QDate> birthDate;
  // A sound file laid under the whole film; none for no music.
  std::optional<QString> musicFile;
  double musicVolume = 0.8;
  // The level of the clips' own sound under the music (only when they keep their sound).
  double clipAudioVolume = 0.3;

  friend bool operator==(const RenderSettings &, const RenderSettings &) = default;
};

// The frame size of a render's clips and output. `firstSource` is the stored size of the first
// source in render order; only `keepOriginal` in the video time-lapse uses it.
VideoDimensions targetDimensions(OutputFormat format, RenderMode mode, VideoDimensions firstSource);

// The first rule the settings break, as the German message shown to the user; none when they are
// usable. The controller turns a message into an invalid-settings error.
std::optional<QString> validationMessage(const RenderSettings &settings);

// Why `outputFile` cannot take the film, as the German message shown to the user; none when it
// can: an existing folder cannot be replaced by a file, and ffmpeg writes MP4 only under the
// extensions .mp4, .m4v and .mov.
std::optional<QString> outputFileMessage(const QString &outputFile);
