#include "SharedLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

std::string loaderReason()
{
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw std::runtime_error("Cannot load " + path_ + ": " + loaderReason());
}

SharedLibrary::~SharedLibrary()
{
    dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const
{
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw std::runtime_error("Cannot use " + path_ + ": " + loaderReason());
    return address;
}
