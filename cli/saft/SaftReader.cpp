#include "cli/saft/SaftReader.h"

#include "cli/io/IoError.h"
#include "cli/saft/SaftError.h"

#include <unistd.h>

#include <cerrno>

namespace nifcheck {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

const QString SaftNamespace = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01");

} // namespace

SaftReader::SaftReader(int fd, QString name, std::function<void()> beforeRead)
    : fd_(fd), name_(std::move(name)), beforeRead_(std::move(beforeRead)), block_(BlockSize)
{
}

std::optional<SaftParty> SaftReader::next()
{
    if (!started_)
        readRoot();
    while (!finished_) {
        const QXmlStreamReader::TokenType type = readToken();
        if (type == QXmlStreamReader::EndElement) {
            // The end of MasterFiles, or of a root without it.
            if (open_.size() <= 1)
                finished_ = true;
            continue;
        }
        if (type != QXmlStreamReader::StartElement)
            continue;
        if (open_.size() == 2) { // a child of the root
            if (isSaftElement(u"GeneralLedgerEntries") || isSaftElement(u"SourceDocuments"))
                finished_ = true;
            else if (!isSaftElement(u"MasterFiles"))
                skipElement();
        } else if (isSaftElement(u"Customer")) {
            return readParty(SaftParty::Kind::Customer);
        } else if (isSaftElement(u"Supplier")) {
            return readParty(SaftParty::Kind::Supplier);
        } else {
            skipElement();
        }
    }
    return std::nullopt;
}

QXmlStreamReader::TokenType SaftReader::readToken()
{
    for (;;) {
        const QXmlStreamReader::TokenType type = xml_.readNext();
        if (type == QXmlStreamReader::Invalid) {
            if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                fail(xml_.errorString());
            if (unparsedBytes_ > LongestToken) {
                fail(QStringLiteral("a piece of markup or text longer than %1 bytes")
                         .arg(LongestToken));
            }
            if (!readMore()) {
                fail(open_.isEmpty() ? QStringLiteral("the file ends before its root element")
                                     : QStringLiteral("the file ends inside %1, before the end "
                                                      "of the master data")
                                           .arg(open_.constLast()));
            }
            continue;
        }
        unparsedBytes_ = 0;
        switch (type) {
        case QXmlStreamReader::DTD:
            // Its declarations were read, but none is ever used: the reading stops here.
            fail(QStringLiteral("the file has a document type declaration (DTD), which a SAF-T "
                                "file never has; it is not read"));
        case QXmlStreamReader::StartElement:
            if (open_.size() == DeepestNesting)
                fail(QStringLiteral("elements nested deeper than %1").arg(DeepestNesting));
            open_.append(xml_.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            open_.removeLast();
            break;
        default:
            break;
        }
        return type;
    }
}

bool SaftReader::readMore()
{
    if (atEnd_)
        return false;
    if (beforeRead_)
        beforeRead_();
    ssize_t count = 0;
    do {
        count = ::read(fd_, block_.data(), block_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        throw IoError("cannot read " + name_.toStdString(), errno);
    if (count == 0) {
        atEnd_ = true;
        return false;
    }
    xml_.addData(QByteArray(block_.data(), qsizetype(count)));
    unparsedBytes_ += count;
    return true;
}

void SaftReader::readRoot()
{
    started_ = true;
    while (readToken() != QXmlStreamReader::StartElement) {
    }
    if (!isSaftElement(u"AuditFile")) {
        fail(QStringLiteral("not a SAF-T (PT) file: its root element is %1 in the namespace "
                            "'%2', not AuditFile in '%3'")
                 .arg(xml_.name(), xml_.namespaceUri(), SaftNamespace));
    }
}

SaftParty SaftReader::readParty(SaftParty::Kind kind)
{
    SaftParty party;
    party.kind = kind;
    party.line = xml_.lineNumber();
    const bool isCustomer = kind == SaftParty::Kind::Customer;
    const qsizetype depth = open_.size();
    for (;;) {
        const QXmlStreamReader::TokenType type = readToken();
        if (type == QXmlStreamReader::EndElement && open_.size() < depth)
            return party;
        if (type != QXmlStreamReader::StartElement)
            continue;
        if (isSaftElement(isCustomer ? u"CustomerID" : u"SupplierID"))
            party.id = readText();
        else if (isSaftElement(u"AccountID"))
            party.accountId = readText();
        else if (isSaftElement(isCustomer ? u"CustomerTaxID" : u"SupplierTaxID"))
            party.taxId = readText();
        else if (isSaftElement(u"CompanyName"))
            party.name = readText();
        else if (isSaftElement(u"BillingAddress"))
            readAddress(party);
        else
            skipElement();
    }
}

void SaftReader::readAddress(SaftParty& party)
{
    const qsizetype depth = open_.size();
    for (;;) {
        const QXmlStreamReader::TokenType type = readToken();
        if (type == QXmlStreamReader::EndElement && open_.size() < depth)
            return;
        if (type != QXmlStreamReader::StartElement)
            continue;
        QString* const field = isSaftElement(u"BuildingNumber")  ? &party.buildingNumber
                               : isSaftElement(u"StreetName")    ? &party.streetName
                               : isSaftElement(u"AddressDetail") ? &party.addressDetail
                               : isSaftElement(u"City")          ? &party.city
                               : isSaftElement(u"PostalCode")    ? &party.postalCode
                               : isSaftElement(u"Region")        ? &party.region
                               : isSaftElement(u"Country")       ? &party.country
                                                                 : nullptr;
        if (field)
            *field = readText();
        else
            skipElement();
    }
}

QString SaftReader::readText()
{
    const QString element = open_.constLast();
    const qsizetype depth = open_.size();
    QString text;
    for (;;) {
        const QXmlStreamReader::TokenType type = readToken();
        if (type == QXmlStreamReader::EndElement && open_.size() < depth)
            return text;
        if (type == QXmlStreamReader::StartElement) {
            skipElement();
        } else if (type == QXmlStreamReader::Characters) {
            if (text.size() + xml_.text().size() > LongestField) {
                fail(QStringLiteral("%1 holds more than %2 characters; no field of a SAF-T file "
                                    "is that long")
                         .arg(element)
                         .arg(LongestField));
            }
            text += xml_.text();
        }
    }
}

void SaftReader::skipElement()
{
    const qsizetype depth = open_.size();
    while (open_.size() >= depth)
        readToken();
}

bool SaftReader::isSaftElement(QStringView name) const
{
    return xml_.name() == name && xml_.namespaceUri() == SaftNamespace;
}

void SaftReader::fail(const QString& fault) const
{
    // Columns counted from 1, as editors show them.
    throw SaftError(name_, xml_.lineNumber(), xml_.columnNumber() + 1, fault);
}

} // namespace nifcheck
