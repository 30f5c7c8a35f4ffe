#include "cli/check/CsvCheckCommand.h"

#include "cli/check/CsvChecker.h"
#include "cli/csv/CsvError.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/InputFile.h"
#include "cli/io/IoError.h"
#include "cli/io/OutputBuffer.h"

#include <unistd.h>

namespace nifcheck {

namespace {

constexpr int ExitAllValid = 0;
constexpr int ExitSomeInvalid = 1;

void checkTable(int fd, const std::string& name, const CsvOptions& options, CsvChecker& checker,
                OutputBuffer& output)
{
    // What is judged so far is written before waiting for more input.
    CsvTable table(fd, name, options, [&output] { output.flush(); });
    checker.checkRows(table);
}

// After a bad table or a read error the rows read so far are still written; after a write
// error nothing is left to write.
void flushAfterFailure(OutputBuffer& output)
{
    try {
        output.flush();
    } catch (const IoError&) {
    }
}

} // namespace

int runCsvCheck(const CsvOptions& csvOptions, const CheckOptions& options, const QString& path)
{
    OutputBuffer output(STDOUT_FILENO);
    CsvChecker checker(options, output);
    try {
        if (path.isEmpty()) {
            checkTable(STDIN_FILENO, "standard input", csvOptions, checker, output);
        } else {
            const InputFile file(path);
            checkTable(file.fd(), file.name(), csvOptions, checker, output);
        }
        checker.finish();
        output.flush();
    } catch (const IoError& error) {
        flushAfterFailure(output);
        return fail(error);
    } catch (const CsvError& error) {
        flushAfterFailure(output);
        return fail(QString::fromUtf8(error.what()));
    }
    return checker.allValid() ? ExitAllValid : ExitSomeInvalid;
}

} // namespace nifcheck
