// Arbitrary header blocks and redirect targets as a server may send them: the first
// line is the status line, the following lines are header lines, and the value of
// the last line doubles as a "Location" resolved against a fixed address. Reading
// them never fails, and a resolved redirect is always an http or https address.
#include "module/http/AnswerHeaders.h"
#include "module/http/HttpAddress.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> lines = input.split('\n');
    const QByteArray statusLine = lines.takeFirst();

    ReasonPhrase(statusLine);
    JoinedHeaders(lines);

    const QByteArray location = lines.isEmpty() ? statusLine : lines.last();
    if (const auto target = ResolveRedirect("http://127.0.0.1:8080/a/b?json=1&q=1", location))
        if (!IsHttpAddress(*target))
            __builtin_trap();
    return 0;
}

} // namespace nifcheck
