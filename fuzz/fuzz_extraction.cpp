// Arbitrary bytes as the body of an answer, read as the lookup core reads it: the reading
// either fails with a std::exception (no records, or records that hold nothing) or gives
// six details, none of which holds a line-ending character.
// The bytes 0x01 to 0x06 stand for the six keys as member names ("title": and so on), so
// that members of those names come often.
#include "lookup/api/ResponseKeys.h"
#include "module/core/ServiceAnswerReader.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace nifcheck {

namespace {

bool endsLine(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QByteArray bodyFrom(const std::uint8_t* data, std::size_t size)
{
    QByteArray body;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] >= 1 && data[i] <= ResponseKeys.size()) {
            const std::u16string_view key = ResponseKeys[data[i] - 1];
            body += '"' + QString::fromUtf16(key.data(), qsizetype(key.size())).toUtf8() + "\":";
        } else {
            body += char(data[i]);
        }
    }
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ServiceAnswerReader reader;
    ServiceAnswer answer;
    answer.contentType = QStringLiteral("application/json");
    answer.body = bodyFrom(data, size);
    LookupResult result;
    try {
        result = reader.read(answer);
    } catch (const std::exception&) {
        return 0;
    }
    for (const QString& detail : result.details) {
        for (const QChar c : detail) {
            if (endsLine(c))
                __builtin_trap();
        }
    }
    return 0;
}

} // namespace nifcheck
