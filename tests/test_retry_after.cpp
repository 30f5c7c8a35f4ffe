// The time a service's Retry-After header names, in each form HTTP allows.
#include "lookup/metered/RetryAfter.h"

#include <gtest/gtest.h>

namespace nifcheck {

namespace {

TEST(RetryAfter, SecondsAndEveryHttpDateForm)
{
    const QDateTime now(QDate(2026, 12, 18), QTime(1, 9, 0), Qt::UTC);
    const QDateTime at(QDate(2026, 12, 18), QTime(1, 9, 51), Qt::UTC);
    const struct {
        const char* value;
        std::optional<QDateTime> time;
    } cases[] = {
        {"51", now.addSecs(51)},
        {" 51 ", now.addSecs(51)},
        {"Fri, 18 Dec 2026 01:09:51 GMT", at},
        {"Friday, 18-Dec-26 01:09:51 GMT", at},
        {"Fri Dec 18 01:09:51 2026", at},
        {"Fri Dec  8 01:09:51 2026", at.addDays(-10)},
        // A two-digit year more than 50 years ahead is of the century before.
        {"Monday, 01-Jan-80 00:00:00 GMT", QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC)},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"Friday, 31-Feb-26 01:09:51 GMT", std::nullopt},
        {"Fri Dec 18 25:09:51 2026", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(retryTime(QString::fromLatin1(c.value), now), c.time);
    }
}

} // namespace

} // namespace nifcheck
