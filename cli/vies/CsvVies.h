#pragma once
// `nifcheck-cli vies --csv`: the NIF of each row of a table is asked of VIES by a ViesBatch
// (in its compact form with --compact), and each row is printed back as read, followed by
// the delimiter and the cells vies_status (registered, not-registered, invalid or failed),
// vies_name, vies_address, vies_request_date (UTC), vies_consultation and vies_error, before
// the row's own line end. The header row gets those names; a byte-order mark is kept. The
// cells hold the texts as appendAddedCell writes them.

#include "cli/csv/CsvTable.h"
#include "cli/vies/ViesBatch.h"

namespace nifcheck {

class OutputBuffer;

class CsvVies {
public:
    // The table is read from `fd` (not owned); `name` completes the message of a read error.
    // What is printed to `output` so far is written before waiting for more input.
    CsvVies(int fd, std::string name, const CsvOptions& options, bool compact,
            OutputBuffer& output);

    // How the batch prints a row; valid while this lives.
    ViesBatch::LineWriter writer() const;
    // Adds every row to `batch`, printing the header first. Throws CsvError for a bad table,
    // IoError.
    void askRows(ViesBatch& batch);

private:
    OutputBuffer& output_;
    CsvTable table_;
    const bool compact_;
};

} // namespace nifcheck
