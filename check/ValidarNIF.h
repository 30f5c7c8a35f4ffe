#pragma once
// Local check of a Portuguese taxpayer number (NIF): nine ASCII digits, an allowed
// start and a mod-11 check digit. Pure: no state, no I/O, never throws.

#include <string_view>

namespace nifcheck {

// True when `text` (UTF-16, exactly as typed) is a well-formed NIF.
bool ValidarNIF(std::u16string_view text) noexcept;

// The same check on raw bytes, as read from a file: any byte that is not an ASCII
// digit (a byte of a multi-byte UTF-8 character, a NUL, ...) makes the number invalid.
bool ValidarNIF(std::string_view bytes) noexcept;

} // namespace nifcheck
