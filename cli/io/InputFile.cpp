/*
 * Opens a path read-only, with close-on-exec set so that the descriptor does not pass to programs
 * executed later.
 */
#include "cli/io/InputFile.h"

#include "cli/io/IoError.h"

#include <QFile>

#include <fcntl.h>

#include <cerrno>

namespace nifcheck {

InputFile::InputFile(const QString& path)
    : name_(path.toLocal8Bit().toStdString()),
      file_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    if (file_.get() < 0)
        throw IoError("cannot open " + name_, errno);
}

} // namespace nifcheck
