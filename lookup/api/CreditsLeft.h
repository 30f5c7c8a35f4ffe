#pragma once
// What the lookup service last said a key had left ("credits": {"left": {...}} in its answers):
// requests per minute, hour, day and month, and paid ones. A count it did not give is absent.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <utility>

namespace nifcheck {

struct CreditsLeft {
    std::optional<qint64> minute = {};
    std::optional<qint64> hour = {};
    std::optional<qint64> day = {};
    std::optional<qint64> month = {}; // 30 days
    std::optional<qint64> paid = {};
    QDateTime said = {}; // when the store heard it, by the store's clock; invalid until kept

    // The longest period whose count is spent (0), during which no request may follow the
    // last one; nothing when none is spent, or while paid requests are left.
    std::optional<std::chrono::milliseconds> spentPeriod() const
    {
        using namespace std::chrono_literals;
        if (paid && *paid > 0)
            return std::nullopt;
        const std::pair<const std::optional<qint64>&, std::chrono::milliseconds> periods[] = {
            {month, 30 * 24h}, {day, 24h}, {hour, 1h}, {minute, 1min}};
        for (const auto& [count, period] : periods) {
            if (count && *count <= 0)
                return period;
        }
        return std::nullopt;
    }

    friend bool operator==(const CreditsLeft&, const CreditsLeft&) = default;
};

// The account of one service and key (its SHA-256, as the ledger counts it), as `store stats`
// shows it.
struct ServiceCredits {
    QString service;
    QString keyHash;
    CreditsLeft left;
};

} // namespace nifcheck
