// `nifcheck-cli saft`: the reader of a SAF-T (PT) file's master data and the comparison of
// names and addresses in the process itself, then the real program against a lookup service
// on 127.0.0.1, with SAF-T files that the tests write in UTF-8 and in Windows-1252.
#include "cli/io/FileDescriptor.h"
#include "cli/saft/FoldedText.h"
#include "cli/saft/PartyComparison.h"
#include "cli/saft/SaftError.h"
#include "cli/saft/SaftReader.h"
#include "tests/support/CliProcess.h"
#include "tests/support/ExampleLookup.h"
#include "tests/support/PythonCsv.h"
#include "tests/support/RoutedLookupServer.h"
#include "tests/support/ScratchConfigHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <optional>
#include <regex>
#include <vector>

namespace nifcheck {

namespace {

// A party as a test writes it into a file; an element whose text is empty is left out.
struct PartyXml {
    // The defaults describe a customer in Lisbon, so a test names only what matters to it. The CSV
    // and JSON test relies on them: its register answer repeats this street, postal code and city
    // so that the name alone differs. Designated initializers must follow the order of these
    // members.
    SaftParty::Kind kind = SaftParty::Kind::Customer;
    QString id;
    QString nif;
    QString name;
    QString city = QStringLiteral("Lisboa");
    QString postalCode = QStringLiteral("1000-001");
    QString country = QStringLiteral("PT");
    QString addressDetail = QStringLiteral("Rua Nova 1");
    QString streetName = {};
    QString buildingNumber = {};
};

QString element(const QString& name, const QString& text)
{
    // Leaving the element out, rather than writing it empty, lets a test build a party without a
    // street or without an address detail.
    if (text.isEmpty())
        return {};
    // Markup characters in the text become entities, so "Évora & Filhos" is written with &amp; and
    // the file stays well-formed.
    QString escaped = text.toHtmlEscaped();
    // Both values are filled in by one call, so a percent sign followed by a digit inside the text
    // is not taken for a place marker.
    return QStringLiteral("<%1>%2</%1>").arg(name, escaped);
}

QString partyXml(const PartyXml& party)
{
    const bool customer = party.kind == SaftParty::Kind::Customer;
    const QString kind = customer ? QStringLiteral("Customer") : QStringLiteral("Supplier");
    // The shipping address comes after the billing address and has the same element names with
    // other values. A reader that went by the element name alone would overwrite the billing
    // address with "Armazém 3" and "Porto". The AccountID is likewise an element that must not be
    // mistaken for the party's own ID.
    return QStringLiteral("    <%1>\n      ").arg(kind) +
           element(kind + QStringLiteral("ID"), party.id) +
           element(QStringLiteral("AccountID"), QStringLiteral("Desconhecido")) +
           element(kind + QStringLiteral("TaxID"), party.nif) +
           element(QStringLiteral("CompanyName"), party.name) +
           QStringLiteral("\n      <BillingAddress>") +
           element(QStringLiteral("BuildingNumber"), party.buildingNumber) +
           element(QStringLiteral("StreetName"), party.streetName) +
           element(QStringLiteral("AddressDetail"), party.addressDetail) +
           element(QStringLiteral("City"), party.city) +
           element(QStringLiteral("PostalCode"), party.postalCode) +
           element(QStringLiteral("Country"), party.country) +
           QStringLiteral("</BillingAddress>\n      <%1>\n        ")
               .arg(customer ? QStringLiteral("ShipToAddress")
                             : QStringLiteral("ShipFromAddress")) +
           element(QStringLiteral("AddressDetail"), QStringLiteral("Armazém 3")) +
           element(QStringLiteral("City"), QStringLiteral("Porto")) +
           QStringLiteral("\n      </%1>\n      <SelfBillingIndicator>0</SelfBillingIndicator>\n"
                          "    </%2>\n")
               .arg(customer ? QStringLiteral("ShipToAddress") : QStringLiteral("ShipFromAddress"),
                    kind);
}

// The namespace the reader is given in well-formed files. The tests for bad files write roots with
// this namespace or with another one to tell the two faults apart.
const QString Namespace = QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01");

// A SAF-T file's text up to the start of its master data.
QString fileStart(const QString& encoding)
{
    // The header has a CompanyName and a tax number of its own, and the ledger account stands
    // inside the master data. Neither is a customer or a supplier, so a reader that reported them
    // would fail the tests that count the parties.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                          "<AuditFile xmlns=\"%2\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                          "  <Header><AuditFileVersion>1.04_01</AuditFileVersion>"
                          "<TaxRegistrationNumber>509442013</TaxRegistrationNumber>"
                          "<CompanyName>Contabilidade Exemplo, Lda</CompanyName></Header>\n"
                          "  <MasterFiles>\n"
                          "    <GeneralLedgerAccounts><Account><AccountID>21</AccountID>"
                          "</Account></GeneralLedgerAccounts>\n")
        .arg(encoding, Namespace);
}

// The text after the master data: invoices, and `tail` after them.
QString fileEnd(const QString& tail = {})
{
    // The tail goes behind the closed MasterFiles element, where a test can put text that must not
    // be reached.
    return QStringLiteral(
               "    <TaxTable><TaxTableEntry><TaxType>IVA</TaxType></TaxTableEntry>"
               "</TaxTable>\n  </MasterFiles>\n  <SourceDocuments><SalesInvoices>"
               "<NumberOfEntries>0</NumberOfEntries></SalesInvoices></SourceDocuments>\n") +
           tail + QStringLiteral("</AuditFile>\n");
}

// A whole SAF-T file in `encoding`.
QByteArray saftFile(const std::vector<PartyXml>& parties,
                    const QString& encoding = QStringLiteral("UTF-8"), const QString& tail = {})
{
    QString text = fileStart(encoding);
    for (const PartyXml& party : parties)
        text += partyXml(party);
    text += fileEnd(tail);
    // The encoder is made from the same name that the XML declaration carries, so the declaration
    // and the bytes agree. Files whose bytes contradict their declaration are put together by hand
    // in the tests.
    QStringEncoder encoder(encoding.toLatin1().constData());
    return encoder(text);
}

// Both members can be filled at once: a file that breaks off in its second party gives one party
// and an error.
struct ReadResult {
    std::vector<SaftParty> parties;
    std::optional<QString> error;
};

ReadResult readBytes(const QByteArray& bytes)
{
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("file.xml")).toStdString();
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before it is opened for reading on the next line.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The reader works on a descriptor and gets the name separately. That name is what its
    // messages start with, not the path of the scratch file.
    SaftReader reader(file.get(), QStringLiteral("file.xml"));
    ReadResult result;
    try {
        // An empty optional from next() is the regular end of the master data. A fault comes as an
        // exception instead, and the parties collected before it stay in the result.
        while (std::optional<SaftParty> party = reader.next())
            result.parties.push_back(std::move(*party));
    } catch (const SaftError& error) {
        result.error = error.message();
    }
    return result;
}

