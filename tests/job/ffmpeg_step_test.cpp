#include "job/FFmpegStep.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A child killed from outside (the kernel's out-of-memory killer, a user's kill) says nothing
// about the video it was working on: the render must stop and say so instead of leaving the clip
// out as if its source were broken. A crash still counts as the step's failure.
TEST(FFmpegStep, AChildStoppedFromOutsideIsNoFailureOfTheStep) {
  struct Case {
    std::string name;
    QString ending;
    VideoProcessingError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"killed", QStringLiteral("kill -KILL $$"), VideoProcessingError::Kind::stoppedFromOutside},
      {"terminated", QStringLiteral("kill -TERM $$"),
       VideoProcessingError::Kind::stoppedFromOutside},
      {"crashed", QStringLiteral("kill -SEGV $$"), VideoProcessingError::Kind::ffmpegFailed},
      {"failed", QStringLiteral("exit 1"), VideoProcessingError::Kind::ffmpegFailed},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    QTemporaryDir folder;
    RecordingJobContext context(1);
    try {
      runFFmpegStep(
          context,
          TestMedia::writeScript(folder.filePath(QStringLiteral("ffmpeg")), testCase.ending),
          {QStringLiteral("x.mp4")}, QStringLiteral("Normalisieren Clip 3"));
      ADD_FAILURE() << "the step did not fail";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), testCase.kind);
      EXPECT_TRUE(error.description().contains(QStringLiteral("Normalisieren Clip 3")))
          << error.description().toStdString();
    }
  }
}

TEST(FFmpegStep, TheMessageOfAStopFromOutsideNamesTheSignalAndWhatToDo) {
  const QString text =
      VideoProcessingError::stoppedFromOutside(QStringLiteral("Übergänge"), 9).description();
  EXPECT_EQ(text.toStdString(),
            "ffmpeg wurde bei Schritt \"Übergänge\" von außen beendet (Signal 9, SIGKILL), nicht "
            "wegen eines Videos; das geschieht etwa, wenn der Arbeitsspeicher knapp wird. Bitte "
            "starte den Render erneut.");
}
