/*
 * Gathers parties from XML that arrives in blocks. push() hands a block to libxml2, which calls
 * back through Callbacks into startElement(), characters() and endElement() before push() returns.
 * These keep the open elements on a stack and go by its depth: a party grows in party_, the text
 * of its current field in fieldText_, and its end tag moves it to parties_. finish() and failAt()
 * both stop libxml2 and make done() true, after which push() does nothing.
 */
#include "cli/saft/SaftPushParser.h"

#include <libxml/parser.h>

#include <cstring>

namespace nifcheck {

namespace {

// The comparison is exact, so a root in the namespace of another version of the format is refused.
constexpr const char* SaftNamespace = "urn:OECD:StandardAuditFile-Tax:PT_1.04_01";

// The prefix plays no part, only the local name and the namespace. An element without a namespace
// has a null uri, which must be tested before strcmp sees it.
bool isSaftElement(const char* localName, const char* uri, const char* name)
{
    return std::strcmp(localName, name) == 0 && uri && std::strcmp(uri, SaftNamespace) == 0;
}

// UTF-16 code units of UTF-8 text: one per sequence, two for those beyond the BMP.
qsizetype utf16UnitsOf(std::string_view utf8)
{
    // Counting single bytes lets a sequence be split between two calls. A continuation byte adds
    // 0, any other byte 1, and a lead byte from F0 up one more: C3 A9 gives 1, E2 82 AC gives 1,
    // F0 9F 98 80 gives 2.
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

const char* text(const xmlChar* utf8)
{
    return reinterpret_cast<const char*>(utf8);
}

} // namespace

struct SaftPushParser::Callbacks {
    // The user data is the SaftPushParser that the constructor registered, both for the context
    // and for the errors outside it.
    static SaftPushParser& parser(void* userData)
    {
        return *static_cast<SaftPushParser*>(userData);
    }

    static void startElement(void* userData, const xmlChar* localName, const xmlChar*,
                             const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**)
    {
        parser(userData).startElement(text(localName), text(uri));
    }
    static void endElement(void* userData, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        parser(userData).endElement();
    }
    static void characters(void* userData, const xmlChar* characters, int length)
    {
        // libxml2 gives the text by its length, without a terminating zero.
        parser(userData).characters({text(characters), std::size_t(length)});
    }
    static void otherMarkup(void* userData, const xmlChar*, const xmlChar*)
    {
        // Comments and processing instructions add nothing to a party, but each is a finished
        // piece of markup, so the count towards longestToken starts again.
        parser(userData).bytesSinceEvent_ = 0;
    }
    static void comment(void* userData, const xmlChar*) { parser(userData).bytesSinceEvent_ = 0; }
    // Called once the whole document type declaration was read; none of it is ever used.
    static void documentType(void* userData, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        parser(userData).fail(QStringLiteral("the file has a document type declaration (DTD), "
                                             "which a SAF-T file never has; it is not read"));
    }
    // Errors are read from the context once a block is parsed, not printed.
    static void ignoreError(void*, xmlErrorPtr) {}
    static void ignoreMessage(void*, const char*, ...) {}
    // Bytes that the encoding lacks are told outside any context, and the parser then waits
    // before them for good.
    static void errorOutsideContext(void* userData, xmlErrorPtr error)
    {
        if (error && (error->domain == XML_FROM_I18N || error->code == XML_IO_ENCODER))
            parser(userData).badEncoding_ = true;
    }

