// Arbitrary text as a base address: normalisation either succeeds or fails
// with the one failure it defines.
#include "lookup/address/BaseURL.h"
#include "lookup/api/ERESTException.h"

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString once = NormaliseBaseURL(address);
        if (!once.isEmpty() && NormaliseBaseURL(once).isEmpty())
            __builtin_trap(); // a stored address must never read as blank
    } catch (const ERESTException&) {
    }
    return 0;
}

} // namespace nifcheck
