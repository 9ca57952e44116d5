#include "model/ClipShapingSettings.h"

#include "settings/JsonFields.h"
#include "settings/SettingFields.h"

QJsonObject clipShapingSettings(const RenderSettings &settings, VideoDimensions target) {
  QJsonObject shaping{
      {QStringLiteral("targetWidth"), qint64(target.width)},
      {QStringLiteral("targetHeight"), qint64(target.height)},
  };
  visitSettingFields([&](const auto &field) {
    if (field.shapesClipsWhen && field.shapesClipsWhen(settings)) {
      writeJsonField(shaping, QString::fromLatin1(field.key), settings.*field.member);
    }
  });
  // Recorded only while clips keep their sound: clips of earlier versions carry their source's
  // sound as it was (other rates and channels, a little longer than the picture) and must be made
  // again, while clips without sound stay valid.
  if (!settings.removeAudio) {
    shaping.insert(QStringLiteral("clipSound"), QStringLiteral("aac-48000-stereo-picture-length"));
  }
  return shaping;
}
