#include "check/CompactNif.h"

#include "check/ValidarNIF.h"

bool isValidCompactNif(std::string_view text) noexcept
{
    const CompactNif<9, char> compact(text);
    return !compact.cut() && ValidarNIF(compact.form());
}
