#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The folders a render works in (a "Miravel-<UUID>" folder or the review cache beside the output)
// are never entered through a symbolic link, and nothing is ever deleted through one: a link met
// on the way is removed itself, its target stays as it is.

// What a removal could not remove: the paths it left, each with everything below it.
struct TreeRemoval {
  QStringList left;
};

// Removes `path` and everything below it without following any symbolic link and without
// entering another mount (a bind mount of the same file system included): a link (also `path`
// itself) is removed as a link, a mounted folder is left as it is and named. A missing path counts
// as removed.
TreeRemoval removeTree(const QString &path);

// removeTree, true when nothing is left.
bool removeTreeSafely(const QString &path);

// Removes the symbolic links directly inside `folder` (the links, not their targets), so that a
// later write to one of those names creates a file of its own there. Returns the removed names.
QStringList removeLinksInFolder(const QString &folder);

// Whether `name` is that of a render's scratch working folder, "Miravel-<UUID>".
bool isWorkingFolderName(const QString &name);

// How the name of a working folder kept beside the output begins ("Zwischenclips behalten").
QString keptWorkingFolderPrefix();

// What becomes of a render's working folder: removed when the render ends, or kept for the user
// ("Zwischenclips behalten").
enum class WorkingFolderKind { scratch, keptForTheUser };

// A new, empty folder: "Miravel-Zwischenclips-<UUID>" beside the output file when kept for the
// user, otherwise "Miravel-<UUID>" in the system's temporary folder, holding the marker that tells
// it from a folder of the user's with such a name. While this process lives and until
// the folder is removed with removeTreeSafely, it holds a lock on the folder, so another process
// can tell that its owner is still at work. Fails with FileSystemError.
QString createWorkingFolder(WorkingFolderKind kind, const QString &outputFile);

// Removes the "Miravel-<UUID>" folders of this user in the system's temporary folder that
// createWorkingFolder made (they hold its marker) and whose owner has ended (nobody holds
// their lock), calling `log` with each folder it took on and what of it
// was left (a mount inside it, say; empty when all is gone).
void removeAbandonedWorkingFolders(
    const std::function<void(const QString &path, const TreeRemoval &removal)> &log);

// The review cache folder of `outputFile`, ready for a re-render to go on in: the symbolic links
// inside it are removed. Fails with FileSystemError (German, naming the folder) when the cache
// path is a symbolic link, before anything is written or deleted.
QString prepareReviewCache(const QString &outputFile);

// The review cache a fresh render fills: a new, empty folder beside the earlier cache (which stays
// as it is until the render has succeeded), marked with a new identity. An unfinished staged cache
// of an earlier render is removed first. Fails with FileSystemError.
struct StagedReviewCache {
  QString folder;
  QString identity;
};
StagedReviewCache stageReviewCache(const QString &outputFile);

// Puts the staged cache in the place of `outputFile`'s review cache and removes the earlier one.
// Returns the cache's path. Fails with FileSystemError, leaving the earlier cache in its place.
QString installStagedReviewCache(const QString &stagedFolder, const QString &outputFile);

// The identity the cache `folder` is marked with; none for caches of earlier versions.
std::optional<QString> reviewCacheIdentity(const QString &folder);

// Marks the cache `folder` as holding the clips of the project with `identity`.
void markReviewCache(const QString &folder, const QString &identity);
