#pragma once
// What the lookup of one number gives: the records text, the records as JSON and the six
// details.

#include <QString>
#include <array>

struct LookupResult {
    QString recordsText;
    // The "records" member as standard JSON, for readers of whole records.
    QString recordsJson;
    // The detail texts in the order of ResponseKeys: fiscal name, address, locality,
    // e-mail, telephone, web site.
    std::array<QString, 6> details;
};
