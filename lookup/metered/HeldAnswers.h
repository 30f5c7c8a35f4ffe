#pragma once
// The answers that came back while the store's server could not be reached wait in the local
// file (AnswerStore::holdForServer) until a run or the window reaches the server again: then
// they are written to it as `store copy` writes answers, so that an answer the server holds as
// new or newer stays and nothing is asked or counted twice.

#include <QString>

#include <functional>
#include <memory>

namespace nifcheck {

class AnswerStore;
class LookupService;

// Opens the local file at `localPath` that holds the answers of a server store at
// `location`; none for a local store.
std::function<std::unique_ptr<AnswerStore>()>
holdingFileOpener(const LookupService& service, const QString& location, const QString& localPath);

// Writes to the server `server` the answers that the local file at `localPath` holds for it,
// and releases them there. Returns the warning that says so; empty when there were none, or no
// file. Throws StoreError.
QString sendHeldAnswers(const LookupService& service, AnswerStore& server,
                        const QString& localPath);

} // namespace nifcheck
