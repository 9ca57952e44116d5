#include "pipeline/ClipShapingSettings.h"

QJsonObject clipShapingSettings(const RenderSettings &settings, VideoDimensions target) {
  QJsonObject shaping{
      {QStringLiteral("targetWidth"), qint64(target.width)},
      {QStringLiteral("targetHeight"), qint64(target.height)},
      {QStringLiteral("fps"), qint64(settings.fps)},
      {QStringLiteral("targetClipLength"), settings.targetClipLength},
      {QStringLiteral("videoEncoder"), rawValue(settings.videoEncoder)},
      {QStringLiteral("removeAudio"), settings.removeAudio},
      {QStringLiteral("stabilizationEnabled"), settings.stabilizationEnabled},
      {QStringLiteral("faceNormalizationEnabled"), settings.faceNormalizationEnabled},
      {QStringLiteral("burnInClipNumbers"), settings.burnInClipNumbers},
  };
  if (settings.videoEncoder == VideoEncoder::x264) {
    shaping.insert(QStringLiteral("crf"), qint64(settings.crf));
  } else {
    shaping.insert(QStringLiteral("hardwareBitrateMbps"), qint64(settings.hardwareBitrateMbps));
  }
  if (settings.stabilizationEnabled) {
    shaping.insert(QStringLiteral("stabilizationMethod"), rawValue(settings.stabilizationMethod));
    shaping.insert(QStringLiteral("stabilizationStrength"),
                   rawValue(settings.stabilizationStrength));
    shaping.insert(QStringLiteral("stabilizationAnchorEnabled"),
                   settings.stabilizationAnchorEnabled);
    if (settings.stabilizationAnchorEnabled) {
      shaping.insert(QStringLiteral("stabilizationAnchorX"), settings.stabilizationAnchorX);
      shaping.insert(QStringLiteral("stabilizationAnchorY"), settings.stabilizationAnchorY);
      shaping.insert(QStringLiteral("stabilizationAnchorSize"), settings.stabilizationAnchorSize);
    }
  }
  // Recorded only while clips keep their sound: clips of earlier versions carry their source's
  // sound as it was (other rates and channels, a little longer than the picture) and must be made
  // again, while clips without sound stay valid.
  if (!settings.removeAudio) {
    shaping.insert(QStringLiteral("clipSound"), QStringLiteral("aac-48000-stereo-picture-length"));
  }
  if (settings.faceNormalizationEnabled) {
    shaping.insert(QStringLiteral("targetFaceHeightRatio"), settings.targetFaceHeightRatio);
  }
  // Recorded only while captions are on, so that projects of versions without captions still
  // match when they stay off.
  if (settings.captionMode != CaptionMode::none) {
    shaping.insert(QStringLiteral("captionMode"), rawValue(settings.captionMode));
    shaping.insert(QStringLiteral("captionPosition"), rawValue(settings.captionPosition));
    shaping.insert(QStringLiteral("captionHeightRatio"), settings.captionHeightRatio);
    if (settings.captionMode == CaptionMode::age && settings.birthDate) {
      shaping.insert(QStringLiteral("birthDate"), settings.birthDate->toString(Qt::ISODate));
    }
  }
  return shaping;
}
