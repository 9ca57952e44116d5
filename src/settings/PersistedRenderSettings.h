#pragma once

#include "settings/RenderSettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The form in which RenderSettings are stored: paths as absolute path texts, and the fields that
// later versions added are optional, so that older settings files still load.
struct PersistedRenderSettings {
  std::optional<QString> inputFolderPath;
  std::optional<QString> outputFilePath;
  std::optional<QString> ffmpegExecutablePath;
  std::optional<QString> ffprobeExecutablePath;
  std::optional<RenderMode> renderMode;
  double segmentLength;
  double targetClipLength;
  double transitionLength;
  std::int64_t fps;
  OutputFormat outputFormat;
  SortMode sortMode;
  std::optional<DuplicateClipSelection> duplicateClipSelection;
  bool removeAudio;
  bool takeMiddleSegment;
  double startOffset;
  bool keepIntermediateClips;
  std::optional<bool> keepRenderCacheForReview;
  std::optional<bool> burnInClipNumbers;
  VideoEncoder videoEncoder;
  std::int64_t crf;
  std::int64_t hardwareBitrateMbps;
  bool stabilizationEnabled;
  StabilizationMethod stabilizationMethod;
  StabilizationStrength stabilizationStrength;
  bool stabilizationAnchorEnabled;
  double stabilizationAnchorX;
  double stabilizationAnchorY;
  double stabilizationAnchorSize;
  std::optional<bool> bestSegmentDetectionEnabled;
  bool faceNormalizationEnabled;
  double targetFaceHeightRatio;
  std::optional<CaptionMode> captionMode;
  std::optional<CaptionPosition> captionPosition;
  std::optional<double> captionHeightRatio;
  std::optional<QDate> birthDate;
  std::optional<QString> musicFile;
  std::optional<double> musicVolume;
  std::optional<double> clipAudioVolume;

  // Every optional field receives the setting's value, so only absent paths are left out.
  explicit PersistedRenderSettings(const RenderSettings &settings);

  // Absent optional fields take the defaults of a new RenderSettings; path texts become absolute.
  RenderSettings render() const;

  friend bool operator==(const PersistedRenderSettings &,
                         const PersistedRenderSettings &) = default;
};

// Every key of the stored form, in declared order.
QStringList persistedSettingsKeys();

// The JSON object of the stored form; its keys are the field names of PersistedRenderSettings.
QJsonObject persistedSettingsObject(const RenderSettings &settings);

// The keys that `object` leaves out and that have a default value, in declared order: those a
// reading of it fills in from the defaults.
QStringList defaultedSettingsKeys(const QJsonObject &object);

// Reading of that object: a missing key takes its default (see defaultedSettingsKeys); a value of
// the wrong type or a text that is no raw value fails with a German description naming the key.
// Unknown keys are ignored.
std::optional<RenderSettings> settingsFromPersistedObject(const QJsonObject &object,
                                                          QString *error);
