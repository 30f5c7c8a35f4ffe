/*
 * Turns each looked-up party into one line of output and one step of the counts. The function from
 * formatter() decodes the party from its payload and passes it to writeLine, which first settles a
 * PartyCheck from the triage, the lookup's outcome and the comparison, and then prints that check
 * in the chosen format. The formats thus share one verdict and differ only in layout. Since
 * writeLine also counts, it must run once for each party.
 */
#include "cli/saft/PartyLines.h"

#include "cli/io/OutputBuffer.h"
#include "cli/lookup/PrintableText.h"
#include "cli/saft/PartyComparison.h"
#include "cli/saft/PartyTriage.h"
#include "lookup/api/UtcTimeText.h"

#include <array>
#include <optional>
#include <vector>

namespace nifcheck {

namespace {

constexpr char Delimiter = ',';

// A party's outcome, as every format shows it.
struct PartyCheck {
    QString status;
    QString note; // the reason of a skipped party, the message of a failed one
    bool found = false;
    RegisterEntry entry; // when found
    NumberRecord record; // when found
    std::vector<FieldDifference> differences;
};

QString textOf(const JsonValue* field)
{
    QString text;
    RecordFields::writeText(field, [&text](QStringView piece) { text.append(piece); });
    return text;
}

// Relies on the constructor's order of paths: fields[0] is pc4 and fields[1] is pc3. "1000" and
// "205" give "1000-205"; without pc3 the result is pc4 alone, and without pc4 it is empty even if
// pc3 has a value.
QString postalCodeOf(const NumberRecord& record)
{
    const QString pc4 = textOf(record.fields[0].get());
    const QString pc3 = textOf(record.fields[1].get());
    if (pc4.isEmpty() || pc3.isEmpty())
        return pc4;
    return pc4 + u'-' + pc3;
}

// Begins with a comma, so the object must already hold a member when this is called.
void appendJsonMember(PrintableLine& line, QStringView name, QStringView value)
{
    line.append(u",");
    line.appendJsonString(name);
    line.append(u":");
    line.appendJsonString(value);
}

void appendPartyJson(PrintableLine& line, const SaftParty& party)
{
    // The id is written by hand because it is the first member of the nested object and takes no
    // comma before it.
    line.append(u",\"party\":{\"id\":");
    line.appendJsonString(party.id);
    const std::array<std::pair<QStringView, const QString*>, 10> members = {{
        {u"accountId", &party.accountId},
        {u"nif", &party.taxId},
        {u"name", &party.name},
        {u"buildingNumber", &party.buildingNumber},
        {u"streetName", &party.streetName},
        {u"addressDetail", &party.addressDetail},
        {u"city", &party.city},
        {u"postalCode", &party.postalCode},
        {u"region", &party.region},
        {u"country", &party.country},
    }};
    for (const auto& [name, value] : members)
        appendJsonMember(line, name, *value);
    // A number rather than a string, so it bypasses appendJsonMember; it also closes the party's
    // object.
    line.append(QStringLiteral(",\"line\":%1}").arg(party.line));
}

} // namespace

PartyLines::PartyLines(Format format)
    : format_(format),
      postalCode_(*RecordFields::fromPaths({QStringLiteral("pc4"), QStringLiteral("pc3")}))
{
}

QByteArray PartyLines::header() const
{
    if (format_ != Format::Csv)
        return {};
    // Fourteen columns: four about the party, four pairs of file and register values, then the
    // differing fields and the message. The CSV branch of writeLine adds its cells in this same
    // order, so a change to one needs the same change to the other.
    return "kind,id,nif,status,name,register_name,address,register_address,postal_code,"
           "register_postal_code,city,register_city,differences,message\n";
}

LookupBatch::LineFormatter PartyLines::formatter()
{
    // Captures this, because the counts and the postal code's paths live in the object. The NIF as
    // written is left unnamed, since the decoded party holds it too.
    return [this](OutputBuffer& output, const QString& number, const QString&,
                  const QByteArray& payload, const LookupOutcome& outcome) {
        writeLine(output, number, SaftParty::fromBytes(payload), outcome);
    };
}

void PartyLines::writeLine(OutputBuffer& output, const QString& number, const SaftParty& party,
                           const LookupOutcome& outcome)
{
    PartyCheck check;
    // Asked before the outcome is looked at: a skipped party was added to the batch without a
    // number, and what the lookup says of that must not be shown or counted.
    if (const std::optional<QString> reason = skipReason(party)) {
        check.status = QStringLiteral("skipped");
        check.note = *reason;
        ++counts_.skipped;
    } else if (outcome.status == LookupOutcome::Status::Invalid) {
        check.status = QStringLiteral("invalid");
        ++counts_.invalid;
    } else if (outcome.status == LookupOutcome::Status::Failed) {
        check.status = QStringLiteral("failed");
        check.note = outcome.error;
        // Kept by message so that the closing summary can look up the stop reason and tell the
        // parties not asked from those that failed.
        ++counts_.failures[outcome.error];
    } else {
        check.found = true;
        check.record = postalCode_.find(number, outcome.records.get());
        // The details come as name, address and city, while RegisterEntry has the postal code
        // third, so details[2] goes last and the postal code is taken from the record.
        check.entry = {outcome.details[0], outcome.details[1], postalCodeOf(check.record),
                       outcome.details[2]};
        check.differences = differencesOf(party, check.entry);
        check.status =
            check.differences.empty() ? QStringLiteral("agrees") : QStringLiteral("differs");
        ++(check.differences.empty() ? counts_.agree : counts_.differ);
    }
    // Counted whatever the status, so customers and suppliers together equal the sum of the other
    // counts, failures included.
    ++(party.kind == SaftParty::Kind::Customer ? counts_.customers : counts_.suppliers);

    switch (format_) {
    case Format::Tsv: {
        PrintableLine line(output);
        line.appendLineField(party.kindName());
        for (const QString& field : {party.id, party.taxId, check.status}) {
            line.append(u"\t");
            line.appendLineField(field);
        }
        for (const FieldDifference& difference : check.differences) {
            line.append(u"\t");
            // Gives for example "city: Porto → Lisboa". One arg() call with all three texts fills
            // the places in a single pass, so a "%2" inside a name is not taken for a place.
            line.appendLineField(
                QStringLiteral("%1: %2 \u2192 %3")
                    .arg(difference.field, difference.inFile, difference.inRegister));
        }
        if (!check.note.isEmpty()) {
            line.append(u"\t");
            line.appendLineField(check.note);
        }
        line.append(u"\n");
        line.end();
        return;
    }
    case Format::Csv: {
        PrintableLine line(output);
        bool first = true;
        const auto addCell = [&line, &first](const QString& text) {
            if (!first)
                line.append(u",");
            first = false;
            appendAddedCell(line, Delimiter, [&text](auto&& sink) { sink(QStringView(text)); });
        };
        for (const QString& field : {party.kindName(), party.id, party.taxId, check.status})
            addCell(field);
        // Taken from the party and the entry rather than from the differences, so that values that
        // agree are shown too. For a party without an answer the entry is still empty, which
        // leaves the register's cells blank and the columns in place.
        const std::array<QString, 4> inFile = fileValuesOf(party);
        const std::array<QString, 4> inRegister = registerValuesOf(check.entry);
        for (std::size_t field = 0; field < inFile.size(); ++field) {
            addCell(inFile[field]);
            addCell(inRegister[field]);
        }
        QStringList differing;
        for (const FieldDifference& difference : check.differences)
            differing.append(difference.field);
        // One cell for all the names, as in "name postal_code"; a blank can part them because no
        // field name contains one.
        addCell(differing.join(u' '));
        addCell(check.note);
        line.append(u"\n");
        line.end();
        return;
    }
    case Format::Json: {
        PrintableLine line(output);
        line.append(u"{\"kind\":");
        line.appendJsonString(party.kindName());
        appendJsonMember(line, u"id", party.id);
        appendJsonMember(line, u"nif", party.taxId);
        appendJsonMember(line, u"status", check.status);
        appendPartyJson(line, party);
        if (check.found) {
            appendJsonMember(line, u"source",
                             outcome.source == LookupOutcome::Source::Store ? u"store"
                                                                            : u"service");
            appendJsonMember(line, u"fetched", UtcTimeText(outcome.fetched));
            line.append(u",\"record\":");
            // The record can be absent even when the lookup succeeded; null keeps the member
            // present for each party looked up.
            if (check.record.record)
                line.appendJson(*check.record.record);
            else
                line.append(u"null");
            line.append(u",\"differences\":[");
            for (std::size_t at = 0; at < check.differences.size(); ++at) {
                const FieldDifference& difference = check.differences[at];
                line.append(at == 0 ? u"{\"field\":" : u",{\"field\":");
                line.appendJsonString(difference.field);
                appendJsonMember(line, u"file", difference.inFile);
                appendJsonMember(line, u"register", difference.inRegister);
                line.append(u"}");
            }
            line.append(u"]");
        }
        // Only the skipped and failed branches set a note, so the status is enough to choose the
        // member's name.
        if (!check.note.isEmpty())
            appendJsonMember(line, check.status == u"skipped" ? u"reason" : u"error", check.note);
        line.append(u"}\n");
        line.end();
        return;
    }
    }
}

} // namespace nifcheck
