/*
 * Joins several recordings of one occasion into a single clip that carries them as variants. One
 * pass groups files by the take number that ends their names and gives up groups recorded more
 * than a day apart; the other groups photos by calendar day, under a video of that day if there is
 * one. Both collect positions first, then build the groups, then walk the input again, so the
 * result keeps the input order. The day pass ignores clips that already have variants, so groups
 * made by name stay whole when it runs second.
 */
#include "sources/DuplicateVariants.h"

#include "model/NameOrder.h"
#include "sources/CaptureDate.h"
#include "sources/VideoDiscovery.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <set>

namespace {

QString fileName(const VideoFile &video) {
  return QFileInfo(video.path).fileName();
}

// Cuts off just the last extension, so dots inside a name survive: "Clip 1.5 02.mp4" is take 2 of
// "Clip 1.5".
std::optional<DuplicateSuffix> suffixOf(const VideoFile &video) {
  return parseDuplicateSuffix(QFileInfo(video.path).completeBaseName());
}

std::optional<int> versionOf(const VideoFile &video) {
  const std::optional<DuplicateSuffix> suffix = suffixOf(video);
  return suffix ? std::optional<int>(suffix->version) : std::nullopt;
}

// Positions in `group` ordered by take number, a member without one after all numbered ones;
// equal numbers by name order.
std::vector<std::size_t> orderByVersion(const std::vector<VideoFile> &group) {
  // Both lists run parallel to `group`: entry i describes member i. A parsed take number is at
  // most 999, so the maximum that stands for "none" cannot clash with one.
  std::vector<int> versions;
  QStringList names;
  for (const VideoFile &video : group) {
    versions.push_back(versionOf(video).value_or(std::numeric_limits<int>::max()));
    names.append(fileName(video));
  }
  std::vector<std::size_t> order(group.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions instead of members, because callers need an index into `group`: takes 3, 1, 2
  // give the order 1, 2, 0. The sort is stable, so members with equal numbers and names keep their
  // input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (versions[a] != versions[b]) {
      return versions[a] < versions[b];
    }
    return nameOrderedBefore(names[a], names[b]);
  });
  return order;
}

// The position in `group` of the take `selection` picks.
std::size_t chosenPosition(const std::vector<VideoFile> &group, DuplicateClipSelection selection) {
  // The fallbacks below use front() and back(), so `group` must have at least one member.
  const std::vector<std::size_t> order = orderByVersion(group);
  // Searches along `order`, so of two takes with the same number the one earlier by name wins. A
  // member without a number compares unequal to any number and is passed over.
  const auto withVersionOr = [&](int number, std::size_t fallback) {
    const auto found = std::find_if(order.begin(), order.end(), [&](std::size_t position) {
      return versionOf(group[position]) == number;
    });
    return found == order.end() ? fallback : *found;
  };
  switch (selection) {
  case DuplicateClipSelection::first:
    // Takes 2 and 5 have no take 1, so the lowest one, take 2, is picked; `second` finds the same
    // take by its number.
    return withVersionOr(1, order.front());
  case DuplicateClipSelection::second:
    return withVersionOr(2, order.front());
  case DuplicateClipSelection::thirdIfAvailable:
    // Falls back to the end of the order, not its start: with takes 1 and 2 this picks take 2.
    return withVersionOr(3, order.back());
  case DuplicateClipSelection::longest:
    // The order already ranks smaller take numbers first and unnumbered takes last, so the first
    // of the longest takes wins every tie the right way.
    return *std::max_element(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return group[a].duration < group[b].duration;
    });
  }
  // Each case above returns, so this is reached only by a value that has no case.
  return order.front();
}

// When a take was recorded: its capture date, or else its modification date.
QDateTime takeDate(const VideoFile &video) {
  // May yield distantPast() for a file without a readable time; takeDatesSpanMoreThanADay skips
  // such dates.
  return video.captureDate.isValid() ? video.captureDate : modificationDate(video.path);
}

bool spansMoreThanADay(const std::vector<VideoFile> &members) {
  std::vector<QDateTime> dates;
  dates.reserve(members.size());
  for (const VideoFile &member : members) {
    dates.push_back(takeDate(member));
  }
  return takeDatesSpanMoreThanADay(dates);
}

