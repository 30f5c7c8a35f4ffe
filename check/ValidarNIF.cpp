#include "ValidarNIF.h"

#include <array>

namespace {

constexpr std::size_t NifLength = 9;

// First digits that the tax authority issues.
constexpr std::u16string_view AllowedFirstDigits = u"12356789";
// 3 (individuals since 2019) and 45 (non-resident individuals) are issued too.
constexpr std::u16string_view AllowedFirstTwoDigits = u"45";

constexpr std::array<int, 8> Weights = {9, 8, 7, 6, 5, 4, 3, 2};
constexpr int Modulus = 11;

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// AllowedFirstDigits as a table indexed by digit value, built at compile time.
constexpr std::array<bool, 10> AllowedFirstDigitTable = [] {
    std::array<bool, 10> table{};
    for (char16_t digit : AllowedFirstDigits)
        table[digit - u'0'] = true;
    return table;
}();

// `digits` holds nine ASCII digits.
bool hasAllowedStart(std::u16string_view digits)
{
    return AllowedFirstDigitTable[digits[0] - u'0'] || digits.starts_with(AllowedFirstTwoDigits);
}

} // namespace

bool ValidarNIF(std::u16string_view text) noexcept
{
    if (text.size() != NifLength)
        return false;
    bool allDigits = true;
    for (char16_t c : text)
        allDigits &= isAsciiDigit(c);
    if (!allDigits || !hasAllowedStart(text))
        return false;

    int sum = 0;
    for (std::size_t i = 0; i < Weights.size(); ++i)
        sum += Weights[i] * (text[i] - u'0');
    int checkDigit = Modulus - sum % Modulus;
    if (checkDigit >= 10)
        checkDigit = 0;
    return checkDigit == text[8] - u'0';
}
