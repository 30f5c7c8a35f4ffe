#include "CompactNif.h"

#include "ValidarNIF.h"

#include <array>

namespace {

bool isRemoved(char c)
{
    return c == ' ' || c == '\t' || c == '-' || c == '.';
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "PT" and nine digits.
constexpr std::size_t LongestValidForm = 11;

} // namespace

bool isValidCompactNif(std::string_view text) noexcept
{
    // The form is built in a small buffer. A form longer than any valid one, or with white
    // space inside it, cannot be valid, and the loop stops there.
    std::array<char, LongestValidForm> form;
    std::size_t size = 0;
    bool whiteSpaceAfterForm = false;
    for (const char c : text) {
        if (isRemoved(c))
            continue;
        if (isWhiteSpace(c)) {
            whiteSpaceAfterForm = size > 0;
            continue;
        }
        if (whiteSpaceAfterForm || size == form.size())
            return false;
        form[size++] = c;
    }
    std::string_view compact(form.data(), size);
    if (compact.size() >= 2 && (compact[0] == 'P' || compact[0] == 'p') &&
        (compact[1] == 'T' || compact[1] == 't'))
        compact.remove_prefix(2);
    return ValidarNIF(compact);
}
