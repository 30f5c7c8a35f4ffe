// Arbitrary text as the setting Store or a lookup host: libpq's verdict on it never fails,
// and the address as shown keeps no password in its user part.
#include "lookup/address/UserPart.h"
#include "module/store/StoreAddressRules.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    storeAddressFault(address);
    const std::optional<QStringView> shownUserPart = userPartOf(shownAddress(address));
    if (shownUserPart && shownUserPart->contains(u':'))
        __builtin_trap();
    return 0;
}

} // namespace nifcheck
