#include "cli/lookup/PrintableText.h"

#include "cli/io/OutputBuffer.h"
#include "lookup/json/EscapedText.h"
#include "lookup/json/JsonValue.h"

#include <algorithm>

namespace nifcheck {

namespace {

// The characters encoded into a line at a time.
constexpr qsizetype SliceCharacters = 64 * 1024;

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The control character `c` as \xHH, a separator or bidirectional control as \uHHHH.
QString hexEscape(char16_t c)
{
    if (c > 0xFF)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
}

// Feeds `text` to `sink` with backslash, TAB, LF and CR written as backslash escapes, every
// other control character as \xHH and every separator or bidirectional control as \uHHHH.
template <typename Sink> void writeLineEscaped(QStringView text, Sink&& sink)
{
    writeEscapedText(
        text,
        [](char16_t unit) {
            if (QString escape = backslashEscape(unit); !escape.isEmpty())
                return escape;
            return isControl(unit) || isLayoutControl(unit) ? hexEscape(unit) : QString();
        },
        sink);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0x00A0);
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

void PrintableLine::end()
{
    write(slice_);
    slice_.truncate(0);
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
    write(QStringView(slice_).first(size));
    slice_.remove(0, size);
}

void PrintableLine::write(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    output_.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void AddedCellShape::operator()(QStringView piece)
{
    for (const QChar c : piece) {
        if (!decided_) {
            // TAB or CR first, or =, +, -, @ after blanks, which a spreadsheet may trim
            if (!started_ && (c == u'\t' || c == u'\r')) {
                guarded_ = true;
                decided_ = true;
            } else if (!isBlank(c)) {
                guarded_ = QStringView(u"=+-@").contains(c);
                decided_ = true;
            }
            started_ = true;
        }
        if (c == u'"' || c == u'\r' || c == u'\n' || c == delimiter_)
            quoted_ = true;
        if (decided_ && quoted_)
            return;
    }
}

void PrintableLine::appendCellText(QStringView text, bool quoted)
{
    writeEscapedText(
        text,
        [quoted](char16_t unit) {
            if (unit == u'"' && quoted)
                return QStringLiteral("\"\"");
            const bool kept = unit == u'\t' || unit == u'\n' || unit == u'\r';
            return (isControl(unit) && !kept) || isLayoutControl(unit) ? hexEscape(unit)
                                                                       : QString();
        },
        Sink{*this});
}

} // namespace nifcheck