// Accented letters, an ordinal sign and an ampersand: the first two have different bytes in UTF-8
// and in Windows-1252, the last is written as an entity. All the address elements are filled, so
// each can be checked on its own.
const PartyXml Padaria = {.id = QStringLiteral("C1"),
                          .nif = QStringLiteral("509442013"),
                          .name = QStringLiteral("Padaria Évora & Filhos, Lda"),
                          .city = QStringLiteral("Évora"),
                          .postalCode = QStringLiteral("7000-001"),
                          .addressDetail = QStringLiteral("2.º Esq."),
                          .streetName = QStringLiteral("Rua da Liberdade"),
                          .buildingNumber = QStringLiteral("12")};
// The tax number has a country prefix and spaces, to show that the reader hands on the text of the
// element as it stands.
const PartyXml Oficina = {.kind = SaftParty::Kind::Supplier,
                          .id = QStringLiteral("F7"),
                          .nif = QStringLiteral("PT 123 456 789"),
                          .name = QStringLiteral("Oficina «Silva» S.A."),
                          .country = QStringLiteral("PT")};

TEST(SaftReader, ReadsCustomersAndSuppliersInEitherEncodingAndStopsAfterTheMasterData)
{
    // After the master data comes a part that is not even well-formed: it is never read.
    const QString brokenTail = QStringLiteral("<GeneralLedgerEntries><Journal>&undeclared;<");
    for (const char* encoding : {"UTF-8", "Windows-1252"}) {
        SCOPED_TRACE(encoding);
        const ReadResult result =
            readBytes(saftFile({Padaria, Oficina}, QString::fromLatin1(encoding), brokenTail));
        // The message is built only when the assertion fails, that is when there is an error to
        // read, so the optional is not read while empty.
        ASSERT_FALSE(result.error) << result.error->toStdString();
        ASSERT_EQ(result.parties.size(), 2u);
        const SaftParty& customer = result.parties[0];
        EXPECT_EQ(customer.kind, SaftParty::Kind::Customer);
        EXPECT_EQ(customer.id, Padaria.id);
        EXPECT_EQ(customer.taxId, Padaria.nif);
        EXPECT_EQ(customer.name, Padaria.name);
        EXPECT_EQ(customer.streetName, Padaria.streetName);
        EXPECT_EQ(customer.buildingNumber, Padaria.buildingNumber);
        EXPECT_EQ(customer.addressDetail, Padaria.addressDetail); // not the ShipToAddress's
        EXPECT_EQ(customer.city, Padaria.city);
        EXPECT_EQ(customer.postalCode, Padaria.postalCode);
        EXPECT_EQ(customer.country, Padaria.country);
        const SaftParty& supplier = result.parties[1];
        EXPECT_EQ(supplier.kind, SaftParty::Kind::Supplier);
        EXPECT_EQ(supplier.id, Oficina.id);
        // Still "PT 123 456 789": the reader does not strip the prefix or the spaces.
        EXPECT_EQ(supplier.taxId, Oficina.nif);
        EXPECT_EQ(supplier.name, Oficina.name);
    }
}

