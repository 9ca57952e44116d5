#include "model/MiravelProject.h"
#include "pipeline/ProjectFile.h"

#include "support/BoundedWait.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <map>
#include <random>
#include <unistd.h>

// A render may be killed outright at any moment (the machine's memory runs out, the session
// ends). Whatever it left, the next render of the project must make the film the project
// describes, frame for frame the film a render from nothing makes. Rounds of a few dozen
// renders of a small film, each killed at a moment drawn with a fixed seed, each followed by a
// clean re-render; find it with `ctest -R RandomKill`.

namespace {

struct CommandRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// The decoded pictures of `film`'s video stream, one MD5 line each.
QStringList pictureHashes(const QString &film) {
  QProcess ffmpeg;
  ffmpeg.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), film,
                QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-f"),
                QStringLiteral("framemd5"), QStringLiteral("-")});
  ffmpeg.waitForFinished(120000);
  QStringList hashes;
  for (const QString &line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split('\n')) {
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
      hashes.append(line);
    }
  }
  return hashes;
}

// Where two films' pictures part, for the failure message; empty when they are equal.
std::string firstDifference(const QStringList &made, const QStringList &expected) {
  for (qsizetype i = 0; i < std::min(made.size(), expected.size()); ++i) {
    if (made[i] != expected[i]) {
      return QStringLiteral("picture %1 differs: %2 instead of %3")
          .arg(i)
          .arg(made[i], expected[i])
          .toStdString();
    }
  }
  return made.size() == expected.size() ? std::string()
                                        : QStringLiteral("%1 pictures instead of %2")
                                              .arg(made.size())
                                              .arg(expected.size())
                                              .toStdString();
}

// Whether a live (not yet reaped or zombie) process names `text` on its command line.
bool liveProcessNaming(const QByteArray &text) {
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isNumber = false;
    entry.toInt(&isNumber);
    if (!isNumber || entry.toInt() == ::getpid()) {
      continue;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
    if (!stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly)) {
      continue;
    }
    const QByteArray status = stat.readAll();
    const qsizetype nameEnd = status.lastIndexOf(')');
    const bool zombie = nameEnd > 0 && status.mid(nameEnd + 2, 1) == "Z";
    if (!zombie && commandLine.readAll().contains(text)) {
      return true;
    }
  }
  return false;
}

class RandomKill : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    // Four clips that differ in picture and sound, so that a clip in another's place shows.
    for (int i = 1; i <= 4; ++i) {
      TestMedia::runFFmpeg(
          {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
           QStringLiteral("testsrc2=size=160x90:rate=30:duration=1.5,hue=h=%1").arg(i * 70),
           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
           QStringLiteral("sine=frequency=%1:duration=1.5").arg(200 + 100 * i),
           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
           QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
           QDir(input).filePath(QStringLiteral("Kind %1 Wochen alt.mp4").arg(i))});
    }
  }

  static QStringList settings(const QString &transitionSeconds) {
    return {QStringLiteral("--set"), QStringLiteral("videoEncoder=CPU: libx264"),
            QStringLiteral("--set"), QStringLiteral("outputFormat=Originalformat beibehalten"),
            QStringLiteral("--set"), QStringLiteral("segmentLength=1"),
            QStringLiteral("--set"), QStringLiteral("targetClipLength=1"),
            QStringLiteral("--set"), QStringLiteral("fps=10"),
            QStringLiteral("--set"), QStringLiteral("transitionLength=") + transitionSeconds};
  }

  QStringList freshRender(const QString &film, const QString &transitionSeconds) const {
    return QStringList{
               QStringLiteral("--input"),  input,
               QStringLiteral("--output"), film,
               QStringLiteral("--set"),    QStringLiteral("keepRenderCacheForReview=true")} +
           settings(transitionSeconds);
  }

  // miravel-render in a process group of its own (so that a kill reaches all of it) and its own
  // configuration folder.
  void start(QProcess &process, const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral(MIRAVEL_RENDER_EXECUTABLE), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }

  CommandRun run(const QStringList &arguments) {
    QProcess process;
    start(process, arguments);
    process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAll());
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out, out};
  }

  // The segment start of every clip the project file of `film` records, in thousandths of a
  // second, in clip order.
  static std::vector<long> segmentStarts(const QString &film) {
    QString error;
    const std::optional<MiravelProject> project = readProjectFile(projectFilePath(film), &error);
    EXPECT_TRUE(project.has_value()) << error.toStdString();
    std::vector<long> starts;
    for (const MiravelProjectClip &clip : project.value_or(MiravelProject{}).clips) {
      starts.push_back(std::lround(clip.segmentStart * 1000));
    }
    return starts;
  }

  // The pictures of the film with these segments and transition, made from nothing: a film of
  // its own beside, whose cache is removed before its project is rendered with these segments.
  QStringList referencePictures(const std::vector<long> &starts, const QString &transition) {
    // The fresh render of the folder is the first film made from nothing.
    if (!QFile::exists(projectFilePath(referenceOutput))) {
      const CommandRun made = run(freshRender(referenceOutput, transition));
      EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
      references[std::make_pair(segmentStarts(referenceOutput), transition)] =
          pictureHashes(referenceOutput);
    }
    const auto key = std::make_pair(starts, transition);
    const auto found = references.find(key);
    if (found != references.end()) {
      return found->second;
    }
    EXPECT_TRUE(QDir(renderCacheFolderPath(referenceOutput)).removeRecursively());
    QStringList arguments{QStringLiteral("--project"), projectFilePath(referenceOutput)};
    for (std::size_t i = 0; i < starts.size(); ++i) {
      arguments << QStringLiteral("--segment")
                << QStringLiteral("%1=%2").arg(i + 1).arg(double(starts[i]) / 1000.0);
    }
    const CommandRun made = run(arguments + settings(transition));
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(segmentStarts(referenceOutput), starts);
    return references[key] = pictureHashes(referenceOutput);
  }

  QTemporaryDir root;
  QString input;
  QString output;
  QString referenceOutput;
  // By segment starts and transition; a transition has a film of its own.
  std::map<std::pair<std::vector<long>, QString>, QStringList> references;
};

} // namespace

