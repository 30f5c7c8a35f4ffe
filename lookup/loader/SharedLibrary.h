#pragma once
// A shared library opened with dlopen (all symbols bound at once, none made global)
// and closed again with the object.

#include <string>

namespace nifcheck {

class SharedLibrary {
public:
    // Throws std::runtime_error naming the file and the loader's reason (dlerror).
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of `name`. Throws std::runtime_error when the library has none.
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* handle_;
};

} // namespace nifcheck
