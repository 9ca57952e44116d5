#pragma once

#include "job/JobContext.h"
#include "settings/RenderOptions.h"
#include "sources/VideoFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The trailing take number of a file name: "Baby 118 Wochen alt 01" is take 1 of "Baby 118 Wochen
// alt", "Clip V2" take 2 of "Clip".
struct DuplicateSuffix {
  QString baseName;
  int version = 0;
  friend bool operator==(const DuplicateSuffix &, const DuplicateSuffix &) = default;
};

// The take number of `nameWithoutExtension`: one to three digits from 1 to 999, after white space
// and an optional capital V. None when the name does not end that way.
std::optional<DuplicateSuffix> parseDuplicateSuffix(const QString &nameWithoutExtension);

// The key that joins the takes of one occasion: the base name, trimmed, in lower case.
QString duplicateGroupKey(const DuplicateSuffix &suffix);

// The group key of the file at `path`; none when its name carries no take number.
std::optional<QString> duplicateGroupKeyOfFile(const QString &path);

// `member` as one recording of its clip's duplicate group, under a new identity.
MiravelClipVariant clipVariant(const VideoFile &member);

// Replaces each group of two or more takes by one clip at the place of the group's first member,
// carrying the whole group as its variants (for switching takes during review). Takes without a
// sibling stay as they are. Logs one line per group.
std::vector<VideoFile> selectDuplicateVariants(JobContext &context,
                                               const std::vector<VideoFile> &videos,
                                               DuplicateClipSelection selection);

struct DuplicateSelection {
  std::vector<VideoFile> videos;
  // One line per group, as selectDuplicateVariants logs them.
  QStringList logLines;
};

// selectDuplicateVariants without a job: the log lines are handed back.
DuplicateSelection selectedDuplicateVariants(const std::vector<VideoFile> &videos,
                                             DuplicateClipSelection selection);

// Makes the photos of one day takes of that day: photos on the day of a video become variants of
// that day's first video, which stays the clip; two or more photos of a day without a video become
// one clip at the first photo's place, all of them its variants, the take `selection` picks shown
// (the photos counted in film order; "longest" is the first). Only dates a photo or video carries
// itself (Exif, tags, name) place it on a day: a modification date may be the day of a copy. Clips
// that already have variants (takes by name) are left as they are. Logs one line per day.
std::vector<VideoFile> selectPhotoDayTakes(JobContext &context,
                                           const std::vector<VideoFile> &videos,
                                           DuplicateClipSelection selection);

// selectPhotoDayTakes without a job: the log lines are handed back.
DuplicateSelection selectedPhotoDayTakes(const std::vector<VideoFile> &videos,
                                         DuplicateClipSelection selection);

// The take `selection` picks from `group` (two or more members).
VideoFile chooseDuplicateVariant(const std::vector<VideoFile> &group,
                                 DuplicateClipSelection selection);

// Takes of one occasion lie within a day of each other; names such as "Schwimmkurs 1" to
// "Schwimmkurs 4" that only count lessons or months span more and are separate clips. Dates that
// cannot be read (invalid, or distantPast()) say nothing either way.
bool takeDatesSpanMoreThanADay(const std::vector<QDateTime> &dates);

// The first of `videos` whose name carries take number `number`.
std::optional<VideoFile> variant(int number, const std::vector<VideoFile> &videos);
