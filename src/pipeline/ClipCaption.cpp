/*
 * Decides whether a clip gets a caption and, if so, writes its text to a file and builds the
 * filter that shows it. With captions off it ends without a log line; when captionFor finds no
 * text, it logs the reason and writes no file.
 */
#include "pipeline/ClipCaption.h"

#include "pipeline/CaptionFilter.h"
#include "pipeline/CaptionText.h"
#include "sources/CaptureDate.h"
#include "sources/VideoDiscovery.h"

std::optional<QString> clipCaptionStage(JobContext &context, const RenderSettings &settings,
                                        const MiravelProjectClip &clip, VideoDimensions frame,
                                        const QString &workingFolder) {
  if (settings.captionMode == CaptionMode::none) {
    return std::nullopt;
  }
  const QDateTime captured = projectClipCaptureDate(clip);
  // A copy's modification date is no day of the recording: it would show a date or an age that
  // never was.
  const bool knownDay =
      captured != distantPast() &&
      (!clip.captureDateFromModification.value_or(false) || settings.captionModificationDates);
  // An unknown day becomes a null QDate, while ageWeeks is passed on either way.
  const CaptionSubject subject{knownDay ? captureDay(captured) : QDate(), clip.ageWeeks};
  const CaptionChoice choice = captionFor(settings, subject);
  if (!choice.text) {
    // Name and reason share one arg call, so a "%3" inside a clip's name is not taken for a
    // placeholder.
    context.appendLog(QStringLiteral("Keine Beschriftung für Clip %1 (%2): %3.")
                          .arg(clip.index)
                          .arg(clip.displayName, choice.missingReason));
    return std::nullopt;
  }
  writeCaptionFile(workingFolder, clip.index, *choice.text);
  context.appendLog(QStringLiteral("Beschriftung Clip %1: %2").arg(clip.index).arg(*choice.text));
  return captionOverlayFilter(captionFileName(clip.index),
                              CaptionLayout{settings.captionPosition, settings.captionHeightRatio,
                                            settings.burnInClipNumbers},
                              frame);
}