TEST(SaftReader, PartyTravelsWithItsLookupUnchanged)
{
    const ReadResult result = readBytes(saftFile({Padaria}));
    ASSERT_EQ(result.parties.size(), 1u);
    const SaftParty& party = result.parties[0];
    // The party is turned into bytes and back, as it must be to accompany a lookup. The values
    // that are compared with the register are checked together through fileValuesOf, the rest one
    // by one.
    const SaftParty copy = SaftParty::fromBytes(party.toBytes());
    EXPECT_EQ(fileValuesOf(copy), fileValuesOf(party));
    EXPECT_EQ(copy.taxId, party.taxId);
    EXPECT_EQ(copy.id, party.id);
    EXPECT_EQ(copy.country, party.country);
    EXPECT_EQ(copy.line, party.line);
}

// A billion laughs: ten entities of ten times the one before.
QString laughs()
{
    QString dtd = QStringLiteral("<!DOCTYPE AuditFile [\n<!ENTITY l0 \"lol\">\n");
    for (int level = 1; level < 10; ++level)
        dtd += QStringLiteral("<!ENTITY l%1 \"%2\">\n")
                   .arg(level)
                   .arg(QStringLiteral("&l%1;").arg(level - 1).repeated(10));
    return dtd + QStringLiteral("]>\n");
}

