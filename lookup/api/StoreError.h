#pragma once
// A failure of the answer store, with a message that names the file or the server and
// never holds the access key or a password. The kind tells the caller whether the store can be
// worked without.

#include <QString>
#include <stdexcept>

namespace nifcheck {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Unusable,    // cannot be opened, is not a database, or has a newer schema: left as is
        Unwritable,  // its folder cannot be made, or a write failed (a full disk)
        Unreachable, // its server cannot be reached, or refuses the connection
    };

    StoreError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind)
    {
    }

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace nifcheck
