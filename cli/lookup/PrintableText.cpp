#include "cli/lookup/PrintableText.h"

#include "lookup/json/EscapedText.h"
#include "lookup/json/JsonValue.h"

#include <algorithm>
#include <utility>

namespace nifcheck {

namespace {

// The characters encoded into a line at a time.
constexpr qsizetype SliceCharacters = 64 * 1024;

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The control character `c` as \xHH.
QString hexEscape(char16_t c)
{
    return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
}

// Feeds `text` to `sink` with backslash, TAB, LF and CR written as backslash escapes, and every
// other control character as \xHH.
template <typename Sink> void writeLineEscaped(QStringView text, Sink&& sink)
{
    writeEscapedText(
        text,
        [](char16_t unit) {
            if (QString escape = backslashEscape(unit); !escape.isEmpty())
                return escape;
            return isControl(unit) ? hexEscape(unit) : QString();
        },
        sink);
}

} // namespace

void PrintableLine::appendLineField(QStringView text)
{
    writeLineEscaped(text, Sink{*this});
}

void PrintableLine::appendJsonString(QStringView text)
{
    put(u"\"");
    JsonValue::writeEscaped(text, Sink{*this});
    put(u"\"");
}

void PrintableLine::appendJson(const JsonValue& value)
{
    value.writeJson(Sink{*this});
}

QByteArray PrintableLine::take()
{
    appendBytes(slice_.toUtf8());
    slice_.truncate(0);
    return std::exchange(line_, QByteArray());
}

void PrintableLine::put(QStringView text)
{
    while (!text.isEmpty()) {
        const QStringView part = text.first(std::min(text.size(), SliceCharacters - slice_.size()));
        slice_ += part;
        text = text.sliced(part.size());
        if (slice_.size() >= SliceCharacters)
            encode();
    }
}

void PrintableLine::encode()
{
    const qsizetype size = slice_.size() - (slice_.back().isHighSurrogate() ? 1 : 0);
    appendBytes(QStringView(slice_).first(size).toUtf8());
    slice_.remove(0, size);
}

// Doubles the line when it is full: QByteArray's own growth on append copies the line into a new
// block while the old one still lives.
void PrintableLine::appendBytes(const QByteArray& bytes)
{
    if (line_.capacity() - line_.size() < bytes.size())
        line_.reserve(std::max(2 * line_.capacity(), line_.size() + bytes.size()));
    line_.append(bytes);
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
            value += hexEscape(code);
        else
            value += c;
    }
    return value.toStdString();
}

} // namespace nifcheck
