/*
 * Checks which paths a loaded project may work on, given where its project file lies now.
 * placedProject either returns the project, with its paths moved along if the film folder has
 * moved, or returns nothing and puts a German reason in `refusal`. The fixture supplies a
 * consistent recorded project, and each test changes one side of it: the place of the project
 * file, the cache folder or the film path. Only the files that a test itself creates exist on
 * disk, since their presence is what shows a move.
 */
#include "render/ProjectPlacement.h"

#include "settings/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A film of one clip as it was written: film, project file and cache side by side in "Film".
class ProjectPlacementTest : public ::testing::Test {
protected:
  // Only paths are set here; neither the film nor its cache is created. The cache folder and clip
  // path are derived from the film path, so the three agree until a test changes one.
  void SetUp() override {
    recorded.outputFilePath = root.filePath(QStringLiteral("Film/film.mp4"));
    recorded.cacheDirectoryPath = renderCacheFolderPath(recorded.outputFilePath);
    MiravelProjectClip clip;
    clip.index = 1;
    clip.normalizedClipPath = recorded.cacheDirectoryPath + QStringLiteral("/clip_0001.mp4");
    recorded.clips.push_back(clip);
  }

  QString path(const char *relative) const { return root.filePath(QString::fromUtf8(relative)); }

  QTemporaryDir root;
  MiravelProject recorded;
};

} // namespace

TEST_F(ProjectPlacementTest, AProjectBesideItsFilmStaysAsItIs) {
  QString refusal;
  // The project file lies where the recorded film path puts it. That is enough to accept the
  // project unchanged, although neither film nor cache exists.
  const std::optional<MiravelProject> placed =
      placedProject(recorded, projectFilePath(recorded.outputFilePath), &refusal);
  ASSERT_TRUE(placed.has_value()) << refusal.toStdString();
  EXPECT_EQ(*placed, recorded);
}

// The film or its cache beside the project file under the recorded name shows the move.
TEST_F(ProjectPlacementTest, AFilmFolderMovedAsAWholeIsWorkedOnWhereItLiesNow) {
  // Either sign has to be enough by itself, so each round creates just one of them.
  for (const bool filmMoved : {true, false}) {
    SCOPED_TRACE(filmMoved ? "film" : "cache");
    // Clears the film left by the first round, which would otherwise prove the move in the second
    // round too.
    QDir(path("Archiv")).removeRecursively();
    QDir().mkpath(path("Archiv"));
    if (filmMoved) {
      QFile film(path("Archiv/film.mp4"));
      ASSERT_TRUE(film.open(QIODevice::WriteOnly));
    } else {
      QDir().mkpath(path("Archiv/film.miravel-cache"));
    }
    QString refusal;
    const std::optional<MiravelProject> placed =
        placedProject(recorded, path("Archiv/film.miravel-project.json"), &refusal);
    ASSERT_TRUE(placed.has_value()) << refusal.toStdString();
    // Film, cache and clip path must all change from Film to Archiv together. If one kept the old
    // folder, a later render would mix files from two places.
    EXPECT_EQ(placed->outputFilePath, path("Archiv/film.mp4"));
    EXPECT_EQ(placed->cacheDirectoryPath, path("Archiv/film.miravel-cache"));
    EXPECT_EQ(placed->clips[0].normalizedClipPath, path("Archiv/film.miravel-cache/clip_0001.mp4"));
  }
}

TEST_F(ProjectPlacementTest, TheWorkingFolderOfARenderWithoutReviewCacheIsAccepted) {
  // One folder lies in the system's temporary folder and one beside the film. Neither has the
  // usual cache name, so they are accepted by their place and their prefix with a UUID.
  const std::vector<QString> scratch{
      QDir::tempPath() + QStringLiteral("/Miravel-0A1B2C3D-0000-4000-8000-00000000000A"),
      path("Film/Miravel-Zwischenclips-0A1B2C3D-0000-4000-8000-00000000000A")};
  for (const QString &folder : scratch) {
    MiravelProject project = recorded;
    project.cacheDirectoryPath = folder;
    QString refusal;
    const std::optional<MiravelProject> placed =
        placedProject(project, projectFilePath(project.outputFilePath), &refusal);
    ASSERT_TRUE(placed.has_value()) << refusal.toStdString();
    EXPECT_EQ(*placed, project);
  }
}

TEST_F(ProjectPlacementTest, AProjectOfAnEarlierVersionForAMovFilmStillLoads) {
  MiravelProject project = recorded;
  // The project file and the cache carry the film's name without its ending .mov. The names are
  // spelled out here so that the test pins this form.
  project.outputFilePath = path("Film/film.mov");
  project.cacheDirectoryPath = path("Film/film.miravel-cache");
  QString refusal;
  const std::optional<MiravelProject> placed =
      placedProject(project, path("Film/film.miravel-project.json"), &refusal);
  ASSERT_TRUE(placed.has_value()) << refusal.toStdString();
  EXPECT_EQ(placed->outputFilePath, project.outputFilePath);
}

TEST_F(ProjectPlacementTest, ProjectsThatSendAJobElsewhereAreRefusedInGerman) {
  // The folder exists but holds neither the film nor its cache, so nothing suggests that the film
  // was moved there.
  QDir().mkpath(path("Fremd"));
  MiravelProject otherCache = recorded;
  // The last part of the path matches the recorded cache; only the folder above it differs.
  // Comparing names alone would let this through.
  otherCache.cacheDirectoryPath = path("Anderer Film/film.miravel-cache");
  MiravelProject systemCache = recorded;
  systemCache.cacheDirectoryPath = QStringLiteral("/etc");
  MiravelProject systemOutput = recorded;
  systemOutput.outputFilePath = QStringLiteral("/etc/passwd");
  // The cache fits its output here, so the refusal has to come from the output path and the
  // message must name that one.
  systemOutput.cacheDirectoryPath = QStringLiteral("/etc/passwd.miravel-cache");
  struct Case {
    const char *name;
    MiravelProject project;
    QString projectFile;
    // Only the beginning is compared, because the rest may hold paths in the temporary folder,
    // which differ from run to run.
    QString expectedStart;
  };
  const std::vector<Case> cases{
      {"a copy naming the film it was copied from", recorded,
       path("Fremd/film.miravel-project.json"),
       QStringLiteral("Das Projekt nennt die Output-Datei ")},
      {"another film's cache", otherCache, projectFilePath(recorded.outputFilePath),
       QStringLiteral("Das Projekt nennt den Render-Cache ")},
      {"a system folder as cache", systemCache, projectFilePath(recorded.outputFilePath),
       QStringLiteral("Das Projekt nennt den Render-Cache /etc, ")},
      {"a system file as output", systemOutput, path("Fremd/passwd.miravel-project.json"),
       QStringLiteral("Das Projekt nennt die Output-Datei /etc/passwd, ")},
  };
  for (const Case &c : cases) {
    QString refusal;
    EXPECT_FALSE(placedProject(c.project, c.projectFile, &refusal).has_value()) << c.name;
    EXPECT_TRUE(refusal.startsWith(c.expectedStart)) << c.name << ": " << refusal.toStdString();
  }
}
