// Arbitrary bytes as VIES's answer to check-vat-number and to check-status, at each status it
// comes with. A verdict is only ever read for the number asked, and a failure always says why.
#include "lookup/vies/ViesAnswerReading.h"
#include "lookup/vies/ViesAvailability.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace nifcheck;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString number = QStringLiteral("509442013");
    for (const int status : {200, 400, 500}) {
        const ViesVerdict verdict = readViesAnswer(number, status, body);
        if (verdict.isVerdict() && status != 200)
            std::abort();
        if (!verdict.isVerdict() && verdict.reason.isEmpty())
            std::abort();
    }
    portugalAvailable(body);
    return 0;
}
