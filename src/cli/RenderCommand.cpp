#include "cli/RenderCommand.h"

#include "cli/CancelSignals.h"
#include "cli/ProgressLine.h"
#include "cli/SettingsOverrides.h"
#include "model/ReviewEdits.h"
#include "render/ProjectFolder.h"
#include "render/ProjectPlacement.h"
#include "render/VideoProcessor.h"
#include "settings/PersistedRenderSettings.h"
#include "settings/SettingRanges.h"
#include "settings/SettingsStore.h"

#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace {

// Flushed at once, so that a line also arrives without delay when the stream is a pipe or a file.
void printLine(FILE *stream, const QString &text) {
  std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
  std::fflush(stream);
}

// `base` with the command line's --set values, --input and --output.
std::optional<RenderSettings> withCommandLine(const RenderSettings &base, const CommandLine &line,
                                              QString *error) {
  std::optional<RenderSettings> changed = applySettingOverrides(base, line.settingOverrides, error);
  // The command line and settings files get only what the window's controls allow.
  if (const std::optional<QString> message = changed ? outOfRangeMessage(*changed) : std::nullopt) {
    *error = *message;
    return std::nullopt;
  }
  if (changed && line.inputFolder) {
    changed->inputFolder = QFileInfo(*line.inputFolder).absoluteFilePath();
  }
  if (changed && line.outputFile) {
    changed->outputFile = QFileInfo(*line.outputFile).absoluteFilePath();
  }
  return changed;
}

std::optional<RenderSettings> startingSettings(const CommandLine &line, FILE *out, QString *error) {
  RenderSettings settings;
  if (line.settingsFile) {
    const std::optional<SettingsFileReading> fromFile =
        decodeSettingsFile(*line.settingsFile, error);
    if (!fromFile) {
      return std::nullopt;
    }
    if (!fromFile->defaultedKeys.isEmpty()) {
      printLine(out, defaultedKeysNotice(fromFile->defaultedKeys));
    }
    settings = fromFile->settings;
  } else {
    settings = SettingsStore::load();
  }
  return withCommandLine(settings, line, error);
}

// A project's own film is made with the settings it was last rendered with, not with whatever the
// window holds today: only --settings and --set change them. None when the project keeps no
// settings (files of older versions) or --settings names a file; then `startingSettings` hold.
std::optional<RenderSettings>
projectSettings(const CommandLine &line, const MiravelProject &project, FILE *out, QString *error) {
  if (line.settingsFile || !project.renderSettings) {
    return std::nullopt;
  }
  QString decodeError;
  const std::optional<RenderSettings> stored =
      settingsFromPersistedObject(*project.renderSettings, &decodeError);
  if (!stored) {
    printLine(out, QStringLiteral("Hinweis: Die Einstellungen in der Projektdatei sind nicht "
                                  "lesbar (%1); es gelten die Einstellungen des Fensters.")
                       .arg(decodeError));
    return std::nullopt;
  }
  QStringList changedKeys;
  for (const auto &[key, value] : line.settingOverrides) {
    changedKeys.append(key);
  }
  printLine(out, changedKeys.isEmpty()
                     ? QStringLiteral("Einstellungen: wie beim letzten Render des Projekts.")
                     : QStringLiteral("Einstellungen: wie beim letzten Render des Projekts, "
                                      "geändert mit --set: ") +
                           changedKeys.join(QStringLiteral(", ")));
  std::optional<RenderSettings> settings = withCommandLine(*stored, line, error);
  if (!settings) {
    *error = QStringLiteral("Ungültige Einstellungen: ") + *error;
  }
  return settings;
}

MiravelProjectClip *clipWithIndex(MiravelProject &project, qint64 index) {
  const auto found =
      std::find_if(project.clips.begin(), project.clips.end(),
                   [&](const MiravelProjectClip &clip) { return clip.index == index; });
  return found == project.clips.end() ? nullptr : &*found;
}

