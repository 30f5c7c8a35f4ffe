#pragma once
// The output of `nifcheck-cli saft`, a party per line in the file's order, with the outcome
// of its check:
//   TSV:  kind, ID, NIF as written, status (agrees, differs, invalid, skipped or failed),
//         then each differing field as "field: file → register", the reason of a skipped
//         party or the message of a failed one; texts written by PrintableLine's rule.
//   CSV:  a header, then one row per party: kind, id, nif, status, each compared field from
//         the file beside the register's (name, register_name, address, register_address,
//         postal_code, register_postal_code, city, register_city), the differing fields and a
//         message; cells formula-safe (appendAddedCell).
//   JSON: one object per party: kind, id, nif, status, the party as read, and when looked up
//         the record, where it came from and when, and the differences; reason or error.
// The counts of the statuses are kept as the lines are made, in order.

#include "cli/lookup/LookupBatch.h"
#include "cli/lookup/RecordFields.h"
#include "cli/saft/SaftParty.h"

#include <QByteArray>
#include <QHash>

namespace nifcheck {

class PartyLines {
public:
    enum class Format { Tsv, Csv, Json };

    struct Counts {
        qsizetype customers = 0;
        qsizetype suppliers = 0;
        qsizetype agree = 0;
        qsizetype differ = 0;
        qsizetype invalid = 0;
        qsizetype skipped = 0;
        QHash<QString, qsizetype> failures; // the failed parties by message
    };

    explicit PartyLines(Format format);

    // The CSV header line; empty for the other formats.
    QByteArray header() const;
    // How the batch prints a party added with its bytes (SaftParty::toBytes) as payload and
    // the number looked up; valid while this lives.
    LookupBatch::LineFormatter formatter();
    // Read once the batch is finished.
    const Counts& counts() const { return counts_; }

private:
    void writeLine(OutputBuffer& output, const QString& number, const SaftParty& party,
                   const LookupOutcome& outcome);

    const Format format_;
    const RecordFields postalCode_; // pc4 and pc3
    Counts counts_;
};

} // namespace nifcheck
