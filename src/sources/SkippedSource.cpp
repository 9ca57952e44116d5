/*
 * Words the German log lines for sources that are left out, and decides from an error's kind
 * whether a source may be left out at all.
 */
#include "sources/SkippedSource.h"

#include <QFileInfo>

QString skippedSourceLine(const SkippedSource &skipped) {
  return QStringLiteral("Übersprungen: ") + QFileInfo(skipped.path).fileName() +
         QStringLiteral(" (") + skipped.reason + QLatin1Char(')');
}

QString skippedSourcesWarning(std::size_t count) {
  return QStringLiteral("%1 Datei(en) übersprungen, siehe Log.").arg(count);
}

void warnSkipped(JobContext &context, const SkippedSource &skipped) {
  context.appendLog(QStringLiteral("Warnung: ") + skippedSourceLine(skipped));
}

void skipSource(JobContext &context, std::vector<SkippedSource> &list, SkippedSource skipped) {
  // Logged first, because the move below may empty `skipped`.
  warnSkipped(context, skipped);
  list.push_back(std::move(skipped));
}

std::optional<QString> sourceSkipReason(const VideoProcessingError &error) {
  switch (error.kind()) {
  case VideoProcessingError::Kind::ffprobeFailed:
    return QStringLiteral("nicht lesbar");
  case VideoProcessingError::Kind::noVideoStream:
    return QStringLiteral("keine Videospur");
  default:
    // discoverVideos rethrows an error that gets no reason here, which ends the whole discovery.
    return std::nullopt;
  }
}
