#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <cstdint>
#include <optional>

// The facts of a source's first picture stream (cover art does not count as one).
struct VideoStreamFacts {
  // The stored size, each side made even and at least 2; a rotation flag is not applied.
  VideoDimensions storedSize;
  // The sample (pixel) aspect ratio; 1:1 when the file states none or an unusable one.
  std::int64_t sampleAspectNumerator = 1;
  std::int64_t sampleAspectDenominator = 1;
  // ffprobe's names ("bt709", "arib-std-b67", "smpte2084", ...); empty when unknown.
  QString colorTransfer;
  QString colorPrimaries;
  QString colorSpace;
  // The rotation the stream's display matrix asks for, in degrees as ffprobe states it (90, -90,
  // 180, ...); 0 when the stream has none. ffmpeg applies it while decoding.
  std::int64_t rotationDegrees = 0;
  // Where the picture ends, in seconds from the file's start (the earliest start of its streams,
  // where ffmpeg's input seeking counts from); none when the probe states no length of its own.
  std::optional<double> endSeconds = std::nullopt;
  friend bool operator==(const VideoStreamFacts &, const VideoStreamFacts &) = default;
};

// Whether the rotation turns the picture on its side, so that its width and height swap.
bool isQuarterTurned(const VideoStreamFacts &picture);

// The stored size as decoded frames arrive: width and height swapped for a quarter turn.
VideoDimensions displayedSize(const VideoStreamFacts &picture);

// The facts of a source's first sound stream.
struct AudioStreamFacts {
  std::int64_t sampleRate = 0;
  std::int64_t channels = 0;
  friend bool operator==(const AudioStreamFacts &, const AudioStreamFacts &) = default;
};

// Everything a render needs to know of one source, from one ffprobe call.
struct MediaFacts {
  double durationSeconds = 0;
  std::optional<VideoStreamFacts> video;
  std::optional<AudioStreamFacts> audio;
  // The container's "creation_time" tag and QuickTime's "com.apple.quicktime.creationdate" key,
  // as written (the latter carries its time zone); none when absent.
  std::optional<QString> creationTimeTag;
  std::optional<QString> quickTimeCreationDate;
  friend bool operator==(const MediaFacts &, const MediaFacts &) = default;
};
