#pragma once
// One limit of a quota: at most `count` requests in any window of `period`.

#include <QtGlobal>

#include <chrono>

namespace nifcheck {

struct RequestLimit {
    qint64 count = 0;
    std::chrono::milliseconds period{0};

    friend bool operator==(const RequestLimit&, const RequestLimit&) = default;
};

} // namespace nifcheck
