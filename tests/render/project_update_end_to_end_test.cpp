/*
 * Renders a real film from generated videos, then changes its input folder and checks that an
 * update and a rerender redo only what changed. SetUp does the full first render with the review
 * cache kept; the tests then load that project into a new controller, so they depend on what
 * reached the disk. The update only compares the folder with the project and sets marks, and the
 * rerender afterwards works through those marks. What was reused is read mostly from the German
 * log lines, so changing their wording breaks these tests.
 */
#include "pipeline/ProjectFile.h"
#include "render/VideoProcessor.h"

#include "settings/QStringPrinter.h"
#include "support/ProjectLoading.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The messages (without time stamps) of the log lines that begin with `prefix`.
QStringList messagesStartingWith(const QStringList &logs, const QString &prefix) {
  QStringList found;
  for (const QString &line : logs) {
    // The first "] " closes the time stamp, and the text begins two characters later. A line such
    // as "[stamp] Dauer x" gives "Dauer x"; lines without a stamp are passed over.
    const qsizetype end = line.indexOf(QStringLiteral("] "));
    if (line.startsWith(QLatin1Char('[')) && end > 0 && line.mid(end + 2).startsWith(prefix)) {
      found.append(line.mid(end + 2));
    }
  }
  return found;
}

// A file that can't be opened gives an empty result. Two missing files would therefore compare as
// equal, so check that the first hash is not empty before relying on a comparison.
QByteArray fileHash(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList displayNames(const MiravelProject &project) {
  QStringList names;
  for (const MiravelProjectClip &clip : project.clips) {
    names.append(clip.displayName);
  }
  return names;
}

// day(5) gives "Baby 5 Wochen alt.mp4" and day(3, 2) gives "Baby 3 Wochen alt 02.mp4". Take 0
// stands for a video without a take number.
QString day(int weeks, int take = 0) {
  return take == 0 ? QStringLiteral("Baby %1 Wochen alt.mp4").arg(weeks)
                   : QStringLiteral("Baby %1 Wochen alt %2.mp4")
                         .arg(weeks)
                         .arg(take, 2, 10, QLatin1Char('0'));
}

// A crossfaded film of six days with its review cache; day 3 has two takes. Each transition falls
// between two frames (a clip less its fade is 17.5 frames).
class ProjectUpdateEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    input = root.filePath(QStringLiteral("Videos"));
    QDir().mkpath(input);
    // Seven files make six clips, because the two takes of day 3 share one.
    for (const QString &name : {day(1), day(2), day(3, 1), day(3, 2), day(5), day(7), day(9)}) {
      addSource(name);
    }
    output = root.filePath(QStringLiteral("film.mp4"));
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.videoEncoder = VideoEncoder::x264;
    settings.outputFormat = OutputFormat::keepOriginal;
    // A segment of 1.5 s becomes a clip of 1 s, which is 25 frames. The fade of 0.3 s is 7.5
    // frames, which gives the half frame on purpose.
    settings.segmentLength = 1.5;
    settings.targetClipLength = 1;
    settings.transitionLength = 0.3;
    settings.fps = 25;
    // Without the kept cache there would be nothing for the later rerender to reuse.
    settings.keepRenderCacheForReview = true;

    // This controller ends with SetUp. The tests use their own, so nothing is carried over in
    // memory.
    VideoProcessor first;
    first.start(settings);
    first.waitForJob();
    // A fatal failure in SetUp keeps the test body from running, so a failed first render is
    // reported here and not as a series of later errors.
    ASSERT_EQ(first.state(), RenderState::finished(output))
        << first.state().failureMessage.toStdString();
  }

  void addSource(const QString &name) {
    TestMedia::makeVideo(QDir(input).filePath(name), 2, 160, 120, 15);
  }

  QString cacheFile(const QString &name) const {
    return QDir(renderCacheFolderPath(output)).filePath(name);
  }

  // Gives an empty project if the file can't be read; the comparison with the controller's project
  // then fails.
  MiravelProject onDisk() const {
    QString error;
    return readProjectFile(projectFilePath(output), &error).value_or(MiravelProject{});
  }

  QTemporaryDir root;
  QString input;
  QString output;
  RenderSettings settings;
};

} // namespace

