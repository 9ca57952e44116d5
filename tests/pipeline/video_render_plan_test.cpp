/*
 * Checks the plans made for fresh renders, re-renders, joins and folder updates by comparing them
 * with short strings: a letter per clip, a name per piece. The helpers build on each other:
 * made-up videos become fresh inputs, a fresh plan with its clips marked as made becomes the
 * finished project, and a cache listing exactly that project's files goes with it into the
 * re-render inputs. Such inputs leave nothing to do, so each re-render test disturbs one thing and
 * the plan shows what follows from it. The disturbance has to come after the helpers have run,
 * otherwise project and cache would agree again.
 */
#include "pipeline/VideoRenderPlan.h"

#include "model/SegmentRule.h"
#include "pipeline/ProjectUpdate.h"
#include "settings/QStringPrinter.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

// Plans are values: these tests build them from made-up sources, projects and caches, and no
// child runs and no file is read or written.

namespace {

const QString inputFolder = QStringLiteral("/filme/Videos");
const QString outputFile = QStringLiteral("/filme/film.mp4");
const QString cacheFolder = QStringLiteral("/filme/film.miravel-cache");
// Goes into both the fresh project and the cache contents, so a re-render finds the two matching
// unless a case changes one of them.
const QString cacheIdentity = QStringLiteral("CACHE-A");

// Each call draws a new id, so a test that needs the same source twice must keep the returned
// value instead of asking for the name again. The duration of 10 leaves ample room for clips of
// length 2.
VideoFile videoNamed(const QString &name) {
  VideoFile video;
  video.id = QUuid::createUuid();
  video.path = inputFolder + QLatin1Char('/') + name;
  video.duration = 10;
  video.width = 320;
  video.height = 240;
  return video;
}

// Keeps the order of the names, on which the tests rely when they compare clip `i` with video `i`.
std::vector<VideoFile> videosNamed(const QStringList &names) {
  std::vector<VideoFile> videos;
  for (const QString &name : names) {
    videos.push_back(videoNamed(name));
  }
  return videos;
}

// Clip length 2 s with 0.5 s crossfades: each transition is a fade piece of its own between the
// clips' middles.
RenderSettings crossfadedSettings() {
  RenderSettings settings;
  settings.targetClipLength = 2;
  settings.transitionLength = 0.5;
  return settings;
}

// The working folder is the same for every test, also where the settings call for another kind of
// folder: that choice is read from the plan's `folderKind`, not from the path.
FreshRenderInputs freshInputs(const RenderSettings &settings,
                              const std::vector<VideoFile> &videos) {
  FreshRenderInputs inputs;
  inputs.settings = settings;
  inputs.outputFile = outputFile;
  inputs.inputFolder = inputFolder;
  inputs.sources = videos;
  inputs.workingFolder = cacheFolder;
  inputs.cacheIdentity = cacheIdentity;
  return inputs;
}

// The project a fresh render of `videos` under `settings` leaves: every clip made and its file in
// the cache.
MiravelProject renderedProject(const RenderSettings &settings,
                               const std::vector<VideoFile> &videos) {
  // The clip paths, indices and cache identity come from the fresh plan itself, so the re-render
  // tests start from what a real first render would record.
  MiravelProject project = planFreshRender(freshInputs(settings, videos)).project;
  for (MiravelProjectClip &clip : project.clips) {
    // A flag left set would make a re-render plan the clip as work, as the review edit case below
    // shows.
    clip.needsRender = false;
  }
  return project;
}

// The paths are copied when this is called. A test that changes a clip's path afterwards leaves
// the cache listing as it was, and one that removes a file from the listing leaves the project
// alone.
ReviewCacheContents cacheHolding(const MiravelProject &project) {
  ReviewCacheContents cache{cacheIdentity, {}};
  for (const MiravelProjectClip &clip : project.clips) {
    cache.clipFiles.insert(clip.normalizedClipPath);
  }
  return cache;
}

// With these inputs unchanged, a re-render reuses every clip. CACHE-B differs from the identity of
// the existing cache, so that a cache begun anew can be told from the old one.
RerenderInputs rerenderInputs(const RenderSettings &settings, const MiravelProject &project) {
  RerenderInputs inputs;
  inputs.settings = settings;
  inputs.outputFile = outputFile;
  inputs.project = project;
  inputs.cacheFolder = cacheFolder;
  inputs.cache = cacheHolding(project);
  inputs.freshCacheIdentity = QStringLiteral("CACHE-B");
  return inputs;
}

// A clip's work in short: "M" made, "R" reused.
QString workText(const std::vector<ClipWork> &work) {
  // One letter per clip in film order: "RMRR" means that only the second of four clips is made.
  QString text;
  for (const ClipWork clipWork : work) {
    text += clipWork == ClipWork::make ? QLatin1Char('M') : QLatin1Char('R');
  }
  return text;
}

// The pieces in short: "m2" the middle of clip 2, "f1" the fade of transition 1.
QStringList pieceNames(const std::vector<CrossfadePiece> &pieces) {
  // The names keep the plan's order, so comparing the lists also checks the order of the pieces.
  // Numbers count from 1, and fade n joins clips n and n + 1.
  QStringList names;
  for (const CrossfadePiece &piece : pieces) {
    names << (piece.kind == CrossfadePiece::Kind::middle ? QStringLiteral("m%1")
                                                         : QStringLiteral("f%1"))
                 .arg(piece.number);
  }
  return names;
}

TEST(VideoRenderPlan, AFreshRenderGivesEachSourceAClipFileOfItsOwnAndMakesEveryPiece) {
  const std::vector<VideoFile> videos =
      videosNamed({QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4")});
  const VideoRenderPlan plan = planFreshRender(freshInputs(crossfadedSettings(), videos));

  EXPECT_EQ(workText(plan.clipWork), QStringLiteral("MMM"));
  ASSERT_EQ(plan.project.clips.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const MiravelProjectClip &clip = plan.project.clips[i];
    EXPECT_EQ(clip.sourcePath, videos[i].path);
    // Clip indices count from 1 while the vector counts from 0: the first clip has index 1 and the
    // file clip_0001.mp4.
    EXPECT_EQ(clip.index, std::int64_t(i) + 1);
    EXPECT_EQ(clip.normalizedClipPath,
              QDir(cacheFolder).filePath(QStringLiteral("clip_000%1.mp4").arg(i + 1)));
  }
  EXPECT_EQ(plan.project.cacheIdentity, cacheIdentity);
  EXPECT_EQ(plan.join.kind, FilmJoinKind::crossfades);
  // Three clips give three middles and the two fades between them, in the order in which they
  // play.
  EXPECT_EQ(pieceNames(plan.join.remadePieces), QStringList({"m1", "f1", "m2", "f2", "m3"}));
  EXPECT_EQ(plan.join.finalCheckStep, QStringLiteral("Xfade Verbinden"));
  // Only a re-render's file follows its clips; a fresh project is written with its film.
  EXPECT_FALSE(plan.projectFileKeeping);
  // The plan uses the identity handed in with the inputs, so there is no new one to report.
  EXPECT_FALSE(plan.newCacheIdentity);
}

// From two clips on, n clips give n middles and n - 1 fades, so five clips make nine pieces. A
// single clip has nothing to fade into and gives an empty list, without even a middle.
TEST(VideoRenderPlan, AFreshRenderMakesAsManyClipsAsItHasSourcesAndASingleClipHasNoFade) {
  const std::vector<std::pair<QStringList, QStringList>> cases{
      {{"a.mp4"}, {}},
      {{"a.mp4", "b.mp4"}, {"m1", "f1", "m2"}},
      {{"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"},
       {"m1", "f1", "m2", "f2", "m3", "f3", "m4", "f4", "m5"}},
  };
  for (const auto &[names, pieces] : cases) {
    SCOPED_TRACE(names.join(QStringLiteral(", ")).toStdString());
    const VideoRenderPlan plan =
        planFreshRender(freshInputs(crossfadedSettings(), videosNamed(names)));
    EXPECT_EQ(workText(plan.clipWork), QString(names.size(), QLatin1Char('M')));
    EXPECT_EQ(plan.project.clips.size(), std::size_t(names.size()));
    EXPECT_EQ(pieceNames(plan.join.remadePieces), pieces);
  }
}

// Each case starts from the crossfaded settings and states all four outcomes, so a setting that
// also moved an outcome it should not touch would fail here. The first case pins what the default
// settings lead to.
TEST(VideoRenderPlan, TheSettingsChooseTheWorkingFolderTheJoinAndTheSound) {
  struct Case {
    const char *name;
    std::function<void(RenderSettings &)> change;
    RenderFolderKind folder;
    FilmJoinKind join;
    bool clipSound;
    bool searchesSegments;
  };
  const std::vector<Case> cases{
      {"defaults", [](RenderSettings &) {}, RenderFolderKind::stagedReviewCache,
       FilmJoinKind::crossfades, false, false},
      {"no review cache", [](RenderSettings &s) { s.keepRenderCacheForReview = false; },
       RenderFolderKind::scratch, FilmJoinKind::crossfades, false, false},
      {"clips kept for the user",
       [](RenderSettings &s) {
         // This case differs from the one before only in `keepIntermediateClips`, so that flag
         // alone accounts for the step from a scratch folder to one kept for the user.
         s.keepRenderCacheForReview = false;
         s.keepIntermediateClips = true;
       },
       RenderFolderKind::keptForTheUser, FilmJoinKind::crossfades, false, false},
      {"no transitions", [](RenderSettings &s) { s.transitionLength = 0; },
       RenderFolderKind::stagedReviewCache, FilmJoinKind::concatenation, false, false},
      {"clip sound", [](RenderSettings &s) { s.removeAudio = false; },
       RenderFolderKind::stagedReviewCache, FilmJoinKind::crossfades, true, false},
      {"best segments", [](RenderSettings &s) { s.bestSegmentDetectionEnabled = true; },
       RenderFolderKind::stagedReviewCache, FilmJoinKind::crossfades, false, true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    RenderSettings settings = crossfadedSettings();
    test.change(settings);
    const VideoRenderPlan plan = planFreshRender(
        freshInputs(settings, videosNamed({QStringLiteral("a.mp4"), QStringLiteral("b.mp4")})));
    EXPECT_EQ(plan.folderKind, test.folder);
    EXPECT_EQ(plan.join.kind, test.join);
    EXPECT_EQ(plan.clipSound, test.clipSound);
    EXPECT_EQ(plan.searchesSegments, test.searchesSegments);
    // The name of the last check follows the kind of join, so the case without transitions must
    // report the other step.
    EXPECT_EQ(plan.join.finalCheckStep, test.join == FilmJoinKind::crossfades
                                            ? QStringLiteral("Xfade Verbinden")
                                            : QStringLiteral("Concat"));
  }
}

// A remade clip takes its own middle and the fades on both sides with it, since a fade shows
// pictures of both its clips. All other pieces are expected to be reused.
TEST(VideoRenderPlan, AReRenderMakesOnlyTheClipsAReviewChangeOrTheCacheLeavesToBeMade) {
  struct Case {
    const char *name;
    std::function<void(RenderSettings &, MiravelProject &, ReviewCacheContents &)> change;
    QString work;
    QStringList remadePieces;
    bool newCacheIdentity = false;
    // How the clips in the cache were made, from the same settings as the re-render's.
    std::function<void(RenderSettings &)> madeWith = [](RenderSettings &) {};
  };
  const std::vector<Case> cases{
      {"nothing changed",
       [](RenderSettings &, MiravelProject &, ReviewCacheContents &) {},
       "RRRR",
       {}},
      {"one review edit",
       [](RenderSettings &, MiravelProject &project, ReviewCacheContents &) {
         // Clip 2 of four has a neighbour on each side, so fades 1 and 2 are made again along with
         // its middle.
         project.clips[1].needsRender = true;
       },
       "RMRR",
       {"f1", "m2", "f2"}},
      {"a clip file gone from the cache",
       [](RenderSettings &, MiravelProject &project, ReviewCacheContents &cache) {
         // The clip's flag stays cleared, so the missing file alone must cause the work. As the
         // last clip it has only one fade, f3.
         cache.clipFiles.remove(project.clips[3].normalizedClipPath);
       },
       "RRRM",
       {"f3", "m4"}},
      {"a clip file listed outside the cache",
       [](RenderSettings &, MiravelProject &project, ReviewCacheContents &) {
         // Being made again is not enough here: the loop at the end of the test expects every
         // planned path inside the cache folder, so the plan must also give this clip a new path.
         project.clips[0].normalizedClipPath = QStringLiteral("/anderswo/clip_0001.mp4");
       },
       "MRRR",
       {"m1", "f1"}},
      {"the frame rate changed",
       [](RenderSettings &settings, MiravelProject &, ReviewCacheContents &) { settings.fps = 25; },
       "MMMM",
       {"m1", "f1", "m2", "f2", "m3", "f3", "m4"}},
      {"the output format changed",
       [](RenderSettings &settings, MiravelProject &, ReviewCacheContents &) {
         settings.outputFormat = OutputFormat::portrait1080x1920;
       },
       "MMMM",
       {"m1", "f1", "m2", "f2", "m3", "f3", "m4"}},
      {"the cache holds another render's clips",
       [](RenderSettings &, MiravelProject &, ReviewCacheContents &cache) {
         // A clip file's name says nothing about which render made it, so with a foreign identity
         // no file may be reused although all the paths are listed. This is the only case that
         // expects a new cache identity.
         cache.identity = QStringLiteral("CACHE-X");
       },
       "MMMM",
       {"m1", "f1", "m2", "f2", "m3", "f3", "m4"},
       true},
      {"numbers burnt in and two clips swapped",
       [](RenderSettings &, MiravelProject &project, ReviewCacheContents &) {
         for (MiravelProjectClip &clip : project.clips) {
           // Records the number each picture shows at this point, before the swap below changes
           // the indices.
           clip.burntInClipNumber = clip.index;
         }
         // Swapping the indices and then the elements keeps the list in index order while the
         // burnt-in numbers travel with their clips. The second place now holds index 2 with a
         // burnt-in 3, the third index 3 with a burnt-in 2, so both are made again; clips 1 and 4
         // still show their own numbers.
         std::swap(project.clips[1].index, project.clips[2].index);
         std::swap(project.clips[1], project.clips[2]);
       },
       "RMMR",
       {"f1", "m2", "f2", "m3", "f3"},
       false,
       [](RenderSettings &settings) { settings.burnInClipNumbers = true; }},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    // The project is rendered with these settings first. Only afterwards does the case change the
    // re-render's copy, so that the two can differ.
    RenderSettings made = crossfadedSettings();
    test.madeWith(made);
    RerenderInputs inputs = rerenderInputs(
        made,
        renderedProject(made, videosNamed({QStringLiteral("a.mp4"), QStringLiteral("b.mp4"),
                                           QStringLiteral("c.mp4"), QStringLiteral("d.mp4")})));
    test.change(inputs.settings, inputs.project, inputs.cache);
    const VideoRenderPlan plan = planRerender(inputs);
    EXPECT_EQ(workText(plan.clipWork), test.work);
    EXPECT_EQ(pieceNames(plan.join.remadePieces), test.remadePieces);
    EXPECT_EQ(plan.newCacheIdentity.has_value(), test.newCacheIdentity);
    EXPECT_EQ(plan.folderKind, RenderFolderKind::continuedReviewCache);
    EXPECT_TRUE(plan.projectFileKeeping);
    for (const MiravelProjectClip &clip : plan.project.clips) {
      // Looks at the path text only, so the file need not exist.
      EXPECT_EQ(QFileInfo(clip.normalizedClipPath).absolutePath(), cacheFolder);
    }
  }
}

TEST(VideoRenderPlan, AReRenderSaysWhyEveryClipIsMadeAgain) {
  const RenderSettings made = crossfadedSettings();
  RerenderInputs inputs = rerenderInputs(
      made, renderedProject(made, videosNamed({QStringLiteral("a.mp4"), QStringLiteral("b.mp4")})));
  // Unchanged settings must give no note, which ties the note below to the one setting changed
  // after it.
  EXPECT_TRUE(planRerender(inputs).notes.isEmpty());
  inputs.settings.crf = 30;
  EXPECT_EQ(planRerender(inputs).notes,
            QStringList{QStringLiteral("Hinweis: Die Clip-Einstellungen haben sich geändert, alle "
                                       "Clips werden neu gerendert.")});
}

// Calls the join planning directly with the clip work given, so neither a project nor a cache
// takes part in the result.
TEST(VideoRenderPlan, AJoinReusesPiecesOnlyInAKeptCacheAndWithCrossfades) {
  const RenderSettings made = crossfadedSettings();
  // The pieces of a join whose cache is not kept are all made: none is there to be reused.
  EXPECT_EQ(pieceNames(plannedJoin({ClipWork::reuse, ClipWork::reuse}, made, false).remadePieces),
            QStringList({"m1", "f1", "m2"}));
  // The same work in a kept cache leaves nothing to make, so the last argument alone decides
  // between three pieces and none.
  EXPECT_EQ(pieceNames(plannedJoin({ClipWork::reuse, ClipWork::reuse}, made, true).remadePieces),
            QStringList{});
  RenderSettings plain = made;
  plain.transitionLength = 0;
  // Both clips are made and the cache is kept, yet no piece is planned: without a transition
  // length there are no middles and fades to cut.
  EXPECT_TRUE(plannedJoin({ClipWork::make, ClipWork::make}, plain, true).remadePieces.empty());
}

TEST(VideoRenderPlan, AnUpdateWithOneNewSourceMakesItsClipAndTheFadesBesideIt) {
  const RenderSettings settings = crossfadedSettings();
  const std::vector<VideoFile> known =
      videosNamed({QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("d.mp4")});
  const MiravelProject project = renderedProject(settings, known);
  std::vector<VideoFile> listed = known;
  // The known videos are copied with their ids, so only c.mp4 is new. It goes in at position 2,
  // between b and d, which makes it clip 3 of four and shifts d to clip 4.
  listed.insert(listed.begin() + 2, videoNamed(QStringLiteral("c.mp4")));

  const ProjectUpdate update = planUpdate(
      project, FolderVideos{inputFolder, listed},
      ProjectUpdateRules{settings.sortMode, settings.duplicateClipSelection, segmentRule(settings)},
      {});
  // The helper lists every clip of the updated project as cached, the new one included, which is
  // why the listing is replaced next.
  RerenderInputs inputs = rerenderInputs(settings, update.project);
  // The cache holds the clips of the render before the update, not the new clip's.
  inputs.cache = cacheHolding(project);
  const VideoRenderPlan plan = planRerender(inputs);

  EXPECT_EQ(update.addedVideos, 1);
  // Only the new clip's window is still to be chosen.
  ASSERT_EQ(update.newClipSources.size(), 1U);
  EXPECT_EQ(update.newClipSources[0].path, listed[2].path);
  // The last clip is reused although its place moved from third to fourth, because its file from
  // the earlier render still serves.
  EXPECT_EQ(workText(plan.clipWork), QStringLiteral("RRMR"));
  EXPECT_EQ(plan.project.clips[2].sourcePath, listed[2].path);
  // The new clip's file takes a number no clip had, so no cached clip is taken for it.
  EXPECT_FALSE(inputs.cache.clipFiles.contains(plan.project.clips[2].normalizedClipPath));
  // Clip 3 sits between b and d, so both fades beside it are new: f2 from b and f3 into d.
  EXPECT_EQ(pieceNames(plan.join.remadePieces), QStringList({"f2", "m3", "f3"}));
}

} // namespace
