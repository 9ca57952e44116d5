/*
 * Checks how ffprobe's answers become a length in seconds or an even frame size, and how its
 * failures become errors. The two parsers get literal text first, without a process; the probes
 * then run on files made in a temporary folder and finally on shell scripts in ffprobe's place,
 * which expose the arguments and the handling of the exit status. Failures are thrown, and
 * probeError turns them into values a test can compare. The job context handed to each probe
 * carries the log and the cancel state, so cancelling has to come before the probe.
 */
#include "pipeline/MediaProbe.h"
#include "tools/VideoProcessingError.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

QString ffprobe() {
  return TestMedia::toolPath(QStringLiteral("ffprobe"));
}

// Catches VideoProcessingError and lets other exception types through to gtest. The value returned
// after a probe that did not throw merely satisfies the signature: ADD_FAILURE has already failed
// the test, even where the caller expects cancelled().
VideoProcessingError probeError(const std::function<void()> &probe) {
  try {
    probe();
  } catch (const VideoProcessingError &error) {
    return error;
  }
  ADD_FAILURE() << "the probe did not fail";
  return VideoProcessingError::cancelled();
}

// The assertion leaves this helper, not the calling test, which goes on without the file. An
// existing file is truncated first, and empty content still creates a file of zero bytes.
void writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

} // namespace

TEST(ProbeOutput, ReadsADurationOnlyFromOneWholePositiveNumber) {
  struct Case {
    const char *output;
    std::optional<double> seconds;
  };
  // White space around the number is accepted, but anything else beside it is not: a unit, a
  // second line or a decimal comma. "inf" and "nan" need their own rejection, because Qt's number
  // parsing accepts both; zero and negative lengths parse as well and are refused for their value.
  const std::vector<Case> cases{
      {"12.345600\n", 12.3456},     {"  3.5 \r\n", 3.5},    {"1e1", 10.0},
      {"N/A\n", std::nullopt},      {"", std::nullopt},     {"\n", std::nullopt},
      {"0.000000\n", std::nullopt}, {"-1.5", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt},        {"12,5", std::nullopt}, {"1.0\n2.0\n", std::nullopt},
      {"12.3 s", std::nullopt},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.output);
    EXPECT_EQ(parseDurationOutput(QString::fromUtf8(testCase.output)), testCase.seconds);
  }
}

TEST(ProbeOutput, ReadsTheFirstSizeLineAndMakesItEven) {
  struct Case {
    const char *output;
    std::optional<VideoDimensions> size;
  };
  // An odd side goes down to the next even number, 1919 to 1918 and 1081 to 1080, but not below 2,
  // so 1x1 becomes 2x2 instead of 0x0. Empty lines before the size are skipped and later sizes
  // ignored. One trailing separator is tolerated, a third number is not, and a side too large for
  // an integer gives no size instead of a wrapped one.
  const std::vector<Case> cases{
      {"1920x1080\n", VideoDimensions{1920, 1080}},
      {"1919x1081\n", VideoDimensions{1918, 1080}},
      {"1x1", VideoDimensions{2, 2}},
      {"1920x1080\n640x480\n", VideoDimensions{1920, 1080}},
      {"\n\n1280x720\n", VideoDimensions{1280, 720}},
      // A stream with side data (a rotation) makes ffprobe close the line with one more separator.
      {"160x120x\n\n", VideoDimensions{160, 120}},
      {"1920x", std::nullopt},
      {"x1080", std::nullopt},
      {"1920x1080x3", std::nullopt},
      {"0x1080", std::nullopt},
      {"1920x-2", std::nullopt},
      {"19.5x1080", std::nullopt},
      {"1920 x 1080", std::nullopt},
      {"99999999999999999999x1080", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.output);
    EXPECT_EQ(parseDimensionsOutput(QString::fromUtf8(testCase.output)), testCase.size);
  }
}

// gtest builds a new fixture for each test, so neither files nor a cancelled context carry over to
// the next one.
class MediaProbeTest : public ::testing::Test {
protected:
  QString path(const QString &name) const { return folder_.filePath(name); }

