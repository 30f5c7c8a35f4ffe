#pragma once
// What the window tells about a metered lookup, in its language: the status line under
// the details (where they came from and when, in local time) and the body of the failure
// notice (why no details came, for the quota, the service's refusal, a ledger that cannot
// be written and records that hold nothing; empty for any other failure). The service's
// message is cut to 200 characters and its markup characters escaped for the notification
// server.

#include "lookup/metered/LookupOutcome.h"

#include <QDateTime>
#include <QString>

namespace nifcheck {

QString freshStatus(const QDateTime& fetched);
QString keptStatus(const QDateTime& fetched);
// The status of a kept answer shown because the lookup `failure` gave nothing newer.
QString notRenewedStatus(const QDateTime& fetched, const LookupOutcome& failure);
QString failureNoticeBody(const LookupOutcome& failure);

} // namespace nifcheck
