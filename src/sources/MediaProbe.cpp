/*
 * Measures a media file with one ffprobe run and turns the JSON answer into MediaFacts. probeMedia
 * builds the argument list, runs the process and hands its merged output to parseMediaFacts, which
 * cuts out the JSON object, insists on a usable container duration and then reads the first usable
 * picture stream and the first sound stream. The parsing functions share no state and answer
 * unusable input with an empty optional; probeMedia is where that becomes an exception.
 */
#include "sources/MediaProbe.h"

#include "job/FFmpegStep.h"

#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Rounds down to an even number, so 1081 becomes 1080; 1 would round to 0 and is lifted to 2. The
// caller passes positive values only.
std::int64_t evenAtLeastTwo(std::int64_t value) {
  const std::int64_t even = value - value % 2;
  return even == 0 ? 2 : even;
}

// ffprobe reads an argument that looks like an option as one; an absolute path never does.
QString probeArgument(const QString &file) {
  return QFileInfo(file).absoluteFilePath();
}

// Standard output and standard error arrive merged: the JSON object is the text from the first
// line that opens it to the last line that closes it.
std::optional<QJsonObject> jsonObjectIn(const QString &output) {
  qsizetype begin = 0;
  // Output that starts with the brace has no line break before it; otherwise the brace must follow
  // a line break, so one in the middle of a message line is not taken for the start.
  if (!output.startsWith(QLatin1Char('{'))) {
    begin = output.indexOf(QStringLiteral("\n{"));
    if (begin < 0) {
      return std::nullopt;
    }
    // Steps over the line break, onto the brace itself.
    ++begin;
  }
  const qsizetype end = output.lastIndexOf(QLatin1Char('}'));
  // Also covers output without a closing brace, where `end` is -1.
  if (end < begin) {
    return std::nullopt;
  }
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(output.mid(begin, end - begin + 1).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::nullopt;
  }
  return document.object();
}

// ffprobe writes some numbers as JSON numbers and others (sample_rate) as strings.
std::optional<std::int64_t> positiveWholeNumber(const QJsonValue &value) {
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Below 1e12 a double holds whole numbers exactly, so the cast loses nothing.
    if (number >= 1 && number < 1e12 && std::floor(number) == number) {
      return std::int64_t(number);
    }
    return std::nullopt;
  }
  bool ok = false;
  // A missing key gives an empty string here, which fails to convert and ends as none, as does
  // text like "N/A".
  const qlonglong number = value.toString().toLongLong(&ok);
  return ok && number > 0 ? std::optional<std::int64_t>(number) : std::nullopt;
}

