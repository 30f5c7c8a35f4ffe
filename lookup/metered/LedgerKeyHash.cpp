/*
 * Lowers the case before hashing, so "AbC" and "abc" give the same 64 digits.
 */
#include "lookup/metered/LedgerKeyHash.h"

#include <QCryptographicHash>

namespace nifcheck {

QString LedgerKeyHash(const QString& accessKey)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(accessKey.toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace nifcheck
