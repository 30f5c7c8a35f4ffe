#pragma once

namespace nifcheck {

// How storing the access key in the desktop's keyring went.

enum class KeyringStore {
    Stored,
    NoKeyring, // no Secret Service on the session bus, or one without a default collection
    Refused,   // locked and not unlocked, or access denied
    NoAnswer,  // no answer within the limit
};

} // namespace nifcheck
