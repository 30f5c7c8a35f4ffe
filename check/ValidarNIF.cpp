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

// Whether a number may start with the two digits `first` and `second`, as a table indexed
// by 10 * first + second, built at compile time.
constexpr std::array<bool, 100> AllowedStartTable = [] {
    std::array<bool, 100> table{};
    for (std::size_t start = 0; start < table.size(); ++start) {
        const char first = char('0' + start / 10);
        const char second = char('0' + start % 10);
        table[start] = AllowedFirstDigits.find(first) != std::string_view::npos ||
                       (first == AllowedFirstTwoDigits[0] && second == AllowedFirstTwoDigits[1]);
    }
    return table;
}();

// The check digit for each weighted sum of eight digits: 11 minus the remainder, 0 in
// place of 10 and 11.
constexpr unsigned LargestSum = 9 * (9 + 8 + 7 + 6 + 5 + 4 + 3 + 2);
constexpr std::array<unsigned char, LargestSum + 1> CheckDigitTable = [] {
    std::array<unsigned char, LargestSum + 1> table{};
    for (unsigned sum = 0; sum <= LargestSum; ++sum) {
        const unsigned checkDigit = Modulus - sum % Modulus;
        table[sum] = checkDigit >= 10 ? 0 : checkDigit;
    }
    return table;
}();

// One check for every character type, so that the window and the command line agree.
// Written without branches past the digit test, from tables: numbers in a list are valid
// or not at random, which a branch would guess wrong half of the time.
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

    unsigned sum = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < Weights.size(); ++i)
        sum += Weights[i] * digits[i];
    const bool allowedStart = AllowedStartTable[10 * digits[0] + digits[1]];
    const bool rightCheckDigit = CheckDigitTable[sum] == digits[8];
    return allowedStart && rightCheckDigit;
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
