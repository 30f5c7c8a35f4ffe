#include "OutcomeLines.h"

#include "JsonValue.h"
#include "PrintableText.h"
#include "ResponseKeys.h"
#include "UtcTimeText.h"

namespace {

QString statusName(LookupOutcome::Status status)
{
    switch (status) {
    case LookupOutcome::Status::Ok:
        return QStringLiteral("ok");
    case LookupOutcome::Status::Invalid:
        return QStringLiteral("invalid");
    case LookupOutcome::Status::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

void appendJsonMember(QString& line, QStringView name, QStringView value)
{
    line += u',';
    appendJsonString(line, name);
    line += u':';
    appendJsonString(line, value);
}

// A JSON value as it is, or null.
void appendJson(QString& line, const JsonValue* value)
{
    if (value)
        line += value->toJson();
    else
        line += QLatin1StringView("null");
}

void appendJsonValue(QString& line, QStringView name, const JsonValue* value)
{
    line += u',';
    appendJsonString(line, name);
    line += u':';
    appendJson(line, value);
}

} // namespace

QByteArray tsvLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                   const RecordFields& fields)
{
    QString line;
    appendLineField(line, number);
    line += u'\t' + statusName(outcome.status);
    if (outcome.status == LookupOutcome::Status::Ok) {
        for (const QString& detail : outcome.details) {
            line += u'\t';
            appendLineField(line, detail);
        }
        if (fields.anyAsked()) {
            for (const std::unique_ptr<JsonValue>& field :
                 fields.find(lookedUp, outcome.recordsJson).fields) {
                line += u'\t';
                appendLineField(line, RecordFields::textOf(field.get()));
            }
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        line += u'\t';
        appendLineField(line, outcome.error);
    }
    line += u'\n';
    return line.toUtf8();
}

QByteArray jsonLine(const QString& number, const QString& lookedUp, const LookupOutcome& outcome,
                    const RecordFields& fields)
{
    // Written by hand to keep the members in this order: nif and status first.
    QString line = QStringLiteral("{\"nif\":");
    appendJsonString(line, number);
    appendJsonMember(line, u"status", statusName(outcome.status));
    if (outcome.status == LookupOutcome::Status::Ok) {
        for (std::size_t row = 0; row < ResponseKeys.size(); ++row)
            appendJsonMember(line, ResponseKeys[row], outcome.details[row]);
        appendJsonMember(line, u"source",
                         outcome.source == LookupOutcome::Source::Store ? u"store" : u"service");
        appendJsonMember(line, u"fetched", UtcTimeText(outcome.fetched));
        const NumberRecord found = fields.find(lookedUp, outcome.recordsJson);
        appendJsonValue(line, u"record", found.record.get());
        if (fields.anyAsked()) {
            line += QLatin1StringView(",\"fields\":{");
            for (qsizetype field = 0; field < fields.paths().size(); ++field) {
                if (field > 0)
                    line += u',';
                appendJsonString(line, fields.paths()[field]);
                line += u':';
                appendJson(line, found.fields[std::size_t(field)].get());
            }
            line += u'}';
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        appendJsonMember(line, u"error", outcome.error);
    }
    line += QLatin1StringView("}\n");
    return line.toUtf8();
}
