#include "render/RenderOrchestration.h"
#include "tools/MiravelError.h"

#include "settings/QStringPrinter.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A name the user may give a folder or a file, each holding characters that ffmpeg's patterns,
// filter strings or Qt's format strings give a meaning of their own.
const QStringList userNames{
    QStringLiteral("Kind 100% Urlaub"),
    QStringLiteral("Clip %d und %03d"),
    QStringLiteral("Name %1 und %2"),
    QStringLiteral("Lenas' Videos"),
    QStringLiteral("Zeit 12:30"),
    QStringLiteral("[Ferien] Teil"),
    QStringLiteral("eins, zwei; drei"),
    QStringLiteral("Back\\slash"),
    QStringLiteral("-Anfang"),
    QStringLiteral("  zwei  Leerzeichen "),
    // "München" with the umlaut decomposed into "u" and a combining diaeresis.
    QStringLiteral("Mu\u0308nchen"),
};

// Three one-second sources with capture dates, so that every clip gets a caption.
class PathCharactersRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    for (int number = 1; number <= 3; ++number) {
      const QString source = root.filePath(QStringLiteral("source_%1.mp4").arg(number));
      TestMedia::runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=15:duration=1", "-c:v",
                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata",
                            QStringLiteral("creation_time=2019-03-1%1T10:00:00Z").arg(number),
                            source});
      sources.append(source);
    }
  }

  QTemporaryDir root;
  QStringList sources;
};

} // namespace

// The input folder, the sources, the output folder and the output file all carry the name; the
// render uses crossfades (with middles cut by stream copy), the review cache and captions.
TEST_F(PathCharactersRenderTest, EveryNameRendersAFilmAndStaysUnchangedInTheLog) {
  for (qsizetype i = 0; i < userNames.size(); ++i) {
    const QString &name = userNames[i];
    SCOPED_TRACE(name.toStdString());
    const QString folder = root.filePath(QString::number(i)) + QLatin1Char('/') + name;
    const QString input = folder + QLatin1Char('/') + name + QStringLiteral(" Videos");
    ASSERT_TRUE(QDir().mkpath(input));
    QStringList sourceNames;
    for (qsizetype s = 0; s < sources.size(); ++s) {
      sourceNames.append(name + QLatin1Char(' ') + QString::number(s + 1) + QStringLiteral(".mp4"));
      ASSERT_TRUE(QFile::copy(sources[s], input + QLatin1Char('/') + sourceNames.last()));
    }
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
    try {
      render(context, settings, std::nullopt);
    } catch (const MiravelError &error) {
      ADD_FAILURE() << error.description().toStdString();
      continue;
    }

    const TestMedia::MediaInfo film = TestMedia::probe(output);
    EXPECT_EQ(film.width, 160);
    EXPECT_EQ(film.height, 90);
    EXPECT_NEAR(film.durationSeconds, 3 - 2 * 0.2, 0.1);

    const QStringList messages = context.messages();
    const QString cache = folder + QLatin1Char('/') + name + QStringLiteral(" Film.miravel-cache");
    EXPECT_TRUE(messages.contains(QStringLiteral("Temporärer Ordner: ") + cache));
    EXPECT_TRUE(QFile::exists(cache + QStringLiteral("/xfade_pieces.json")));
    EXPECT_FALSE(messages.filter(QStringLiteral("(Stream-Kopie)")).isEmpty())
        << "the middles are cut by the segment muxer";
    for (qsizetype s = 0; s < sourceNames.size(); ++s) {
      EXPECT_TRUE(messages.contains(QStringLiteral("Normalisiere ") + sourceNames[s] +
                                    QStringLiteral(" -> clip_000") + QString::number(s + 1) +
                                    QStringLiteral(".mp4")));
      EXPECT_TRUE(messages.contains(QStringLiteral("Beschriftung Clip ") + QString::number(s + 1) +
                                    QStringLiteral(": 1") + QString::number(s + 1) +
                                    QStringLiteral(". März 2019")));
    }

    QFile report(folder + QLatin1Char('/') + name + QStringLiteral(" Film.miravel-report.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString reportText = QString::fromUtf8(report.readAll());
    for (const QString &sourceName : sourceNames) {
      EXPECT_TRUE(reportText.contains(sourceName)) << reportText.toStdString();
    }
  }
}

// A photo morph of videos takes a still of each into its working folder, kept beside the output.
// ffmpeg writes a picture through its image sequence muxer, which reads '%' as a pattern; the other
// characters mean nothing more there than in the film's render above, which takes less time.
TEST_F(PathCharactersRenderTest, NamesWithPercentSignsGiveAPhotoMorphOfVideos) {
  for (qsizetype i = 0; i < userNames.size(); ++i) {
    const QString &name = userNames[i];
    if (!name.contains(QLatin1Char('%'))) {
      continue;
    }
    SCOPED_TRACE(name.toStdString());
    const QString folder =
        root.filePath(QStringLiteral("morph %1").arg(i)) + QLatin1Char('/') + name;
    const QString input = folder + QLatin1Char('/') + name + QStringLiteral(" Videos");
    ASSERT_TRUE(QDir().mkpath(input));
    const QString sourceName = name + QStringLiteral(" 1.mp4");
    ASSERT_TRUE(QFile::copy(sources[0], input + QLatin1Char('/') + sourceName));
    // Two days apart, so that they are no takes of one moment.
    ASSERT_TRUE(
        QFile::copy(sources[2], input + QLatin1Char('/') + name + QStringLiteral(" 2.mp4")));
    const QString output = folder + QLatin1Char('/') + name + QStringLiteral(" Morph.mp4");

    RenderSettings settings;
    settings.renderMode = RenderMode::photoMorphing;
    settings.inputFolder = input;
    settings.outputFile = output;
    settings.fps = 20;
    settings.targetClipLength = 0.1;
    settings.transitionLength = 0;
    settings.keepIntermediateClips = true;

    RecordingJobContext context;
    try {
      render(context, settings, std::nullopt);
    } catch (const MiravelError &error) {
      ADD_FAILURE() << error.description().toStdString();
      continue;
    }
    EXPECT_EQ(TestMedia::probe(output).width, 1920);
    EXPECT_TRUE(context.messages().contains(QStringLiteral("Foto-Morphing Standbild: ") +
                                            sourceName + QStringLiteral(" -> still_0001.png")));
  }
}
