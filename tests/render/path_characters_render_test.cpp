#include "render/JobEntry.h"
#include "tools/MiravelError.h"

#include "settings/QStringPrinter.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A name the user may give a folder or a file, holding characters that ffmpeg's patterns, filter
// strings or Qt's format strings give a meaning of their own.
struct UserName {
  const char *what;
  QString name;
};

void PrintTo(const UserName &userName, std::ostream *out) {
  *out << '"' << userName.name.toStdString() << '"';
}

const std::vector<UserName> userNames{
    {"Percent", QStringLiteral("Kind 100% Urlaub")},
    {"PercentD", QStringLiteral("Clip %d und %03d")},
    {"Placeholders", QStringLiteral("Name %1 und %2")},
    {"Apostrophe", QStringLiteral("Lenas' Videos")},
    {"Colon", QStringLiteral("Zeit 12:30")},
    {"Brackets", QStringLiteral("[Ferien] Teil")},
    {"CommaAndSemicolon", QStringLiteral("eins, zwei; drei")},
    {"Backslash", QStringLiteral("Back\\slash")},
    {"LeadingDash", QStringLiteral("-Anfang")},
    {"Spaces", QStringLiteral("  zwei  Leerzeichen ")},
    // "München" with the umlaut decomposed into "u" and a combining diaeresis.
    {"DecomposedUmlaut", QStringLiteral("Mu\u0308nchen")},
};

std::vector<UserName> namesWithPercentSigns() {
  std::vector<UserName> names;
  for (const UserName &userName : userNames) {
    if (userName.name.contains(QLatin1Char('%'))) {
      names.push_back(userName);
    }
  }
  return names;
}

std::string caseName(const ::testing::TestParamInfo<UserName> &info) {
  return info.param.what;
}

// Three one-second sources with capture dates, so that every clip gets a caption. The name is
// the one of a folder holding the input folder, the output file and the cache beside it; these
// and the sources carry it again.
class PathCharacters : public ::testing::TestWithParam<UserName> {
protected:
  void SetUp() override {
    ensureCoreApplication();
    const QString &name = GetParam().name;
    folder = root.path() + QLatin1Char('/') + name;
    input = folder + QLatin1Char('/') + name + QStringLiteral(" Videos");
    ASSERT_TRUE(QDir().mkpath(input));
  }

  // Source `number` (1 to 3), made on 2019-03-1<number>.
  QString addSource(int number) {
    const QString sourceName =
        GetParam().name + QLatin1Char(' ') + QString::number(number) + QStringLiteral(".mp4");
    TestMedia::runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=15:duration=1", "-c:v",
                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata",
                          QStringLiteral("creation_time=2019-03-1%1T10:00:00Z").arg(number),
                          input + QLatin1Char('/') + sourceName});
    return sourceName;
  }

  // Whether the render ends well; when it fails, the test fails with its message.
  bool rendered(RecordingJobContext &context, const RenderSettings &settings) {
    try {
      runJob(context, {JobKind::freshRender, settings, std::nullopt});
      return true;
    } catch (const MiravelError &error) {
      ADD_FAILURE() << error.description().toStdString();
      return false;
    }
  }

  QTemporaryDir root;
  QString folder;
  QString input;
};

using FilmInNamedFolders = PathCharacters;
using PhotoMorphInNamedFolders = PathCharacters;

} // namespace

// Crossfades (with middles cut by stream copy), the review cache and captions.
TEST_P(FilmInNamedFolders, RendersAndKeepsTheNamesUnchangedInTheLog) {
  const QString &name = GetParam().name;
  const QStringList sourceNames{addSource(1), addSource(2), addSource(3)};
  const QString output = folder + QLatin1Char('/') + name + QStringLiteral(" Film.mp4");
  RenderSettings settings;
  settings.inputFolder = input;
  settings.outputFile = output;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.sortMode = SortMode::captureDateAscending;
  settings.segmentLength = 1;
  settings.targetClipLength = 1;
  settings.transitionLength = 0.2;
  settings.fps = 15;
  settings.captionMode = CaptionMode::date;
  ASSERT_TRUE(settings.keepRenderCacheForReview);

  RecordingJobContext context;
  ASSERT_TRUE(rendered(context, settings));

  const TestMedia::MediaInfo film = TestMedia::probe(output);
  EXPECT_EQ(film.width, 160);
  EXPECT_EQ(film.height, 90);
  EXPECT_NEAR(film.durationSeconds, 3 - 2 * 0.2, 0.1);

  const QStringList messages = context.messages();
  const QString cache = folder + QLatin1Char('/') + name + QStringLiteral(" Film.miravel-cache");
  EXPECT_TRUE(messages.contains(QStringLiteral("Render-Cache: ") + cache));
  EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/xfade_pieces.json")));
  EXPECT_FALSE(messages.filter(QStringLiteral("(Stream-Kopie)")).isEmpty())
      << "the middles are cut by the segment muxer";
  for (qsizetype s = 0; s < sourceNames.size(); ++s) {
    const QString number = QString::number(s + 1);
    EXPECT_TRUE(messages.contains(QStringLiteral("Normalisiere ") + sourceNames[s] +
                                  QStringLiteral(" -> clip_000") + number + QStringLiteral(".mp4")))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Beschriftung Clip ") + number +
                                  QStringLiteral(": 1") + number + QStringLiteral(". März 2019")));
  }

  QFile report(folder + QLatin1Char('/') + name + QStringLiteral(" Film.miravel-report.txt"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QString reportText = QString::fromUtf8(report.readAll());
  for (const QString &sourceName : sourceNames) {
    EXPECT_TRUE(reportText.contains(sourceName)) << reportText.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(UserNames, FilmInNamedFolders, ::testing::ValuesIn(userNames), caseName);

// A photo morph of videos takes a still of each into its working folder, kept beside the output.
// ffmpeg writes a picture through its image sequence muxer, which reads '%' as a pattern; the
// other characters mean nothing more there than in the film's render above, which takes less time.
TEST_P(PhotoMorphInNamedFolders, TakesAStillOfEveryVideo) {
  // Two days apart, so that they are no takes of one moment.
  const QString firstSource = addSource(1);
  addSource(3);
  const QString output = folder + QLatin1Char('/') + GetParam().name + QStringLiteral(" Morph.mp4");
  RenderSettings settings;
  settings.renderMode = RenderMode::photoMorphing;
  settings.inputFolder = input;
  settings.outputFile = output;
  settings.fps = 20;
  settings.targetClipLength = 0.1;
  settings.transitionLength = 0;
  settings.keepIntermediateClips = true;

  RecordingJobContext context;
  ASSERT_TRUE(rendered(context, settings));
  EXPECT_EQ(TestMedia::probe(output).width, 1920);
  EXPECT_TRUE(context.messages().contains(QStringLiteral("Foto-Morphing Standbild: ") +
                                          firstSource + QStringLiteral(" -> still_0001.png")));
}

INSTANTIATE_TEST_SUITE_P(UserNames, PhotoMorphInNamedFolders,
                         ::testing::ValuesIn(namesWithPercentSigns()), caseName);
