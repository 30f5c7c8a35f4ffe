#include "CompactNif.h"

#include "ValidarNIF.h"

namespace {

bool isRemoved(char c)
{
    return c == ' ' || c == '\t' || c == '-' || c == '.';
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<CompactNif> CompactNif::of(std::string_view text) noexcept
{
    // The form is built in a small buffer. A form longer than any valid one, or with white
    // space inside it, cannot be valid, and the loop stops there.
    CompactNif compact;
    bool whiteSpaceAfterForm = false;
    for (const char c : text) {
        if (isRemoved(c))
            continue;
        if (isWhiteSpace(c)) {
            whiteSpaceAfterForm = compact.size_ > 0;
            continue;
        }
        if (whiteSpaceAfterForm || compact.size_ == compact.form_.size())
            return std::nullopt;
        compact.form_[compact.size_++] = c;
    }
    if (compact.size_ >= 2 && (compact.form_[0] == 'P' || compact.form_[0] == 'p') &&
        (compact.form_[1] == 'T' || compact.form_[1] == 't'))
        compact.start_ = 2;
    return compact;
}

bool isValidCompactNif(std::string_view text) noexcept
{
    const std::optional<CompactNif> compact = CompactNif::of(text);
    return compact && ValidarNIF(compact->number());
}
