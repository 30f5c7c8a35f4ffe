#include "check/ValidarNIF.h"

#include "check/NifRules.h"

#include <algorithm>
#include <array>

namespace nifcheck {

namespace {

// One check for every character type, so that the window and the command line agree.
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
    for (std::size_t i = 0; i < NifWeights.size(); ++i)
        sum += NifWeights[i] * digits[i];
    return FollowsNifRules(digits[0], digits[1], sum, digits[8]);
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

} // namespace nifcheck
