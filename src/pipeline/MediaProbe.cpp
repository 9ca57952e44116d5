/*
 * Measures a media file's duration and picture size by running ffprobe and parsing the text it
 * prints. Both probes go through runProbe, which turns a non-zero exit into ffprobeFailed, and
 * pass the output to a parser that gives none for text it does not accept. The probe raises that
 * as ffprobeFailed too, so a caller gets either a usable value or an exception.
 */
#include "pipeline/MediaProbe.h"

#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

// The pattern must span the whole text, since toLongLong alone would also accept surrounding
// spaces. A number too large for 64 bits matches the pattern but leaves `ok` false and gives none.
std::optional<std::int64_t> parseWholeNumber(const QString &text) {
  static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
  if (!wholeNumber.match(text).hasMatch()) {
    return std::nullopt;
  }
  bool ok = false;
  const std::int64_t value = text.toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Rounds a positive size down to even: 1081 gives 1080, while 1 gives 0 and is raised to 2.
std::int64_t evenAtLeastTwo(std::int64_t value) {
  const std::int64_t even = value - value % 2;
  return even == 0 ? 2 : even;
}

// ffprobe reads an argument that looks like an option as one; an absolute path never does.
QString probeArgument(const QString &file) {
  return QFileInfo(file).absoluteFilePath();
}

QString runProbe(JobContext &context, const QString &ffprobe, const QString &file,
                 QStringList arguments) {
  // The file goes last, behind the options; the error below names it as the caller wrote it.
  arguments.append(probeArgument(file));
  const ProcessResult result =
      context.service().run(ffprobe, arguments, std::nullopt, {}, context.cancellation());
  if (result.exitCode != 0) {
    throw VideoProcessingError::ffprobeFailed(file, result.output);
  }
  return result.output;
}

} // namespace

std::optional<double> parseDurationOutput(const QString &output) {
  const QByteArray text = output.trimmed().toUtf8();
  if (text.isEmpty()) {
    return std::nullopt;
  }
  double value = 0;
  const char *end = text.constData() + text.size();
  // from_chars reads a decimal point whatever the locale, and a `stop` before the end rejects
  // trailing text such as a second line. It also accepts inf and nan, hence the isfinite test.
  const auto [stop, error] = std::from_chars(text.constData(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<VideoDimensions> parseDimensionsOutput(const QString &output) {
  const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QString firstLine = lines.isEmpty() ? QString() : lines.first().trimmed();
  const QStringList parts = firstLine.split(QLatin1Char('x'), Qt::SkipEmptyParts);
  if (parts.size() != 2) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> width = parseWholeNumber(parts[0]);
  const std::optional<std::int64_t> height = parseWholeNumber(parts[1]);
  // Tested before rounding, because evenAtLeastTwo would turn a 0 into 2.
  if (!width || !height || *width <= 0 || *height <= 0) {
    return std::nullopt;
  }
  return VideoDimensions{evenAtLeastTwo(*width), evenAtLeastTwo(*height)};
}

double probeDuration(JobContext &context, const QString &ffprobe, const QString &file) {
  const QString output =
      runProbe(context, ffprobe, file,
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=noprint_wrappers=1:nokey=1")});
  const std::optional<double> duration = parseDurationOutput(output);
  // ffprobe can exit with 0 and still print N/A when the duration is unknown.
  if (!duration) {
    throw VideoProcessingError::ffprobeFailed(file, output);
  }
  return *duration;
}

VideoDimensions probeDimensions(JobContext &context, const QString &ffprobe, const QString &file) {
  const QString output =
      runProbe(context, ffprobe, file,
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                QStringLiteral("csv=s=x:p=0")});
  const std::optional<VideoDimensions> dimensions = parseDimensionsOutput(output);
  if (!dimensions) {
    throw VideoProcessingError::ffprobeFailed(file, output);
  }
  return *dimensions;
}
