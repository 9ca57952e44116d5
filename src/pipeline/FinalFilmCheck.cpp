#include "pipeline/FinalFilmCheck.h"

#include "pipeline/ClipFrames.h"
#include "pipeline/CrossfadePlan.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// ffprobe's JSON about `input`; none when it cannot read it.
std::optional<QJsonObject> probeJson(JobContext &context, const QString &ffprobe,
                                     QStringList arguments, const QString &input) {
  arguments << QStringLiteral("-of") << QStringLiteral("json") << input;
  const ProcessResult result =
      context.service().run(ffprobe, arguments, std::nullopt, {}, context.cancellation());
  context.checkCancellation();
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  const QJsonDocument document = QJsonDocument::fromJson(result.output.toUtf8());
  return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

double numberField(const QJsonObject &object, const QString &key) {
  bool ok = false;
  const double value = object.value(key).toString().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

} // namespace

PlannedFilm plannedFilm(qsizetype clipCount, const RenderSettings &settings,
                        VideoDimensions target) {
  const double transitionSeconds = clipCount > 1 ? settings.transitionLength : 0;
  const CrossfadeTimeline timeline =
      crossfadeTimeline(clipCount, settings.targetClipLength, transitionSeconds, settings.fps);
  return PlannedFilm{target, framesSeconds(timeline.filmFrames(), settings.fps), settings.fps,
                     std::vector<double>(std::size_t(clipCount),
                                         framesSeconds(timeline.clipFrames, settings.fps))};
}

std::optional<AudioStreamFacts> checkFinishedFilm(JobContext &context, const QString &ffprobe,
                                                  const QString &film, const PlannedFilm &plan,
                                                  const QString &stepName) {
  const std::optional<QJsonObject> json = probeJson(
      context, ffprobe,
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
       QStringLiteral("stream=codec_type,width,height,sample_rate,channels:format=duration")},
      QFileInfo(film).absoluteFilePath());
  if (!json) {
    throw VideoProcessingError::incompleteOutput(stepName,
                                                 QStringLiteral("Sie lässt sich nicht öffnen."));
  }
  QJsonArray videoStreams;
  std::optional<AudioStreamFacts> sound;
  for (const QJsonValue &stream : json->value(QStringLiteral("streams")).toArray()) {
    const QString type = stream.toObject().value(QStringLiteral("codec_type")).toString();
    if (type == QLatin1String("video")) {
      videoStreams.append(stream);
    } else if (type == QLatin1String("audio") && !sound) {
      sound =
          AudioStreamFacts{qint64(numberField(stream.toObject(), QStringLiteral("sample_rate"))),
                           stream.toObject().value(QStringLiteral("channels")).toInteger()};
    }
  }
  if (videoStreams.size() != 1) {
    throw VideoProcessingError::incompleteOutput(
        stepName, QStringLiteral("Sie hat %1 statt einer Videospur.").arg(videoStreams.size()));
  }
  const QJsonObject video = videoStreams.first().toObject();
  const VideoDimensions size{video.value(QStringLiteral("width")).toInteger(),
                             video.value(QStringLiteral("height")).toInteger()};
  if (size != plan.size) {
    throw VideoProcessingError::incompleteOutput(
        stepName, QStringLiteral("Ihr Bild ist %1x%2 statt %3x%4 Pixel groß.")
                      .arg(size.width)
                      .arg(size.height)
                      .arg(plan.size.width)
                      .arg(plan.size.height));
  }
  const double duration =
      numberField(json->value(QStringLiteral("format")).toObject(), QStringLiteral("duration"));
  // A printed length is rounded to microseconds; that must not count against the frame.
  const double tolerance = 1.0 / double(std::max<std::int64_t>(1, plan.fps)) + 1e-3;
  if (!(std::abs(duration - plan.durationSeconds) <= tolerance)) {
    throw VideoProcessingError::incompleteOutput(
        stepName, QStringLiteral("Sie ist %1 statt %2 lang.")
                      .arg(germanSeconds(duration), germanSeconds(plan.durationSeconds)));
  }
  return sound;
}