QString groupName(const QString &key) {
  return key.isEmpty() ? QStringLiteral("Unbenannte Gruppe") : key;
}

QStringList fileNames(const std::vector<VideoFile> &videos) {
  QStringList names;
  for (const VideoFile &video : videos) {
    names.append(fileName(video));
  }
  return names;
}

// The take `selection` picks from the `count` photos of a day, numbered as they were taken (the
// film order): a still has no length, so the longest is the first.
std::size_t chosenDayTake(std::size_t count, DuplicateClipSelection selection) {
  // Gives a position counted from 0 and expects at least two photos: with one, `second` would
  // point past the end, and with none, count - 1 would wrap round. For two photos,
  // `thirdIfAvailable` gives min(2, 1) = 1, the last one.
  switch (selection) {
  case DuplicateClipSelection::second:
    return 1;
  case DuplicateClipSelection::thirdIfAvailable:
    return std::min<std::size_t>(2, count - 1);
  case DuplicateClipSelection::first:
  case DuplicateClipSelection::longest:
    break;
  }
  return 0;
}

// The day a source was recorded on, by a date it carries itself; none for a clip that is a take
// group already or whose date is only its modification date.
std::optional<QDate> ownDay(const VideoFile &video) {
  if (!video.variants.empty() || video.captureDateSource == CaptureDateSource::modificationDate ||
      !video.captureDate.isValid()) {
    return std::nullopt;
  }
  return captureDay(video.captureDate);
}

} // namespace

std::optional<DuplicateSuffix> parseDuplicateSuffix(const QString &nameWithoutExtension) {
  // Unicode-aware classes, so that a no-break space counts as white space like any other.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("(.*\\S)\\s+(?:V)?(\\d{1,3})")),
      QRegularExpression::UseUnicodePropertiesOption);
  // The digits must follow the white space or the V directly and reach the end of the name.
  // "Urlaub 2019" therefore has no take number, its four digits being too many, while "Clip 1 02"
  // is take 2 of "Clip 1".
  const QRegularExpressionMatch match = pattern.match(nameWithoutExtension);
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  bool ok = false;
  const int version = match.captured(2).toInt(&ok);
  // "Clip 00" matches the pattern but is refused here, which keeps take numbers at 1 or more.
  if (!ok || version < 1) {
    return std::nullopt;
  }
  return DuplicateSuffix{match.captured(1), version};
}

QString duplicateGroupKey(const DuplicateSuffix &suffix) {
  return suffix.baseName.trimmed().toLower();
}

// Folder and extension do not enter the key, so "a/Clip 1.mp4" and "b/clip 2.mov" belong to the
// same group.
std::optional<QString> duplicateGroupKeyOfFile(const QString &path) {
  const std::optional<DuplicateSuffix> suffix =
      parseDuplicateSuffix(QFileInfo(path).completeBaseName());
  return suffix ? std::optional<QString>(duplicateGroupKey(*suffix)) : std::nullopt;
}

MiravelClipVariant clipVariant(const VideoFile &member) {
  // Each call draws a new id, so two variants made from the same member differ in identity.
  MiravelClipVariant variant{QUuid::createUuid(),     member.path,       fileName(member),
                             member.duration,         member.width,      member.height,
                             ageInWeeks(member.path), member.captureDate};
  // The flag is either true or absent, not false.
  variant.captureDateFromModification =
      member.captureDateFromModification() ? std::optional(true) : std::nullopt;
  return variant;
}

VideoFile chooseDuplicateVariant(const std::vector<VideoFile> &group,
                                 DuplicateClipSelection selection) {
  return group[chosenPosition(group, selection)];
}

// Searches in the order of `videos`, so with duplicate numbers it can return another take than
// chooseDuplicateVariant, which goes by name order.
std::optional<VideoFile> variant(int number, const std::vector<VideoFile> &videos) {
  const auto found = std::find_if(videos.begin(), videos.end(), [&](const VideoFile &video) {
    return versionOf(video) == number;
  });
  return found == videos.end() ? std::nullopt : std::optional<VideoFile>(*found);
}

std::vector<VideoFile> selectDuplicateVariants(JobContext &context,
                                               const std::vector<VideoFile> &videos,
                                               DuplicateClipSelection selection) {
  DuplicateSelection result = selectedDuplicateVariants(videos, selection);
  for (const QString &line : result.logLines) {
    context.appendLog(line);
  }
  // A member of a local is not moved out by a plain return, so std::move spares copying the list.
  return std::move(result.videos);
}

