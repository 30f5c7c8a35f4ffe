#pragma once
// `nifcheck-cli check --csv`: checks the table in the file at `path` (empty: standard input)
// with CsvChecker. Exit status 0 when every row's NIF is valid, 1 when one is not, 2 when the
// table is bad (the rows before the fault are printed), the input cannot be read or the
// output written.

#include "cli/check/LineChecker.h"
#include "cli/csv/CsvTable.h"

#include <QString>

namespace nifcheck {

int runCsvCheck(const CsvOptions& csvOptions, const CheckOptions& options, const QString& path);

} // namespace nifcheck
