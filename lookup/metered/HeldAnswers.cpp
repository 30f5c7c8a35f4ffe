/*
 * Moves answers from the local holding file to the server they were held for, matching them by the
 * server's path. MeteredLookup puts them there through the opener made here when the server cannot
 * be reached.
 */
#include "lookup/metered/HeldAnswers.h"

#include "lookup/address/StoreLocation.h"
#include "lookup/api/LookupService.h"

#include <QFileInfo>

namespace nifcheck {

std::function<std::unique_ptr<AnswerStore>()>
holdingFileOpener(const LookupService& service, const QString& location, const QString& localPath)
{
    if (!isServerStore(location))
        return {};
    // The service is captured by reference and must outlive the opener; the path is copied.
    return [&service, localPath] { return service.openAnswerStore(localPath); };
}

QString sendHeldAnswers(const LookupService& service, AnswerStore& server, const QString& localPath)
{
    // A desk without a local file holds nothing; none is made to find that out.
    if (!isServerStore(server.path()) || !QFileInfo::exists(localPath))
        return {};
    const std::unique_ptr<AnswerStore> file = service.openAnswerStore(localPath);
    const QList<KeptAnswer> held = file->heldForServer(server.path());
    if (held.isEmpty())
        return {};
    // The order matters: if the server write throws, nothing has been released and the answers
    // stay held for a later try.
    server.keepNewer(held);
    file->releaseHeld(server.path(), held);
    return QStringLiteral("the answers that came back while %1 could not be reached are written "
                          "to it from %2 (%3)")
        .arg(server.path(), localPath)
        .arg(held.size());
}

} // namespace nifcheck
