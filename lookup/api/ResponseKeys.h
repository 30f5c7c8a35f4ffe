#pragma once
// The response keys of the six details, in the order the details are extracted
// and shown: fiscal name, address, locality, e-mail, telephone, web site.

#include <array>
#include <string_view>

namespace nifcheck {

inline constexpr std::array<std::u16string_view, 6> ResponseKeys = {
    u"title", u"address", u"city", u"email", u"phone", u"website",
};

} // namespace nifcheck
