/*
 * Pins down how shortErrorDetails condenses tool output and which German text each kind of
 * VideoProcessingError carries. The expected strings are compared exactly, so a change of wording,
 * line breaks or limits has to be made here too. The last test also shows the two working
 * together, as condensed details turn up inside the descriptions.
 */
#include "tools/VideoProcessingError.h"

#include <QStringList>

#include <gtest/gtest.h>

// Three lines remain once the blank one is dropped. The line with the keyword goes first and the
// last four lines follow; with only three there, it appears a second time.
TEST(ShortErrorDetails, CondensesToleratingCarriageReturnsAndRepeatsImportantLines) {
  EXPECT_EQ(shortErrorDetails(QStringLiteral("a\r\nb\n\nE error here\n")),
            QStringLiteral("E error here\na\nb\nE error here"));
}

TEST(ShortErrorDetails, PutsTheImportantLineBeforeTheLastFour) {
  QStringList lines;
  for (int i = 1; i <= 10; ++i) {
    lines.append(i == 2 ? QStringLiteral("L2 failed") : QStringLiteral("L%1").arg(i));
  }
  EXPECT_EQ(shortErrorDetails(lines.join(QLatin1Char('\n'))),
            QStringLiteral("L2 failed\nL7\nL8\nL9\nL10"));
}

TEST(ShortErrorDetails, WithoutKeywordsKeepsTheLastEightLines) {
  QStringList lines;
  for (int i = 1; i <= 20; ++i) {
    lines.append(QStringLiteral("line %1").arg(i));
  }
  EXPECT_EQ(shortErrorDetails(lines.join(QLatin1Char('\n'))),
            lines.mid(12).join(QLatin1Char('\n')));
}

TEST(ShortErrorDetails, CutsAfterSevenHundredCharacters) {
  EXPECT_EQ(shortErrorDetails(QString(700, QLatin1Char('x'))), QString(700, QLatin1Char('x')));
  // The first character over the limit triggers the cut, and the dots come on top: 701 characters
  // become 703.
  EXPECT_EQ(shortErrorDetails(QString(701, QLatin1Char('x'))),
            QString(700, QLatin1Char('x')) + QStringLiteral("..."));
}

TEST(VideoProcessingErrorDescription, EveryKindInGerman) {
  struct Case {
    VideoProcessingError error;
    QString description;
  };
  // Output of nothing but white space counts as no details, so no empty line is appended. "Invalid
  // data found" appears twice because the same line is both the important one and among the last;
  // "boom" has no keyword and appears once.
  const std::vector<Case> cases{
      {VideoProcessingError::missingTool(QStringLiteral("ffprobe")),
       QStringLiteral("ffprobe wurde nicht gefunden. Bitte installiere ffmpeg lokal, zum Beispiel "
                      "mit: sudo apt install ffmpeg")},
      {VideoProcessingError::invalidToolPath(QStringLiteral("ffmpeg"), QStringLiteral("/opt")),
       QStringLiteral("Der angegebene ffmpeg-Pfad ist nicht ausführbar:\n/opt\n\nBitte wähle die "
                      "ausführbare Datei selbst aus, nicht nur den Ordner.")},
      {VideoProcessingError::invalidSettings(QStringLiteral("FPS muss größer als 0 sein.")),
       QStringLiteral("FPS muss größer als 0 sein.")},
      {VideoProcessingError::ffprobeFailed(QStringLiteral("/v/a b.mp4"), QStringLiteral(" \n")),
       QStringLiteral("Die Dauer von a b.mp4 konnte nicht gelesen werden.")},
      {VideoProcessingError::ffprobeFailed(QStringLiteral("/v/a.mp4"),
                                           QStringLiteral("\nInvalid data found\n")),
       QStringLiteral("Die Dauer von a.mp4 konnte nicht gelesen werden.\nInvalid data "
                      "found\nInvalid data found")},
      {VideoProcessingError::ffmpegFailed(QStringLiteral("Clip 1"), QStringLiteral("  \n\n ")),
       QStringLiteral("ffmpeg ist bei Schritt \"Clip 1\" fehlgeschlagen. Details stehen im Log.")},
      {VideoProcessingError::ffmpegFailed(QStringLiteral("Clip 1"), QStringLiteral("boom\n")),
       QStringLiteral("ffmpeg ist bei Schritt \"Clip 1\" fehlgeschlagen.\nboom\n\nDetails stehen "
                      "im Log.")},
      {VideoProcessingError::noVideosFound(),
       QStringLiteral("Im gewählten Ordner wurden keine unterstützten Videodateien gefunden.")},
      {VideoProcessingError::cancelled(), QStringLiteral("Rendern wurde abgebrochen.")},
  };
  for (const Case &testCase : cases) {
    EXPECT_EQ(testCase.error.description(), testCase.description);
    // what() has to give the same text as UTF-8 bytes, which matters for the umlauts.
    EXPECT_STREQ(testCase.error.what(), testCase.description.toUtf8().constData());
  }
}
