#include "pipeline/FinalFilmCheck.h"

#include "pipeline/ClipSound.h"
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

// The length in `input`'s first stream when the arguments ask for streams, else its format's.
double measuredSeconds(JobContext &context, const QString &ffprobe, const QStringList &arguments,
                       const QString &input) {
  const std::optional<QJsonObject> json = probeJson(context, ffprobe, arguments, input);
  if (!json) {
    throw VideoProcessingError::ffprobeFailed(input, QString());
  }
  const QJsonArray streams = json->value(QStringLiteral("streams")).toArray();
  if (!streams.isEmpty()) {
    return numberField(streams.first().toObject(), QStringLiteral("duration"));
  }
  return numberField(json->value(QStringLiteral("format")).toObject(), QStringLiteral("duration"));
}

} // namespace

PlannedFilm plannedFilm(JobContext &context, const QString &ffprobe, const QStringList &clips,
                        const RenderSettings &settings, VideoDimensions target) {
  PlannedFilm plan{target, 0, settings.fps, {}};
  const QStringList videoDuration{
      QStringLiteral("-v"),  QStringLiteral("error"),         QStringLiteral("-select_streams"),
      QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=duration")};
  if (settings.transitionLength > 0 && clips.size() > 1) {
    const CrossfadeTimeline timeline = crossfadeTimeline(clips.size(), settings.targetClipLength,
                                                         settings.transitionLength, settings.fps);
    plan.clipPictureSeconds.assign(std::size_t(clips.size()),
                                   clipPictureSeconds(settings.targetClipLength, settings.fps));
    plan.clipPictureSeconds.back() = measuredSeconds(context, ffprobe, videoDuration,
                                                     QFileInfo(clips.last()).absoluteFilePath());
    plan.durationSeconds = double(timeline.clipStartFrames.back()) / double(settings.fps) +
                           plan.clipPictureSeconds.back();
    return plan;
  }
  // Back to back, each clip starts where the picture before ends.
  for (const QString &clip : clips) {
    plan.clipPictureSeconds.push_back(
        measuredSeconds(context, ffprobe, videoDuration, QFileInfo(clip).absoluteFilePath()));
    plan.durationSeconds += plan.clipPictureSeconds.back();
  }
  return plan;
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
