#pragma once
// Text written with some characters replaced by escapes, piece by piece: the runs between
// escapes go out whole, as most text needs none.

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

// Feeds `text` to `sink` (a callable taking a QStringView), each character for which
// escapeOf(unit) gives a non-empty text replaced by that text.
template <typename EscapeOf, typename Sink>
void writeEscapedText(QStringView text, EscapeOf&& escapeOf, Sink&& sink)
{
    const QChar* run = text.begin();
    for (const QChar* c = run; c != text.end(); ++c) {
        const QString escape = escapeOf(c->unicode());
        if (escape.isEmpty())
            continue;
        sink(QStringView(run, c));
        sink(QStringView(escape));
        run = c + 1;
    }
    sink(QStringView(run, text.end()));
}

} // namespace nifcheck