  QTemporaryDir folder_;
  RecordingJobContext context_;
};

TEST_F(MediaProbeTest, MeasuresAnOrdinaryClip) {
  const QString clip = TestMedia::makeVideo(path(QStringLiteral("clip.mp4")), 1.0, 160, 120);
  EXPECT_NEAR(probeDuration(context_, ffprobe(), clip), 1.0, 0.05);
  EXPECT_EQ(probeDimensions(context_, ffprobe(), clip), (VideoDimensions{160, 120}));
  EXPECT_TRUE(context_.logs().isEmpty());
}

TEST_F(MediaProbeTest, MakesAnOddStoredSizeEven) {
  // libx264 with 4:2:0 cannot store odd sizes; FFV1 in Matroska can.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc=size=161x121:rate=10:duration=1"),
                        QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                        path(QStringLiteral("odd.mkv"))});
  // Both sides are odd in the file itself, so this takes the rounding through a real ffprobe
  // answer: 161 to 160 and 121 to 120.
  EXPECT_EQ(probeDimensions(context_, ffprobe(), path(QStringLiteral("odd.mkv"))),
            (VideoDimensions{160, 120}));
}

TEST_F(MediaProbeTest, MeasuresTheStoredSizeOfARotatedClip) {
  const QString upright = TestMedia::makeVideo(path(QStringLiteral("upright.mp4")), 1.0, 160, 120);
  const QString rotated = path(QStringLiteral("rotated.mp4"));
  // Stream copy leaves the frames as they are and passes the rotation as metadata alone. The
  // expected size therefore keeps width before height, 160x120, and is not turned to 120x160.
  TestMedia::runFFmpeg({QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), rotated});
  EXPECT_EQ(probeDimensions(context_, ffprobe(), rotated), (VideoDimensions{160, 120}));
}

TEST_F(MediaProbeTest, AudioOnlyFileHasADurationButNoFrameSize) {
  const QString audio = path(QStringLiteral("audio.m4a"));
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
                        QStringLiteral("aac"), audio});
  EXPECT_NEAR(probeDuration(context_, ffprobe(), audio), 1.0, 0.1);
  // Selecting the first video stream of this file yields nothing to parse. That counts as a failed
  // probe although ffprobe has no complaint to add, so the description is the single sentence,
  // without the line of reason that unreadable files get.
  const VideoProcessingError error =
      probeError([&] { probeDimensions(context_, ffprobe(), audio); });
  EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffprobeFailed);
  EXPECT_EQ(error.description(),
            QStringLiteral("Die Dauer von audio.m4a konnte nicht gelesen werden."));
}

TEST_F(MediaProbeTest, FilesThatAreNoVideoFailWithFFprobesReason) {
  const QString clip = TestMedia::makeVideo(path(QStringLiteral("whole.mp4")), 1.0, 160, 120);
  QFile whole(clip);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  writeFile(path(QStringLiteral("truncated.mp4")), whole.read(whole.size() / 3));
  writeFile(path(QStringLiteral("text.mp4")), "Das ist kein Video.\n");
  writeFile(path(QStringLiteral("empty.mp4")), {});

  for (const char *name : {"truncated.mp4", "text.mp4", "empty.mp4"}) {
    SCOPED_TRACE(name);
    const QString file = path(QString::fromUtf8(name));
    // Both probes have to report an unreadable file alike, so they share one set of checks. The
    // lambdas hold the file name by reference and run within the same pass of the loop.
    for (const auto &probe :
         std::vector<std::function<void()>>{[&] { probeDuration(context_, ffprobe(), file); },
                                            [&] { probeDimensions(context_, ffprobe(), file); }}) {
      const VideoProcessingError error = probeError(probe);
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffprobeFailed);
      // The error keeps the full path, while its description shows the bare file name.
      EXPECT_EQ(error.first(), file);
      EXPECT_TRUE(error.description().startsWith(
          QStringLiteral("Die Dauer von %1 konnte nicht gelesen werden.\n")
              .arg(QString::fromUtf8(name))))
          << error.description().toStdString();
      // ffprobe's own words follow the first line, so the user can tell a damaged file from, say,
      // a missing permission.
      EXPECT_TRUE(error.description().contains(QStringLiteral("Invalid data")))
          << error.description().toStdString();
    }
  }
}