TEST(SaftReader, BadFileSaysWhereAndWhatAfterThePartiesBeforeIt)
{
    const QByteArray good = saftFile({Padaria, Oficina});
    // The cut falls inside the supplier, after its ID and before its tax number. The customer is
    // complete and must be returned, the half-read supplier must not.
    const QByteArray cutInSecondParty = good.left(good.indexOf("<SupplierTaxID>"));
    const QByteArray start = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                             "\n";
    const QByteArray root = "<AuditFile xmlns=\"" + Namespace.toUtf8() + "\">";
    QByteArray manyNames; // each name is kept by the parser
    // Counting up to and including MostNames makes one name more than the limit, even before
    // AuditFile and MasterFiles are counted.
    for (int i = 0; i <= SaftReader::MostNames; ++i)
        manyNames += "<N" + QByteArray::number(i) + "/>";
    struct Case {
        const char* name;
        QByteArray file;
        std::size_t partiesBefore;
        QString fault; // the message holds it
        int line;
    };
    const Case cases[] = {
        {"not XML", "name;nif\nPadaria;509442013\n", 0, "not XML", 1},
        {"empty", "", 0, "the file ends before its root element", 1},
        {"another root", start + "<Invoice xmlns=\"" + Namespace.toUtf8() + "\"/>", 0,
         "its root element is Invoice", 2},
        {"another namespace", start + "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:ES\"/>", 0,
         "in the namespace 'urn:OECD:StandardAuditFile-Tax:ES'", 2},
        {"truncated in a party", cutInSecondParty, 1,
         "the file ends inside Supplier, before the end of the master data",
         int(cutInSecondParty.count('\n')) + 1},
        {"billion laughs", start + laughs().toUtf8() + root + "&l9;</AuditFile>", 0,
         "document type declaration (DTD)", 13},
        {"external entity",
         start + "<!DOCTYPE AuditFile [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n" + root +
             "<MasterFiles><Customer><CompanyName>&e;</CompanyName></Customer></MasterFiles>"
             "</AuditFile>",
         0, "document type declaration (DTD)", 2},
        {"undeclared entity",
         start + root + "<MasterFiles><Customer><CompanyName>&e;</CompanyName>", 0,
         "Entity 'e' not defined", 2},
        {"field too long",
         start + root + "<MasterFiles><Customer><CompanyName>" + QByteArray(1001, 'x') +
             "</CompanyName>",
         0, "CompanyName holds more than 1000 characters", 2},
        {"markup too long", start + root + "<!--" + QByteArray(2 * SaftReader::LongestToken, 'x'),
         0, "longer than 1048576 bytes", 2},
        {"nested too deep", start + root + QByteArray("<MasterFiles>").repeated(40), 0,
         "elements nested deeper than 32", 2},
        {"too many names", start + root + "<MasterFiles>" + manyNames, 0,
         "more than 10000 different names", 2},
        {"Windows-1252 bytes without a declaration", root + "\xc9vora</AuditFile>", 0,
         "not proper UTF-8", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = readBytes(c.file);
        EXPECT_EQ(result.parties.size(), c.partiesBefore);
        // This has to be an ASSERT: the checks below read the error, which must not happen when
        // there is none.
        ASSERT_TRUE(result.error);
        // The column is left open here, as only the line is listed per case. The tests that run
        // the program compare exact columns.
        EXPECT_TRUE(
            result.error->startsWith(QStringLiteral("file.xml: line %1, column ").arg(c.line)))
            << result.error->toStdString();
        EXPECT_TRUE(result.error->contains(c.fault)) << result.error->toStdString();
    }
}

TEST(FoldedText, SpellingsOfOneNameFoldAlike)
{
    // The pairs differ in case, accents, punctuation, spacing and the spelling of the legal form.
    // "Lda" and "Limitada" fold alike, as do "S.A.", "SA" and "Sociedade Anónima", and "Unip." and
    // "Unipessoal". The ordinal sign becomes the letter o as a word of its own, so "2.º" equals "2
    // o".
    const std::pair<const char*, const char*> same[] = {
        {"Padaria Central, Lda", "PADARIA CENTRAL LDA"},
        {"Padaria Central, Lda.", "Padaria  Central Limitada"},
        {"Construções Évora S.A.", "CONSTRUCOES EVORA, SA"},
        {"Construções Évora, Sociedade Anónima", "Construcoes Evora SA"},
        {"Tasca do Zé Unipessoal Lda", "Tasca do Ze, Unip. Lda."},
        {"Oficina \"O Silva\"", "Oficina O Silva"},
        {"Rua da Liberdade, n.º 12 - 2.º Esq.", "Rua da Liberdade n o 12 2 o Esq"},
        {"  Lisboa \t", "lisboa"},
    };
    for (const auto& [a, b] : same)
        EXPECT_EQ(foldedText(QString::fromUtf8(a)), foldedText(QString::fromUtf8(b)))
            << a << " / " << b;
    // Folding must not go too far: the kind of legal form still counts (Lda against SA), a word is
    // not matched by its beginning, 1 is not 11, and the words must be the same ones in the same
    // order.
    const std::pair<const char*, const char*> different[] = {
        {"Padaria Central, Lda", "Padaria Central, SA"},
        {"Padaria Central", "Padaria Centro"},
        {"Rua Nova 1", "Rua Nova 11"},
        {"Sá & Filhos", "S. A. Filhos e"},
    };
    for (const auto& [a, b] : different)
        EXPECT_NE(foldedText(QString::fromUtf8(a)), foldedText(QString::fromUtf8(b)))
            << a << " / " << b;
}

TEST(PartyComparison, ComparesTheFieldsTheRegisterHasAndTheFileKnows)
{
    SaftParty party;
    party.name = QStringLiteral("Padaria Central Lda");
    party.streetName = QStringLiteral("Rua Nova");
    party.buildingNumber = QStringLiteral("1");
    party.addressDetail = QStringLiteral("R/C");
    party.postalCode = QStringLiteral("1000-001");
    // "Desconhecido" is what the file holds for a value it does not know. It is not compared, so
    // Lisboa in the register makes no difference.
    party.city = QStringLiteral("Desconhecido");
    const RegisterEntry entry{QStringLiteral("Padaria Central, Limitada"),
                              QStringLiteral("Rua Nova, 1 R/C"), QStringLiteral("1000-002"),
                              QStringLiteral("Lisboa")};
    const std::vector<FieldDifference> differences = differencesOf(party, entry);
    // The name agrees because "Lda" and "Limitada" fold alike, and the address agrees because
    // street, building number and detail are joined to "Rua Nova 1 R/C". That leaves the postal
    // code, whose two values are reported as written.
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].field, "postal_code");
    EXPECT_EQ(differences[0].inFile, "1000-001");
    EXPECT_EQ(differences[0].inRegister, "1000-002");

    // An AddressDetail that holds the whole address is not joined to the street again; a
    // value the register lacks is not compared.
    party.addressDetail = QStringLiteral("Rua Nova 1 R/C");
    // The register entry has neither postal code nor city here, so the postal code that differed
    // above is no longer compared. The address detail now repeats the street and number; joining
    // them again would give "Rua Nova 1 Rua Nova 1 R/C", which would not agree.
    EXPECT_TRUE(differencesOf(party, {entry.name, entry.address, {}, {}}).empty());
    party.addressDetail = QStringLiteral("Rua Velha 1");
    // With street and number empty, the detail alone is the address of the file, and "Rua Velha 1"
    // differs from the register.
    party.streetName.clear();
    party.buildingNumber.clear();
    const std::vector<FieldDifference> moved = differencesOf(party, {{}, entry.address, {}, {}});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].field, "address");
}