// Clips made for a crossfade carry key frames at the fades that clips for a plain join do not,
// so a film and its film made from nothing keep one transition: one film joined plainly, one
// crossfaded, each through its own rounds.
TEST_F(RandomKill, EveryCleanRenderAfterAKillMakesTheFilmOfItsProject) {
  std::mt19937 random(20270102);
  int kills = 0;
  for (const QString &transition : {QStringLiteral("0"), QStringLiteral("0.3")}) {
    output = root.filePath(QStringLiteral("Film %1/film.mp4").arg(transition));
    referenceOutput = root.filePath(QStringLiteral("Vergleich %1/film.mp4").arg(transition));
    const CommandRun first = run(freshRender(output, transition));
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The kill comes after a number of the program's lines drawn up to as many as a whole render
    // of its kind writes, and then after a few milliseconds more, so that it falls inside a
    // child's work too.
    const qsizetype linesOfAFreshRender = first.out.count(QLatin1Char('\n'));
    const CommandRun moved = run(QStringList{QStringLiteral("--project"), projectFilePath(output),
                                             QStringLiteral("--segment"), QStringLiteral("2=0.5")} +
                                 settings(transition));
    ASSERT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    const qsizetype linesOfARerender = moved.out.count(QLatin1Char('\n'));
    const QStringList segmentStartsOfClip2{QStringLiteral("0"), QStringLiteral("0.5")};
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
      const bool freshInstead = random() % 4 == 0;
      const QStringList killed =
          freshInstead ? freshRender(output, transition)
                       : QStringList{QStringLiteral("--project"), projectFilePath(output),
                                     QStringLiteral("--segment"),
                                     QStringLiteral("2=") +
                                         segmentStartsOfClip2.at(qsizetype(random() % 2))} +
                             settings(transition);
      const qsizetype linesBeforeKill =
          1 + qsizetype(random() % std::uint32_t(std::max<qsizetype>(
                                       1, freshInstead ? linesOfAFreshRender : linesOfARerender)));
      const unsigned long extraMicroseconds = random() % 30000;
      SCOPED_TRACE(QStringLiteral("transition %1, round %2: %3, killed after %4 lines and %5 µs")
                       .arg(transition)
                       .arg(round)
                       .arg(killed.mid(0, 4).join(QLatin1Char(' ')))
                       .arg(linesBeforeKill)
                       .arg(extraMicroseconds)
                       .toStdString());
      {
        QProcess process;
        start(process, killed);
        QByteArray out;
        while (out.count('\n') < linesBeforeKill && process.state() == QProcess::Running &&
               process.waitForReadyRead(60000)) {
          out += process.readAll();
        }
        QThread::usleep(extraMicroseconds);
        if (process.state() == QProcess::Running) {
          ::kill(-pid_t(process.processId()), SIGKILL);
          ++kills;
        }
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000))
            << "the killed render did not end";
      }
      // Its children die with it; the next render must not meet one still writing.
      const QByteArray rootName = QFile::encodeName(root.path());
      ASSERT_TRUE(waitUntil([&] { return !liveProcessNaming(rootName); }, std::chrono::seconds(20)))
          << "a child of the killed render still runs";

      const CommandRun clean = run(
          QStringList{QStringLiteral("--project"), projectFilePath(output)} + settings(transition));
      ASSERT_EQ(clean.exitCode, 0) << clean.err.toStdString();
      const std::vector<long> starts = segmentStarts(output);
      ASSERT_EQ(starts.size(), 4u);
      const QStringList pictures = pictureHashes(output);
      ASSERT_FALSE(pictures.isEmpty());
      ASSERT_EQ(firstDifference(pictures, referencePictures(starts, transition)), "")
          << "the clean render's film differs from the film of its project made from nothing\n"
          << clean.out.toStdString();
    }
  }
  EXPECT_GT(kills, 0) << "every render ended before its kill: the rounds tested nothing";
}
