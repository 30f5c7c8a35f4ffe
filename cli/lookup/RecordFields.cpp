/*
 * Checks and splits the field paths once, then for each number picks its record out of the answer
 * and follows the paths into it.
 */
#include "cli/lookup/RecordFields.h"

namespace nifcheck {

std::optional<RecordFields> RecordFields::fromPaths(QStringList paths)
{
    for (const QString& path : paths) {
        // "a..b", ".a" and an empty path all split into a list with an empty name, and one such
        // path rejects the whole list.
        if (path.split(u'.').contains(QString()))
            return std::nullopt;
    }
    paths.removeDuplicates(); // a path given twice is one field, one column, one key
    return RecordFields(std::move(paths));
}

RecordFields::RecordFields(QStringList paths) : paths_(std::move(paths))
{
    for (const QString& path : paths_)
        names_.append(path.split(u'.'));
}

NumberRecord RecordFields::find(const QString& number, const JsonValue* records) const
{
    NumberRecord found;
    // Sized before the early return, so callers can index by path even without records; the
    // entries are then null.
    found.fields.resize(std::size_t(names_.size()));
    if (!records)
        return found;
    found.record = records->member(number);
    if (!found.record)
        found.record = records->soleItem();
    if (!found.record) // the details came from the whole records: so does the record
        found.record = std::make_unique<JsonValue>(*records);
    for (qsizetype field = 0; field < names_.size(); ++field) {
        std::unique_ptr<JsonValue> value = found.record->member(names_[field].constFirst());
        // For "geo.county" the value moves from "geo" to its "county"; a missing name on the way
        // ends the loop and leaves the field null.
        for (qsizetype name = 1; value && name < names_[field].size(); ++name)
            value = value->member(names_[field][name]);
        found.fields[std::size_t(field)] = std::move(value);
    }
    return found;
}

} // namespace nifcheck
