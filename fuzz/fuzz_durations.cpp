// Durations, quotas and Retry-After values as a command line, a settings file or a server
// may give them: every input line is read as each. Reading never fails; a quota read is
// never empty and holds only limits that allow at least one request in a positive period,
// and a time read from Retry-After is valid.
#include "lookup/metered/RetryAfter.h"
#include "lookup/settings/Durations.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto duration = parseDuration(text); duration && duration->count() < 0)
        __builtin_trap();
    if (const auto quota = parseQuota(text)) {
        if (quota->isEmpty())
            __builtin_trap();
        for (const RequestLimit& limit : *quota)
            if (limit.count < 1 || limit.period.count() <= 0)
                __builtin_trap();
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    if (const auto time = retryTime(text, now); time && !time->isValid())
        __builtin_trap();
    return 0;
}

} // namespace nifcheck