// nifcheck-cli run as a process from here on.

using namespace std::chrono_literals;
using Route = RoutedLookupServer::Route;

// Handed to each run by the fixture and searched for in its output, so no party or record in these
// tests may contain it.
const std::string Key = "7e57ac1d7e57ac1d7e57ac1d7e57ac1d";

// Exit statuses of the saft command. Failure stands for wrong arguments and for a file that cannot
// be read to its end; SomeFailed for a file that was read but has a party without an answer.
// Skipped parties leave the status at AllAgree.
constexpr int AllAgree = 0;
constexpr int SomeDifferOrInvalid = 1;
constexpr int Failure = 2;
constexpr int SomeFailed = 3;

// The service's answer for `nif`: its record with these values.
Route recordRoute(const QString& nif, const QString& title, const QString& address,
                  const QString& pc4, const QString& pc3, const QString& city)
{
    // The NIF is a number inside the record but a string as the name of its member. The postal
    // code is sent in two parts: "4465" and "671" are compared with "4465-671" in the file.
    const QJsonObject record{{"nif", nif.toLongLong()},
                             {"title", title},
                             {"address", address},
                             {"pc4", pc4},
                             {"pc3", pc3},
                             {"city", city}};
    const QJsonObject answer{{"result", "success"}, {"records", QJsonObject{{nif, record}}}};
    return Route{JsonAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact)).bytes};
}

// The configuration folder and the scratch folder last for one test. Several runs within it
// therefore share kept answers, while each call to saft() replaces the file of the call before.
class CliSaftTest : public testing::Test {
protected:
    // nifcheck-cli saft with the lookup host `host`, the key in its environment and the
    // file `file` given by its path (standard input, when `input` is set).
    CliOutcome saft(const RoutedLookupServer& server, std::vector<std::string> arguments,
                    const QByteArray& file, bool input = false)
    {
        setenv("NIFCHECK_LOOKUP_HOST", server.host().constData(), 1);
        setenv("NIFCHECK_ACCESS_KEY", Key.c_str(), 1);
        const std::string path = folder.filePath(QStringLiteral("client.xml")).toStdString();
        // The temporary stream is closed at the end of the statement, before the program starts.
        // The file is written even when the content goes to standard input; the program is then
        // given "-" instead of the path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(file.constData(), file.size());
        arguments.insert(arguments.begin(), "saft");
        // The file comes last, after the options of the test. A test that passes a file name of
        // its own thereby gives the program two files.
        arguments.push_back(input ? "-" : path);
        const CliOutcome outcome =
            runCli(CliRun{.arguments = std::move(arguments),
                          .input = wholeInput(input ? file.toStdString() : std::string())});
        // Both streams are checked after each run, also after those that end in an error.
        for (const std::string* text : {&outcome.out, &outcome.err})
            EXPECT_EQ(text->find(Key), std::string::npos) << "the access key was printed";
        return outcome;
    }

    ScratchConfigHome configHome;
    QTemporaryDir folder;
};

