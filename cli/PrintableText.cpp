#include "PrintableText.h"

#include "JsonValue.h"

#include <algorithm>

namespace {

// The characters of a text escaped and encoded at a time.
constexpr qsizetype SliceCharacters = 64 * 1024;

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Appends the control character `c` as \xHH.
void appendHex(QString& out, char16_t c)
{
    out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
}

// Appends `text` with backslash, TAB, LF and CR written as backslash escapes, and every
// other control character as \xHH.
void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u'\t':
            out += QLatin1StringView("\\t");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        case u'\r':
            out += QLatin1StringView("\\r");
            break;
        default:
            if (isControl(c.unicode()))
                appendHex(out, c.unicode());
            else
                out += c;
        }
    }
}

// Appends `text` to the UTF-8 `line` as `escape` appends it to a QString, a slice at a time;
// a surrogate pair stays within one slice.
template <typename Escape> void appendSliced(QByteArray& line, QStringView text, Escape escape)
{
    QString slice;
    while (!text.isEmpty()) {
        qsizetype size = std::min(text.size(), SliceCharacters);
        if (size < text.size() && text[size - 1].isHighSurrogate())
            --size;
        slice.truncate(0);
        escape(slice, text.first(size));
        line += slice.toUtf8();
        text = text.sliced(size);
    }
}

} // namespace

void appendUtf8(QByteArray& line, QStringView text)
{
    appendSliced(line, text, [](QString& slice, QStringView part) { slice += part; });
}

void appendLineField(QByteArray& line, QStringView text)
{
    appendSliced(line, text, appendEscaped);
}

void appendJsonString(QByteArray& line, QStringView text)
{
    line += '"';
    appendSliced(line, text, JsonValue::appendEscaped);
    line += '"';
}

std::string addedCellValue(QStringView text)
{
    QString value;
    // The characters that make a spreadsheet read a cell as a formula.
    if (!text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        value += u'\'';
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (isControl(code) && code != u'\t' && code != u'\n' && code != u'\r')
            appendHex(value, code);
        else
            value += c;
    }
    return value.toStdString();
}
