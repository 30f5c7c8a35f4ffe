#pragma once
// The access key in the desktop's keyring: the Secret Service on the session bus (GNOME
// Keyring, KWallet), service name "nifcheck". Each call waits for the keyring in a local
// event loop that takes no user input, never longer than `AnswerLimit`; a keyring that is
// missing, locked, refuses or does not answer in time gives no key or stores nothing.
// The key is never part of a message.

#include <QString>

#include <chrono>
#include <optional>

// How storing the key in the keyring went.
enum class KeyringStore {
    Stored,
    NoKeyring, // no Secret Service on the session bus
    Refused,   // locked and not unlocked, or access denied
    NoAnswer,  // no answer within the limit
};

class DesktopKeyring {
public:
    // Long enough for the user to answer the desktop's unlock prompt.
    static constexpr std::chrono::seconds AnswerLimit{60};

    // Whether a Secret Service is on the session bus or can be started there.
    static bool isPresent();
    // The key kept in the keyring, if one answers and holds it.
    static std::optional<QString> readKey();
    static KeyringStore storeKey(const QString& key);
};
