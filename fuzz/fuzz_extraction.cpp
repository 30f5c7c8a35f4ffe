// Arbitrary text as records text: each of the six matches must be what a direct
// search gives (from the first key followed by a double quote up to the first
// line-ending character or the end), and the extraction must never fail.
#include "DetailPattern.h"
#include "ExtrairDetalhe.h"
#include "ResponseKeys.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

QStringView directMatch(QStringView text, const QString& key)
{
    const qsizetype start = text.indexOf(key + u'"');
    if (start < 0)
        return {};
    qsizetype end = start;
    while (end < text.size() && !endsLine(text[end]))
        ++end;
    return text.sliced(start, end - start);
}

// The first byte chooses how the rest becomes text: UTF-8, or raw UTF-16 code
// units, which also gives lone surrogates. The characters U+0001 to U+0006 then
// stand for the six keys, each followed by a double quote, so that the search
// finds them often.
QString textFrom(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype count = qsizetype(size - 1);
    const QString decoded = data[0] & 1 ? QString(reinterpret_cast<const QChar*>(bytes), count / 2)
                                        : QString::fromUtf8(bytes, count);
    QString text;
    for (const QChar c : decoded) {
        if (c.unicode() >= 1 && c.unicode() <= ResponseKeys.size()) {
            const std::u16string_view key = ResponseKeys[c.unicode() - 1];
            text += QStringView(key.data(), qsizetype(key.size()));
            text += u'"';
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static std::vector<DetailPattern> patterns(ResponseKeys.begin(), ResponseKeys.end());
    const QString recordsText = textFrom(data, size);
    for (DetailPattern& pattern : patterns) {
        const DetailExtraction result = ExtrairDetalhe(recordsText, pattern);
        if (result.match != directMatch(recordsText, pattern.key()))
            __builtin_trap();
    }
    return 0;
}
