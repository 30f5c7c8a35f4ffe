#pragma once
// What the lookup of one number gives: the records text, the records as read and the six
// details.

#include "lookup/json/JsonValue.h"

#include <QString>

#include <array>
#include <memory>

namespace nifcheck {

// The forms of the whole records that a reading makes or keeps beside the details: the text
// takes about twice the answer's size and the value keeps the answer read, so a reader gives
// only those that are used.
struct RecordForms {
    bool text = true;  // recordsText
    bool value = true; // records
};

struct LookupResult {
    QString recordsText; // empty unless RecordForms::text
    // The "records" member as read, for readers of whole records; none unless
    // RecordForms::value.
    std::shared_ptr<const JsonValue> records;
    // The detail texts in the order of ResponseKeys: fiscal name, address, locality,
    // e-mail, telephone, web site.
    std::array<QString, 6> details;
};

} // namespace nifcheck
