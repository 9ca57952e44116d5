#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The folders a render works in (a "Miravel-<UUID>" folder or the review cache beside the output)
// are never entered through a symbolic link, and nothing is ever deleted through one: a link met
// on the way is removed itself, its target stays as it is.

// Removes `path` and everything below it without following any symbolic link: a link (also
// `path` itself) is removed as a link. True when nothing is left; a missing path counts as removed.
bool removeTreeSafely(const QString &path);

// Removes the symbolic links directly inside `folder` (the links, not their targets), so that a
// later write to one of those names creates a file of its own there. Returns the removed names.
QStringList removeLinksInFolder(const QString &folder);

// Whether `name` is that of a render's working folder, "Miravel-<UUID>".
bool isWorkingFolderName(const QString &name);

// A new, empty folder "Miravel-<UUID>": beside the output file when `keep`, otherwise in the
// system's temporary folder. While this process lives and until the folder is removed with
// removeTreeSafely, it holds a lock on the folder, so another process can tell that its owner is
// still at work. Fails with FileSystemError.
QString createTemporaryDirectory(bool keep, const QString &outputFile);

// Removes the "Miravel-<UUID>" folders of this user in the system's temporary folder whose owner
// has ended (nobody holds their lock), calling `log` with each removed path.
void removeAbandonedWorkingFolders(const std::function<void(const QString &path)> &log);

// The review cache folder of `outputFile`, ready for writing. A fresh render (`freshRender`)
// replaces an earlier cache, so that no stale clip of another render survives in it; a re-render
// keeps it but removes the symbolic links inside it. Fails with FileSystemError (German, naming the
// folder) when the cache path is a symbolic link, before anything is written or deleted.
QString prepareReviewCache(const QString &outputFile, bool freshRender);
