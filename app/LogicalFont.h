#pragma once
// Fonts given as Windows logical heights: a negative height is the character
// height in pixels, a positive one the full cell height (ascent plus descent).
// Tahoma where installed, else the desktop's sans serif.

#include <QFont>

QFont LogicalFont(int height, bool bold = false);
