// `nifcheck-cli store show NIF`: what the answer store keeps for a number from each service,
// so that an accountant can file it: when it was fetched, the answer as received, its SHA-256
// and, for VIES, the request date and the consultation number.
#include "check/ValidarNIF.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/OutputBuffer.h"
#include "cli/lookup/PrintableText.h"
#include "cli/store/StoreInForce.h"
#include "cli/store/StoreMode.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/UtcTimeText.h"
#include "lookup/vies/ViesAnswerReading.h"

#include <QCommandLineParser>
#include <QCryptographicHash>

#include <unistd.h>

namespace nifcheck {

namespace {

QList<QCommandLineOption> options()
{
    return {};
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Prints what the answer store keeps for a number from each service: the service, when\n"
        "the answer was fetched (UTC), its Content-Type, the SHA-256 of the answer's bytes as\n"
        "received and, for an answer of VIES, its request date and consultation number; then\n"
        "the answer itself, as received but for control characters other than TAB, LF and CR,\n"
        "written \\xHH.\n"
        "Exit status: 0 when something is kept, 1 when nothing is, 2 on an error."));
    parser.addPositionalArgument(QStringLiteral("NIF"),
                                 QStringLiteral("The number whose kept answers to print."),
                                 QStringLiteral("NIF"));
}

void field(OutputBuffer& output, QStringView name, QStringView value)
{
    PrintableLine line(output);
    line.append(name);
    line.append(u": ");
    line.appendLineField(value);
    line.append(u"\n");
    line.end();
}

void print(OutputBuffer& output, const KeptAnswer& kept)
{
    const StoredAnswer& answer = kept.answer;
    field(output, u"service", kept.service);
    field(output, u"fetched", UtcTimeText(answer.fetched));
    field(output, u"content-type", answer.contentType);
    field(output, u"sha256",
          QString::fromLatin1(
              QCryptographicHash::hash(answer.body, QCryptographicHash::Sha256).toHex()));
    const ViesVerdict vies = readViesAnswer(kept.number, 200, answer.body);
    if (vies.isVerdict()) {
        if (vies.requestDate.isValid())
            field(output, u"request-date", UtcTimeText(vies.requestDate));
        field(output, u"consultation-number", vies.consultationNumber);
    }
    // The answer as received: an answer without control characters but TAB, LF and CR prints
    // byte for byte, so its SHA-256 can be checked against what is printed.
    PrintableLine line(output);
    line.append(u"answer:\n");
    line.appendCellText(QString::fromUtf8(answer.body), false);
    line.append(u"\n\n");
    line.end();
}

int run(const QCommandLineParser&, const QStringList& numbers)
{
    if (numbers.size() != 1)
        return fail(QStringLiteral("show needs one number"));
    const QString& number = numbers.front();
    if (!ValidarNIF(number.toStdString()))
        return fail(QStringLiteral("'%1' is not a valid NIF").arg(number));
    return withStoreInForce([&number](AnswerStore& store, LookupSetup&) {
        OutputBuffer output(STDOUT_FILENO);
        bool any = false;
        store.eachAnswer([&](const KeptAnswer& kept) {
            if (kept.number != number)
                return;
            any = true;
            print(output, kept);
        });
        output.flush();
        return any ? 0 : 1;
    });
}

} // namespace

const StoreMode StoreShowMode = {"show", options, describe, run};

} // namespace nifcheck
