#pragma once
// A service's HTTP answer as the lookups carry it across the module's wall: status, status
// line, Content-Type, Retry-After and body.

#include "lookup/api/ServiceAnswer.h"
#include "module/http/HttpAnswer.h"

#include <QString>

namespace nifcheck {

ServiceAnswer serviceAnswerOf(const QString& number, const HttpAnswer& answer);

} // namespace nifcheck
