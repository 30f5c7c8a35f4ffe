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
#include <type_traits>
#include <vector>

namespace nifcheck {

// The record of one number with the fields asked of it: views of the records read, so that
// nothing is copied, however many of the paths name the same parts.
struct NumberRecord {
    std::unique_ptr<JsonValue> record;              // none: no records kept
    std::vector<std::unique_ptr<JsonValue>> fields; // in the order of the paths; none: missing
};

class RecordFields {
public:
    // The paths as given, each once; nothing when one of them has an empty member name.
    static std::optional<RecordFields> fromPaths(QStringList paths);

    const QStringList& paths() const { return paths_; }
    bool anyAsked() const { return !paths_.isEmpty(); }

    // The record of `number` in `records` (none: not kept), with its fields.
    NumberRecord find(const QString& number, const JsonValue* records) const;

    // Feeds a field's text, as a line or a cell shows it, to `sink` (a callable taking a
    // QStringView) piece by piece: a string as it is; a number, true or false as JSON writes it;
    // null or a missing member nothing; an object or an array its JSON text (JsonValue::toJson).
    template <typename Sink> static void writeText(const JsonValue* field, Sink&& sink);

private:
    explicit RecordFields(QStringList paths);

    QStringList paths_;
    QList<QStringList> names_; // the member names of each path
};

template <typename Sink> void RecordFields::writeText(const JsonValue* field, Sink&& sink)
{
    if (!field)
        return;
    switch (field->kind()) {
    case JsonValue::Kind::String:
    case JsonValue::Kind::Number:
        sink(field->scalarText());
        return;
    case JsonValue::Kind::Null:
        return;
    case JsonValue::Kind::True:
    case JsonValue::Kind::False:
    case JsonValue::Kind::Object:
    case JsonValue::Kind::Array:
        field->writeJson([&sink](const auto& piece) {
            if constexpr (std::is_same_v<std::decay_t<decltype(piece)>, QChar>)
                sink(QStringView(&piece, 1));
            else
                sink(piece);
        });
        return;
    }
}

} // namespace nifcheck