// The loaded project with the review changes of the command line, or none (with a message) when
// one names a clip or variant the project does not have. Nothing is written here: the job that
// follows writes the changes under the output's lock.
std::optional<MiravelProject> reviewedProject(MiravelProject project, const CommandLine &line,
                                              const RenderSettings &settings, QStringList *log,
                                              QString *error) {
  for (const auto &[index, seconds] : line.segmentMoves) {
    MiravelProjectClip *clip = clipWithIndex(project, index);
    if (clip == nullptr) {
      *error = QStringLiteral("Das Projekt hat keinen Clip %1.").arg(index);
      return std::nullopt;
    }
    moveSegmentStart(*clip, seconds);
  }
  for (const auto &[index, fileName] : line.variantSwitches) {
    MiravelProjectClip *clip = clipWithIndex(project, index);
    if (clip == nullptr) {
      *error = QStringLiteral("Das Projekt hat keinen Clip %1.").arg(index);
      return std::nullopt;
    }
    const std::vector<MiravelClipVariant> variants =
        clip->variants.value_or(std::vector<MiravelClipVariant>{});
    const auto variant = std::find_if(variants.begin(), variants.end(), [&](const auto &candidate) {
      return candidate.displayName == fileName;
    });
    if (variant == variants.end()) {
      *error = QStringLiteral("Clip %1 hat keine Variante \"%2\".").arg(index).arg(fileName);
      return std::nullopt;
    }
    switchToVariant(*clip, *variant, segmentRule(settings));
    log->append(
        QStringLiteral("Variante gewechselt: Clip %1 -> %2").arg(index).arg(variant->displayName));
  }
  return project;
}

} // namespace

int runRenderCommand(const CommandLine &line, FILE *out, FILE *err) {
  QString error;
  std::optional<RenderSettings> settings = startingSettings(line, out, &error);
  if (!settings) {
    printLine(err, error);
    return exitUsage;
  }

  VideoProcessor controller;
  ProgressLine progress(err);
  QObject::connect(&controller, &VideoProcessor::logLinesAppended, [&](const QStringList &lines) {
    progress.clear();
    for (const QString &logLine : lines) {
      printLine(out, logLine);
    }
    progress.redraw();
  });
  QObject::connect(&controller, &VideoProcessor::progressChanged,
                   [&](double fraction) { progress.update(fraction, controller.progressText()); });
  QObject::connect(&controller, &VideoProcessor::progressTextChanged,
                   [&](const QString &text) { progress.update(controller.progress(), text); });
  int cancellingSignal = 0;
  const CancelSignals cancelSignals([&](int signal) {
    if (cancellingSignal == 0) {
      cancellingSignal = signal;
    }
    controller.cancel();
  });

  if (line.projectFile) {
    controller.loadProject(QFileInfo(*line.projectFile).absoluteFilePath());
    controller.waitForJob();
    // A signal asks the program to stop: nothing starts after it.
    if (cancellingSignal != 0) {
      return exitCancelledBase + cancellingSignal;
    }
    if (!controller.project()) {
      printLine(err, controller.state().failureMessage);
      return exitFailed;
    }
    // A project file is data: the command line works only on a film beside its project file,
    // in the film's own cache.
    const std::optional<MiravelProject> placed = placedProject(
        *controller.project(), QFileInfo(*line.projectFile).absoluteFilePath(), &error);
    if (!placed) {
      printLine(err, error);
      return exitFailed;
    }
    const MiravelProject &project = *placed;
    error.clear();
    if (const std::optional<RenderSettings> stored = projectSettings(line, project, out, &error)) {
      settings = stored;
    } else if (!error.isEmpty()) {
      printLine(err, error);
      return exitUsage;
    }
    settings->outputFile = project.outputFilePath;
    const std::optional<QString> inputFolder =
        line.inputFolder ? std::optional<QString>(QFileInfo(*line.inputFolder).absoluteFilePath())
                         : projectInputFolder(project);
    if (inputFolder) {
      settings->inputFolder = *inputFolder;
    }
    QStringList reviewLog;
    const std::optional<MiravelProject> reviewed =
        reviewedProject(project, line, *settings, &reviewLog, &error);
    if (!reviewed) {
      printLine(err, error);
      return exitUsage;
    }
    if (line.update && !inputFolder) {
      printLine(err, QStringLiteral("Das Projekt nennt keinen Input-Ordner; bitte --input "
                                    "ORDNER angeben."));
      return exitUsage;
    }
    controller.holdProjectUnsaved(*reviewed);
    for (const QString &logLine : reviewLog) {
      controller.appendLog(logLine);
    }
    if (line.update) {
      // One job, so that no other render can take the output between the update and the
      // re-render.
      controller.updateProjectAndRerender(*settings, *inputFolder);
    } else {
      controller.rerenderProject(*settings);
    }
  } else {
    controller.start(*settings);
  }

  controller.waitForJob();
  progress.clear();

  const RenderState::Kind ended = controller.state().kind;
  if (ended == RenderState::Kind::failed) {
    printLine(err, controller.state().failureMessage);
  }
  // Whatever the job made of the signal, the program was asked to stop: it says so and confirms
  // nothing.
  if (cancellingSignal != 0) {
    return exitCancelledBase + cancellingSignal;
  }
  if (ended != RenderState::Kind::finished) {
    return exitFailed;
  }
  if (line.confirm) {
    controller.confirmProjectAndDeleteCache();
    controller.waitForJob();
  }
  return exitFinished;
}
