#pragma once
// Trimming of blanks and control characters, every character up to U+0020, as both
// the base address and the charset name of an answer are trimmed.

#include <QStringView>

namespace nifcheck {

inline bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

inline QStringView WithoutLeadingControls(QStringView text)
{
    while (!text.isEmpty() && IsBlankOrControl(text.front()))
        text = text.sliced(1);
    return text;
}

inline QStringView TrimmedOfControls(QStringView text)
{
    text = WithoutLeadingControls(text);
    while (!text.isEmpty() && IsBlankOrControl(text.back()))
        text.chop(1);
    return text;
}

} // namespace nifcheck
