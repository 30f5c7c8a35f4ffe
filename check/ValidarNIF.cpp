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

bool hasAllowedStart(std::u16string_view digits)
{
    return AllowedFirstDigits.find(digits[0]) != std::u16string_view::npos ||
           digits.starts_with(AllowedFirstTwoDigits);
}

} // namespace

bool ValidarNIF(std::u16string_view text) noexcept
{
    if (text.size() != NifLength)
        return false;
    for (char16_t c : text)
        if (!isAsciiDigit(c))
            return false;
    if (!hasAllowedStart(text))
        return false;

    int sum = 0;
    for (std::size_t i = 0; i < Weights.size(); ++i)
        sum += Weights[i] * (text[i] - u'0');
    int checkDigit = Modulus - sum % Modulus;
    if (checkDigit >= 10)
        checkDigit = 0;
    return checkDigit == text[8] - u'0';
}
