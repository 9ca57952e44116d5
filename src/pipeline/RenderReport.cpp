/*
 * Describes a render as a plain German text report and stores it beside the output. Small helpers
 * turn related settings into the text of one row, and the report builder places these rows first,
 * then the clips, the sources left out and the log. The builder works from its arguments alone,
 * while the writer supplies the job's log and the current time and turns a failed write into a
 * warning in that log.
 */
#include "pipeline/RenderReport.h"

#include "job/AtomicFile.h"
#include "job/WholeNumbers.h"
#include "model/PhotoSource.h"
#include "settings/SettingFields.h"
#include "sources/CaptureDate.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"

#include <algorithm>

namespace {

QString yesNo(bool value) {
  return value ? QStringLiteral("ja") : QStringLiteral("nein");
}

QString percent(double fraction) {
  return QString::number(wholePercent(fraction));
}

// Pads to three characters with the minus sign counted in: 7 becomes "007", -7 becomes "-07".
// Longer numbers are not cut, so 1234 stays "1234".
QString zeroPaddedIndex(std::int64_t index) {
  const QString digits = QString::number(index < 0 ? -index : index);
  const QString sign = index < 0 ? QStringLiteral("-") : QString();
  const qsizetype width = 3 - sign.size();
  return sign + QString(std::max<qsizetype>(0, width - digits.size()), QLatin1Char('0')) + digits;
}

QString anchorLine(const RenderSettings &settings) {
  if (!settings.stabilizationAnchorEnabled) {
    return QStringLiteral("aus");
  }
  // The three texts go into one arg call, which fills all places in a single pass; the percent
  // signs after the places stay as literal text.
  return QStringLiteral("an, X %1%, Y %2%, Bereich %3%")
      .arg(percent(settings.stabilizationAnchorX), percent(settings.stabilizationAnchorY),
           percent(settings.stabilizationAnchorSize));
}

QString captionLine(const RenderSettings &settings) {
  // Position and height say nothing without a caption, so the bare mode stands alone here.
  if (settings.captionMode == CaptionMode::none) {
    return rawValue(settings.captionMode);
  }
  return rawValue(settings.captionMode) + QStringLiteral(", ") +
         rawValue(settings.captionPosition) + QStringLiteral(", Schrifthöhe ") +
         germanNumber(settings.captionHeightRatio * 100, 1) + QLatin1Char('%');
}

// Volumes appear only where they have an effect: without music the line is just "keine", and the
// clip sound's volume is added only when that sound is kept.
QString musicLine(const RenderSettings &settings) {
  if (!settings.musicFile) {
    return QStringLiteral("keine");
  }
  QString line = *settings.musicFile + QStringLiteral(", Lautstärke ") +
                 percent(settings.musicVolume) + QLatin1Char('%');
  if (!settings.removeAudio) {
    line += QStringLiteral(", Clip-Ton ") + percent(settings.clipAudioVolume) + QLatin1Char('%');
  }
  return line;
}

// Which face alignment the clips got.
QString photosLine(const RenderSettings &settings) {
  if (!settings.includePhotos) {
    return QStringLiteral("nein");
  }
  // The zoom is mentioned only once photos are known to be included; with photos off, the zoom
  // setting leaves no trace in the report.
  return settings.photoZoom ? QStringLiteral("ja, mit leichtem Zoom") : QStringLiteral("ja");
}

// Tracking counts only while face normalization is on. With normalization off the row reads
// "keine", even if the tracking setting is still set.
QString faceAlignmentLine(const RenderSettings &settings) {
  if (!settings.faceNormalizationEnabled) {
    return QStringLiteral("keine");
  }
  if (settings.faceTracking) {
    return QStringLiteral("Gesicht in jedem Frame mitgeführt (Clips ohne erkanntes Gesicht: "
                          "fester Ausschnitt)");
  }
  return QStringLiteral("fester Ausschnitt pro Clip");
}

// A line that shows settings, under the label the settings table gives the field.
template <typename Value> QString settingLine(Value RenderSettings::*member, const QString &text) {
  // The member pointer only selects the label; the value is not read through it. The caller must
  // therefore pass text that belongs to the same field, or the row shows one setting's value under
  // another's name.
  return settingReportLabel(member) + QStringLiteral(": ") + text;
}

} // namespace

