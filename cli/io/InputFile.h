#pragma once
// A file given on the command line, open for reading until this goes away, with the name
// that messages use for it.

#include "cli/io/FileDescriptor.h"

#include <QString>

#include <string>

namespace nifcheck {

class InputFile {
public:
    // Throws IoError when the file cannot be opened.
    explicit InputFile(const QString& path);

    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    FileDescriptor file_;
};

} // namespace nifcheck
