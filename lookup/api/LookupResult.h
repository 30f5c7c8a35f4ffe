#pragma once
// What the lookup of one number gives: the records text, the records as JSON and the six
// details.

#include <QString>
#include <array>

namespace nifcheck {

// The forms of the whole records that a reading makes beside the details: each takes about
// twice the answer's size, so a reader makes only those that are used.
struct RecordForms {
    bool text = true; // recordsText
    bool json = true; // recordsJson
};

struct LookupResult {
    QString recordsText; // empty unless RecordForms::text
    // The "records" member as standard JSON, for readers of whole records; empty unless
    // RecordForms::json.
    QString recordsJson;
    // The detail texts in the order of ResponseKeys: fiscal name, address, locality,
    // e-mail, telephone, web site.
    std::array<QString, 6> details;
};

} // namespace nifcheck