QString filmSoundLine(const RenderSettings &settings,
                      const std::optional<AudioStreamFacts> &filmSound) {
  const QString heading = QStringLiteral("Ton im Film: ");
  // The measured stream decides before any setting is looked at, so the row tells what the film
  // really contains rather than what was asked for.
  if (filmSound) {
    return heading + QStringLiteral("ja, %1 Hz, %2 Kanäle")
                         .arg(filmSound->sampleRate)
                         .arg(filmSound->channels);
  }
  // Removed audio explains a silent film only when there is no music either. With a music file
  // set, a missing stream is reported as a plain "nein" without a reason.
  if (settings.removeAudio && !settings.musicFile) {
    return heading + QStringLiteral("nein (Audio entfernen)");
  }
  return heading + QStringLiteral("nein");
}

QString reportClipLine(const MiravelProjectClip &clip) {
  // The file extension of the source alone decides which form the line takes. A photo's line
  // leaves out duration and segment, and it is the only form that shows the capture date.
  if (hasPhotoExtension(clip.sourcePath)) {
    // A still has no length or segment of its own; its date says where it stands in the film.
    QString line = zeroPaddedIndex(clip.index) + QStringLiteral(". ") + clip.displayName +
                   QStringLiteral(" - Foto, %1x%2").arg(clip.width).arg(clip.height);
    if (clip.captureDate) {
      line += QStringLiteral(", aufgenommen ") +
              captureDay(*clip.captureDate).toString(QStringLiteral("dd.MM.yyyy"));
    }
    // The age is optional in both forms; without it the line simply ends earlier, so the age has
    // to remain the last part.
    if (clip.ageWeeks) {
      line += QStringLiteral(", %1 Wochen").arg(*clip.ageWeeks);
    }
    return line;
  }
  // The arg calls bind to the last literal only, before the pieces are joined. A display name that
  // happens to contain "%1" is therefore kept as it is and cannot take the place of the width or
  // height.
  QString line = zeroPaddedIndex(clip.index) + QStringLiteral(". ") + clip.displayName +
                 QStringLiteral(" - Dauer ") + germanSeconds(clip.duration) +
                 QStringLiteral(", Segment @ ") + germanSeconds(clip.segmentStart) +
                 QStringLiteral(" für ") + germanSeconds(clip.segmentLength) +
                 QStringLiteral(", %1x%2").arg(clip.width).arg(clip.height);
  if (clip.ageWeeks) {
    line += QStringLiteral(", %1 Wochen").arg(*clip.ageWeeks);
  }
  return line;
}