TEST_F(MediaProbeTest, OddFileNamesAreProbedAsFilesNeverAsOptions) {
  const QString source = TestMedia::makeVideo(path(QStringLiteral("source.mp4")), 1.0, 160, 120);
  const QStringList names{QStringLiteral("-i.mp4"),
                          QStringLiteral("-version"),
                          QStringLiteral("mit Leer zeichen.mp4"),
                          QStringLiteral("\"zitiert\" 'so'.mp4"),
                          QStringLiteral("Größe äöü ß.mp4"),
                          QStringLiteral("Baby 👶 01.mp4"),
                          QStringLiteral("a:b.mp4")};
  // The working directory belongs to the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    // The copy is made under its absolute path, and the probe then gets the bare name. "-version"
    // would otherwise make ffprobe print its version, and "a:b.mp4" would look like a URL with the
    // protocol "a".
    ASSERT_TRUE(QFile::copy(source, path(name)));
    // Relative on purpose: a bare "-i.mp4" would be read by ffprobe as an option.
    EXPECT_NEAR(probeDuration(context_, ffprobe(), name), 1.0, 0.05);
  }
  EXPECT_EQ(probeDimensions(context_, ffprobe(), names.first()), (VideoDimensions{160, 120}));
  QDir::setCurrent(previous);
}

TEST_F(MediaProbeTest, RunsFFprobeWithTheDocumentedArgumentsAndJudgesItsExitStatus) {
  const QString arguments = path(QStringLiteral("arguments"));
  // The script appends its arguments, one per line, and picks its answer by the requested entry:
  // 7.25 for a duration, 640x480 for anything else. QString::arg fills in %1 and leaves printf's
  // %s alone.
  const QString fake = TestMedia::writeScript(
      path(QStringLiteral("ffprobe")),
      QStringLiteral("printf '%s\\n' \"$@\" >> '%1'\n"
                     "case \"$*\" in *format=duration*) echo 7.25 ;; *) echo 640x480 ;; esac")
          .arg(arguments));
  const QString file = path(QStringLiteral("any.mov"));

  // 7.25 has an exact binary form, so it can be compared without a tolerance. The file does not
  // exist, which shows that the probe leaves judging it to the tool.
  EXPECT_EQ(probeDuration(context_, fake, file), 7.25);
  EXPECT_EQ(probeDimensions(context_, fake, file), (VideoDimensions{640, 480}));
  QFile recorded(arguments);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  // One list covers both calls, since the script appends: the duration's arguments come first,
  // then those of the size, each ending with the unchanged absolute path.
  EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{
                QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=noprint_wrappers=1:nokey=1"), file, QStringLiteral("-v"),
                QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"),
                QStringLiteral("-of"), QStringLiteral("csv=s=x:p=0"), file}));

  // The script prints its reason on standard output, and the error is expected to hold that text
  // with its line break. The exit status of 1 decides the failure.
  const QString failing = TestMedia::writeScript(
      path(QStringLiteral("failing-ffprobe")), QStringLiteral("echo 'Permission denied'\nexit 1"));
  EXPECT_EQ(probeError([&] { probeDuration(context_, failing, file); }),
            VideoProcessingError::ffprobeFailed(file, QStringLiteral("Permission denied\n")));
  EXPECT_EQ(probeError([&] { probeDimensions(context_, failing, file); }),
            VideoProcessingError::ffprobeFailed(file, QStringLiteral("Permission denied\n")));
}

TEST_F(MediaProbeTest, ACancelledJobStartsNoProbe) {
  context_.cancel();
  // The file does not exist, so an ffprobe that ran would give ffprobeFailed. Getting cancelled()
  // instead shows that the cancel state wins.
  EXPECT_EQ(probeError([&] { probeDuration(context_, ffprobe(), path(QStringLiteral("x.mp4"))); }),
            VideoProcessingError::cancelled());
}
