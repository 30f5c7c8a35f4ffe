#pragma once
// libxml2's push parser with callbacks that gather a SAF-T (PT) file's customers and
// suppliers: the file is pushed in blocks, and the parties read so far wait in parties().
// Parsing stops at the end of the master data, at the first fault of the file (a DTD, a
// root other than SAF-T's, a field, a token or a nesting past its bound, or any fault of
// XML), or at the file's end; the fault, with its line and column, is kept for the reader
// to throw once it has handed over the parties before it.

#include "cli/saft/SaftError.h"
#include "cli/saft/SaftParty.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlParserCtxt;

namespace nifcheck {

class SaftPushParser {
public:
    struct Limits {
        qint64 longestToken;
        qsizetype longestField;
        int deepestNesting;
        int mostNames;
    };

    // `name` names the file in messages.
    SaftPushParser(QString name, Limits limits);
    ~SaftPushParser();
    SaftPushParser(const SaftPushParser&) = delete;
    SaftPushParser& operator=(const SaftPushParser&) = delete;

    // Parses the next block of the file; `atEnd` once it has no more (a file that ends
    // before the master data are over is cut short).
    void push(std::string_view block, bool atEnd);

    // Whether the parser wants no more of the file: the master data are over, or a fault
    // was found.
    bool done() const { return finished_ || fault_.has_value(); }
    std::deque<SaftParty>& parties() { return parties_; }
    const std::optional<SaftError>& fault() const { return fault_; }

    struct Callbacks; // libxml2's entry points into this parser

private:
    void startElement(const char* localName, const char* uri);
    void endElement();
    void characters(std::string_view text);
    // Keeps the fault that libxml2 found.
    void failAsParserSays();
    void failWithBadEncoding();
    // Keeps `message` as the fault, where the parser is now, and stops the parsing.
    void fail(const QString& message);
    void failAt(qint64 line, qint64 column, const QString& message);
    // Reads no more of the file: the master data are over.
    void finish();

    struct ContextDeleter {
        void operator()(_xmlParserCtxt* context) const;
    };

    const QString name_;
    const Limits limits_;
    std::unique_ptr<_xmlParserCtxt, ContextDeleter> context_;
    std::deque<SaftParty> parties_;
    std::optional<SaftError> fault_;
    bool started_ = false;       // the root was read
    bool inMasterFiles_ = false; // MasterFiles was entered
    bool finished_ = false;      // the master data are over
    qint64 bytesSinceEvent_ = 0;
    bool badEncoding_ = false;      // bytes the declared encoding lacks were met
    std::vector<const char*> open_; // the local names of the elements open, for messages

    // The party being read, from its element's depth; the field whose text is gathered.
    std::optional<SaftParty> party_;
    std::size_t partyDepth_ = 0;
    std::size_t addressDepth_ = 0; // of its BillingAddress, when inside one
    QString* field_ = nullptr;
    std::size_t fieldDepth_ = 0;
    std::string fieldText_;    // UTF-8
    qsizetype fieldUnits_ = 0; // UTF-16 code units of fieldText_
};

} // namespace nifcheck
