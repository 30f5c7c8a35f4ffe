#pragma once
// The rules of a NIF on its nine digits (values 0 to 9), as tables built at compile time:
// the two first digits a number may start with, and the check digit of each weighted sum
// of the first eight digits.

#include <array>
#include <cstddef>
#include <string_view>

namespace nifcheck {

inline constexpr std::size_t NifLength = 9;
inline constexpr std::array<unsigned, 8> NifWeights = {9, 8, 7, 6, 5, 4, 3, 2};
inline constexpr unsigned LargestWeightedSum = 9 * (9 + 8 + 7 + 6 + 5 + 4 + 3 + 2);

namespace NifRules {

// First digits that the tax authority issues.
inline constexpr std::string_view AllowedFirstDigits = "12356789";
// 3 (individuals since 2019) and 45 (non-resident individuals) are issued too.
inline constexpr std::string_view AllowedFirstTwoDigits = "45";
inline constexpr unsigned Modulus = 11;

// Whether a number may start with the two digits `first` and `second`, indexed by
// 10 * first + second.
inline constexpr std::array<bool, 100> AllowedStartTable = [] {
    std::array<bool, 100> table{};
    for (std::size_t start = 0; start < table.size(); ++start) {
        const char first = char('0' + start / 10);
        const char second = char('0' + start % 10);
        table[start] = AllowedFirstDigits.find(first) != std::string_view::npos ||
                       (first == AllowedFirstTwoDigits[0] && second == AllowedFirstTwoDigits[1]);
    }
    return table;
}();

// The check digit for each weighted sum: 11 minus the remainder, 0 in place of 10 and 11.
inline constexpr std::array<unsigned char, LargestWeightedSum + 1> CheckDigitTable = [] {
    std::array<unsigned char, LargestWeightedSum + 1> table{};
    for (unsigned sum = 0; sum <= LargestWeightedSum; ++sum) {
        const unsigned checkDigit = Modulus - sum % Modulus;
        table[sum] = checkDigit >= 10 ? 0 : checkDigit;
    }
    return table;
}();

} // namespace NifRules

// Whether nine digits that start with `first` and `second`, whose first eight weigh
// `weightedSum` and whose last is `checkDigit`, make a valid NIF. Without branches:
// numbers in a list are valid or not at random, which a branch would guess wrong half of
// the time.
inline bool FollowsNifRules(unsigned first, unsigned second, unsigned weightedSum,
                            unsigned checkDigit)
{
    const unsigned allowedStart = NifRules::AllowedStartTable[10 * first + second];
    const unsigned checkDigitMatches = NifRules::CheckDigitTable[weightedSum] == checkDigit;
    return (allowedStart & checkDigitMatches) != 0;
}

} // namespace nifcheck