// Reads times written as JSON strings; a missing key, a JSON number or text that is no finite
// number gives none.
std::optional<double> secondsField(const QJsonObject &object, const QString &key) {
  bool ok = false;
  const double value = object.value(key).toString().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

std::optional<VideoStreamFacts> videoFacts(const QJsonObject &stream, double fileStartSeconds) {
  const std::optional<std::int64_t> width =
      positiveWholeNumber(stream.value(QStringLiteral("width")));
  const std::optional<std::int64_t> height =
      positiveWholeNumber(stream.value(QStringLiteral("height")));
  // With none returned, parseMediaFacts still has no picture and tries the next video stream.
  if (!width || !height) {
    return std::nullopt;
  }
  VideoStreamFacts facts;
  facts.storedSize = VideoDimensions{evenAtLeastTwo(*width), evenAtLeastTwo(*height)};
  const QStringList aspect =
      stream.value(QStringLiteral("sample_aspect_ratio")).toString().split(QLatin1Char(':'));
  if (aspect.size() == 2) {
    const std::optional<std::int64_t> numerator = positiveWholeNumber(aspect[0]);
    const std::optional<std::int64_t> denominator = positiveWholeNumber(aspect[1]);
    // Both halves must be positive, so "0:1" leaves the default 1:1 in place.
    if (numerator && denominator) {
      facts.sampleAspectNumerator = *numerator;
      facts.sampleAspectDenominator = *denominator;
    }
  }
  facts.colorTransfer = stream.value(QStringLiteral("color_transfer")).toString();
  facts.colorPrimaries = stream.value(QStringLiteral("color_primaries")).toString();
  facts.colorSpace = stream.value(QStringLiteral("color_space")).toString();
  for (const QJsonValue &sideData : stream.value(QStringLiteral("side_data_list")).toArray()) {
    const QJsonValue rotation = sideData.toObject().value(QStringLiteral("rotation"));
    // The first entry with a numeric rotation wins; side data of other kinds has no such key and
    // is passed over.
    if (rotation.isDouble() && std::isfinite(rotation.toDouble())) {
      facts.rotationDegrees = std::llround(rotation.toDouble());
      break;
    }
  }
  const std::optional<double> start = secondsField(stream, QStringLiteral("start_time"));
  const std::optional<double> duration = secondsField(stream, QStringLiteral("duration"));
  if (start && duration && *duration > 0) {
    // Moves the end onto the file's own clock: a stream starting at 1.5 and lasting 10 in a file
    // starting at 1.4 ends at 10.1.
    facts.endSeconds = *start - fileStartSeconds + *duration;
  }
  return facts;
}

// A stream without a disposition yields 0 and so counts as a real picture.
bool isAttachedPicture(const QJsonObject &stream) {
  return stream.value(QStringLiteral("disposition"))
             .toObject()
             .value(QStringLiteral("attached_pic"))
             .toInt() == 1;
}

// A tag holding only white space counts as absent.
std::optional<QString> tagText(const QJsonObject &tags, const QString &key) {
  const QString text = tags.value(key).toString().trimmed();
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool isQuarterTurned(const VideoStreamFacts &picture) {
  // The remainder keeps its sign, hence the abs: -90 gives -90 and 270 gives 90, both quarter
  // turns, while 180 gives 0.
  return std::abs(picture.rotationDegrees % 180) == 90;
}

VideoDimensions displayedSize(const VideoStreamFacts &picture) {
  const VideoDimensions stored = picture.storedSize;
  return isQuarterTurned(picture) ? VideoDimensions{stored.height, stored.width} : stored;
}

std::optional<double> parseDurationOutput(const QString &output) {
  const QByteArray text = output.trimmed().toUtf8();
  if (text.isEmpty()) {
    return std::nullopt;
  }
  double value = 0;
  const char *end = text.constData() + text.size();
  // from_chars ignores the locale and does not skip leading white space, hence the trimming above.
  // It stops at the first character that does not fit, so `stop != end` rejects "12.5 s"; it also
  // accepts "inf" and "nan", which isfinite turns away.
  const auto [stop, error] = std::from_chars(text.constData(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<MediaFacts> parseMediaFacts(const QString &output) {
  const std::optional<QJsonObject> root = jsonObjectIn(output);
  if (!root) {
    return std::nullopt;
  }
  const QJsonObject format = root->value(QStringLiteral("format")).toObject();
  const std::optional<double> duration =
      parseDurationOutput(format.value(QStringLiteral("duration")).toString());
  if (!duration) {
    return std::nullopt;
  }
  MediaFacts facts;
  facts.durationSeconds = *duration;
  const double fileStart = secondsField(format, QStringLiteral("start_time")).value_or(0);
  for (const QJsonValue &value : root->value(QStringLiteral("streams")).toArray()) {
    const QJsonObject stream = value.toObject();
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    if (type == QLatin1String("video") && !facts.video && !isAttachedPicture(stream)) {
      facts.video = videoFacts(stream, fileStart);
    } else if (type == QLatin1String("audio") && !facts.audio) {
      // Unlike a picture without a size, a sound stream without usable numbers still counts; its
      // unknown values become 0.
      facts.audio = AudioStreamFacts{
          positiveWholeNumber(stream.value(QStringLiteral("sample_rate"))).value_or(0),
          positiveWholeNumber(stream.value(QStringLiteral("channels"))).value_or(0)};
    }
  }
  const QJsonObject tags = format.value(QStringLiteral("tags")).toObject();
  facts.creationTimeTag = tagText(tags, QStringLiteral("creation_time"));
  facts.quickTimeCreationDate = tagText(tags, QStringLiteral("com.apple.quicktime.creationdate"));
  return facts;
}

MediaFacts probeMedia(JobContext &context, const QString &ffprobe, const QString &file) {
  // ffprobe prints only the entries named here, so a field newly read in parseMediaFacts or
  // videoFacts must be added to this list too, or it will look absent.
  const QStringList arguments{
      QStringLiteral("-v"),
      QStringLiteral("error"),
      QStringLiteral("-show_entries"),
      QStringLiteral("format=duration,start_time:format_tags:stream=codec_type,width,height,"
                     "start_time,duration,sample_aspect_ratio,color_transfer,color_primaries,color_"
                     "space,sample_rate,"
                     "channels:stream_disposition=attached_pic:stream_side_data=rotation"),
      QStringLiteral("-of"),
      QStringLiteral("json"),
      probeArgument(file)};
  const ProcessResult result =
      context.service().run(ffprobe, arguments, std::nullopt, {}, context.cancellation());
  // A failed run counts as no facts even when its output holds a complete object.
  const std::optional<MediaFacts> facts =
      result.exitCode == 0 ? parseMediaFacts(result.output) : std::nullopt;
  if (!facts) {
    // A probe ended by the cancel says nothing about the file: callers would skip it as
    // unreadable and carry on.
    context.checkCancellation();
    // Comes before the throw below because sourceSkipReason lets a file with ffprobeFailed be left
    // out; an error raised here takes precedence over that.
    requireNotStoppedFromOutside(result,
                                 QStringLiteral("Prüfen von ") + QFileInfo(file).fileName());
    throw VideoProcessingError::ffprobeFailed(file, result.output);
  }
  return *facts;
}
