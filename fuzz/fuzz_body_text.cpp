// Arbitrary Content-Type values (the first line) and bodies (the rest): the charset
// parse and the decoding never fail, the name comes trimmed, and a charset that
// cannot be used means one character per byte.
#include "module/http/BodyText.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString contentType = QString::fromUtf8(newline < 0 ? input : input.first(newline));
    const QByteArray body = newline < 0 ? QByteArray() : input.sliced(newline + 1);

    const QString name = CharsetName(contentType);
    if (!name.isEmpty() && (name.front().unicode() <= 0x20 || name.back().unicode() <= 0x20))
        __builtin_trap();
    if (ContentTypeWithoutCharset(contentType).size() > contentType.size())
        __builtin_trap();

    const QString text = BodyText(body, contentType);
    if (SupportOf(DecodingCharset(contentType)) != CharsetSupport::Usable &&
        text != QString::fromLatin1(body))
        __builtin_trap();
    return 0;
}

} // namespace nifcheck
