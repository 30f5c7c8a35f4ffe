#pragma once
// The Keyring over QtKeychain: the Secret Service on the session bus, service name
// "nifcheck". Each call waits for the keyring never longer than `AnswerLimit`.

#include "lookup/api/Keyring.h"

#include <chrono>

namespace nifcheck {

class DesktopKeyring : public Keyring {
public:
    // Long enough for the user to answer the desktop's unlock prompt.
    static constexpr std::chrono::seconds AnswerLimit{60};

    bool isPresent() const override;
    std::optional<QString> readKey() const override;
    KeyringStore storeKey(const QString& key) const override;
};

} // namespace nifcheck
