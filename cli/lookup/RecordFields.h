#pragma once
// The whole record of a number for `nifcheck-cli lookup`: the member of the answer's
// "records" named by the number, or, when the records hold exactly one member or element,
// that one, or else the records themselves, where the six details came from; and the
// fields that --field names in it by paths of member names joined with '.' ("pc4",
// "contacts.fax", "geo.county").

#include "lookup/json/JsonValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace nifcheck {

// The record of one number with the fields asked of it.
struct NumberRecord {
    std::unique_ptr<JsonValue> record;              // none: the records could not be read
    std::vector<std::unique_ptr<JsonValue>> fields; // in the order of the paths; none: missing
};

class RecordFields {
public:
    // The paths as given, each once; nothing when one of them has an empty member name.
    static std::optional<RecordFields> fromPaths(QStringList paths);

    const QStringList& paths() const { return paths_; }
    bool anyAsked() const { return !paths_.isEmpty(); }

    // The record of `number` in `recordsJson` (the records as standard JSON), with its fields.
    NumberRecord find(const QString& number, const QString& recordsJson) const;

    // A field as a line or a cell shows it: a string as it is; a number, true or false as JSON
    // writes it; null or a missing member empty; an object or an array its JSON text.
    static QString textOf(const JsonValue* field);

private:
    explicit RecordFields(QStringList paths);

    QStringList paths_;
    QList<QStringList> names_; // the member names of each path
};

} // namespace nifcheck
