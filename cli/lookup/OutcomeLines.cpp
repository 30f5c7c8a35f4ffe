/*
 * Turns the outcome of one number into a line of output, tab-separated or JSON. Both writers push
 * their pieces through a PrintableLine, which escapes outside text and encodes it in slices, and
 * finish with end(), without which the last slice would not reach the output. The status decides
 * what follows the number: details and record fields for Ok, the message for Failed, nothing more
 * for Invalid.
 */
#include "cli/lookup/OutcomeLines.h"

#include "cli/lookup/PrintableText.h"
#include "lookup/api/ResponseKeys.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/json/JsonValue.h"

namespace nifcheck {

namespace {

QStringView statusName(LookupOutcome::Status status)
{
    switch (status) {
    case LookupOutcome::Status::Ok:
        return u"ok";
    case LookupOutcome::Status::Invalid:
        return u"invalid";
    case LookupOutcome::Status::Failed:
        return u"failed";
    }
    // Reached only with a value outside the enumeration; without a default case a compiler can
    // warn when a new status is not handled above.
    return {};
}

// Begins with a comma, so another member must already stand in the object; the writer opens with
// "nif" for that reason.
void appendJsonMember(PrintableLine& line, QStringView name, QStringView value)
{
    line.append(u",");
    line.appendJsonString(name);
    line.append(u":");
    line.appendJsonString(value);
}

// A JSON value as it is, or null.
void appendJsonOrNull(PrintableLine& line, const JsonValue* value)
{
    if (value)
        line.appendJson(*value);
    else
        line.append(u"null");
}

void appendJsonValue(PrintableLine& line, QStringView name, const JsonValue* value)
{
    line.append(u",");
    line.appendJsonString(name);
    line.append(u":");
    appendJsonOrNull(line, value);
}

} // namespace

void writeTsvLine(OutputBuffer& output, const QString& number, const QString& lookedUp,
                  const LookupOutcome& outcome, const RecordFields& fields)
{
    PrintableLine line(output);
    line.appendLineField(number);
    line.append(u"\t");
    line.append(statusName(outcome.status));
    if (outcome.status == LookupOutcome::Status::Ok) {
        for (const QString& detail : outcome.details) {
            line.append(u"\t");
            line.appendLineField(detail);
        }
        if (fields.anyAsked()) {
            // The range is a data member of the temporary that find() returns, so the loop keeps
            // the whole NumberRecord alive until it ends.
            for (const std::unique_ptr<JsonValue>& field :
                 fields.find(lookedUp, outcome.records.get()).fields) {
                // The TAB goes out even for a missing field, whose text is empty, so that later
                // columns keep their place: with the first of two fields missing, the sixth detail
                // is followed by two TABs and the second field.
                line.append(u"\t");
                RecordFields::writeText(
                    field.get(), [&line](QStringView piece) { line.appendLineField(piece); });
            }
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        line.append(u"\t");
        line.appendLineField(outcome.error);
    }
    line.append(u"\n");
    line.end();
}

void writeJsonLine(OutputBuffer& output, const QString& number, const QString& lookedUp,
                   const LookupOutcome& outcome, const RecordFields& fields)
{
    // Written by hand to keep the members in this order: nif and status first.
    PrintableLine line(output);
    line.append(u"{\"nif\":");
    line.appendJsonString(number);
    appendJsonMember(line, u"status", statusName(outcome.status));
    if (outcome.status == LookupOutcome::Status::Ok) {
        // Keys and details are paired by position, so an Ok outcome must hold at least as many
        // details as ResponseKeys has entries, in the same order.
        for (std::size_t row = 0; row < ResponseKeys.size(); ++row)
            appendJsonMember(line, ResponseKeys[row], outcome.details[row]);
        appendJsonMember(line, u"source",
                         outcome.source == LookupOutcome::Source::Store ? u"store" : u"service");
        appendJsonMember(line, u"fetched", UtcTimeText(outcome.fetched));
        // Needed here even when no field was asked, since "record" is written for every Ok
        // outcome, as null when no records were kept.
        const NumberRecord found = fields.find(lookedUp, outcome.records.get());
        appendJsonValue(line, u"record", found.record.get());
        if (fields.anyAsked()) {
            line.append(u",\"fields\":{");
            for (qsizetype field = 0; field < fields.paths().size(); ++field) {
                if (field > 0)
                    line.append(u",");
                // The whole path is the key: "contacts.fax" gives one member of that name, not
                // nested objects.
                line.appendJsonString(fields.paths()[field]);
                line.append(u":");
                appendJsonOrNull(line, found.fields[std::size_t(field)].get());
            }
            line.append(u"}");
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        appendJsonMember(line, u"error", outcome.error);
    }
    line.append(u"}\n");
    line.end();
}

} // namespace nifcheck
