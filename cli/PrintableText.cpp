#include "PrintableText.h"

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void appendHex(QString& out, QLatin1StringView prefix, char16_t c, int digits)
{
    out += prefix + QStringLiteral("%1").arg(uint(c), digits, 16, QLatin1Char('0'));
}

// Appends `text` with backslash, TAB, LF and CR (and the double quote when `escapeQuote`)
// written as backslash escapes, and every other control character as `prefix` and its code
// in `digits` hexadecimal digits.
void appendEscaped(QString& out, QStringView text, bool escapeQuote, QLatin1StringView prefix,
                   int digits)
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
        case u'"':
            out += escapeQuote ? QLatin1StringView("\\\"") : QLatin1StringView("\"");
            break;
        default:
            if (isControl(c.unicode()))
                appendHex(out, prefix, c.unicode(), digits);
            else
                out += c;
        }
    }
}

} // namespace

void appendLineField(QString& line, QStringView text)
{
    appendEscaped(line, text, false, QLatin1StringView("\\x"), 2);
}

void appendJsonString(QString& line, QStringView text)
{
    line += u'"';
    appendEscaped(line, text, true, QLatin1StringView("\\u"), 4);
    line += u'"';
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
            appendHex(value, QLatin1StringView("\\x"), code, 2);
        else
            value += c;
    }
    return value.toStdString();
}
