#pragma once
// `nifcheck-cli lookup --csv`: the NIF of each row of a table is looked up by a LookupBatch
// (in its compact form with --compact), and each row is printed back as read, followed by
// the delimiter and the cells nif_status (ok, invalid or failed), nif_title, nif_address,
// nif_city, nif_email, nif_phone, nif_website and nif_error, then a cell nif_PATH for each
// field asked for, before the row's own line end. The header row gets those names; a
// byte-order mark is kept. The cells hold the texts as appendAddedCell writes them, quoted
// only when they hold the delimiter, a quote, CR or LF.

#include "cli/csv/CsvTable.h"
#include "cli/lookup/LookupBatch.h"
#include "cli/lookup/RecordFields.h"

namespace nifcheck {

class OutputBuffer;

class CsvLookup {
public:
    // The table is read from `fd` (not owned); `name` completes the message of a read error.
    CsvLookup(int fd, std::string name, const CsvOptions& options, RecordFields fields,
              bool compact);

    // How the batch prints a row; valid while this lives.
    LookupBatch::LineFormatter formatter() const;
    // Adds every row to `batch`, printing the header to `output` first. Throws CsvError for
    // a bad table, IoError.
    void lookUpRows(LookupBatch& batch, OutputBuffer& output);

private:
    LookupBatch* batch_ = nullptr;
    CsvTable table_;
    const RecordFields fields_;
    const bool compact_;
};

} // namespace nifcheck
