#include "lookup/metered/LedgerKeyHash.h"

#include <QCryptographicHash>

QString LedgerKeyHash(const QString& accessKey)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(accessKey.toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}
