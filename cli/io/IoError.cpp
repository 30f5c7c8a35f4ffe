#include "IoError.h"

#include "Diagnostics.h"

#include <cerrno>
#include <cstring>

int IoError::report() const
{
    if (errorNumber_ == EPIPE)
        return ExitFailure;
    return fail(QString::fromLocal8Bit(action_) + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errorNumber_)));
}
