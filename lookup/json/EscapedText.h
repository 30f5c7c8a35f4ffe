#pragma once
// Text written with some characters replaced by escapes, piece by piece: the runs between
// escapes go out whole, as most text needs none. A lone surrogate, which no encoding can
// write, goes out as U+FFFD.

#include <QString>
#include <QStringView>

namespace nifcheck {

// The escape of backslash, TAB, LF or CR, which JSON strings and TAB-separated lines share;
// empty for any other character.
inline QString backslashEscape(char16_t unit)
{
    switch (unit) {
    case u'\\':
        return QStringLiteral("\\\\");
    case u'\t':
        return QStringLiteral("\\t");
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    default:
        return {};
    }
}

// The characters that change how a reader sees the text around them without showing
// themselves: the line and paragraph separators, which some readers take as line ends, and
// the bidirectional embeddings, overrides and isolates, which reorder what follows.
inline bool isLayoutControl(char16_t unit)
{
    return unit == 0x2028 || unit == 0x2029 || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

// Feeds `text` to `sink` (a callable taking a QStringView), each character for which
// escapeOf(unit) gives a non-empty text replaced by that text, and each lone surrogate by
// U+FFFD.
template <typename EscapeOf, typename Sink>
void writeEscapedText(QStringView text, EscapeOf&& escapeOf, Sink&& sink)
{
    static constexpr char16_t Replacement = 0xFFFD;
    const QChar* run = text.begin();
    for (const QChar* c = run; c != text.end(); ++c) {
        if (c->isHighSurrogate() && c + 1 != text.end() && (c + 1)->isLowSurrogate()) {
            ++c; // a pair: one character beyond U+FFFF, written as it is
            continue;
        }
        const QString escape =
            c->isSurrogate() ? QString(QChar(Replacement)) : escapeOf(c->unicode());
        if (escape.isEmpty())
            continue;
        sink(QStringView(run, c));
        sink(QStringView(escape));
        run = c + 1;
    }
    sink(QStringView(run, text.end()));
}

} // namespace nifcheck
