#pragma once
// The files of the local answer store: the database and the companions that SQLite keeps
// beside it, each a plain file private to the user (mode 600). A symbolic link is never
// followed (the store would be written where it points), and nothing but a plain file is
// taken for one: what is there is left as it is.

#include <QString>

namespace nifcheck {

// Gives the database at `path` and each of its companions mode 600 where the mode is looser.
// Returns why the store can only be read: one of them cannot be made private (another
// user's, a read-only file system) or written; empty when each can, or is missing. Throws
// StoreError: Unusable for a symbolic link, a folder or anything else but a plain file in
// the place of one; Unwritable for one that cannot be read.
QString makeStoreFilesPrivate(const QString& path);

// Creates the file at `path`, empty and private to the user; true when this call made it,
// false when another run made it meanwhile. Throws StoreError (Unwritable) when it cannot.
bool createStoreFile(const QString& path);

// Removes a store file made by this run, with the companions SQLite made beside it.
void removeStoreFiles(const QString& path);

// What to do with a file in the store's place that is not a store of this program.
QString moveAsideAdvice(const QString& path);

} // namespace nifcheck
