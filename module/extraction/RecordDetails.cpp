/*
 * Walks the members of a record once, keeps the first value found for each response key as display
 * text, and leaves the keys not found empty.
 */
#include "module/extraction/RecordDetails.h"

#include "lookup/api/ResponseKeys.h"

#include <optional>

namespace nifcheck {

namespace {

bool endsLine(char16_t c)
{
    // The range from LF to CR also covers VT and FF, which lie between them.
    return (c >= u'\n' && c <= u'\r') || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// A string shown on one line: each line break as one blank, CR LF counting as one.
QString onOneLine(QStringView text)
{
    QString shown = text.toString();
    // Writes over the copy in place; `kept` never passes `i`, because CR LF shrinks to one blank:
    // "a\r\nb" goes from four characters to "a b".
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        shown[kept++] = endsLine(c) ? QChar(u' ') : QChar(c);
    }
    shown.truncate(kept);
    return shown;
}

QString shownText(const JsonValue::MemberValue& value)
{
    switch (value.kind) {
    case JsonValue::Kind::String:
        return onOneLine(value.text);
    case JsonValue::Kind::Number:
        return value.text.toString();
    case JsonValue::Kind::True:
        return QStringLiteral("true");
    case JsonValue::Kind::False:
        return QStringLiteral("false");
    default:
        return {};
    }
}

} // namespace

std::array<QString, 6> RecordDetails(const JsonValue& records)
{
    static_assert(ResponseKeys.size() == 6);
    // An optional tells "not seen yet" from "seen but empty": a first member that is null settles
    // its row, and a later one of the same name is ignored.
    std::array<std::optional<QString>, 6> found;
    records.forEachMember([&found](QStringView name, const JsonValue::MemberValue& value) {
        for (std::size_t row = 0; row < ResponseKeys.size(); ++row) {
            if (!found[row] && name == QStringView(ResponseKeys[row]))
                found[row] = shownText(value);
        }
    });
    std::array<QString, 6> details;
    for (std::size_t row = 0; row < details.size(); ++row)
        details[row] = found[row].value_or(QString());
    return details;
}

} // namespace nifcheck
