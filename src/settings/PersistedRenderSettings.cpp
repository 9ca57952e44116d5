#include "settings/PersistedRenderSettings.h"

#include "settings/JsonFields.h"

#include <QFileInfo>

namespace {

// The one list of stored keys, shared by writing and reading so the two cannot drift apart.
template <typename Stored, typename Visit> void visitStoredFields(Stored &stored, Visit &&visit) {
  visit(QStringLiteral("inputFolderPath"), stored.inputFolderPath);
  visit(QStringLiteral("outputFilePath"), stored.outputFilePath);
  visit(QStringLiteral("ffmpegExecutablePath"), stored.ffmpegExecutablePath);
  visit(QStringLiteral("ffprobeExecutablePath"), stored.ffprobeExecutablePath);
  visit(QStringLiteral("renderMode"), stored.renderMode);
  visit(QStringLiteral("segmentLength"), stored.segmentLength);
  visit(QStringLiteral("targetClipLength"), stored.targetClipLength);
  visit(QStringLiteral("transitionLength"), stored.transitionLength);
  visit(QStringLiteral("fps"), stored.fps);
  visit(QStringLiteral("outputFormat"), stored.outputFormat);
  visit(QStringLiteral("sortMode"), stored.sortMode);
  visit(QStringLiteral("duplicateClipSelection"), stored.duplicateClipSelection);
  visit(QStringLiteral("removeAudio"), stored.removeAudio);
  visit(QStringLiteral("takeMiddleSegment"), stored.takeMiddleSegment);
  visit(QStringLiteral("startOffset"), stored.startOffset);
  visit(QStringLiteral("keepIntermediateClips"), stored.keepIntermediateClips);
  visit(QStringLiteral("keepRenderCacheForReview"), stored.keepRenderCacheForReview);
  visit(QStringLiteral("burnInClipNumbers"), stored.burnInClipNumbers);
  visit(QStringLiteral("videoEncoder"), stored.videoEncoder);
  visit(QStringLiteral("crf"), stored.crf);
  visit(QStringLiteral("hardwareBitrateMbps"), stored.hardwareBitrateMbps);
  visit(QStringLiteral("stabilizationEnabled"), stored.stabilizationEnabled);
  visit(QStringLiteral("stabilizationMethod"), stored.stabilizationMethod);
  visit(QStringLiteral("stabilizationStrength"), stored.stabilizationStrength);
  visit(QStringLiteral("stabilizationAnchorEnabled"), stored.stabilizationAnchorEnabled);
  visit(QStringLiteral("stabilizationAnchorX"), stored.stabilizationAnchorX);
  visit(QStringLiteral("stabilizationAnchorY"), stored.stabilizationAnchorY);
  visit(QStringLiteral("stabilizationAnchorSize"), stored.stabilizationAnchorSize);
  visit(QStringLiteral("bestSegmentDetectionEnabled"), stored.bestSegmentDetectionEnabled);
  visit(QStringLiteral("faceNormalizationEnabled"), stored.faceNormalizationEnabled);
  visit(QStringLiteral("targetFaceHeightRatio"), stored.targetFaceHeightRatio);
  visit(QStringLiteral("captionMode"), stored.captionMode);
  visit(QStringLiteral("captionPosition"), stored.captionPosition);
  visit(QStringLiteral("captionHeightRatio"), stored.captionHeightRatio);
  visit(QStringLiteral("birthDate"), stored.birthDate);
  visit(QStringLiteral("musicFile"), stored.musicFile);
  visit(QStringLiteral("musicVolume"), stored.musicVolume);
  visit(QStringLiteral("clipAudioVolume"), stored.clipAudioVolume);
}

// An empty path names no file: it is what a script or a hand-edited file writes for "none".
std::optional<QString> absolutePath(const std::optional<QString> &path) {
  if (!path || path->isEmpty()) {
    return std::nullopt;
  }
  return QFileInfo(*path).absoluteFilePath();
}

} // namespace

PersistedRenderSettings::PersistedRenderSettings(const RenderSettings &settings)
    : inputFolderPath(absolutePath(settings.inputFolder)),
      outputFilePath(absolutePath(settings.outputFile)),
      ffmpegExecutablePath(absolutePath(settings.ffmpegExecutable)),
      ffprobeExecutablePath(absolutePath(settings.ffprobeExecutable)),
      renderMode(settings.renderMode), segmentLength(settings.segmentLength),
      targetClipLength(settings.targetClipLength), transitionLength(settings.transitionLength),
      fps(settings.fps), outputFormat(settings.outputFormat), sortMode(settings.sortMode),
      duplicateClipSelection(settings.duplicateClipSelection), removeAudio(settings.removeAudio),
      takeMiddleSegment(settings.takeMiddleSegment), startOffset(settings.startOffset),
      keepIntermediateClips(settings.keepIntermediateClips),
      keepRenderCacheForReview(settings.keepRenderCacheForReview),
      burnInClipNumbers(settings.burnInClipNumbers), videoEncoder(settings.videoEncoder),
      crf(settings.crf), hardwareBitrateMbps(settings.hardwareBitrateMbps),
      stabilizationEnabled(settings.stabilizationEnabled),
      stabilizationMethod(settings.stabilizationMethod),
      stabilizationStrength(settings.stabilizationStrength),
      stabilizationAnchorEnabled(settings.stabilizationAnchorEnabled),
      stabilizationAnchorX(settings.stabilizationAnchorX),
      stabilizationAnchorY(settings.stabilizationAnchorY),
      stabilizationAnchorSize(settings.stabilizationAnchorSize),
      bestSegmentDetectionEnabled(settings.bestSegmentDetectionEnabled),
      faceNormalizationEnabled(settings.faceNormalizationEnabled),
      targetFaceHeightRatio(settings.targetFaceHeightRatio), captionMode(settings.captionMode),
      captionPosition(settings.captionPosition), captionHeightRatio(settings.captionHeightRatio),
      birthDate(settings.birthDate), musicFile(absolutePath(settings.musicFile)),
      musicVolume(settings.musicVolume), clipAudioVolume(settings.clipAudioVolume) {}

