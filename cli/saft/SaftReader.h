#pragma once
// The customers and suppliers of a SAF-T (PT) 1.04_01 file, read as a stream: the file is
// read in blocks and handed to libxml2's push parser as they come, and reading stops at the
// end of MasterFiles (or where GeneralLedgerEntries or SourceDocuments begin), so the invoices
// after the master data are never read. The file declares its encoding (UTF-8 or
// Windows-1252) in its XML declaration. No DTD is ever processed: a file that has one is
// refused, so that no entity is expanded and no external one read. Memory stays bounded
// whatever the file: a piece of markup or text longer than LongestToken, a field longer than
// LongestField, elements nested deeper than DeepestNesting or more names of elements and
// attributes than MostNames (the parser keeps each name it meets) make the file bad.

#include "cli/saft/SaftPushParser.h"

#include <functional>
#include <optional>
#include <vector>

namespace nifcheck {

class SaftReader {
public:
    static constexpr qint64 LongestToken = 1 << 20;
    static constexpr qsizetype LongestField = 1000;
    static constexpr int DeepestNesting = 32;
    static constexpr int MostNames = 10'000;

    // Reads `fd` (not owned); `name` names it in messages. `beforeRead` runs before each
    // read(2), which may wait.
    SaftReader(int fd, QString name, std::function<void()> beforeRead = {});
    ~SaftReader();
    SaftReader(const SaftReader&) = delete;
    SaftReader& operator=(const SaftReader&) = delete;

    // The next customer or supplier, in the file's order; nothing once the master data are
    // over. Throws SaftError for a file that is not a well-formed SAF-T (PT) file up to
    // there, IoError when a read fails.
    std::optional<SaftParty> next();

private:
    // Reads the next block of the file into the parser, or tells it the file is over.
    void readMore();

    const int fd_;
    const QString name_;
    const std::function<void()> beforeRead_;
    std::vector<char> block_;
    SaftPushParser parser_;
};

} // namespace nifcheck
