#pragma once
// A SAF-T file that cannot be read as one: its name, the line and column of the fault
// and what is wrong there.

#include <QString>

namespace nifcheck {

class SaftError {
public:
    SaftError(const QString& fileName, qint64 line, qint64 column, const QString& fault)
        : message_(QStringLiteral("%1: line %2, column %3: %4")
                       .arg(fileName)
                       .arg(line)
                       .arg(column)
                       .arg(fault))
    {
    }

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace nifcheck