    static xmlSAXHandler handler()
    {
        xmlSAXHandler sax{};
        // Without this mark libxml2 uses neither the namespace-aware element callbacks nor serror.
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = startElement;
        sax.endElementNs = endElement;
        sax.characters = characters;
        // Blanks and CDATA sections count as text of a field like any other characters.
        sax.ignorableWhitespace = characters;
        sax.cdataBlock = characters;
        sax.processingInstruction = otherMarkup;
        sax.comment = comment;
        sax.externalSubset = documentType;
        sax.serror = ignoreError;
        return sax;
    }
};

void SaftPushParser::ContextDeleter::operator()(_xmlParserCtxt* context) const
{
    // A DTD's entities are recorded in a document of the context's, which is the caller's
    // to free.
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
}

SaftPushParser::SaftPushParser(QString name, Limits limits)
    : name_(std::move(name)), limits_(limits)
{
    xmlInitParser();
    // Some faults, such as bytes that the declared encoding lacks, are told outside any
    // context; they are not printed either.
    xmlSetGenericErrorFunc(nullptr, Callbacks::ignoreMessage);
    // This handler belongs to no context, so it holds a bare pointer to this object until the
    // destructor replaces it.
    xmlSetStructuredErrorFunc(this, Callbacks::errorOutsideContext);
    xmlSAXHandler sax = Callbacks::handler();
    // libxml2 copies the handler table, so the local one may go. No bytes are given yet; the first
    // push() brings the start of the file.
    context_.reset(xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr));
    if (!context_)
        throw std::bad_alloc();
    // Nothing is ever fetched, and no entity but the five of XML is known.
    xmlCtxtUseOptions(context_.get(), XML_PARSE_NONET);
}

SaftPushParser::~SaftPushParser()
{
    xmlSetStructuredErrorFunc(nullptr, Callbacks::ignoreError);
}

void SaftPushParser::push(std::string_view block, bool atEnd)
{
    if (done())
        return;
    if (badEncoding_) {
        failWithBadEncoding();
        return;
    }
    // Reaching the end is a fault in itself, since the end of the master data or of the root would
    // have made done() true. For the same reason an empty stack here means that no root was ever
    // opened.
    if (atEnd) {
        // Whatever the parser still holds is a piece cut short.
        fail(open_.empty() ? QStringLiteral("the file ends before its root element")
                           : QStringLiteral("the file ends inside %1, before the end of the "
                                            "master data")
                                 .arg(QString::fromUtf8(open_.back())));
        return;
    }
    // Whole blocks are counted, and any event during the parse sets the count back to 0. With
    // blocks of 65536 bytes and a limit of 1048576, sixteen blocks without an event just fit and
    // the seventeenth fails.
    bytesSinceEvent_ += qint64(block.size());
    const int status = xmlParseChunk(context_.get(), block.data(), int(block.size()), 0);
    // Stopping from a callback leaves libxml2 with an error status of its own, so a parse that is
    // over, or a fault already kept, must return before that status is looked at.
    if (done())
        return;
    if (badEncoding_) {
        failWithBadEncoding();
    } else if (status != 0 || !context_->wellFormed) {
        failAsParserSays();
    } else if (bytesSinceEvent_ > limits_.longestToken) {
        fail(QStringLiteral("a piece of markup or text longer than %1 bytes")
                 .arg(limits_.longestToken));
    }
}

void SaftPushParser::failWithBadEncoding()
{
    fail(QStringLiteral("bytes that the file's encoding does not have (is the encoding in its "
                        "XML declaration the one it is written in?)"));
}

void SaftPushParser::failAsParserSays()
{
    const xmlError* error = xmlCtxtGetLastError(context_.get());
    if (!error || !error->message) {
        fail(QStringLiteral("not well-formed XML"));
        return;
    }
    // libxml2 calls text before the first element an empty document.
    const QString message = error->code == XML_ERR_DOCUMENT_EMPTY
                                ? QStringLiteral("not XML: the file does not start with markup")
                                : QString::fromUtf8(error->message).section(u'\n', 0, 0).trimmed();
    // libxml2 keeps the column of a parser error in int2. Its messages end in a line break, hence
    // only the first line is taken above.
    failAt(error->line, error->int2, message);
}

void SaftPushParser::startElement(const char* localName, const char* uri)
{
    bytesSinceEvent_ = 0;
    // Tested before the push, so with a limit of 32 the 33rd open element fails.
    if (open_.size() == std::size_t(limits_.deepestNesting)) {
        fail(QStringLiteral("elements nested deeper than %1").arg(limits_.deepestNesting));
        return;
    }
    // The dictionary keeps names for the life of the context, so its size shows how many different
    // ones have come so far.
    if (xmlDictSize(context_->dict) > limits_.mostNames) {
        fail(QStringLiteral("more than %1 different names of elements and attributes; a SAF-T "
                            "file has a few hundred")
                 .arg(limits_.mostNames));
        return;
    }
    // Only the pointer is kept: the name lies in the context's dictionary and outlives the
    // element.
    open_.push_back(localName);
    const std::size_t depth = open_.size();
    if (!started_) {
        started_ = true;
        if (!isSaftElement(localName, uri, "AuditFile")) {
            fail(QStringLiteral("not a SAF-T (PT) file: its root element is %1 in the "
                                "namespace '%2', not AuditFile in '%3'")
                     .arg(QString::fromUtf8(localName), QString::fromUtf8(uri ? uri : ""),
                          QLatin1StringView(SaftNamespace)));
        }
        return;
    }
    if (field_) // elements inside a field are skipped
        return;
    // Depths count from 1 at the root: MasterFiles is at 2, a Customer at 3, its CustomerID and
    // BillingAddress at 4, and the City of that address at 5. Only direct children match, so a
    // City in some other address of the party is passed over, as addressDepth_ is then 0 and 5 is
    // not 3 + 1.
    if (party_) {
        const auto is = [&](const char* name) { return isSaftElement(localName, uri, name); };
        if (addressDepth_ != 0 && depth == addressDepth_ + 1) {
            field_ = is("BuildingNumber")  ? &party_->buildingNumber
                     : is("StreetName")    ? &party_->streetName
                     : is("AddressDetail") ? &party_->addressDetail
                     : is("City")          ? &party_->city
                     : is("PostalCode")    ? &party_->postalCode
                     : is("Region")        ? &party_->region
                     : is("Country")       ? &party_->country
                                           : nullptr;
        } else if (addressDepth_ == 0 && depth == partyDepth_ + 1) {
            const bool isCustomer = party_->kind == SaftParty::Kind::Customer;
            if (is("BillingAddress"))
                addressDepth_ = depth;
            else
                field_ = is(isCustomer ? "CustomerID" : "SupplierID")         ? &party_->id
                         : is("AccountID")                                    ? &party_->accountId
                         : is(isCustomer ? "CustomerTaxID" : "SupplierTaxID") ? &party_->taxId
                         : is("CompanyName")                                  ? &party_->name
                                                                              : nullptr;
        }
        if (field_) {
            fieldDepth_ = depth;
            // The text starts afresh for each field, so when an element is repeated within a party
            // the last one stands.
            fieldText_.clear();
            fieldUnits_ = 0;
        }
        return;
    }
    // Other elements at this depth, such as those before MasterFiles, are simply passed over.
    if (depth == 2) {
        if (isSaftElement(localName, uri, "GeneralLedgerEntries") ||
            isSaftElement(localName, uri, "SourceDocuments"))
            finish();
        else if (isSaftElement(localName, uri, "MasterFiles"))
            inMasterFiles_ = true;
    } else if (depth == 3 && inMasterFiles_) {
        const bool isCustomer = isSaftElement(localName, uri, "Customer");
        if (isCustomer || isSaftElement(localName, uri, "Supplier")) {
            party_.emplace();
            party_->kind = isCustomer ? SaftParty::Kind::Customer : SaftParty::Kind::Supplier;
            party_->line = context_->input->line;
            partyDepth_ = depth;
        }
    }
}

void SaftPushParser::endElement()
{
    bytesSinceEvent_ = 0;
    // Taken before the pop, so it is the depth of the element that ends. The tests run from the
    // innermost outwards; addressDepth_ is 0 outside an address and never equals a depth here.
    const std::size_t depth = open_.size();
    if (field_ && depth == fieldDepth_) {
        *field_ = QString::fromUtf8(fieldText_);
        field_ = nullptr;
    } else if (party_ && depth == addressDepth_) {
        addressDepth_ = 0;
    } else if (party_ && depth == partyDepth_) {
        parties_.push_back(std::move(*party_));
        // Moving from the optional leaves it engaged, so without the reset the next element would
        // be taken for part of this party.
        party_.reset();
    } else if (depth == 1 || (depth == 2 && inMasterFiles_)) {
        finish(); // the end of MasterFiles, or of a root without it
    }
    open_.pop_back();
}

void SaftPushParser::characters(std::string_view text)
{
    bytesSinceEvent_ = 0;
    // Text of elements nested inside the field lies deeper than fieldDepth_ and is left out.
    if (!field_ || open_.size() != fieldDepth_)
        return;
    // One text may come in several calls, so the count runs on. It is tested before the append, so
    // fieldText_ never grows past the limit: 1000 units pass where that is the limit, 1001 fail.
    fieldUnits_ += utf16UnitsOf(text);
    if (fieldUnits_ > limits_.longestField) {
        fail(QStringLiteral("%1 holds more than %2 characters; no field of a SAF-T file is that "
                            "long")
                 .arg(QString::fromUtf8(open_.back()))
                 .arg(limits_.longestField));
        return;
    }
    fieldText_.append(text);
}

void SaftPushParser::finish()
{
    finished_ = true;
    // The rest of the current block is not parsed either.
    xmlStopParser(context_.get());
}

void SaftPushParser::fail(const QString& message)
{
    failAt(context_->input->line, context_->input->col, message);
}

void SaftPushParser::failAt(qint64 line, qint64 column, const QString& message)
{
    // Setting the fault is what makes done() true. Parties already in parties_ stay there for the
    // reader.
    fault_.emplace(name_, line, column, message);
    xmlStopParser(context_.get());
}

} // namespace nifcheck
