#pragma once
// What the settings dialog and nifcheck-cli config accept, by one rule: a host that is not
// empty, holds no blanks, names no scheme but http:// or https:// (in any case) and no user
// or password in front of the host (user:password@host, never sent nor shown); an
// access key of 32 hexadecimal characters once trimmed, kept in lower case. A lookup sends
// no key that breaks the rule (LookupSetup applies it for the window and nifcheck-cli).

#include <QString>

#include <optional>

namespace nifcheck {

enum class HostFault { Empty, Blanks, Scheme, UserInfo };

// What is wrong with `host`; nothing when it can be saved.
std::optional<HostFault> FaultOfHost(const QString& host);

inline constexpr qsizetype AccessKeyLength = 32;

// The key as it is kept: trimmed and in lower case; nothing when it is not 32 hexadecimal
// characters.
std::optional<QString> KeptAccessKey(const QString& typed);

} // namespace nifcheck
