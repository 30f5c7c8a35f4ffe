#pragma once
// The labels that the six detail fields show while a lookup runs, after a failed one and
// after an invalid number, in the order of ResponseKeys.

#include <array>

namespace nifcheck {

inline constexpr std::array<const char16_t*, 6> DetailLabels = {
    u"Nome Fiscal", u"Morada", u"Localidade", u"Email", u"Telefone", u"Site",
};

} // namespace nifcheck
