// Arbitrary bytes as a CSV table: the reader, with a row bound, a delimiter and a wanted
// cell taken from the first byte, hands over rows whose bytes and line ends, after the
// byte-order mark, give back the input exactly (up to the fault when it reports one); a
// row's cells written back as cells read as the same cells.
#include "cli/csv/CsvCells.h"
#include "cli/csv/CsvError.h"
#include "cli/csv/CsvReader.h"
#include "cli/io/FileDescriptor.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 60'000) // the whole input must fit the pipe
        return 0;
    const std::size_t longestRow = data[0] % 32;
    const char delimiter = ",;\t"[data[0] / 32 % 3];
    const bool detect = data[0] & 0x80;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const FileDescriptor readEnd(ends[0]);
    {
        const FileDescriptor writeEnd(ends[1]);
        if (write(writeEnd.get(), input.data(), input.size()) != ssize_t(input.size()))
            return 0;
    }

    CsvReader reader(readEnd.get(), "fuzz input", longestRow, [] {});
    const char used = detect ? reader.detectDelimiter(",;\t") : delimiter;
    reader.setDelimiter(used);
    reader.setWantedCell(data[0] % 4);
    std::string rows;
    bool fault = false;
    try {
        bool lastEnded = true;
        while (const std::optional<CsvRow> row = reader.next()) {
            if (!lastEnded || row->bytes.size() > longestRow ||
                (row->lineEnd != "\n" && row->lineEnd != "\r\n" && !row->lineEnd.empty()))
                __builtin_trap();
            lastEnded = !row->lineEnd.empty();
            if (row->wantedCell && (row->wantedCell->data() < row->bytes.data() ||
                                    row->wantedCell->data() + row->wantedCell->size() >
                                        row->bytes.data() + row->bytes.size()))
                __builtin_trap();
            rows.append(row->bytes).append(row->lineEnd);

            const std::vector<std::string> cells = csvCellValues(row->bytes, used);
            std::string written;
            for (const std::string& cell : cells) {
                if (&cell != &cells.front())
                    written += used;
                appendCsvCell(written, cell, used);
            }
            if (csvCellValues(written, used) != cells)
                __builtin_trap();
        }
    } catch (const CsvError&) {
        fault = true;
    }
    const std::string_view read = input.substr(reader.hasByteOrderMark() ? 3 : 0);
    if (fault ? !read.starts_with(rows) || read.size() == rows.size() : read != rows)
        __builtin_trap();
    return 0;
}

} // namespace nifcheck
