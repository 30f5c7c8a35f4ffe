#pragma once
// Local check of a Portuguese taxpayer number (NIF): nine ASCII digits, an allowed
// start and a mod-11 check digit. Pure: no state, no I/O, never throws.

#include <string_view>

// True when `text` (UTF-16, exactly as typed) is a well-formed NIF.
bool ValidarNIF(std::u16string_view text) noexcept;
