#include "PrintableText.h"

#include "EscapedText.h"
#include "JsonValue.h"

#include <algorithm>

namespace {

// The characters encoded into a line at a time.
constexpr qsizetype SliceCharacters = 64 * 1024;

// A sink of text pieces (a QChar or a QStringView run) that appends them to a UTF-8 line, a
// slice at a time; a surrogate pair is never cut between two slices. finish() encodes the rest.
class Utf8Slices {
public:
    explicit Utf8Slices(QByteArray& line) : line_(line) {}

    void operator()(QChar c)
    {
        slice_ += c;
        if (slice_.size() >= SliceCharacters)
            encode();
    }

    void operator()(QStringView text)
    {
        while (!text.isEmpty()) {
            const QStringView part =
                text.first(std::min(text.size(), SliceCharacters - slice_.size()));
            slice_ += part;
            text = text.sliced(part.size());
            if (slice_.size() >= SliceCharacters)
                encode();
        }
    }

    void finish()
    {
        append(slice_.toUtf8());
        slice_.truncate(0);
    }

private:
    // Encodes the slice but for a high surrogate at its end, which waits for its pair.
    void encode()
    {
        const qsizetype size = slice_.size() - (slice_.back().isHighSurrogate() ? 1 : 0);
        append(QStringView(slice_).first(size).toUtf8());
        slice_.remove(0, size);
    }

    // Grows the line in place, doubling it: QByteArray's own growth on append copies the line
    // into a new block while the old one still lives.
    void append(const QByteArray& bytes)
    {
        if (line_.capacity() - line_.size() < bytes.size())
            line_.reserve(std::max(2 * line_.capacity(), line_.size() + bytes.size()));
        line_.append(bytes);
    }

    QByteArray& line_;
    QString slice_;
};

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
template <typename Sink> void writeLineEscaped(QStringView text, Sink& sink)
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

void appendLineField(QByteArray& line, QStringView text)
{
    Utf8Slices out(line);
    writeLineEscaped(text, out);
    out.finish();
}

void appendJsonString(QByteArray& line, QStringView text)
{
    Utf8Slices out(line);
    out(QChar(u'"'));
    JsonValue::writeEscaped(text, out);
    out(QChar(u'"'));
    out.finish();
}

void appendJson(QByteArray& line, const JsonValue& value)
{
    Utf8Slices out(line);
    value.writeJson(out);
    out.finish();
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
