#pragma once
// What became of one number looked up against a metered key: found (with where the
// answer came from and when it arrived), invalid, or failed with a message and why.

#include "lookup/json/JsonValue.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>

namespace nifcheck {

struct LookupOutcome {
    enum class Status { Ok, Invalid, Failed };
    enum class Source { Service, Store };
    enum class Failure {
        Other,    // no answer, or one without records
        NoRecord, // the service has no record for the number
        Quota,    // no request allowed before nextAllowed
        Refused,  // the service refused the request, saying serviceMessage
        NoLedger, // under a quota, the request ledger cannot be written: nothing is asked
    };

    Status status = Status::Invalid;
    // When Ok: the detail texts in the order of ResponseKeys (title, address, city, email,
    // phone, website).
    std::array<QString, 6> details;
    Source source = Source::Service;          // when Ok
    QDateTime fetched;                        // when Ok: when the answer arrived, UTC
    QString recordsText;                      // when Ok and LookupOptions::keepRecordsText
    std::shared_ptr<const JsonValue> records; // when Ok and LookupOptions::keepRecord: as read
    QString error;                            // when Failed: the failure's message
    Failure failure = Failure::Other;         // when Failed
    QDateTime nextAllowed;  // when Failed by the quota, or by a service that asks to wait
    QString serviceMessage; // when Refused
};

} // namespace nifcheck