TEST_F(ProjectUpdateEndToEndTest, NewVideosJoinAndOnlyTheirPiecesAreRendered) {
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  const MiravelProject loaded = *controller.project();
  // Day 3 appears once, under its first take. The second is kept in the clip's variants.
  ASSERT_EQ(displayNames(loaded), QStringList({day(1), day(2), day(3, 1), day(5), day(7), day(9)}));
  EXPECT_EQ(loaded.inputFolderPath, input);
  const MiravelProjectClip movedClip = loaded.clips[0];
  const MiravelProjectClip switchedClip = loaded.clips[2];
  // The videos last 2 s and the segment 1.5 s, so 0.3 lies within the latest start of 0.5 and is
  // not clamped.
  controller.updateClip(movedClip.id, 0.3);
  controller.switchClip(switchedClip.id, switchedClip.variants->at(1), settings);
  // The middle of clip 2 has no changed clip of its own. Its hash is taken before the update and
  // compared after the rerender, to show that the file itself was left alone.
  const QByteArray untouchedMiddle = fileHash(cacheFile(QStringLiteral("xfade_middle_0002.mp4")));
  ASSERT_FALSE(untouchedMiddle.isEmpty());

  // The folder now differs in three ways that count: a new day, a third take for day 3, and a
  // missing day 5. The two files made next can't be used.
  addSource(day(8));
  addSource(day(3, 3));
  ASSERT_TRUE(QFile::remove(QDir(input).filePath(day(5))));
  {
    // Has the right name and ending, but its content is plain text, so it can't be read as a
    // video.
    QFile broken(QDir(input).filePath(day(10)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("abgebrochene Übertragung");
  }
  // A valid media file with sound only. It can be opened, so it has to be turned down for another
  // reason than the broken one.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=1"),
                        QDir(input).filePath(day(11))});

  controller.updateProjectFromFolder(settings, input);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  EXPECT_EQ(controller.progressText(), QStringLiteral("Projekt aktualisiert"));
  // The third take counts as a version of an existing clip and not as a new video. The two
  // unusable files appear in none of the numbers.
  EXPECT_EQ(messagesStartingWith(controller.logs(), QStringLiteral("Projekt aktualisiert: ")),
            QStringList{QStringLiteral(
                "Projekt aktualisiert: 1 neues Video, 1 neue Mehrfach-Version, 1 entfernt.")});
  EXPECT_EQ(messagesStartingWith(controller.logs(), QStringLiteral("Warnung: Übersprungen: ")),
            QStringList({QStringLiteral("Warnung: Übersprungen: ") + day(10) +
                             QStringLiteral(" (nicht lesbar)"),
                         QStringLiteral("Warnung: Übersprungen: ") + day(11) +
                             QStringLiteral(" (keine Videospur)")}))
      << "unusable new files are left out as a fresh render leaves them out";
  EXPECT_EQ(controller.warningText().value_or(QString()),
            QStringLiteral("2 Datei(en) übersprungen, siehe Log."));
  EXPECT_EQ(messagesStartingWith(controller.logs(), QStringLiteral("Dauer ")),
            QStringList({QStringLiteral("Dauer ") + day(3, 3) + QStringLiteral(": 2,00 s, 160x120"),
                         QStringLiteral("Dauer ") + day(8) + QStringLiteral(": 2,00 s, 160x120")}))
      << "only the new videos are measured";
  EXPECT_FALSE(QFile::exists(cacheFile(QStringLiteral("clip_0004.mp4"))))
      << "the removed day's cached clip is deleted";

  const MiravelProject updated = *controller.project();
  // The update itself must save, since no edit follows that would do so.
  EXPECT_EQ(updated, onDisk());
  ASSERT_EQ(displayNames(updated),
            QStringList({day(1), day(2), day(3, 2), day(7), day(8), day(9)}));
  // The moved start and the chosen take are the user's work. Matching ids show that the clips were
  // kept and not built anew from the folder.
  EXPECT_EQ(updated.clips[0].id, movedClip.id);
  EXPECT_DOUBLE_EQ(updated.clips[0].segmentStart, 0.3);
  EXPECT_EQ(updated.clips[2].id, switchedClip.id);
  ASSERT_TRUE(updated.clips[2].variants.has_value());
  QStringList takes;
  for (const MiravelClipVariant &variant : *updated.clips[2].variants) {
    takes.append(variant.displayName);
  }
  // The new take joins the list, but the clip stays on take 2, which was chosen before the update.
  EXPECT_EQ(takes, QStringList({day(3, 1), day(3, 2), day(3, 3)}));
  std::vector<bool> marks;
  for (const MiravelProjectClip &clip : updated.clips) {
    marks.push_back(clip.needsRender);
  }
  // Day 1 was moved, day 3 was switched and day 8 is new. The others keep their cached clips, even
  // day 7, whose place changed when day 5 went.
  EXPECT_EQ(marks, std::vector<bool>({true, false, true, false, true, false}));

  controller.rerenderProject(settings);
  controller.waitForJob();
  ASSERT_EQ(controller.state(), RenderState::finished(output))
      << controller.state().failureMessage.toStdString();
  const QStringList logs = controller.logs();
  // Day 8 is the fifth clip but gets clip_0007.mp4. The first render used the numbers 1 to 6, and
  // the number 4 freed by day 5 is not given out again.
  EXPECT_EQ(messagesStartingWith(logs, QStringLiteral("Normalisiere ")),
            QStringList(
                {QStringLiteral("Normalisiere ") + day(1) + QStringLiteral(" -> clip_0001.mp4"),
                 QStringLiteral("Normalisiere ") + day(3, 2) + QStringLiteral(" -> clip_0003.mp4"),
                 QStringLiteral("Normalisiere ") + day(8) + QStringLiteral(" -> clip_0007.mp4")}));
  // Clip files keep their number, while middles are counted by place in the film. Day 7 is now
  // fourth, so its clip is still clip_0005.mp4 but its middle is number 4.
  EXPECT_EQ(messagesStartingWith(logs, QStringLiteral("Cache verwendet: ")),
            QStringList(
                {QStringLiteral("Cache verwendet: ") + day(2) + QStringLiteral(" -> clip_0002.mp4"),
                 QStringLiteral("Cache verwendet: ") + day(7) + QStringLiteral(" -> clip_0005.mp4"),
                 QStringLiteral("Cache verwendet: ") + day(9) + QStringLiteral(" -> clip_0006.mp4"),
                 QStringLiteral("Cache verwendet: Clipmitte 2 -> xfade_middle_0002.mp4"),
                 QStringLiteral("Cache verwendet: Clipmitte 4 -> xfade_middle_0004.mp4"),
                 QStringLiteral("Cache verwendet: Clipmitte 6 -> xfade_middle_0006.mp4")}))
      << "every untouched clip and middle is reused";
  // The prefix is matched at the start of the message, so this counts the middles made anew, those
  // of clips 1, 3 and 5, and leaves out the reused ones.
  EXPECT_EQ(messagesStartingWith(logs, QStringLiteral("Clipmitte ")).size(), 3);
  // Six clips have five fades. Clips 1, 3 and 5 changed, and each fade has one of them on one
  // side.
  EXPECT_EQ(messagesStartingWith(logs, QStringLiteral("Xfade ")).size(), 5)
      << "every fade touches a new or changed clip here";
  EXPECT_EQ(fileHash(cacheFile(QStringLiteral("xfade_middle_0002.mp4"))), untouchedMiddle);

  // Five steps of 18 frames (0.7 s rounded up to a frame) and the last clip's 25.
  EXPECT_NEAR(TestMedia::probe(output).durationSeconds, (5 * 18 + 25) / 25.0, 1.0 / 25 + 0.01);
  // The marks must be cleared in the file as well as in memory, or the next load would render the
  // same clips again.
  const MiravelProject rendered = onDisk();
  EXPECT_EQ(rendered, *controller.project());
  EXPECT_EQ(displayNames(rendered), displayNames(updated));
  for (const MiravelProjectClip &clip : rendered.clips) {
    EXPECT_FALSE(clip.needsRender);
  }
}

TEST_F(ProjectUpdateEndToEndTest, UnreadableFolderFailsAndKeepsTheProject) {
  VideoProcessor controller;
  ASSERT_TRUE(loadProjectAndWait(controller, projectFilePath(output)));
  const MiravelProject before = *controller.project();
  // The folder was never created, so the update fails while reading it, before it could take the
  // missing videos for removed ones.
  controller.updateProjectFromFolder(settings, root.filePath(QStringLiteral("fehlt")));
  controller.waitForJob();
  ASSERT_EQ(controller.state().kind, RenderState::Kind::failed);
  EXPECT_TRUE(controller.state().failureMessage.startsWith(
      QStringLiteral("Der Input-Ordner konnte nicht gelesen werden:")))
      << controller.state().failureMessage.toStdString();
  EXPECT_EQ(*controller.project(), before);
  // The failure must not reach the file either: a project emptied on disk would only be noticed at
  // the next load.
  EXPECT_EQ(onDisk(), before);
}
