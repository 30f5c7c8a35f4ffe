#pragma once
// The check of `nifcheck-cli check --compact`, for numbers written the way people write
// them ("PT 500.000.000", "pt-123 456 789"): the text is checked by ValidarNIF after
// removing every blank (space, tab), '-' and '.', then the ASCII white space at both ends
// (such as CR, VT, FF), then a leading "PT" in any case.

#include <string_view>

bool isValidCompactNif(std::string_view text) noexcept;
