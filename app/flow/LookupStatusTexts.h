#pragma once
// What the window tells about a metered lookup, in its language: the status line under
// the details (where they came from and when, in local time) and the body of the failure
// notice (why no details came, for the quota, the service's refusal, a ledger that cannot
// be written and records that hold nothing; empty for any other failure), and what VIES
// said in its place. The service's
// message is cut to 200 characters and its markup characters escaped for the notification
// server.

#include "lookup/metered/LookupOutcome.h"
#include "lookup/vies/ViesVerdict.h"

#include <QDateTime>
#include <QString>

namespace nifcheck {

QString freshStatus(const QDateTime& fetched);
QString keptStatus(const QDateTime& fetched);
// The status of a kept answer shown because the lookup `failure` gave nothing newer.
QString notRenewedStatus(const QDateTime& fetched, const LookupOutcome& failure);
QString failureNoticeBody(const LookupOutcome& failure);
// "Dados do VIES, dd/MM/yyyy HH:mm": the details of VIES's answer of `requestDate`.
QString viesStatus(const QDateTime& requestDate);
// The notice's line for what VIES said when it gave no details: "VIES: sem registo de IVA
// intracomunitário." or "VIES: " and why it did not answer.
QString viesNoticeLine(const ViesVerdict& verdict);

} // namespace nifcheck
