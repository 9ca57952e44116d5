#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "settings/RenderSettings.h"
#include "sources/MediaFacts.h"
#include "sources/SkippedSource.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// "007. name - Dauer 65,40 s, Segment @ 22,70 s für 20,00 s, 1920x1080, 118 Wochen".
QString reportClipLine(const MiravelProjectClip &clip);

// "Ton im Film: ja, 48000 Hz, 2 Kanäle" for the film's sound as measured, "Ton im Film: nein" with
// the reason when it has none.
QString filmSoundLine(const RenderSettings &settings,
                      const std::optional<AudioStreamFacts> &filmSound);

// The whole report: settings, what the film's sound is (`filmSound`), clips in film order, the
// sources left out (when there are any), then `logs` as stored. `createdAt` is shown in UTC.
QString renderReportText(const RenderSettings &settings, const QString &outputFile,
                         VideoDimensions targetDimensions, const MiravelProject &project,
                         const QStringList &logs, const QDateTime &createdAt,
                         const std::vector<SkippedSource> &skipped = {},
                         const std::optional<AudioStreamFacts> &filmSound = std::nullopt);

// Writes the report beside the output ("<output>.miravel-report.txt") with the log as it stands,
// atomically, and returns its path. A failed write is a warning in the log, never an error.
QString writeRenderReport(JobContext &context, const RenderSettings &settings,
                          const QString &outputFile, VideoDimensions targetDimensions,
                          const MiravelProject &project,
                          const std::vector<SkippedSource> &skipped = {},
                          const std::optional<AudioStreamFacts> &filmSound = std::nullopt);
