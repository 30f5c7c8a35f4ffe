#pragma once
// The application icon in its five sizes, from the program's resources.

#include <QIcon>

namespace nifcheck {

QIcon ApplicationIcon();

} // namespace nifcheck
