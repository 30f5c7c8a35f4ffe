#pragma once
// The programs' way to the lookup module (see LookupService.h). The module is loaded
// once per process, by the first call that needs it, from NIFCHECK_MODULE_DIR relative
// to the executable's folder (the build folder and every install prefix keep that
// layout), and stays loaded until the process ends.

#include "lookup/api/HttpSettings.h"
#include "lookup/api/LookupService.h"
#include "lookup/api/OnlineLookup.h"

#include <QString>
#include <memory>

namespace nifcheck {

// Where the module is looked for.
QString LookupModulePath();

// The module's service, loaded by the first call. Throws std::runtime_error with a message
// that names the module's file and the loader's reason when it cannot be loaded; a later
// call tries again.
const LookupService& LoadLookupService();

// A client of the service at `host`. When the module cannot be loaded, every lookUp, ask
// and read of the client fails with a message that names the module's file and the loader's reason;
// a later client tries to load it again. Throws what LookupService::createLookup throws.
std::unique_ptr<OnlineLookup> CreateOnlineLookup(const QString& host, const QString& accessKey,
                                                 const HttpSettings& http = {});

} // namespace nifcheck
