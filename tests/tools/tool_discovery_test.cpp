/*
 * Checks how ffmpeg and ffprobe are located and how paths chosen by the user are judged. Each test
 * builds a ToolTree of real files and hands its folders over as ToolSearchLocations, install
 * folders first and a PATH string second, so results do not depend on what the machine has
 * installed. findExecutable reports absence as an empty optional, while validateTools throws, and
 * validationError turns that throw into a value to compare. Two tests change state of the whole
 * process, the current folder and PATH, and put it back before their expectations.
 */
#include "tools/ToolDiscovery.h"
#include "tools/VideoProcessingError.h"

#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A temporary tree of install folders holding fake tools.
class ToolTree {
public:
  QString root() const { return root_.path(); }
  // Creates the folder when it is first named, so asking for a path is enough to make it exist.
  // Asking again is harmless.
  QString folder(const QString &name) const {
    QDir(root_.path()).mkpath(name);
    return root_.filePath(name);
  }
  QString tool(const QString &folderName, const QString &toolName) const {
    return TestMedia::writeScript(folder(folderName) + QLatin1Char('/') + toolName,
                                  QStringLiteral("exit 0"));
  }
  // Begins like a script but gets no execute permission, which makes it the counterpart to tool().
  QString plainFile(const QString &folderName, const QString &name) const {
    const QString path = folder(folderName) + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    return path;
  }

private:
  // Deletes the whole tree when it is destroyed, so the paths handed out are good only as long as
  // the ToolTree lives.
  QTemporaryDir root_;
};

const QString ffmpegName = QStringLiteral("ffmpeg");
const QString ffprobeName = QStringLiteral("ffprobe");

VideoProcessingError validationError(const std::optional<QString> &ffmpegOverride,
                                     const std::optional<QString> &ffprobeOverride,
                                     const ToolSearchLocations &locations) {
  try {
    validateTools(ffmpegOverride, ffprobeOverride, locations);
  } catch (const VideoProcessingError &error) {
    return error;
  }
  // FAIL() would not compile here, as it returns without a value. The error returned next is a
  // filler that matches none of the expected ones.
  ADD_FAILURE() << "validateTools did not fail";
  return VideoProcessingError::cancelled();
}

} // namespace

TEST(FindExecutable, TakesTheFirstInstallFolderThatHoldsAnExecutable) {
  ToolTree tree;
  tree.plainFile(QStringLiteral("first"), ffmpegName);
  // A folder named ffmpeg: folders normally carry execute permission too, so checking that alone
  // would accept it.
  QDir(tree.folder(QStringLiteral("second"))).mkdir(ffmpegName);
  const QString third = tree.tool(QStringLiteral("third"), ffmpegName);
  // The copies in "fourth" and on PATH are valid as well, so the result shows that order decides
  // and that install folders come before PATH.
  tree.tool(QStringLiteral("fourth"), ffmpegName);
  const ToolSearchLocations locations{
      {tree.folder(QStringLiteral("first")), tree.folder(QStringLiteral("second")),
       tree.folder(QStringLiteral("third")), tree.folder(QStringLiteral("fourth"))},
      tree.folder(QStringLiteral("onPath"))};
  tree.tool(QStringLiteral("onPath"), ffmpegName);

  EXPECT_EQ(findExecutable(ffmpegName, locations), third);
}

TEST(FindExecutable, SearchesPathLeftToRightSkippingEmptyAndRelativeEntries) {
  ToolTree tree;
  const QString left = tree.folder(QStringLiteral("left"));
  const QString right = tree.tool(QStringLiteral("right"), ffmpegName);
  tree.tool(QStringLiteral("later"), ffmpegName);
  // A relative entry would resolve against whatever folder the program was started in.
  const QString relativeTool = tree.tool(QStringLiteral("relative"), ffmpegName);
  const QString previous = QDir::currentPath();
  // Makes "relative" resolve to a folder that really holds a tool; otherwise skipping the entry
  // would prove nothing.
  ASSERT_TRUE(QDir::setCurrent(tree.root()));
  // The PATH reads "relative::left::right:later". "left" exists but holds no tool, so the search
  // has to go on to "right" and stop before "later".
  const ToolSearchLocations locations{{tree.folder(QStringLiteral("emptyInstall"))},
                                      QStringLiteral("relative::") + left + QStringLiteral("::") +
                                          tree.folder(QStringLiteral("right")) +
                                          QStringLiteral(":") +
                                          tree.folder(QStringLiteral("later"))};

  const std::optional<QString> found = findExecutable(ffmpegName, locations);
  // Restored before the expectations, because the current folder belongs to the whole process.
  QDir::setCurrent(previous);
  EXPECT_EQ(found, right);
  EXPECT_NE(found, relativeTool);
}

