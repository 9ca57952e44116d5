/*
 * Remembers which cached clips have already passed a check, so that a later run can skip it. The
 * constructor loads the record from the cache folder, remembering wraps a check so that it asks
 * the record first and adds to it on success, and save writes it back. A mutex guards the entries,
 * since checks may share the object across threads. Nothing reaches the disk until save is called.
 */
#include "pipeline/CheckedClips.h"

#include "job/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Stored and compared as one string, for example "1920x1080 250 frames at 25 fps, slack 2".
// Changing the wording makes every stored entry miss, which costs a new check of each clip.
QString planText(const MadeFilePlan &plan) {
  return QStringLiteral("%1x%2 %3 frames at %4 fps, slack %5")
      .arg(plan.size.width)
      .arg(plan.size.height)
      .arg(plan.frames)
      .arg(plan.fps)
      .arg(plan.frameSlack);
}

} // namespace

CheckedClips::CheckedClips(QString folder) : folder_(std::move(folder)) {
  // A missing or unreadable record leaves the entries empty, as does broken JSON; the clips are
  // then simply checked again.
  QFile file(QDir(folder_).filePath(recordFileName()));
  if (!file.open(QIODevice::ReadOnly)) {
    return;
  }
  const QJsonObject clips =
      QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("clips")).toObject();
  for (auto clip = clips.begin(); clip != clips.end(); ++clip) {
    const QJsonObject entry = clip.value().toObject();
    // The default of -1 can never equal a real file size, so an entry without a size matches
    // nothing.
    entries_[clip.key()] = Entry{entry.value(QStringLiteral("size")).toInteger(-1),
                                 entry.value(QStringLiteral("modified")).toInteger(-1),
                                 entry.value(QStringLiteral("plan")).toString()};
  }
}

bool CheckedClips::knownWhole(const QString &clipFile, const QString &plan) const {
  const QFileInfo info(clipFile);
  // Only clips directly in the cache folder, never a link: the record speaks of its own files.
  if (info.absolutePath() != QFileInfo(folder_).absoluteFilePath() || !info.isFile() ||
      info.isSymLink()) {
    return false;
  }
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(info.fileName());
  // Plan, size and time must all agree. A file rewritten at the same length is noticed by its
  // modification time in milliseconds.
  return entry != entries_.end() && entry->second.plan == plan &&
         entry->second.size == info.size() &&
         entry->second.modifiedMs == info.lastModified().toMSecsSinceEpoch();
}

void CheckedClips::rememberWhole(const QString &clipFile, const QString &plan) {
  const QFileInfo info(clipFile);
  if (info.absolutePath() != QFileInfo(folder_).absoluteFilePath()) {
    return;
  }
  const std::lock_guard lock(mutex_);
  entries_[info.fileName()] = Entry{info.size(), info.lastModified().toMSecsSinceEpoch(), plan};
}

// The returned function holds `this`, so the object must outlive it. The mutex is not held while
// the check itself runs, so other clips need not wait. A fault is passed on but not recorded, so
// that clip is checked again next time.
ClipFileCheck CheckedClips::remembering(ClipFileCheck check) {
  return [this, check = std::move(check)](JobContext &context, const QString &clipFile,
                                          const MadeFilePlan &plan) -> std::optional<QString> {
    const QString planned = planText(plan);
    if (knownWhole(clipFile, planned)) {
      return std::nullopt;
    }
    std::optional<QString> fault = check(context, clipFile, plan);
    if (!fault) {
      rememberWhole(clipFile, planned);
    }
    return fault;
  };
}

void CheckedClips::save() const {
  QJsonObject clips;
  {
    const std::lock_guard lock(mutex_);
    for (const auto &[name, entry] : entries_) {
      // Entries whose clip has gone are left out, which keeps the record from growing for ever.
      if (QFileInfo::exists(QDir(folder_).filePath(name))) {
        clips.insert(name, QJsonObject{{QStringLiteral("size"), entry.size},
                                       {QStringLiteral("modified"), entry.modifiedMs},
                                       {QStringLiteral("plan"), entry.plan}});
      }
    }
  }
  writeFileAtomically(
      QDir(folder_).filePath(recordFileName()),
      QJsonDocument(QJsonObject{{QStringLiteral("clips"), clips}}).toJson(QJsonDocument::Compact),
      QStringLiteral("Clips prüfen"), Durability::handedToSystem);
}

QString CheckedClips::recordFileName() {
  return QStringLiteral("clips_checked.json");
}
