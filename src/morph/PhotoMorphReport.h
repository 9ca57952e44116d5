#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// The lines of the photo-morph report: the settings that shaped the film, the sources in morph
// order and the log (`logLines`) as it stands. `writtenAtUtc` is the report's date.
QStringList photoMorphReportLines(const RenderSettings &settings, const QString &outputFile,
                                  VideoDimensions targetDimensions, const QStringList &images,
                                  std::int64_t frameCount, const QStringList &logLines,
                                  const QDateTime &writtenAtUtc);

// Writes the report beside `outputFile` (extension "miravel-report.txt"), replacing an earlier
// one in one step, and returns its path. A failure is logged as a warning, never raised.
QString writePhotoMorphReport(JobContext &context, const RenderSettings &settings,
                              const QString &outputFile, VideoDimensions targetDimensions,
                              const QStringList &images, std::int64_t frameCount);
