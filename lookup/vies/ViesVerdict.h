#pragma once
// What one answer of VIES says about one Portuguese number: registered for intra-EU VAT
// (with the name and address VIES gives, either of which may be unknown), not registered
// (which says nothing about the NIF itself), or no verdict at all, with VIES's error code
// or the fault of the answer.

#include "lookup/vies/ViesErrors.h"

#include <QDateTime>
#include <QString>

namespace nifcheck {

struct ViesVerdict {
    enum class Kind { Registered, NotRegistered, Failed };

    Kind kind = Kind::Failed;
    QString name;               // empty when VIES does not know it ("---")
    QString address;            // lines separated by "\n"; empty when unknown
    QDateTime requestDate;      // UTC; invalid when the answer has none
    QString consultationNumber; // requestIdentifier; empty without a requester
    // Failed only:
    QString errorCode; // VIES's own code; empty for a fault of the answer or the exchange
    QString reason;    // what failed, for the command line
    ViesFailureKind failure = ViesFailureKind::Final;

    bool isVerdict() const { return kind != Kind::Failed; }
};

} // namespace nifcheck
