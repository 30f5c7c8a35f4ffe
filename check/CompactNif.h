#pragma once
// Taxpayer numbers written the way people write them ("PT 500.000.000", "pt-123 456 789"),
// in their compact form: every blank (space, tab), '-' and '.' removed, then the ASCII white
// space at both ends (such as CR, VT, FF), then a leading "PT" in any case. Other
// characters stay, white space inside the number too.

#include <array>
#include <cstddef>
#include <string_view>

namespace nifcheck {

// The compact form of a text, of which at most the first `Limit` characters are kept; the
// text is read only as far as they need.
template <std::size_t Limit, typename Char> class CompactNif {
public:
    explicit CompactNif(std::basic_string_view<Char> text) noexcept
    {
        std::size_t end = text.size();
        while (end > 0 && (isRemoved(text[end - 1]) || isWhiteSpace(text[end - 1])))
            --end;
        for (std::size_t i = 0; i < end; ++i) {
            const Char c = text[i];
            if (isRemoved(c) || (size_ == 0 && isWhiteSpace(c)))
                continue;
            if (size_ == chars_.size()) {
                cut_ = true;
                break;
            }
            chars_[size_++] = c;
        }
        if (size_ >= 2 && (chars_[0] == 'P' || chars_[0] == 'p') &&
            (chars_[1] == 'T' || chars_[1] == 't'))
            start_ = 2;
        if (size_ - start_ > Limit) {
            size_ = start_ + Limit;
            cut_ = true;
        }
    }

    // The first `Limit` characters of the compact form, or all of it when it is shorter.
    std::basic_string_view<Char> form() const
    {
        return std::basic_string_view<Char>(chars_.data() + start_, size_ - start_);
    }
    // Whether the compact form is longer than `Limit` characters.
    bool cut() const { return cut_; }

private:
    static bool isRemoved(Char c) { return c == ' ' || c == '\t' || c == '-' || c == '.'; }
    static bool isWhiteSpace(Char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    std::array<Char, Limit + 2> chars_{}; // room for a leading "PT" too
    std::size_t size_ = 0;
    std::size_t start_ = 0;
    bool cut_ = false;
};

// The check of `nifcheck-cli check --compact`: the compact form passes ValidarNIF.
bool isValidCompactNif(std::string_view text) noexcept;

} // namespace nifcheck
