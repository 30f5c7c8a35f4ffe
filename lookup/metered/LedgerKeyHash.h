#pragma once
// How the request ledger names an access key: the SHA-256 of its lower-case form, in
// hexadecimal, so that each spelling of one key counts against one quota and the key
// itself is never kept.

#include <QString>

namespace nifcheck {

QString LedgerKeyHash(const QString& accessKey);

} // namespace nifcheck