QString renderReportText(const RenderSettings &settings, const QString &outputFile,
                         VideoDimensions targetDimensions, const MiravelProject &project,
                         const QStringList &logs, const QDateTime &createdAt,
                         const std::vector<SkippedSource> &skipped,
                         const std::optional<AudioStreamFacts> &filmSound) {
  QStringList clipLines;
  for (const MiravelProjectClip &clip : project.clips) {
    clipLines.append(reportClipLine(clip));
  }
  // The fixed "+0000" is right only because the time is converted to UTC first: 14:30:00 at two
  // hours ahead of UTC is written as 12:30:00 +0000.
  const QString date =
      createdAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
  // Switched off, the row says "aus" instead of naming the method. The strength has a row of its
  // own below, which is written in either case.
  const QString stabilization = settings.stabilizationEnabled
                                    ? rawValue(settings.stabilizationMethod)
                                    : QStringLiteral("aus");
  const QString faceNormalization =
      settings.faceNormalizationEnabled
          ? QStringLiteral("an, Ziel %1%").arg(percent(settings.targetFaceHeightRatio))
          : QStringLiteral("aus");
  // Each entry becomes one piece of the final join, so the order here is the order in the report
  // and an empty string makes a blank line. The clip lines are joined beforehand and count as a
  // single entry; a project without clips leaves that entry empty under its heading.
  QStringList entries{
      QStringLiteral("Miravel Render-Protokoll"),
      QStringLiteral("Datum: ") + date,
      settingLine(&RenderSettings::inputFolder, settings.inputFolder.value_or(QStringLiteral("-"))),
      settingLine(&RenderSettings::outputFile, outputFile),
      QStringLiteral("Input-Clips: ") + QString::number(project.clips.size()),
      QStringLiteral("Zielauflösung: %1x%2")
          .arg(targetDimensions.width)
          .arg(targetDimensions.height),
      settingLine(&RenderSettings::outputFormat, rawValue(settings.outputFormat)),
      settingLine(&RenderSettings::videoEncoder, rawValue(settings.videoEncoder)),
      settingLine(&RenderSettings::fps, QString::number(settings.fps)),
      settingLine(&RenderSettings::sortMode, rawValue(settings.sortMode)),
      settingLine(&RenderSettings::duplicateClipSelection,
                  rawValue(settings.duplicateClipSelection)),
      settingLine(&RenderSettings::includePhotos, photosLine(settings)),
      settingLine(&RenderSettings::segmentLength,
                  reportSeconds(settings.segmentLength) + QLatin1Char('s')),
      settingLine(&RenderSettings::targetClipLength,
                  reportSeconds(settings.targetClipLength) + QLatin1Char('s')),
      settingLine(&RenderSettings::transitionLength,
                  reportSeconds(settings.transitionLength) + QLatin1Char('s')),
      settingLine(&RenderSettings::removeAudio, yesNo(settings.removeAudio)),
      settingLine(&RenderSettings::takeMiddleSegment, yesNo(settings.takeMiddleSegment)),
      settingLine(&RenderSettings::burnInClipNumbers, yesNo(settings.burnInClipNumbers)),
      settingLine(&RenderSettings::bestSegmentDetectionEnabled,
                  settings.bestSegmentDetectionEnabled
                      ? QStringLiteral("an, Gesicht/Augen sichtbar")
                      : QStringLiteral("aus")),
      settingLine(&RenderSettings::stabilizationEnabled, stabilization),
      settingLine(&RenderSettings::stabilizationStrength, rawValue(settings.stabilizationStrength)),
      settingLine(&RenderSettings::stabilizationAnchorEnabled, anchorLine(settings)),
      settingLine(&RenderSettings::faceNormalizationEnabled, faceNormalization),
      settingLine(&RenderSettings::faceTracking, faceAlignmentLine(settings)),
      settingLine(&RenderSettings::captionMode, captionLine(settings)),
      settingLine(&RenderSettings::birthDate,
                  settings.birthDate ? settings.birthDate->toString(QStringLiteral("dd.MM.yyyy"))
                                     : QStringLiteral("-")),
      settingLine(&RenderSettings::musicFile, musicLine(settings)),
      filmSoundLine(settings, filmSound),
      QString(),
      QStringLiteral("Ausgewählte Clip-Reihenfolge:"),
      clipLines.join(QLatin1Char('\n')),
      QString(),
  };
  // Heading, lines and closing blank line are added together, so a render that left nothing out
  // shows no empty section.
  if (!skipped.empty()) {
    entries.append(QStringLiteral("Übersprungene Dateien:"));
    for (const SkippedSource &source : skipped) {
      entries.append(skippedSourceLine(source));
    }
    entries.append(QString());
  }
  // The log comes last because its length varies with the job; the settings and clips stay at the
  // top, where a reader finds them.
  entries << QStringLiteral("Log:") << logs.join(QLatin1Char('\n'));
  return entries.join(QLatin1Char('\n'));
}

QString writeRenderReport(JobContext &context, const RenderSettings &settings,
                          const QString &outputFile, VideoDimensions targetDimensions,
                          const MiravelProject &project, const std::vector<SkippedSource> &skipped,
                          const std::optional<AudioStreamFacts> &filmSound) {
  const QString reportPath = renderReportPath(outputFile);
  // The log is read here, before the write. Lines added to the job's log afterwards, the warning
  // below among them, are not part of this text.
  const QString text =
      renderReportText(settings, outputFile, targetDimensions, project, context.logs(),
                       QDateTime::currentDateTimeUtc(), skipped, filmSound);
  try {
    writeFileAtomically(reportPath, text.toUtf8(), QStringLiteral("Render-Protokoll schreiben"));
  } catch (const MiravelError &error) {
    context.appendLog(
        QStringLiteral("Warnung: Render-Protokoll konnte nicht geschrieben werden: ") +
        error.description());
  }
  // The path is returned after a failed write too, so it does not prove that the report exists.
  return reportPath;
}
