#pragma once
// Fonts given as Windows logical heights: a negative height is the character
// height in pixels, a positive one the full cell height (ascent plus descent).
// Tahoma where installed, else the desktop's sans serif.

#include <QFont>

namespace nifcheck {

QFont LogicalFont(int height, bool bold = false);

// The cell height in pixels of LogicalFont(height, ...) as Windows measures it: a
// positive height is the cell itself; a character height grows by the font's own
// ascent and descent (its "usWin" metrics, which Qt may not use for its own).
int LogicalFontCellHeight(int height, const QFont& font);

} // namespace nifcheck
