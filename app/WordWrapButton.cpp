/*
 * Draws the button's frame without a caption, then the caption itself, centred and wrapped, on top
 * of it.
 */
#include "app/WordWrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace nifcheck {

void WordWrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // With the text left in, the style would draw it unwrapped as well.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect textArea = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(textArea, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

} // namespace nifcheck