// One party per case, each NIF's record in the register below.
const std::vector<PartyXml> MonthParties = {
    {.id = "C1",
     .nif = "509442013",
     .name = "Padaria Central, Lda",
     .city = "Leça do Balio",
     .postalCode = "4465-671",
     .addressDetail = "",
     .streetName = "Rua da Liberdade",
     .buildingNumber = "12"},
    {.id = "C2", .nif = "123456780", .name = "Número Errado"},
    {.id = "C3",
     .nif = "999999990",
     .name = "Consumidor final",
     .city = "Desconhecido",
     .postalCode = "Desconhecido",
     .addressDetail = "Desconhecido"},
    {.id = "C4",
     .nif = "B12345678",
     .name = "Hierros del Norte SL",
     .city = "Bilbao",
     .postalCode = "48001",
     .country = "ES",
     .addressDetail = "Calle Mayor 3"},
    {.id = "C5", .nif = "Desconhecido", .name = "Cliente sem NIF"},
    {.kind = SaftParty::Kind::Supplier,
     .id = "F1",
     .nif = "PT 509 442 013",
     .name = "Padaria Central SA",
     .city = "Leça do Balio",
     .postalCode = "4465-671",
     .addressDetail = "Rua da Liberdade 12"},
    {.kind = SaftParty::Kind::Supplier,
     .id = "F2",
     .nif = "500000000",
     .name = "Oficina Silva",
     .city = "Porto",
     .postalCode = "4000-002",
     .addressDetail = "Rua Alta 5"},
};

// Only two NIFs have a record, as the other parties are expected to be skipped or invalid without
// a request. The first record agrees with customer C1 and differs from supplier F1, who has the
// same NIF but the legal form SA.
RoutedLookupServer monthRegister()
{
    return RoutedLookupServer({
        {"509442013", recordRoute("509442013", "PADARIA CENTRAL LIMITADA", "Rua da Liberdade, 12",
                                  "4465", "671", "Leça do Balio")},
        {"500000000", recordRoute("500000000", "Oficina Silva & Filhos, Lda", "Rua Alta 5", "4000",
                                  "001", "Porto")},
    });
}

// C2 is invalid by its check digit: the first eight digits of 123456780 give the sum 156, which
// leaves 2 modulo 11, so the last digit would have to be 9. 999999990 has a correct check digit
// (396 leaves 0), so C3 is skipped for being the final consumer and not for being invalid. The NIF
// is printed as the file writes it.
const std::string MonthCustomerLines =
    "customer\tC1\t509442013\tagrees\n"
    "customer\tC2\t123456780\tinvalid\n"
    "customer\tC3\t999999990\tskipped\tfinal consumer (999999990)\n"
    "customer\tC4\tB12345678\tskipped\tforeign (Country ES)\n"
    "customer\tC5\tDesconhecido\tskipped\tthe file does not know the NIF (Desconhecido)\n";
// Each difference is a column of its own, with the value of the file before the arrow and that of
// the register after it. F1's address does not appear, since "Rua da Liberdade 12" and "Rua da
// Liberdade, 12" fold alike. F2 differs in the name and in the postal code, which the register
// gives as 4000 and 001.
const std::string MonthSupplierLines =
    "supplier\tF1\tPT 509 442 013\tdiffers\tname: Padaria Central SA \u2192 PADARIA CENTRAL "
    "LIMITADA\n"
    "supplier\tF2\t500000000\tdiffers\tname: Oficina Silva \u2192 Oficina Silva & Filhos, "
    "Lda\tpostal_code: 4000-002 \u2192 4000-001\n";

TEST_F(CliSaftTest, EveryPartyIsCheckedAgainstTheRegisterInTheFilesOrder)
{
    const RoutedLookupServer server = monthRegister();
    for (const char* encoding : {"UTF-8", "Windows-1252"}) {
        SCOPED_TRACE(encoding);
        const QByteArray file = saftFile(MonthParties, QString::fromLatin1(encoding));
        const CliOutcome outcome = saft(server, {"--summary"}, file);
        EXPECT_EQ(outcome.status, SomeDifferOrInvalid);
        // The same text is expected for both encodings, so what is printed does not depend on how
        // the file was written.
        EXPECT_EQ(outcome.out, MonthCustomerLines + MonthSupplierLines);
        // The counts add up to the parties read: 1 + 2 + 1 + 3 = 7, which is 5 customers and 2
        // suppliers. The summary goes to standard error and leaves the result lines on standard
        // output unmixed.
        EXPECT_EQ(outcome.err, "nifcheck-cli: 5 customers and 2 suppliers: 1 agree, 2 differ, "
                               "1 invalid, 3 skipped, 0 failed, 0 not asked\n");
    }
    // One request per NIF, however many parties carry it; the second run used kept answers.
    EXPECT_EQ(server.requestsFor("509442013"), 1);
    EXPECT_EQ(server.requestsFor("500000000"), 1);
    // This counts requests for any NIF, so it also shows that the invalid and the skipped parties
    // were not sent to the server.
    EXPECT_EQ(server.requestTimes().size(), 2u);

    const QByteArray file = saftFile(MonthParties);
    const CliOutcome suppliers = saft(server, {"--suppliers"}, file);
    EXPECT_EQ(suppliers.out, MonthSupplierLines);
    const CliOutcome customers = saft(server, {"--customers"}, file);
    EXPECT_EQ(customers.out, MonthCustomerLines);
    // Among the customers none differs; the invalid NIF of C2 alone is enough for this status.
    EXPECT_EQ(customers.status, SomeDifferOrInvalid);
    // One party agrees and one is the final consumer. The skipped one does not keep the run from
    // ending with AllAgree.
    const CliOutcome agreeing = saft(server, {}, saftFile({MonthParties[0], MonthParties[2]}));
    EXPECT_EQ(agreeing.status, AllAgree);
}