TEST(FindExecutable, AbsentWhenNoFolderHoldsTheTool) {
  ToolTree tree;
  EXPECT_EQ(findExecutable(ffmpegName, {{tree.folder(QStringLiteral("a"))}, QString()}),
            std::nullopt);
  // No install folders at all is valid input too, and gives an empty optional.
  EXPECT_EQ(findExecutable(ffmpegName, {{}, QString()}), std::nullopt);
}

TEST(FindExecutable, StandardSearchReadsThisProcessPath) {
  ToolTree tree;
  const QString tool = tree.tool(QStringLiteral("bin"), QStringLiteral("miravel-fake-tool"));
  const QByteArray previous = qgetenv("PATH");
  // Puts the fake folder in front and keeps the rest. The made-up tool name avoids a match with an
  // installed program.
  qputenv("PATH", QFile::encodeName(tree.folder(QStringLiteral("bin"))) + ":" + previous);
  const std::optional<QString> found = findExecutable(QStringLiteral("miravel-fake-tool"));
  qputenv("PATH", previous);
  EXPECT_EQ(found, tool);
}

TEST(ValidateTools, UsesValidOverridesUnchangedAndFindsTheRest) {
  ToolTree tree;
  const QString foundProbe = tree.tool(QStringLiteral("bin"), ffprobeName);
  tree.tool(QStringLiteral("bin"), ffmpegName);
  // A chosen file may have another name. "bin" also holds a valid ffmpeg, so the override has to
  // win over the search.
  const QString chosenFFmpeg = tree.tool(QStringLiteral("chosen"), QStringLiteral("my-ffmpeg"));
  const ToolSearchLocations locations{{tree.folder(QStringLiteral("bin"))}, QString()};

  EXPECT_EQ(validateTools(chosenFFmpeg, std::nullopt, locations),
            (ToolPaths{chosenFFmpeg, foundProbe}));
}

TEST(ValidateTools, RejectsOverridesThatAreNoExecutableFile) {
  ToolTree tree;
  tree.tool(QStringLiteral("bin"), ffmpegName);
  const QString probe = tree.tool(QStringLiteral("bin"), ffprobeName);
  const ToolSearchLocations locations{{tree.folder(QStringLiteral("bin"))}, QString()};
  const QString folder = tree.folder(QStringLiteral("bin"));
  const QString notExecutable = tree.plainFile(QStringLiteral("other"), ffmpegName);
  const QString missing = folder + QStringLiteral("/missing");

  // A folder, a file without execute permission and a path to nothing. "bin" holds a usable
  // ffmpeg, yet a bad override is reported and not quietly replaced by it.
  for (const QString &override : {folder, notExecutable, missing}) {
    SCOPED_TRACE(override.toStdString());
    EXPECT_EQ(validationError(override, probe, locations),
              VideoProcessingError::invalidToolPath(ffmpegName, override));
  }
}

TEST(ValidateTools, JudgesBothOverridesBeforeReportingAMissingTool) {
  ToolTree tree;
  const QString emptyFolder = tree.folder(QStringLiteral("empty"));
  const ToolSearchLocations nothingInstalled{{emptyFolder}, QString()};
  const QString notExecutable = tree.plainFile(QStringLiteral("other"), ffprobeName);

  // Two things are wrong here, no ffmpeg anywhere and a bad ffprobe path. The bad path is
  // reported, since the user chose it.
  EXPECT_EQ(validationError(std::nullopt, notExecutable, nothingInstalled),
            VideoProcessingError::invalidToolPath(ffprobeName, notExecutable));
  // With both tools missing, ffmpeg is the one named.
  EXPECT_EQ(validationError(std::nullopt, std::nullopt, nothingInstalled),
            VideoProcessingError::missingTool(ffmpegName));

  // Once ffmpeg is given by a valid override, the missing ffprobe comes to light. Its plain file
  // in "other" plays no part, as that folder is not searched.
  const QString ffmpeg = tree.tool(QStringLiteral("other"), ffmpegName);
  EXPECT_EQ(validationError(ffmpeg, std::nullopt, nothingInstalled),
            VideoProcessingError::missingTool(ffprobeName));
}
