/*
 * Runs the built bash completion in a real bash process and compares what it offers with the
 * options of --help, the persisted settings keys and the entries of a prepared folder. Each test
 * hands a command line as separate words to complete(), which feeds them to completionScript and
 * gathers the printed candidates into a set, so neither order nor repeats count.
 */
#include "packaging/ProgramWords.h"

#include "settings/PersistedRenderSettings.h"

#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Sources the built completion into a plain bash and runs its function as bash would for the
// given command line words (the last one is the word being completed), in a folder that holds
// a sub-folder, a film, its project file, a settings file and a note. compopt only works while
// bash itself completes, so it is a no-op here.
const char *completionScript = R"(
compopt() { :; }
source "$1" || exit 3
complete -p miravel-render >/dev/null || exit 4
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_miravel_render
printf '%s\n' "${COMPREPLY[@]}"
)";

class BashCompletionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    // The space in the name shows whether the completion keeps such a folder as one candidate
    // instead of splitting it.
    QDir(folder.path()).mkdir(QStringLiteral("Videos 1"));
    for (const char *name :
         {"film.mp4", "film.miravel-project.json", "settings.json", "notizen.txt"}) {
      QFile file(folder.filePath(QString::fromUtf8(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }

  std::set<std::string> complete(const QStringList &words) {
    QProcess bash;
    bash.setWorkingDirectory(folder.path());
    // The word after the script becomes $0, so the completion file is $1 and, after the shift, the
    // words are "$@". Two words give COMP_CWORD 1.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), QString::fromUtf8(completionScript),
                           QStringLiteral("bash"), QStringLiteral(MIRAVEL_BASH_COMPLETION)} +
                   words);
    EXPECT_TRUE(bash.waitForFinished(60000));
    // Status 3 means that the completion file could not be sourced, 4 that it registered nothing
    // for miravel-render.
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    std::set<std::string> offered;
    for (const QByteArray &line : bash.readAllStandardOutput().split('\n')) {
      // printf writes one bare newline even when COMPREPLY is empty, so blank lines are no
      // candidates.
      if (!line.isEmpty()) {
        offered.insert(line.toStdString());
      }
    }
    return offered;
  }

  QTemporaryDir folder;
};

} // namespace

TEST_F(BashCompletionTest, OffersEveryOptionOfHelp) {
  const std::set<std::string> helpOptions = optionNames(renderHelpText());
  // renderHelpText() returns an empty text on failure, which would equal a completion that offers
  // nothing.
  ASSERT_FALSE(helpOptions.empty());
  EXPECT_EQ(complete({QStringLiteral("miravel-render"), QStringLiteral("--")}), helpOptions);
  EXPECT_EQ(complete({QStringLiteral("miravel-render"), QStringLiteral("--input"),
                      QStringLiteral("Videos 1"), QString()}),
            helpOptions);
}

TEST_F(BashCompletionTest, OffersEverySettingsKeyAfterSet) {
  std::set<std::string> keys;
  for (const QString &key : persistedSettingsKeys()) {
    keys.insert((key + QLatin1Char('=')).toStdString());
  }
  EXPECT_EQ(complete({QStringLiteral("miravel-render"), QStringLiteral("--set"), QString()}), keys);
  EXPECT_EQ(complete({QStringLiteral("miravel-render"), QStringLiteral("--set"),
                      QStringLiteral("targetF")}),
            (std::set<std::string>{"targetFaceHeightRatio="}));
}

TEST_F(BashCompletionTest, OffersFoldersAndFilesWhereTheOptionTakesThem) {
  struct Case {
    QStringList words;
    std::set<std::string> offered;
  };
  // The --set row passes "fps", "=" and an empty word separately, because bash by default breaks
  // words at "=".
  const std::vector<Case> cases{
      {{QStringLiteral("--input"), QString()}, {"Videos 1"}},
      {{QStringLiteral("--output"), QStringLiteral("fi")},
       {"film.mp4", "film.miravel-project.json"}},
      {{QStringLiteral("--project"), QString()}, {"film.miravel-project.json", "Videos 1"}},
      {{QStringLiteral("--settings"), QString()},
       {"film.miravel-project.json", "settings.json", "Videos 1"}},
      {{QStringLiteral("--segment"), QString()}, {}},
      {{QStringLiteral("--set"), QStringLiteral("fps"), QStringLiteral("="), QString()}, {}},
  };
  for (const Case &testCase : cases) {
    EXPECT_EQ(complete(QStringList{QStringLiteral("miravel-render")} + testCase.words),
              testCase.offered)
        << testCase.words.join(QLatin1Char(' ')).toStdString();
  }
}