DuplicateSelection selectedDuplicateVariants(const std::vector<VideoFile> &videos,
                                             DuplicateClipSelection selection) {
  // Holds one entry per video, empty ones included, so that keys[index] fits videos[index] in the
  // second loop.
  std::vector<std::optional<QString>> keys;
  keys.reserve(videos.size());
  std::map<QString, std::vector<std::size_t>> groups;
  for (std::size_t index = 0; index < videos.size(); ++index) {
    keys.push_back(duplicateGroupKeyOfFile(videos[index].path));
    if (keys.back()) {
      groups[*keys.back()].push_back(index);
    }
  }

  DuplicateSelection result;
  std::map<QString, std::vector<VideoFile>> takesOf;
  for (const auto &[key, indices] : groups) {
    // A lone take gets no entry in takesOf, and the second loop passes it through unchanged.
    if (indices.size() < 2) {
      continue;
    }
    std::vector<VideoFile> members;
    for (const std::size_t memberIndex : indices) {
      members.push_back(videos[memberIndex]);
    }
    if (spansMoreThanADay(members)) {
      result.logLines.append(QStringLiteral("Keine Mehrfach-Version: ") + groupName(key) +
                             QStringLiteral(" (Aufnahmen mehr als 24 Stunden auseinander), "
                                            "einzelne Clips: ") +
                             fileNames(members).join(QStringLiteral(", ")));
      // Leaving the key out of takesOf is what keeps these members as separate clips. Their log
      // lines come before those of the joined groups, in key order.
      continue;
    }
    takesOf.emplace(key, std::move(members));
  }

  std::vector<VideoFile> &selected = result.videos;
  std::set<QString> handledKeys;
  for (std::size_t index = 0; index < videos.size(); ++index) {
    const std::optional<QString> &key = keys[index];
    const auto takes = key ? takesOf.find(*key) : takesOf.end();
    if (takes == takesOf.end()) {
      selected.push_back(videos[index]);
      continue;
    }
    // The first member met puts the clip in its own place and later members are dropped: "A 1", "B
    // 1", "A 2" become the clip for A, then "B 1".
    if (!handledKeys.insert(*key).second) {
      continue;
    }
    const std::vector<VideoFile> &members = takes->second;
    // The position is kept as well as the member, so that the loop below can tell the chosen take
    // from the skipped ones without comparing their contents.
    const std::size_t chosenMember = chosenPosition(members, selection);
    const VideoFile &chosen = members[chosenMember];

    // The clip stands for the whole group and gets its own id, while path, size, duration and date
    // are those of the chosen take.
    VideoFile clip{QUuid::createUuid(), chosen.path, chosen.duration, chosen.width,
                   chosen.height,       {},          chosen.facts,    chosen.captureDate};
    QStringList skippedNames;
    for (std::size_t position = 0; position < members.size(); ++position) {
      // The chosen take is listed among the variants too, and they follow input order rather than
      // take number.
      clip.variants.push_back(clipVariant(members[position]));
      if (position != chosenMember) {
        skippedNames.append(fileName(members[position]));
      }
    }
    selected.push_back(std::move(clip));

    result.logLines.append(QStringLiteral("Mehrfach-Version erkannt: ") +
                           fileNames(members).join(QStringLiteral(", ")) +
                           QStringLiteral(" (gleicher Name bis auf die Endnummer, Aufnahmen "
                                          "innerhalb von 24 Stunden)"));
    result.logLines.append(QStringLiteral("Mehrfach-Version: ") + groupName(*key) +
                           QStringLiteral(" -> ") + fileName(chosen) + QStringLiteral(" (") +
                           rawValue(selection) + QStringLiteral("); übersprungen: ") +
                           skippedNames.join(QStringLiteral(", ")));
  }
  return result;
}

