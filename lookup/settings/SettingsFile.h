#pragma once
// Writes the settings file that the window and nifcheck-cli read (settingsFilePath()),
// keeping every other setting in it. The folder is made with mode 700 when missing; the
// file has mode 600 before the new settings go in, and is replaced as a whole, never left
// half written.

#include <QString>

#include <optional>

namespace nifcheck {

struct SettingsFileChange {
    std::optional<QString> lookupHost;    // written when given
    std::optional<QString> accessKey;     // written when given
    bool removeAccessKey = false;         // the key went elsewhere: its line goes
    std::optional<QString> quota;         // written when given
    std::optional<QString> maxAge;        // written when given
    std::optional<QString> store;         // written when given; empty: the local file
    std::optional<QString> viesService;   // written when given; empty: VIES is not asked
    std::optional<QString> viesRequester; // written when given
};

// Returns the message of a failure, which never holds the key.
std::optional<QString> writeSettingsFile(const SettingsFileChange& change);

} // namespace nifcheck