RenderSettings PersistedRenderSettings::render() const {
  const RenderSettings defaults;
  RenderSettings settings;
  settings.inputFolder = absolutePath(inputFolderPath);
  settings.outputFile = absolutePath(outputFilePath);
  settings.ffmpegExecutable = absolutePath(ffmpegExecutablePath);
  settings.ffprobeExecutable = absolutePath(ffprobeExecutablePath);
  settings.renderMode = renderMode.value_or(defaults.renderMode);
  settings.segmentLength = segmentLength;
  settings.targetClipLength = targetClipLength;
  settings.transitionLength = transitionLength;
  settings.fps = fps;
  settings.outputFormat = outputFormat;
  settings.sortMode = sortMode;
  settings.duplicateClipSelection =
      duplicateClipSelection.value_or(defaults.duplicateClipSelection);
  settings.removeAudio = removeAudio;
  settings.takeMiddleSegment = takeMiddleSegment;
  settings.startOffset = startOffset;
  settings.keepIntermediateClips = keepIntermediateClips;
  settings.keepRenderCacheForReview =
      keepRenderCacheForReview.value_or(defaults.keepRenderCacheForReview);
  settings.burnInClipNumbers = burnInClipNumbers.value_or(defaults.burnInClipNumbers);
  settings.videoEncoder = videoEncoder;
  settings.crf = crf;
  settings.hardwareBitrateMbps = hardwareBitrateMbps;
  settings.stabilizationEnabled = stabilizationEnabled;
  settings.stabilizationMethod = stabilizationMethod;
  settings.stabilizationStrength = stabilizationStrength;
  settings.stabilizationAnchorEnabled = stabilizationAnchorEnabled;
  settings.stabilizationAnchorX = stabilizationAnchorX;
  settings.stabilizationAnchorY = stabilizationAnchorY;
  settings.stabilizationAnchorSize = stabilizationAnchorSize;
  settings.bestSegmentDetectionEnabled =
      bestSegmentDetectionEnabled.value_or(defaults.bestSegmentDetectionEnabled);
  settings.faceNormalizationEnabled = faceNormalizationEnabled;
  settings.targetFaceHeightRatio = targetFaceHeightRatio;
  settings.captionMode = captionMode.value_or(defaults.captionMode);
  settings.captionPosition = captionPosition.value_or(defaults.captionPosition);
  settings.captionHeightRatio = captionHeightRatio.value_or(defaults.captionHeightRatio);
  settings.birthDate = birthDate;
  settings.musicFile = absolutePath(musicFile);
  settings.musicVolume = musicVolume.value_or(defaults.musicVolume);
  settings.clipAudioVolume = clipAudioVolume.value_or(defaults.clipAudioVolume);
  return settings;
}

QJsonObject persistedSettingsObject(const RenderSettings &settings) {
  const PersistedRenderSettings stored(settings);
  QJsonObject object;
  visitStoredFields(stored, JsonFieldWriter{object});
  return object;
}

QStringList defaultedSettingsKeys(const QJsonObject &object) {
  const QJsonObject defaults = persistedSettingsObject(RenderSettings{});
  QStringList keys;
  for (const QString &key : persistedSettingsKeys()) {
    if (!object.contains(key) && defaults.contains(key)) {
      keys.append(key);
    }
  }
  return keys;
}

std::optional<RenderSettings> settingsFromPersistedObject(const QJsonObject &object,
                                                          QString *error) {
  // A file written by hand or by a script names only what it changes; the rest is the default.
  QJsonObject complete = object;
  const QJsonObject defaults = persistedSettingsObject(RenderSettings{});
  for (const QString &key : defaultedSettingsKeys(object)) {
    complete.insert(key, defaults.value(key));
  }
  PersistedRenderSettings stored{RenderSettings{}};
  JsonObjectReader reader(complete);
  visitStoredFields(stored, JsonFieldReader{reader});
  if (!reader.ok()) {
    if (error) {
      *error = reader.error();
    }
    return std::nullopt;
  }
  return stored.render();
}

QStringList persistedSettingsKeys() {
  PersistedRenderSettings stored{RenderSettings{}};
  QStringList keys;
  visitStoredFields(stored, [&keys](const QString &key, const auto &) { keys.append(key); });
  return keys;
}
