#include "ValidarNIF.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t NifLength = 9;

// First digits that the tax authority issues.
constexpr std::string_view AllowedFirstDigits = "12356789";
// 3 (individuals since 2019) and 45 (non-resident individuals) are issued too.
constexpr std::string_view AllowedFirstTwoDigits = "45";

constexpr std::array<unsigned, 8> Weights = {9, 8, 7, 6, 5, 4, 3, 2};
constexpr unsigned Modulus = 11;

// AllowedFirstDigits as a table indexed by digit value, built at compile time.
constexpr std::array<bool, 10> AllowedFirstDigitTable = [] {
    std::array<bool, 10> table{};
    for (char digit : AllowedFirstDigits)
        table[digit - '0'] = true;
    return table;
}();

// One check for every character type, so that the window and the command line agree.
// Written without branches past the digit test: numbers in a list are valid or not at
// random, which a branch would guess wrong half of the time.
template <typename Char> bool isValidNif(std::basic_string_view<Char> text)
{
    if (text.size() != NifLength)
        return false;
    // Each character's distance from '0', as an unsigned number: above 9 for anything
    // but an ASCII digit, characters below '0' included.
    std::array<unsigned, NifLength> digits;
    unsigned largest = 0;
#pragma GCC unroll 9
    for (std::size_t i = 0; i < NifLength; ++i) {
        digits[i] = unsigned(text[i]) - unsigned('0');
        largest = std::max(largest, digits[i]);
    }
    if (largest > 9)
        return false;

    const bool allowedStart = AllowedFirstDigitTable[digits[0]] |
                              ((digits[0] == unsigned(AllowedFirstTwoDigits[0] - '0')) &
                               (digits[1] == unsigned(AllowedFirstTwoDigits[1] - '0')));
    unsigned sum = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Weights.size(); ++i)
        sum += Weights[i] * digits[i];
    unsigned checkDigit = Modulus - sum % Modulus;
    if (checkDigit >= 10)
        checkDigit = 0;
    return allowedStart & (checkDigit == digits[8]);
}

} // namespace

bool ValidarNIF(std::u16string_view text) noexcept
{
    return isValidNif(text);
}

bool ValidarNIF(std::string_view bytes) noexcept
{
    return isValidNif(bytes);
}
