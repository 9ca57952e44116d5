/*
 * Computes the frame size of a render and checks its settings. validationMessage looks only at the
 * values and stops at the first broken rule, while outputFileMessage asks the file system about
 * the output path. The functions do not call each other, and a broken rule is returned as text,
 * not thrown.
 */
#include "settings/RenderSettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Encoders need even frame sizes; a degenerate source still yields a frame they accept.
std::int64_t evenPixelCount(std::int64_t pixels) {
  // Integer division drops an odd pixel: 1081 / 2 * 2 gives 1080, and 1080 stays 1080. Sizes of 1,
  // 0 or below become 2.
  return std::max<std::int64_t>(2, pixels / 2 * 2);
}

} // namespace

VideoDimensions targetDimensions(OutputFormat format, RenderMode mode,
                                 VideoDimensions firstSource) {
  switch (format) {
  case OutputFormat::landscape1920x1080:
    return {1920, 1080};
  case OutputFormat::portrait1080x1920:
    return {1080, 1920};
  case OutputFormat::keepOriginal:
    // Photos of a folder have no common size to keep, so a photo morph uses the landscape frame.
    if (mode == RenderMode::photoMorphing) {
      return {1920, 1080};
    }
    return {evenPixelCount(firstSource.width), evenPixelCount(firstSource.height)};
  }
  // Reached only by a value outside the enumeration. Without a default label in the switch,
  // compilers can warn when a new format is not handled.
  return {1920, 1080};
}

std::optional<QString> validationMessage(const RenderSettings &settings) {
  // The comparisons are written so that a value that is not a number fails the rule about it.
  if (!settings.inputFolder) {
    return QStringLiteral("Bitte wähle einen Input-Ordner aus.");
  }
  if (!settings.outputFile) {
    return QStringLiteral("Bitte wähle eine Output-Datei aus.");
  }
  if (!(settings.segmentLength > 0)) {
    return QStringLiteral("Die Ausschnittlänge muss größer als 0 sein.");
  }
  if (!(settings.targetClipLength > 0)) {
    return QStringLiteral("Die Ziellänge pro Clip muss größer als 0 sein.");
  }
  if (!(settings.transitionLength >= 0)) {
    return QStringLiteral("Die Übergangslänge darf nicht negativ sein.");
  }
  // Whole numbers cannot be NaN, so plain comparisons are enough here and for crf and the bitrate.
  if (settings.fps < 1) {
    return QStringLiteral("FPS muss größer als 0 sein.");
  }
  if (settings.crf < 0 || settings.crf > 51) {
    return QStringLiteral("CRF muss zwischen 0 und 51 liegen.");
  }
  if (settings.hardwareBitrateMbps < 1) {
    return QStringLiteral("Die Hardware-Bitrate muss größer als 0 sein.");
  }
  if (!(settings.targetFaceHeightRatio > 0 && settings.targetFaceHeightRatio < 1)) {
    return QStringLiteral("Die Ziel-Gesichtshöhe muss zwischen 0 und 100 Prozent liegen.");
  }
  // Both lengths have passed their own rules by now, so this message is only about their relation.
  // With a clip length of 3.0, a transition of 2.9 passes and 3.0 fails.
  if (!(settings.transitionLength < settings.targetClipLength)) {
    return QStringLiteral("Die Übergangslänge muss kleiner als die Ziellänge pro Clip sein.");
  }
  // The setting is a fraction, the message speaks of percent: 0.02 is 2 percent. Both ends are
  // allowed here, unlike for the face height above.
  if (!(settings.captionHeightRatio >= 0.02 && settings.captionHeightRatio <= 0.1)) {
    return QStringLiteral(
        "Die Schrifthöhe der Beschriftung muss zwischen 2 und 10 Prozent liegen.");
  }
  if (!(settings.musicVolume >= 0 && settings.musicVolume <= 1)) {
    return QStringLiteral("Die Musiklautstärke muss zwischen 0 und 100 Prozent liegen.");
  }
  if (!(settings.clipAudioVolume >= 0 && settings.clipAudioVolume <= 1)) {
    return QStringLiteral("Die Lautstärke des Clip-Tons muss zwischen 0 und 100 Prozent liegen.");
  }
  return std::nullopt;
}

std::optional<QString> outputFileMessage(const QString &outputFile) {
  const QFileInfo output(outputFile);
  const QString shown = QDir::toNativeSeparators(output.absoluteFilePath());
  // Tested before the extension, because a folder may be named "film.mp4" and would pass that
  // test. A path that does not exist yet is no folder and goes on.
  if (output.isDir()) {
    return QStringLiteral("Die Output-Datei %1 ist ein Ordner. Bitte wähle eine Datei.").arg(shown);
  }
  static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("m4v"),
                                      QStringLiteral("mov")};
  // The suffix is the text after the last dot, so "film.final.MP4" gives "mp4" and passes, while a
  // name without a dot gives an empty suffix and fails.
  if (!extensions.contains(output.suffix().toLower())) {
    return QStringLiteral("Die Output-Datei %1 braucht die Endung .mp4, .m4v oder .mov.")
        .arg(shown);
  }
  return std::nullopt;
}
