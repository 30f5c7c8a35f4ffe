/*
 * Lays out the result of one number as a tab-separated line or as a JSON object. Both writers take
 * the status word from viesStatusName and then tell the same three cases apart: a verdict with its
 * details, a failed outcome with its reason, and no outcome, which adds nothing more. The text is
 * built up in a PrintableLine over the output buffer, and end() must be the last call on it.
 */
#include "cli/vies/ViesLines.h"

#include "cli/lookup/PrintableText.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/json/JsonReader.h"

namespace nifcheck {

namespace {

// An invalid time gives an empty text, so its column or member stays in place without a value.
QString dateText(const QDateTime& time)
{
    return time.isValid() ? UtcTimeText(time) : QString();
}

// Begins with the comma, so it can follow a first member but not open the object.
void appendJsonMember(PrintableLine& line, QStringView name, QStringView value)
{
    line.append(u",");
    line.appendJsonString(name);
    line.append(u":");
    line.appendJsonString(value);
}

} // namespace

QStringView viesStatusName(const ViesOutcome* outcome)
{
    if (!outcome)
        return u"invalid";
    // Without a default branch, a compiler that checks switches over enumerations can point out a
    // kind added later.
    switch (outcome->verdict.kind) {
    case ViesVerdict::Kind::Registered:
        return u"registered";
    case ViesVerdict::Kind::NotRegistered:
        return u"not-registered";
    case ViesVerdict::Kind::Failed:
        break;
    }
    return u"failed";
}

void writeViesTsvLine(OutputBuffer& output, const QString& written, const ViesOutcome* outcome)
{
    PrintableLine line(output);
    line.appendLineField(written);
    line.append(u"\t");
    line.append(viesStatusName(outcome));
    if (outcome && outcome->verdict.isVerdict()) {
        const ViesVerdict& verdict = outcome->verdict;
        // The order here is the order of the columns. An empty field still gets its tab, so a
        // verdict line has six columns.
        for (const QString& field : {verdict.name, verdict.address, dateText(verdict.requestDate),
                                     verdict.consultationNumber}) {
            line.append(u"\t");
            line.appendLineField(field);
        }
    } else if (outcome) {
        line.append(u"\t");
        line.appendLineField(outcome->verdict.reason);
    }
    line.append(u"\n");
    line.end();
}

void writeViesJsonLine(OutputBuffer& output, const QString& written, const QString& number,
                       const ViesOutcome* outcome)
{
    PrintableLine line(output);
    line.append(u"{\"nif\":");
    line.appendJsonString(written);
    appendJsonMember(line, u"status", viesStatusName(outcome));
    if (outcome && outcome->verdict.isVerdict()) {
        const ViesVerdict& verdict = outcome->verdict;
        // Left out when equal to "nif"; it appears when, say, --compact asked another form than
        // the one written.
        if (written != number)
            appendJsonMember(line, u"vatNumber", number);
        appendJsonMember(line, u"name", verdict.name);
        appendJsonMember(line, u"address", verdict.address);
        appendJsonMember(line, u"requestDate", dateText(verdict.requestDate));
        appendJsonMember(line, u"consultationNumber", verdict.consultationNumber);
        appendJsonMember(line, u"source", outcome->fromStore ? u"store" : u"vies");
        appendJsonMember(line, u"fetched", dateText(outcome->fetched));
        line.append(u",\"answer\":");
        const QString text = QString::fromUtf8(outcome->answer);
        // An answer that cannot be read as JSON becomes null, which keeps the line itself valid
        // JSON.
        if (const std::unique_ptr<JsonValue> answer = JsonReader::read(text))
            line.appendJson(*answer);
        else
            line.append(u"null");
    } else if (outcome) {
        appendJsonMember(line, u"error", outcome->verdict.reason);
        if (!outcome->verdict.errorCode.isEmpty())
            appendJsonMember(line, u"code", outcome->verdict.errorCode);
    }
    line.append(u"}\n");
    line.end();
}

} // namespace nifcheck
