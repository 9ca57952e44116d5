#pragma once

#include "settings/RenderSettings.h"
#include "settings/SettingRanges.h"

#include <QString>

#include <optional>
#include <type_traits>

// One row per field of RenderSettings. Reading and writing the settings file, `--set`, the range
// checks, the window's number rows, the render report's labels and the record of what shapes a clip
// are all derived from these rows, so a new setting is one row here plus its form row and its
// behaviour.
template <typename Value> struct SettingField {
  // The key in the settings file and in `--set`.
  const char *key;
  Value RenderSettings::*member;
  // Path texts are stored absolute, and an empty text names no file.
  bool isPath = false;
  std::optional<SettingRange> range = std::nullopt;
  // When the field is recorded among the settings that shape a clip file: a cached clip made
  // under another value of it must be made again. None for fields that never shape a clip.
  bool (*shapesClipsWhen)(const RenderSettings &) = nullptr;
  // Keys of the first settings files must not be null; in keys added later null reads as absent,
  // as older writers of those keys may have left it.
  bool addedLater = false;
  // What a stored file without the key means, where that is not the default of fresh settings: a
  // setting added later whose earlier behaviour differs from what new settings start with.
  std::optional<Value> valueWhenAbsent = std::nullopt;
  // The label of the render report's line that shows the field, or `notInReport`. Every row says
  // one or the other, so that a new setting cannot be left out of the report by oversight.
  const char *reportLabel = nullptr;
};

// For fields the report leaves out: tool paths and keep options (the log names what they did),
// the morph's mode, and what the clip lines or the log already show.
inline constexpr char notInReport[] = "";

namespace setting_conditions {
inline bool always(const RenderSettings &) {
  return true;
}
// Recorded only while on, so that projects of versions without it still match; without photos it
// shapes no clip.
inline bool zoomsPhotos(const RenderSettings &s) {
  return s.includePhotos && s.photoZoom;
}
inline bool usesX264(const RenderSettings &s) {
  return s.videoEncoder == VideoEncoder::x264;
}
// Recorded only for the faster presets, so that clips of versions that knew only the slowest,
// whose settings read as that preset, still match.
inline bool usesFasterX264Preset(const RenderSettings &s) {
  return s.videoEncoder == VideoEncoder::x264 && s.encodingPreset != EncodingPreset::small;
}
inline bool usesHardwareEncoder(const RenderSettings &s) {
  return s.videoEncoder != VideoEncoder::x264;
}
inline bool stabilizes(const RenderSettings &s) {
  return s.stabilizationEnabled;
}
inline bool stabilizesOnAnchor(const RenderSettings &s) {
  return s.stabilizationEnabled && s.stabilizationAnchorEnabled;
}
inline bool normalizesFaces(const RenderSettings &s) {
  return s.faceNormalizationEnabled;
}
// Recorded only while the face is followed, so that projects of versions with the static crop
// alone still match while it stays off.
inline bool tracksFaces(const RenderSettings &s) {
  return s.faceNormalizationEnabled && s.faceTracking;
}
// Caption fields are recorded only while captions are on, so that projects of versions without
// captions still match while they stay off.
inline bool showsCaptions(const RenderSettings &s) {
  return s.captionMode != CaptionMode::none;
}
// Recorded only while on, so that projects of versions without it still match.
inline bool captionsFromModificationDates(const RenderSettings &s) {
  return showsCaptions(s) && s.captionModificationDates;
}
inline bool showsAgeFromBirthDate(const RenderSettings &s) {
  return s.captionMode == CaptionMode::age && s.birthDate.has_value();
}
} // namespace setting_conditions

