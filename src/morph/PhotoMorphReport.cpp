/*
 * Builds the text report of a photo-morph render and stores it beside the film.
 * photoMorphReportLines only puts the lines together from its arguments, clock time and log
 * included, so equal arguments give equal text. writePhotoMorphReport supplies the current time
 * and the job's log, joins the lines as UTF-8 and writes them in one step.
 */
#include "morph/PhotoMorphReport.h"

#include "job/AtomicFile.h"
#include "job/WholeNumbers.h"
#include "model/MiravelProject.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"

#include <QFileInfo>

namespace {

// The position is padded to three digits, so 7 gives "007. " before the file name. From 1000 on
// the number is printed in full and the column merely grows wider.
QString orderLine(qsizetype position, const QString &path) {
  return QStringLiteral("%1").arg(position, 3, 10, QLatin1Char('0')) + QStringLiteral(". ") +
         QFileInfo(path).fileName();
}

} // namespace

QStringList photoMorphReportLines(const RenderSettings &settings, const QString &outputFile,
                                  VideoDimensions targetDimensions, const QStringList &images,
                                  std::int64_t frameCount, const QStringList &logLines,
                                  const QDateTime &writtenAtUtc) {
  // The fixed "+0000" is right only because the time is converted to UTC first. An unset input
  // folder shows as "-".
  QStringList lines{
      QStringLiteral("Miravel Foto-Morphing Protokoll"),
      QStringLiteral("Datum: ") +
          writtenAtUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
          QStringLiteral(" +0000"),
      QStringLiteral("Input-Ordner: ") + settings.inputFolder.value_or(QStringLiteral("-")),
      QStringLiteral("Output: ") + outputFile,
      QStringLiteral("Modus: ") + (settings.renderMode == RenderMode::photoMorphing
                                       ? QStringLiteral("Foto-Morphing")
                                       : QStringLiteral("Video-Zeitraffer")),
      QStringLiteral("Input-Bilder: ") + QString::number(images.size()),
      QStringLiteral("Frames: ") + QString::number(frameCount),
      QStringLiteral("Zielauflösung: ") + QString::number(targetDimensions.width) +
          QLatin1Char('x') + QString::number(targetDimensions.height),
      QStringLiteral("FPS: ") + QString::number(settings.fps),
      QStringLiteral("Morph-Dauer pro Übergang: ") + reportSeconds(settings.targetClipLength) +
          QLatin1Char('s'),
      QStringLiteral("Ziel-Gesichtshöhe: ") +
          QString::number(wholePercent(settings.targetFaceHeightRatio)) + QLatin1Char('%'),
      QString(),
      QStringLiteral("Bild-Reihenfolge:"),
  };
  // Positions are counted from 1, and the order of `images` is the order in the film.
  for (qsizetype index = 0; index < images.size(); ++index) {
    lines.append(orderLine(index + 1, images[index]));
  }
  lines << QString() << QStringLiteral("Log:") << logLines;
  return lines;
}

QString writePhotoMorphReport(JobContext &context, const RenderSettings &settings,
                              const QString &outputFile, VideoDimensions targetDimensions,
                              const QStringList &images, std::int64_t frameCount) {
  const QString reportPath = renderReportPath(outputFile);
  // The log is read before the file is written, so a warning about a failed write can reach the
  // job's log but not the report.
  const QStringList lines =
      photoMorphReportLines(settings, outputFile, targetDimensions, images, frameCount,
                            context.logs(), QDateTime::currentDateTimeUtc());
  // The film is already complete at this point, so a MiravelError from writing ends as a log line
  // and does not fail the render.
  try {
    writeFileAtomically(reportPath, lines.join(QLatin1Char('\n')).toUtf8(),
                        QStringLiteral("Foto-Morphing-Protokoll schreiben"));
  } catch (const MiravelError &error) {
    context.appendLog(
        QStringLiteral("Warnung: Foto-Morphing-Protokoll konnte nicht geschrieben werden: ") +
        error.description());
  }
  return reportPath;
}
