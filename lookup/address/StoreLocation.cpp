#include "lookup/address/StoreLocation.h"

#include <QLatin1StringView>

namespace nifcheck {

namespace {

constexpr QLatin1StringView ServerSchemes[] = {QLatin1StringView("postgresql://"),
                                               QLatin1StringView("postgres://")};

} // namespace

bool isServerStore(QStringView location)
{
    for (const QLatin1StringView scheme : ServerSchemes) {
        if (location.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace nifcheck
