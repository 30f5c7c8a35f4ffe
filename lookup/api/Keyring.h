#pragma once
// The access key in the desktop's keyring (the Secret Service on the session bus: GNOME
// Keyring, KWallet), as the lookup module gives it (LookupService::keyring). Each call
// waits for the keyring in a local event loop that takes no user input, for a limited
// time; a keyring that is missing, locked, refuses or does not answer in time gives no
// key or stores nothing. The key is never part of a message. Use it from the thread of
// the program's event loop.

#include "lookup/api/KeyringStore.h"

#include <QString>

#include <optional>

namespace nifcheck {

class Keyring {
public:
    virtual ~Keyring() = default;

    // Whether a Secret Service is on the session bus or can be started there.
    virtual bool isPresent() const = 0;
    // The key kept in the keyring, if one answers and holds it.
    virtual std::optional<QString> readKey() const = 0;
    virtual KeyringStore storeKey(const QString& key) const = 0;
};

} // namespace nifcheck