// Calls `visit` with every row, in the order of the settings file.
template <typename Visit> void visitSettingFields(Visit &&visit) {
  namespace when = setting_conditions;
  using S = RenderSettings;
  visit(SettingField<std::optional<QString>>{.key = "inputFolderPath",
                                             .member = &S::inputFolder,
                                             .isPath = true,
                                             .reportLabel = "Input-Ordner"});
  visit(SettingField<std::optional<QString>>{
      .key = "outputFilePath", .member = &S::outputFile, .isPath = true, .reportLabel = "Output"});
  visit(SettingField<std::optional<QString>>{.key = "ffmpegExecutablePath",
                                             .member = &S::ffmpegExecutable,
                                             .isPath = true,
                                             .reportLabel = notInReport});
  visit(SettingField<std::optional<QString>>{.key = "ffprobeExecutablePath",
                                             .member = &S::ffprobeExecutable,
                                             .isPath = true,
                                             .reportLabel = notInReport});
  visit(SettingField<RenderMode>{.key = "renderMode",
                                 .member = &S::renderMode,
                                 .addedLater = true,
                                 .reportLabel = notInReport});
  visit(SettingField<double>{.key = "segmentLength",
                             .member = &S::segmentLength,
                             .range = SettingRange{1, 120, 1, 2},
                             .reportLabel = "Segmentlänge"});
  visit(SettingField<double>{.key = "targetClipLength",
                             .member = &S::targetClipLength,
                             .range = SettingRange{0.5, 30, 0.5, 2},
                             .shapesClipsWhen = when::always,
                             .reportLabel = "Ziellänge pro Clip"});
  visit(SettingField<double>{.key = "transitionLength",
                             .member = &S::transitionLength,
                             .range = SettingRange{0, 5, 0.1, 2},
                             .reportLabel = "Übergangslänge"});
  visit(SettingField<std::int64_t>{.key = "fps",
                                   .member = &S::fps,
                                   .range = SettingRange{1, 120, 1, 0},
                                   .shapesClipsWhen = when::always,
                                   .reportLabel = "FPS"});
  visit(SettingField<OutputFormat>{
      .key = "outputFormat", .member = &S::outputFormat, .reportLabel = "Format"});
  visit(SettingField<SortMode>{
      .key = "sortMode", .member = &S::sortMode, .reportLabel = "Sortierung"});
  visit(SettingField<DuplicateClipSelection>{.key = "duplicateClipSelection",
                                             .member = &S::duplicateClipSelection,
                                             .addedLater = true,
                                             .reportLabel = "Mehrfach-Versionen"});
  // Settings stored before photos could join the film go on without them.
  visit(SettingField<bool>{.key = "includePhotos",
                           .member = &S::includePhotos,
                           .addedLater = true,
                           .valueWhenAbsent = false,
                           .reportLabel = "Fotos als Standbilder"});
  visit(SettingField<bool>{.key = "photoZoom",
                           .member = &S::photoZoom,
                           .shapesClipsWhen = when::zoomsPhotos,
                           .addedLater = true,
                           .reportLabel = "Fotos als Standbilder"});
  visit(SettingField<bool>{.key = "removeAudio",
                           .member = &S::removeAudio,
                           .shapesClipsWhen = when::always,
                           .reportLabel = "Audio entfernen"});
  visit(SettingField<bool>{.key = "takeMiddleSegment",
                           .member = &S::takeMiddleSegment,
                           .reportLabel = "Segment aus Mitte"});
  visit(SettingField<double>{.key = "startOffset",
                             .member = &S::startOffset,
                             .range = SettingRange{-60, 60, 0.5, 2},
                             .reportLabel = notInReport});
  visit(SettingField<bool>{.key = "keepIntermediateClips",
                           .member = &S::keepIntermediateClips,
                           .reportLabel = notInReport});
  visit(SettingField<bool>{.key = "keepRenderCacheForReview",
                           .member = &S::keepRenderCacheForReview,
                           .addedLater = true,
                           .reportLabel = notInReport});
  visit(SettingField<bool>{.key = "burnInClipNumbers",
                           .member = &S::burnInClipNumbers,
                           .shapesClipsWhen = when::always,
                           .addedLater = true,
                           .reportLabel = "Clipnummern eingeblendet"});
  visit(SettingField<VideoEncoder>{.key = "videoEncoder",
                                   .member = &S::videoEncoder,
                                   .shapesClipsWhen = when::always,
                                   .reportLabel = "Encoder"});
  visit(SettingField<std::int64_t>{.key = "crf",
                                   .member = &S::crf,
                                   .range = SettingRange{0, 51, 1, 0},
                                   .shapesClipsWhen = when::usesX264,
                                   .reportLabel = notInReport});
  visit(SettingField<EncodingPreset>{.key = "encodingPreset",
                                     .member = &S::encodingPreset,
                                     .shapesClipsWhen = when::usesFasterX264Preset,
                                     .addedLater = true,
                                     .valueWhenAbsent = EncodingPreset::small,
                                     .reportLabel = notInReport});
  visit(SettingField<std::int64_t>{.key = "hardwareBitrateMbps",
                                   .member = &S::hardwareBitrateMbps,
                                   .range = SettingRange{2, 80, 1, 0},
                                   .shapesClipsWhen = when::usesHardwareEncoder,
                                   .reportLabel = notInReport});
  visit(SettingField<bool>{.key = "stabilizationEnabled",
                           .member = &S::stabilizationEnabled,
                           .shapesClipsWhen = when::always,
                           .reportLabel = "Stabilisierung"});
  visit(SettingField<StabilizationMethod>{.key = "stabilizationMethod",
                                          .member = &S::stabilizationMethod,
                                          .shapesClipsWhen = when::stabilizes,
                                          .reportLabel = "Stabilisierung"});
  visit(SettingField<StabilizationStrength>{.key = "stabilizationStrength",
                                            .member = &S::stabilizationStrength,
                                            .shapesClipsWhen = when::stabilizes,
                                            .reportLabel = "Stabilisierungsstärke"});
  visit(SettingField<bool>{.key = "stabilizationAnchorEnabled",
                           .member = &S::stabilizationAnchorEnabled,
                           .shapesClipsWhen = when::stabilizes,
                           .reportLabel = "Stabilisierung Hintergrund-Anker"});
  visit(SettingField<double>{.key = "stabilizationAnchorX",
                             .member = &S::stabilizationAnchorX,
                             .range = SettingRange{0, 1, 0.01, 2},
                             .shapesClipsWhen = when::stabilizesOnAnchor,
                             .reportLabel = "Stabilisierung Hintergrund-Anker"});
  visit(SettingField<double>{.key = "stabilizationAnchorY",
                             .member = &S::stabilizationAnchorY,
                             .range = SettingRange{0, 1, 0.01, 2},
                             .shapesClipsWhen = when::stabilizesOnAnchor,
                             .reportLabel = "Stabilisierung Hintergrund-Anker"});
  visit(SettingField<double>{.key = "stabilizationAnchorSize",
                             .member = &S::stabilizationAnchorSize,
                             .range = SettingRange{0.15, 0.8, 0.01, 2},
                             .shapesClipsWhen = when::stabilizesOnAnchor,
                             .reportLabel = "Stabilisierung Hintergrund-Anker"});
  visit(SettingField<bool>{.key = "bestSegmentDetectionEnabled",
                           .member = &S::bestSegmentDetectionEnabled,
                           .addedLater = true,
                           .reportLabel = "Bestes Segment automatisch"});
  visit(SettingField<bool>{.key = "faceNormalizationEnabled",
                           .member = &S::faceNormalizationEnabled,
                           .shapesClipsWhen = when::always,
                           .reportLabel = "Face Size Normalization"});
  visit(SettingField<double>{.key = "targetFaceHeightRatio",
                             .member = &S::targetFaceHeightRatio,
                             .range = SettingRange{0.18, 0.4, 0.01, 2},
                             .shapesClipsWhen = when::normalizesFaces,
                             .reportLabel = "Face Size Normalization"});
  visit(SettingField<bool>{.key = "faceTracking",
                           .member = &S::faceTracking,
                           .shapesClipsWhen = when::tracksFaces,
                           .addedLater = true,
                           .valueWhenAbsent = false,
                           .reportLabel = "Gesichtsausrichtung"});
  visit(SettingField<CaptionMode>{.key = "captionMode",
                                  .member = &S::captionMode,
                                  .shapesClipsWhen = when::showsCaptions,
                                  .addedLater = true,
                                  .reportLabel = "Beschriftung"});
  visit(SettingField<CaptionPosition>{.key = "captionPosition",
                                      .member = &S::captionPosition,
                                      .shapesClipsWhen = when::showsCaptions,
                                      .addedLater = true,
                                      .reportLabel = "Beschriftung"});
  // Shown in percent with two decimals, so four as a fraction.
  visit(SettingField<double>{.key = "captionHeightRatio",
                             .member = &S::captionHeightRatio,
                             .range = SettingRange{0.02, 0.1, 0.005, 4},
                             .shapesClipsWhen = when::showsCaptions,
                             .addedLater = true,
                             .reportLabel = "Beschriftung"});
  visit(SettingField<bool>{.key = "captionModificationDates",
                           .member = &S::captionModificationDates,
                           .shapesClipsWhen = when::captionsFromModificationDates,
                           .addedLater = true,
                           .reportLabel = notInReport});
  visit(SettingField<std::optional<QDate>>{.key = "birthDate",
                                           .member = &S::birthDate,
                                           .shapesClipsWhen = when::showsAgeFromBirthDate,
                                           .reportLabel = "Geburtsdatum"});
  visit(SettingField<std::optional<QString>>{
      .key = "musicFile", .member = &S::musicFile, .isPath = true, .reportLabel = "Musik"});
  visit(SettingField<double>{.key = "musicVolume",
                             .member = &S::musicVolume,
                             .range = SettingRange{0, 1, 0.01, 2},
                             .addedLater = true,
                             .reportLabel = "Musik"});
  visit(SettingField<double>{.key = "clipAudioVolume",
                             .member = &S::clipAudioVolume,
                             .range = SettingRange{0, 1, 0.01, 2},
                             .addedLater = true,
                             .reportLabel = "Musik"});
}

// The report label of the row of `member`; empty for a field the report leaves out.
template <typename Value> QString settingReportLabel(Value RenderSettings::*member) {
  QString label;
  visitSettingFields([&](const auto &field) {
    if constexpr (std::is_same_v<decltype(field.member), Value RenderSettings::*>) {
      if (field.member == member) {
        label = QString::fromUtf8(field.reportLabel);
      }
    }
  });
  return label;
}