TEST_F(CliSaftTest, PartiesNotAskedUnderTheQuotaAreAskedByTheNextRun)
{
    const RoutedLookupServer server = monthRegister();
    // C1 and F2 have different NIFs and so need two requests, one more than the quota below
    // allows.
    const QByteArray file = saftFile({MonthParties[0], MonthParties[6]});
    // One request per hour and no waiting: C1 uses up the quota, and F2 is given up at once
    // instead of holding the run for an hour.
    const CliOutcome first = saft(server, {"--summary", "--quota", "1/h", "--max-wait", "0"}, file);
    EXPECT_EQ(first.status, SomeFailed);
    // Only the start is compared, because what follows may depend on the time of the run. The line
    // says failed, while the summary counts the same party as not asked and reports 0 failed.
    EXPECT_TRUE(first.out.starts_with("customer\tC1\t509442013\tagrees\n"
                                      "supplier\tF2\t500000000\tfailed\tquota reached"))
        << first.out;
    // The dots stand for the digits of a time that the test cannot know; the end of the pattern
    // makes sure that nothing follows the advice to run again.
    EXPECT_TRUE(std::regex_search(first.err,
                                  std::regex("1 agree, 0 differ, 0 invalid, 0 skipped, 0 failed, "
                                             "1 not asked; run again after 20..-..-..T..:..:..Z "
                                             "for the rest\n$")))
        << first.err;

    // No quota this time. C1 is answered from the store and F2 is asked now, so after both runs
    // the server has seen each NIF once.
    const CliOutcome next = saft(server, {}, file);
    EXPECT_EQ(next.status, SomeDifferOrInvalid);
    EXPECT_EQ(next.out, "customer\tC1\t509442013\tagrees\n" +
                            MonthSupplierLines.substr(MonthSupplierLines.find("supplier\tF2")));
    EXPECT_EQ(server.requestsFor("509442013"), 1);
    EXPECT_EQ(server.requestsFor("500000000"), 1);
}

TEST_F(CliSaftTest, CsvAndJsonShowTheFileBesideTheRegisterHarmlessly)
{
    const RoutedLookupServer server({
        {"509442013", recordRoute("509442013", "=HYPERLINK(\"http://x\")", "Rua Nova 1", "1000",
                                  "001", "Lisboa")},
    });
    // The ID and the name begin with characters that a spreadsheet may take for the start of a
    // formula, as does the title in the register's answer above. Address, postal code and city
    // come from the defaults and agree.
    const QByteArray file = saftFile({{.id = "+C1", .nif = "509442013", .name = "@Padaria"}});

    const CliOutcome csv = saft(server, {"--csv"}, file);
    EXPECT_EQ(csv.status, SomeDifferOrInvalid);
    const CsvRows rows = pythonCsvRows(csv.out, ",");
    ASSERT_EQ(rows.size(), 2u) << csv.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"kind", "id", "nif", "status", "name",
                                                 "register_name", "address", "register_address",
                                                 "postal_code", "register_postal_code", "city",
                                                 "register_city", "differences", "message"}));
    // In CSV a cell that begins with +, @ or = gets an apostrophe in front, whether it comes from
    // the file or from the register. The differences cell lists names of fields, as the values
    // themselves stand side by side.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"customer", "'+C1", "509442013", "differs", "'@Padaria",
                                        "'=HYPERLINK(\"http://x\")", "Rua Nova 1", "Rua Nova 1",
                                        "1000-001", "1000-001", "Lisboa", "Lisboa", "name", ""}));

    // The second run asks for the same NIF and is answered from the store. JSON shows the texts as
    // they are, without the apostrophe, since it is meant for programs and not for a spreadsheet.
    const CliOutcome json = saft(server, {"--json"}, file);
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(object["status"].toString(), "differs");
    EXPECT_EQ(object["source"].toString(), "store");
    EXPECT_EQ(object["party"]["name"].toString(), "@Padaria");
    EXPECT_EQ(object["party"]["postalCode"].toString(), "1000-001");
    EXPECT_EQ(object["record"]["pc4"].toString(), "1000");
    const QJsonArray differences = object["differences"].toArray();
    ASSERT_EQ(differences.size(), 1);
    EXPECT_EQ(differences[0]["field"].toString(), "name");
    EXPECT_EQ(differences[0]["file"].toString(), "@Padaria");
    EXPECT_EQ(differences[0]["register"].toString(), "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(server.requestTimes().size(), 1u);
}

