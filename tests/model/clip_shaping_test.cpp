#include "model/ClipShapingSettings.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QString compact(const QJsonObject &object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Projects record these objects; a project made by an earlier version must still match while its
// settings are unchanged, or every clip would be made again.
TEST(ClipShapingSettings, MatchWhatProjectsOfEarlierVersionsRecorded) {
  struct Case {
    std::string name;
    RenderSettings settings;
    QString recorded;
  };
  // Settings stored by earlier versions have no encoding preset and read as the slowest, the
  // one those versions encoded with.
  RenderSettings plain;
  plain.encodingPreset = EncodingPreset::small;
  RenderSettings everything = plain;
  everything.removeAudio = false;
  everything.stabilizationEnabled = true;
  everything.stabilizationAnchorEnabled = true;
  everything.faceNormalizationEnabled = true;
  // As read from a settings file of those versions, which had only the static crop.
  everything.faceTracking = false;
  everything.captionMode = CaptionMode::age;
  everything.birthDate = QDate(2019, 2, 28);
  everything.burnInClipNumbers = true;
  RenderSettings hardware;
  hardware.videoEncoder = VideoEncoder::videoToolbox;
  const RenderSettings fresh;
  const std::vector<Case> cases = {
      {"defaults", plain,
       R"j({"burnInClipNumbers":false,"crf":20,"faceNormalizationEnabled":false,"fps":30,)j"
       R"j("removeAudio":true,"stabilizationEnabled":false,"targetClipLength":3,)j"
       R"j("targetHeight":1080,"targetWidth":1920,"videoEncoder":"CPU: libx264"})j"},
      {"everything on", everything,
       R"j({"birthDate":"2019-02-28","burnInClipNumbers":true,"captionHeightRatio":0.045,)j"
       R"j("captionMode":"Alter","captionPosition":"Unten links","clipSound":)j"
       R"j("aac-48000-stereo-picture-length","crf":20,"faceNormalizationEnabled":true,"fps":30,)j"
       R"j("removeAudio":false,"stabilizationAnchorEnabled":true,"stabilizationAnchorSize":0.35,)j"
       R"j("stabilizationAnchorX":0.5,"stabilizationAnchorY":0.5,"stabilizationEnabled":true,)j"
       R"j("stabilizationMethod":"VidStab (empfohlen)","stabilizationStrength":"Mittel",)j"
       R"j("targetClipLength":3,"targetFaceHeightRatio":0.28,"targetHeight":1080,)j"
       R"j("targetWidth":1920,"videoEncoder":"CPU: libx264"})j"},
      {"hardware encoder", hardware,
       R"j({"burnInClipNumbers":false,"faceNormalizationEnabled":false,"fps":30,)j"
       R"j("hardwareBitrateMbps":12,"removeAudio":true,"stabilizationEnabled":false,)j"
       R"j("targetClipLength":3,"targetHeight":1080,"targetWidth":1920,)j"
       R"j("videoEncoder":"Hardware: VideoToolbox H.264"})j"},
      {"fresh settings, a faster preset", fresh,
       R"j({"burnInClipNumbers":false,"crf":20,"encodingPreset":"Ausgewogen",)j"
       R"j("faceNormalizationEnabled":false,"fps":30,"removeAudio":true,)j"
       R"j("stabilizationEnabled":false,"targetClipLength":3,"targetHeight":1080,)j"
       R"j("targetWidth":1920,"videoEncoder":"CPU: libx264"})j"},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(compact(clipShapingSettings(testCase.settings, {1920, 1080})).toStdString(),
              testCase.recorded.toStdString());
  }
}

// A clip made with the face followed differs from one with the static crop; without face
// normalisation the setting shapes nothing.
TEST(ClipShapingSettings, RecordFollowingTheFaceOnlyWhileItIsOn) {
  RenderSettings settings;
  settings.faceNormalizationEnabled = true;
  settings.faceTracking = true;
  EXPECT_EQ(clipShapingSettings(settings, {1920, 1080}).value("faceTracking"), QJsonValue(true));
  settings.faceTracking = false;
  EXPECT_FALSE(clipShapingSettings(settings, {1920, 1080}).contains("faceTracking"));
  settings.faceNormalizationEnabled = false;
  settings.faceTracking = true;
  EXPECT_FALSE(clipShapingSettings(settings, {1920, 1080}).contains("faceTracking"));
}

// A zooming still differs from a still one; with the zoom off, or without photos, clips of versions
// before it still match.
TEST(ClipShapingSettings, RecordTheStillsZoomOnlyWhileItShapesAClip) {
  RenderSettings settings;
  settings.includePhotos = true;
  settings.photoZoom = true;
  EXPECT_EQ(clipShapingSettings(settings, {1920, 1080}).value("photoZoom"), QJsonValue(true));
  settings.photoZoom = false;
  EXPECT_EQ(clipShapingSettings(settings, {1920, 1080}), clipShapingSettings({}, {1920, 1080}));
  settings.includePhotos = false;
  settings.photoZoom = true;
  EXPECT_FALSE(clipShapingSettings(settings, {1920, 1080}).contains("photoZoom"));
}
