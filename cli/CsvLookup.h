#pragma once
// `nifcheck-cli lookup --csv`: the NIF of each row of a table on standard input is looked up
// by a LookupBatch, and each row is printed back as read, followed by the delimiter and the
// cells nif_status (ok, invalid or failed), nif_title, nif_address, nif_city, nif_email,
// nif_phone, nif_website and nif_error, before the row's own line end. The header row gets
// those names; a byte-order mark is kept. The cells hold the texts as addedCellValue writes
// them, quoted only when they hold the delimiter, a quote, CR or LF.

#include "CsvTable.h"
#include "LookupBatch.h"

class OutputBuffer;

class CsvLookup {
public:
    explicit CsvLookup(const CsvOptions& options);

    // How the batch prints a row; valid while this lives.
    LookupBatch::LineFormatter formatter() const;
    // Adds every row to `batch`, printing the header to `output` first. Throws CsvError for
    // a bad table, IoError.
    void lookUpRows(LookupBatch& batch, OutputBuffer& output);

private:
    LookupBatch* batch_ = nullptr;
    CsvTable table_;
};
