// `nifcheck-cli saft` on a generated SAF-T (PT) file of about 1 GB: 5,000 customers and 1,000
// suppliers, then invoices up to the size. Every party's record is kept in the answer store
// (the service cannot be reached), so the run reads the master data, looks every NIF up in
// the store and compares. Prints the time of the run (best of three) and its peak resident
// size, beside Python's xml.etree.ElementTree.iterparse reading the same master data
// (bench/saft_master_data.py, also up to the end of MasterFiles), measured by turns; then
// the peak of the same master data with a tenth of the invoices, to show that the invoices
// cost nothing.
//   saft_bench [size in MiB, default 1024] [path of nifcheck-cli]
#include "bench/TypicalAnswer.h"
#include "lookup/address/LookupAddress.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/LoopbackServer.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Generates its own input, runs two programs on it as child processes and reports their time and
// memory. The store and the environment are prepared before the first child starts, since children
// inherit the environment. Store and file agree because both take their numbers from nifOf with
// the same prefixes and index ranges, and the answers are kept under the address of the same host
// that the children are given. Each run yields a RunResult, of which main keeps the fastest per
// program.
extern char** environ;

namespace nifcheck {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Customers = 5'000;
constexpr int Suppliers = 1'000;

// main picks a whole result by `seconds`, so the other two figures belong to that same run and are
// not minima of their own.
struct RunResult {
    double seconds;
    double cpuSeconds; // user and system: what the run costs on a machine shared with others
    long peakRssKiB;
};

// Runs `arguments` (the program first) with its output to /dev/null.
RunResult run(std::vector<std::string> arguments)
{
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // last use of argv.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An empty input keeps the child from waiting on the terminal. Standard error is not
    // redirected, so its messages still show.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid;
    // argv[0] is taken as a path, without a search of PATH.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 fills this for the one child it reaps. getrusage with RUSAGE_CHILDREN would instead
    // give the largest peak of all children so far, and the small file's run could not show a
    // lower one.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Exit statuses 0 and 1 both count as a completed run; a higher one, or death by a signal,
    // stops the benchmark.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    const auto secondsOf = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss};
}

// The valid NIF that starts with `first` and then `index` in seven digits.
std::string nifOf(char first, int index)
{
    // The format pads but does not cut, so `index` must stay below 10,000,000 to fit its seven
    // digits.
    char digits[10];
    std::snprintf(digits, sizeof digits, "%c%07d", first, index);
    // The weights run from 9 down to 2. For '5' and index 1 the digits are 50000001, the sum is 45
    // + 2 = 47, the remainder 3 and the check digit 8: 500000018.
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (9 - i) * (digits[i] - '0');
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0: '5'
    // with index 0 sums to 45, remainder 1, giving 500000000.
    const int remainder = sum % 11;
    return std::string(digits, 8) + char('0' + (remainder < 2 ? 0 : 11 - remainder));
}

// `id` needs its leading letter, which substr(1) drops for the account: C12 gives 2112. Values go
// in unescaped, so they must hold no markup characters.
std::string partyXml(const char* kind, const std::string& id, const std::string& nif)
{
    const std::string k = kind;
    return "<" + k + "><" + k + "ID>" + id + "</" + k + "ID><AccountID>21" + id.substr(1) +
           "</AccountID><" + k + "TaxID>" + nif + "</" + k + "TaxID><CompanyName>Empresa " +
           "Exemplo " + id + ", Lda</CompanyName><BillingAddress><StreetName>Rua do Exemplo" +
           "</StreetName><BuildingNumber>1</BuildingNumber><AddressDetail>Rua do Exemplo, 1" +
           "</AddressDetail><City>Lisboa</City><PostalCode>1000-001</PostalCode><Country>PT" +
           "</Country></BillingAddress><" +
           (k == "Customer" ? "ShipToAddress" : "ShipFromAddress") +
           "><AddressDetail>Armazém 2</AddressDetail><City>Porto</City><PostalCode>4000-001" +
           "</PostalCode><Country>PT</Country></" +
           (k == "Customer" ? "ShipToAddress" : "ShipFromAddress") +
           "><Telephone>210000000</Telephone><Email>geral@exemplo.pt</Email>" +
           "<SelfBillingIndicator>0</SelfBillingIndicator></" + k + ">\n";
}

// The fixed totals fit exactly these four lines: 4 x 2.50 is 10.00 net, 6% of that is 0.60,
// together 10.60. A change to the lines needs new totals.
std::string invoiceXml(int number)
{
    std::string lines;
    for (int line = 1; line <= 4; ++line) {
        lines += "<Line><LineNumber>" + std::to_string(line) + "</LineNumber><ProductCode>P" +
                 std::to_string(line) +
                 "</ProductCode><ProductDescription>Pão de forma</ProductDescription>"
                 "<Quantity>2</Quantity><UnitOfMeasure>UN</UnitOfMeasure><UnitPrice>1.25"
                 "</UnitPrice><TaxPointDate>2024-05-31</TaxPointDate><Description>Pão de "
                 "forma</Description><CreditAmount>2.50</CreditAmount><Tax><TaxType>IVA"
                 "</TaxType><TaxCountryRegion>PT</TaxCountryRegion><TaxCode>RED</TaxCode>"
                 "<TaxPercentage>6</TaxPercentage></Tax></Line>";
    }
    // The modulo keeps to customers that writeSaft has written: invoice 5001 refers to C1.
    return "<Invoice><InvoiceNo>FT A/" + std::to_string(number) +
           "</InvoiceNo><ATCUD>0</ATCUD><DocumentStatus><InvoiceStatus>N</InvoiceStatus>"
           "<InvoiceStatusDate>2024-05-31T10:00:00</InvoiceStatusDate><SourceID>1</SourceID>"
           "<SourceBilling>P</SourceBilling></DocumentStatus><Hash>0</Hash><InvoiceDate>"
           "2024-05-31</InvoiceDate><InvoiceType>FT</InvoiceType><CustomerID>C" +
           std::to_string(number % Customers) + "</CustomerID>" + lines +
           "<DocumentTotals><TaxPayable>0.60</TaxPayable><NetTotal>10.00</NetTotal>"
           "<GrossTotal>10.60</GrossTotal></DocumentTotals></Invoice>\n";
}

// Writes the file, with invoices until it holds `size` bytes.
void writeSaft(const std::filesystem::path& path, std::uintmax_t size)
{
    std::ofstream file(path, std::ios::binary);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AuditFile "
                       "xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">\n<Header>"
                       "<AuditFileVersion>1.04_01</AuditFileVersion><TaxRegistrationNumber>"
                       "509442013</TaxRegistrationNumber></Header>\n<MasterFiles>\n";
    // The parties are written whatever `size` is, so a very small size gives a larger file without
    // invoices.
    for (int i = 0; i < Customers; ++i)
        text += partyXml("Customer", "C" + std::to_string(i), nifOf('5', i));
    for (int i = 0; i < Suppliers; ++i)
        text += partyXml("Supplier", "F" + std::to_string(i), nifOf('2', i));
    text += "</MasterFiles>\n<SourceDocuments><SalesInvoices>\n";
    std::uintmax_t written = 0;
    // Bytes already written plus those waiting in `text` are the length so far. The test comes
    // before each invoice, so the last one may pass `size`, and the closing tags come on top.
    for (int number = 1; written + text.size() < size; ++number) {
        text += invoiceXml(number);
        if (text.size() > (1u << 20)) {
            file << text;
            written += text.size();
            text.clear();
        }
    }
    file << text << "</SalesInvoices></SourceDocuments>\n</AuditFile>\n";
}

void keepEveryRecord(const std::filesystem::path& state, const std::string& host)
{
    // The store is destroyed on return, before main starts a child. Its path lies under the folder
    // that main sets as XDG_STATE_HOME.
    SqliteAnswerStore store(QString::fromStdString((state / "nifcheck/lookups.sqlite3").string()));
    const QString service = ServiceAddress(QString::fromStdString(host));
    const StoredAnswer answer{QDateTime::currentDateTimeUtc(),
                              QStringLiteral("application/json; charset=utf-8"),
                              twoKilobytesOfRecords()};
    for (int i = 0; i < Customers; ++i)
        store.keep(service, QString::fromStdString(nifOf('5', i)), answer);
    for (int i = 0; i < Suppliers; ++i)
        store.keep(service, QString::fromStdString(nifOf('2', i)), answer);
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    // The shift turns MiB into bytes: 1024 becomes 1,073,741,824.
    const std::uintmax_t size = std::uintmax_t(argc > 1 ? std::atoi(argv[1]) : 1024) << 20;
    // Its destructor deletes the folder, so it must outlive the last run and the reading of the
    // file sizes.
    const QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.path().toStdString();
    const std::filesystem::path state = folder / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("NIFCHECK_ACCESS_KEY", "0123456789abcdef0123456789abcdef", 1);
    // The children and keepEveryRecord must get this same string, or the answers would be kept
    // under another service's address.
    const std::string host = "127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    ::setenv("NIFCHECK_LOOKUP_HOST", host.c_str(), 1);
    keepEveryRecord(state, host);

    const std::filesystem::path large = folder / "large.xml";
    const std::filesystem::path small = folder / "small.xml";
    std::printf("writing a SAF-T file of %ju MiB...\n", size >> 20);
    writeSaft(large, size);
    writeSaft(small, size / 10);

    const std::string program = argc > 2 ? argv[2] : NIFCHECK_CLI;
    const std::string script = NIFCHECK_BENCH_DIR "/saft_master_data.py";
    // 1e9 seconds is longer than a real run, so the first turn replaces it.
    RunResult ours{1e9, 0, 0};
    RunResult python{1e9, 0, 0};
    // Taking turns spreads a slow spell of the machine over both programs.
    for (int turn = 0; turn < 3; ++turn) {
        const RunResult a = run({program, "saft", large.string()});
        const RunResult b = run({NIFCHECK_PYTHON3, script, large.string()});
        if (a.seconds < ours.seconds)
            ours = a;
        if (b.seconds < python.seconds)
            python = b;
    }
    const RunResult smaller = run({program, "saft", small.string()});
    // A ratio above 1 means nifcheck-cli was faster. The sizes are read from disk because the
    // files can pass the size asked for.
    std::printf("%d customers and %d suppliers, every record kept, file of %.0f MiB:\n"
                "  nifcheck-cli saft   %.3f s (%.3f s of CPU), peak %.1f MiB\n"
                "  Python iterparse    %.3f s (%.3f s of CPU), peak %.1f MiB, reading only\n"
                "  Python's time over ours: %.1fx (CPU %.1fx)\n"
                "  nifcheck-cli saft, %.0f MiB file: peak %.1f MiB\n",
                Customers, Suppliers, double(std::filesystem::file_size(large)) / (1 << 20),
                ours.seconds, ours.cpuSeconds, ours.peakRssKiB / 1024.0, python.seconds,
                python.cpuSeconds, python.peakRssKiB / 1024.0, python.seconds / ours.seconds,
                python.cpuSeconds / ours.cpuSeconds,
                double(std::filesystem::file_size(small)) / (1 << 20), smaller.peakRssKiB / 1024.0);
}
