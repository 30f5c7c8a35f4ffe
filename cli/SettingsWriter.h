#pragma once
// Writes the lookup host, the access key and the quota into the settings file that the window and
// nifcheck-cli read (settingsFilePath()), keeping every other setting in it. The folder is
// made with mode 700 when missing; the file has mode 600 before the new settings go in,
// and is replaced as a whole, never left half written.

#include <QString>

#include <optional>

// Sets the host, the key and the quota that are given. Returns the message of a failure,
// which never holds the key.
std::optional<QString> writeSettings(const std::optional<QString>& host,
                                     const std::optional<QString>& accessKey,
                                     const std::optional<QString>& quota);
