#pragma once
// The settings Quota, MaxAge and Store of the settings files (SettingsFiles.h), as
// written: the access key's quota that both programs keep to, empty when there is none, the
// age below which a kept answer is used without a request, and where the answer store is.
// A Quota that holds a ';' comes whole, where the settings reader would cut it there, so
// that it is refused instead of read as its first limits.

#include <QString>

#include <chrono>

namespace nifcheck {

QString readQuotaSetting();

// The setting MaxAge, DefaultMaxAge when it is not set.
QString readMaxAgeSetting();
inline constexpr std::chrono::days DefaultMaxAge{30};

// The setting Store (see StoreLocation), empty when it is not set: the local file.
QString readStoreSetting();

} // namespace nifcheck