TEST_F(CliSaftTest, BadFileEndsTheRunAfterThePartiesBeforeIt)
{
    const RoutedLookupServer server = monthRegister();
    const QByteArray whole = saftFile({MonthParties[0], MonthParties[6]});
    const QByteArray cut = whole.left(whole.indexOf("<SupplierTaxID>"));
    // The cut file goes through standard input, so the message names that instead of a path.
    const CliOutcome truncated = saft(server, {}, cut, true);
    EXPECT_EQ(truncated.status, Failure);
    EXPECT_EQ(truncated.out, "customer\tC1\t509442013\tagrees\n");
    // The column is one past the last character. The last line has 6 spaces, 27 characters of
    // SupplierID and 35 of AccountID, 68 in all, so the file ends at column 69. Counting bytes
    // works here because that line is plain ASCII.
    EXPECT_EQ(truncated.err, QStringLiteral("nifcheck-cli: standard input: line %1, column %2: the "
                                            "file ends inside Supplier, before the end of the "
                                            "master data\n")
                                 .arg(cut.count('\n') + 1)
                                 .arg(cut.size() - cut.lastIndexOf('\n'))
                                 .toStdString());

    const QByteArray laughing =
        "<?xml version=\"1.0\"?>\n" + laughs().toUtf8() + "<AuditFile xmlns=\"" +
        Namespace.toUtf8() + "\"><MasterFiles>" +
        partyXml({.id = "C1", .nif = "509442013", .name = "&l9;"}).toUtf8() +
        "</MasterFiles></AuditFile>";
    const CliOutcome dtd = saft(server, {}, laughing);
    EXPECT_EQ(dtd.status, Failure);
    EXPECT_EQ(dtd.out, "");
    EXPECT_NE(dtd.err.find("line 13, column 3: the file has a document type declaration"),
              std::string::npos)
        << dtd.err;

    // 0x81 is no character of Windows-1252: the message, where the text that holds it starts,
    // is the only line on standard error.
    const QByteArray undefinedByte =
        "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<AuditFile xmlns=\"" +
        Namespace.toUtf8() + "\"><MasterFiles><Customer><CompanyName>x\x81y</CompanyName>";
    const CliOutcome encoding = saft(server, {}, undefinedByte, true);
    EXPECT_EQ(encoding.status, Failure);
    // Column 98 is the x before the bad byte. The opening tag of AuditFile takes 61 characters
    // with its 41-character namespace, MasterFiles 13, Customer 10 and CompanyName 13, which makes
    // 97.
    EXPECT_EQ(encoding.err, "nifcheck-cli: standard input: line 2, column 98: bytes that the "
                            "file's encoding does not have (is the encoding in its XML "
                            "declaration the one it is written in?)\n");
    EXPECT_EQ(server.requestTimes().size(), 1u); // the first run's
}

TEST_F(CliSaftTest, UsageErrors)
{
    const RoutedLookupServer server = monthRegister();
    // The fixture adds its own file after these arguments, so "other.xml" becomes the first of two
    // files. That file is a good one, which leaves the arguments as the cause of each error.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--csv", "--json"}, "use only one of --csv and --json"},
        {{"other.xml"}, "saft takes one SAF-T file, or - for standard input"},
        {{"--jobs", "9"}, "--jobs takes one number from 1 to 8"},
    };
    for (const auto& c : cases) {
        const CliOutcome outcome = saft(server, c.arguments, saftFile(MonthParties));
        EXPECT_EQ(outcome.status, Failure);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "nifcheck-cli: " + c.message + '\n');
    }
    // Run directly and not through saft(), which would write a file and add its path to the
    // arguments.
    const CliOutcome missing =
        runCli({"saft", folder.filePath(QStringLiteral("missing.xml")).toStdString()});
    EXPECT_EQ(missing.status, Failure);
    EXPECT_NE(missing.err.find("missing.xml"), std::string::npos) << missing.err;
    // None of these runs got as far as a lookup, although the file given to the first three holds
    // NIFs that the server knows.
    EXPECT_EQ(server.requestTimes().size(), 0u);
}

} // namespace

} // namespace nifcheck
