#pragma once
// The customers and suppliers of a SAF-T (PT) 1.04_01 file, read as a stream: the file is
// read in blocks and parsed as they come, and reading stops at the end of MasterFiles (or
// where GeneralLedgerEntries or SourceDocuments begin), so the invoices after the master
// data are never read. The file declares its encoding (UTF-8 or Windows-1252) in its XML
// declaration. No DTD is ever processed: a file that has one is refused, so that no entity
// is expanded and no external one read. Memory stays bounded whatever the file: a piece of
// markup or text longer than LongestToken, a field longer than LongestField or elements
// nested deeper than DeepestNesting make the file bad.

#include "cli/saft/SaftParty.h"

#include <QXmlStreamReader>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nifcheck {

class SaftReader {
public:
    static constexpr qint64 LongestToken = 1 << 20;
    static constexpr qsizetype LongestField = 1000;
    static constexpr int DeepestNesting = 32;

    // Reads `fd` (not owned); `name` names it in messages. `beforeRead` runs before each
    // read(2), which may wait.
    SaftReader(int fd, QString name, std::function<void()> beforeRead = {});

    // The next customer or supplier, in the file's order; nothing once the master data are
    // over. Throws SaftError for a file that is not a well-formed SAF-T (PT) file up to
    // there, IoError when a read fails.
    std::optional<SaftParty> next();

private:
    // The next token, reading more of the file as the parser needs it; a DTD, nesting too
    // deep or a token too long throw SaftError.
    QXmlStreamReader::TokenType readToken();
    // Reads more of the file into the parser; false at its end.
    bool readMore();
    // Reads up to the end of the root's start, which must be SAF-T's.
    void readRoot();
    // Reads a Customer or Supplier whose start was just read.
    SaftParty readParty(SaftParty::Kind kind);
    void readAddress(SaftParty& party);
    // The text of the element whose start was just read, up to its end; elements inside
    // it are skipped.
    QString readText();
    // Reads up to the end of the element whose start was just read.
    void skipElement();
    // Whether the start just read is the SAF-T element `name`.
    bool isSaftElement(QStringView name) const;
    [[noreturn]] void fail(const QString& fault) const;

    const int fd_;
    const QString name_;
    const std::function<void()> beforeRead_;
    QXmlStreamReader xml_;
    std::vector<char> block_;
    qint64 unparsedBytes_ = 0; // read since the last token
    bool atEnd_ = false;
    bool started_ = false;  // the root was read
    bool finished_ = false; // the master data are over
    QStringList open_;      // the names of the elements open, for messages
};

} // namespace nifcheck
