#include "LookupOutcome.h"

#include "ResponseKeys.h"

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

// `text` with backslash, TAB, LF and CR written \\, \t, \n and \r.
void appendEscaped(QString& line, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            line += QLatin1StringView("\\\\");
            break;
        case u'\t':
            line += QLatin1StringView("\\t");
            break;
        case u'\n':
            line += QLatin1StringView("\\n");
            break;
        case u'\r':
            line += QLatin1StringView("\\r");
            break;
        default:
            line += c;
        }
    }
}

void appendJsonString(QString& line, QStringView text)
{
    JsonValue::appendString(line, text);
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
    appendEscaped(line, number);
    line += u'\t' + statusName(outcome.status);
    if (outcome.status == LookupOutcome::Status::Ok) {
        for (const QString& detail : outcome.details) {
            line += u'\t';
            appendEscaped(line, detail);
        }
        if (!fields.isEmpty()) {
            for (const std::unique_ptr<JsonValue>& field :
                 fields.find(lookedUp, outcome.recordsJson).fields) {
                line += u'\t';
                appendEscaped(line, RecordFields::textOf(field.get()));
            }
        }
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        line += u'\t';
        appendEscaped(line, outcome.error);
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
        appendJsonMember(line, u"fetched", outcome.fetched.toString(Qt::ISODate));
        const NumberRecord found = fields.find(lookedUp, outcome.recordsJson);
        appendJsonValue(line, u"record", found.record.get());
        if (!fields.isEmpty()) {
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
