/*
 * Joins the two checks: a form cut at nine characters fails before ValidarNIF sees it.
 */
#include "check/CompactNif.h"

#include "check/ValidarNIF.h"

namespace nifcheck {

bool isValidCompactNif(std::string_view text) noexcept
{
    const CompactNif<9, char> compact(text);
    return !compact.cut() && ValidarNIF(compact.form());
}

} // namespace nifcheck
