#include "CompactNif.h"

#include "ValidarNIF.h"

bool isValidCompactNif(std::string_view text) noexcept
{
    const CompactNif<9, char> compact(text);
    return !compact.cut() && ValidarNIF(compact.form());
}
