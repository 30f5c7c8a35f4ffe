#pragma once
// What the window shows of a VIES registration in its six detail fields: the name in
// "Nome Fiscal"; the address's lines but the last joined with ", " in "Morada"; the locality
// of the last line (what follows its postal code, NNNN-NNN) in "Localidade"; the other three
// empty. An address of one line without a postal code is the Morada.

#include "lookup/vies/ViesVerdict.h"

#include <QString>

#include <array>

namespace nifcheck {

std::array<QString, 6> viesDetails(const ViesVerdict& registered);

} // namespace nifcheck