bool takeDatesSpanMoreThanADay(const std::vector<QDateTime> &dates) {
  std::optional<QDateTime> earliest;
  std::optional<QDateTime> latest;
  for (const QDateTime &date : dates) {
    // Skipped dates leave both ends unset if none is readable. The answer is then false, and the
    // group stays together.
    if (!date.isValid() || date == distantPast()) {
      continue;
    }
    earliest = earliest ? std::min(*earliest, date) : date;
    latest = latest ? std::max(*latest, date) : date;
  }
  constexpr qint64 dayInSeconds = 24 * 60 * 60;
  // `latest` is set whenever `earliest` is, so testing one is enough. Exactly 24 hours, 86400
  // seconds, still counts as one occasion; one second more does not.
  return earliest && earliest->secsTo(*latest) > dayInSeconds;
}

std::vector<VideoFile> selectPhotoDayTakes(JobContext &context,
                                           const std::vector<VideoFile> &videos,
                                           DuplicateClipSelection selection) {
  DuplicateSelection result = selectedPhotoDayTakes(videos, selection);
  for (const QString &line : result.logLines) {
    context.appendLog(line);
  }
  return std::move(result.videos);
}

DuplicateSelection selectedPhotoDayTakes(const std::vector<VideoFile> &videos,
                                         DuplicateClipSelection selection) {
  // Per day: the first video of it, and its photos in film order.
  std::map<QDate, std::size_t> videoOfDay;
  // Positions are added in ascending order, so front() is the day's first photo in the film.
  std::map<QDate, std::vector<std::size_t>> photosOfDay;
  for (std::size_t index = 0; index < videos.size(); ++index) {
    const std::optional<QDate> day = ownDay(videos[index]);
    if (!day) {
      continue;
    }
    if (videos[index].isPhoto()) {
      photosOfDay[*day].push_back(index);
    } else {
      // emplace keeps an existing entry, so the day's first video stays. Its later videos are not
      // grouped and remain clips of their own.
      videoOfDay.emplace(*day, index);
    }
  }
  DuplicateSelection result;
  // The clip each grouped photo went into, by position; the photos themselves are left out.
  std::map<std::size_t, VideoFile> groupAt;
  std::set<std::size_t> absorbed;
  for (const auto &[day, photoIndices] : photosOfDay) {
    const auto video = videoOfDay.find(day);
    // A single photo has nothing to join unless its day has a video.
    if (video == videoOfDay.end() && photoIndices.size() < 2) {
      continue;
    }
    std::vector<VideoFile> members;
    for (const std::size_t index : photoIndices) {
      members.push_back(videos[index]);
    }
    VideoFile clip;
    std::size_t place = 0;
    QString shown;
    if (video != videoOfDay.end()) {
      // A moving clip says more of the day than a still: the video stays the clip.
      place = video->second;
      clip = videos[place];
      // The video leads the list, so it becomes the first variant and the first name in the log
      // line. Its clip keeps the video's id, unlike the photo clip below.
      members.insert(members.begin(), clip);
      shown = fileName(clip);
    } else {
      // The place is the first photo's even if another is shown: for photos at 2, 5 and 7,
      // `second` shows the one from 5 at place 2.
      place = photoIndices.front();
      const VideoFile &chosen = members[chosenDayTake(members.size(), selection)];
      clip = chosen;
      // The copy would otherwise share its id with the chosen photo.
      clip.id = QUuid::createUuid();
      shown = fileName(chosen) + QStringLiteral(" (") + rawValue(selection) + QLatin1Char(')');
    }
    for (const VideoFile &member : members) {
      // `clip` starts without variants, since ownDay refuses sources that have some, so the list
      // ends up holding exactly the members.
      clip.variants.push_back(clipVariant(member));
    }
    for (const std::size_t index : photoIndices) {
      absorbed.insert(index);
    }
    // A source has one day at most, so two groups cannot claim the same place.
    groupAt[place] = std::move(clip);
    result.logLines.append(QStringLiteral("Aufnahmen vom selben Tag (") +
                           day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("): ") +
                           fileNames(members).join(QStringLiteral(", ")) + QStringLiteral(" -> ") +
                           shown);
  }
  for (std::size_t index = 0; index < videos.size(); ++index) {
    // This test must come first: the first photo of a day without a video is in `absorbed` as
    // well, and checking that earlier would lose the whole group.
    if (const auto group = groupAt.find(index); group != groupAt.end()) {
      result.videos.push_back(group->second);
    } else if (!absorbed.contains(index)) {
      result.videos.push_back(videos[index]);
    }
  }
  return result;
}
