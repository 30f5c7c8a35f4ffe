#pragma once
// The setting Quota of the settings file (settingsFilePath()): the access key's quota that
// `nifcheck-cli lookup` keeps to, as written; empty when there is none. A value that holds
// a ';' comes whole, where the settings reader would cut it there, so that it is refused
// instead of read as its first limits.

#include <QString>

QString readQuotaSetting();
