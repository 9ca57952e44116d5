#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// How the name of a working folder kept beside the output begins ("Zwischenclips behalten").
QString keptWorkingFolderPrefix();

// A new, empty folder: "Miravel-Zwischenclips-<UUID>" beside the output file when `keep`,
// otherwise "Miravel-<UUID>" in the system's temporary folder. While this process lives and until
// the folder is removed with removeTreeSafely, it holds a lock on the folder, so another process
// can tell that its owner is still at work. Fails with FileSystemError.
QString createTemporaryDirectory(bool keep, const QString &outputFile);

// Removes the "Miravel-<UUID>" folders of this user in the system's temporary folder whose owner
// has ended (nobody holds their lock), calling `log` with each removed path.
void removeAbandonedWorkingFolders(const std::function<void(const QString &path)> &log);

// The review cache folder of `outputFile`, ready for writing. A fresh render (`freshRender`)
// replaces an earlier cache, so that no stale clip of another render survives in it; a re-render
// keeps it but removes the symbolic links inside it. Fails with FileSystemError (German, naming the
// folder) when the cache path is a symbolic link, before anything is written or deleted.
QString prepareReviewCache(const QString &outputFile, bool freshRender);
