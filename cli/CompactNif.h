#pragma once
// The rule of --compact, for numbers written the way people write them ("PT 500.000.000",
// "pt-123 456 789"): the number is the text after removing every blank (space, tab), '-'
// and '.', then the ASCII white space at both ends (such as CR, VT, FF), then a leading "PT"
// in any case; ValidarNIF checks that.

#include <array>
#include <optional>
#include <string_view>

// The number that a text writes by the rule, held in place: at most "PT" and nine digits.
class CompactNif {
public:
    static constexpr std::size_t LongestValidForm = 11;

    // Nothing when no valid number can come of `text`: its form is longer than any valid
    // one, or holds white space inside.
    static std::optional<CompactNif> of(std::string_view text) noexcept;

    std::string_view number() const noexcept { return {form_.data() + start_, size_ - start_}; }

private:
    std::array<char, LongestValidForm> form_{};
    std::size_t start_ = 0; // after a leading "PT"
    std::size_t size_ = 0;
};

bool isValidCompactNif(std::string_view text) noexcept;
