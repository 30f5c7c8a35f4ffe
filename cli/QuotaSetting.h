#pragma once
// The setting Quota of the settings file (settingsFilePath()): the access key's quota that
// `nifcheck-cli lookup` keeps to, as written; empty when there is none.

#include <QString>

QString readQuotaSetting();
