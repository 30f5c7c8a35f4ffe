/*
 * Ties a dlopen handle to an object's lifetime and turns loader errors into exceptions; an address
 * from symbol is valid only while the object lives.
 */
#include "lookup/loader/SharedLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace nifcheck {

namespace {

// dlerror's text, without the file name it may start with.
std::string loaderReason(const std::string& path)
{
    const char* error = dlerror();
    const std::string reason = error ? error : "unknown reason";
    // The callers name the path already: for "/a/m.so", the text "/a/m.so: not found" becomes "not
    // found".
    return reason.starts_with(path + ": ") ? reason.substr(path.size() + 2) : reason;
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw std::runtime_error("Cannot load " + path_ + ": " + loaderReason(path_));
}

SharedLibrary::~SharedLibrary()
{
    // The handle is never null here, because a constructor that throws leaves no object to
    // destroy.
    dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const
{
    // Clears an earlier error, so that the reason read below belongs to this search.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address)
        throw std::runtime_error("Cannot use " + path_ + ": " + loaderReason(path_));
    return address;
}

} // namespace nifcheck
