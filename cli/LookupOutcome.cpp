/*
 * Builds the output line of one number, as TSV or as a JSON object, in UTF-8 and ended by LF. Both
 * begin with the number as given and its status; the details and fields follow only for a number
 * found, the message only for a failed one, so an invalid number's line ends after the status. The
 * record is searched by `lookedUp`, which may differ from the number shown.
 */
#include "OutcomeLines.h"

#include "JsonValue.h"
#include "PrintableText.h"
#include "ResponseKeys.h"
#include "UtcTimeText.h"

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
    // Reached only by a value outside the enumeration. With no default label, the compiler can
    // warn when a new status lacks its case.
    return {};
}

// Writes its comma first, so it can only follow another member; the nif member opens the object
// for that reason.
void appendJsonMember(QByteArray& line, QStringView name, QStringView value)
{
    line += ',';
    appendJsonString(line, name);
    line += ':';
    appendJsonString(line, value);
}

// A JSON value as it is, or null.
void appendJsonOrNull(QByteArray& line, const JsonValue* value)
{
    if (value)
        appendJson(line, *value);
    else
        line += "null";
}

// An absent value is written as null, so the member is there in any case, as in ,"record":null.
void appendJsonValue(QByteArray& line, QStringView name, const JsonValue* value)
{
    line += ',';
    appendJsonString(line, name);
    line += ':';
    appendJsonOrNull(line, value);
}

} // namespace

QByteArray tsvLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                   const RecordFields& fields)
{
    QByteArray line;
    appendLineField(line, number);
    line += '\t';
    line += statusName(outcome.status).toUtf8();
    if (outcome.status == LookupOutcome::Status::Ok) {
        for (const QString& detail : outcome.details) {
            line += '\t';
            appendLineField(line, detail);
        }
        // Without fields the record is not searched at all. With two fields an ok line has ten
        // columns: number, status, six details and the two texts.
        if (!fields.isEmpty()) {
            for (const std::unique_ptr<JsonValue>& field :
                 fields.find(lookedUp, outcome.recordsJson).fields) {
                line += '\t';
                appendLineField(line, RecordFields::textOf(field.get()));
            }
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        line += '\t';
        appendLineField(line, outcome.error);
    }
    line += '\n';
    return line;
}

QByteArray jsonLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                    const RecordFields& fields)
{
    // Written by hand to keep the members in this order: nif and status first.
    QByteArray line = "{\"nif\":";
    appendJsonString(line, number);
    appendJsonMember(line, u"status", statusName(outcome.status));
    if (outcome.status == LookupOutcome::Status::Ok) {
        // Keys and details are matched by index, so a key added to ResponseKeys needs its place in
        // outcome.details too, or this reads past the array's end.
        for (std::size_t row = 0; row < ResponseKeys.size(); ++row)
            appendJsonMember(line, ResponseKeys[row], outcome.details[row]);
        appendJsonMember(line, u"source",
                         outcome.source == LookupOutcome::Source::Store ? u"store" : u"service");
        appendJsonMember(line, u"fetched", UtcTimeText(outcome.fetched));
        // One search serves both the record and the fields below.
        const NumberRecord found = fields.find(lookedUp, outcome.recordsJson);
        appendJsonValue(line, u"record", found.record.get());
        if (!fields.isEmpty()) {
            line += ",\"fields\":{";
            // found.fields runs parallel to fields.paths(). A path without a value gets null, so
            // every path asked for stands in the object.
            for (qsizetype field = 0; field < fields.paths().size(); ++field) {
                if (field > 0)
                    line += ',';
                appendJsonString(line, fields.paths()[field]);
                line += ':';
                appendJsonOrNull(line, found.fields[std::size_t(field)].get());
            }
            line += '}';
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        appendJsonMember(line, u"error", outcome.error);
    }
    line += "}\n";
    return line;
}
