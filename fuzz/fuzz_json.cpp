// Arbitrary bytes as an answer, read once as UTF-8 and once as raw UTF-16 (so that unpaired
// surrogates come in too). The records member and the whole value are laid out; a layout either
// succeeds, keeping every character of the compact form in order and adding only blanks and
// line ends, or fails with JsonFormatError.
#include "lookup/json/JsonFormatError.h"
#include "lookup/json/JsonReader.h"
#include "lookup/json/ReadRootElement.h"
#include "lookup/json/TJson.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nifcheck {

namespace {

bool isLayoutCharacter(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

// The characters other than blank, CR and LF, in order, are the same in both texts.
bool sameApartFromLayout(QStringView compact, QStringView laidOut)
{
    const QChar* a = compact.begin();
    const QChar* b = laidOut.begin();
    for (;;) {
        while (a != compact.end() && isLayoutCharacter(*a))
            ++a;
        while (b != laidOut.end() && isLayoutCharacter(*b))
            ++b;
        if (a == compact.end() || b == laidOut.end())
            return a == compact.end() && b == laidOut.end();
        if (*a++ != *b++)
            return false;
    }
}

void layOut(const JsonValue* value)
{
    if (!value)
        return;
    try {
        if (!sameApartFromLayout(value->ToString(), TJson::Format(value)))
            __builtin_trap();
    } catch (const JsonFormatError&) {
    }
}

void readAndLayOut(const QString& content)
{
    layOut(ReadRootElement(content, QStringLiteral("records")).get());
    layOut(JsonReader::read(content).get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAndLayOut(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    readAndLayOut(units);
    return 0;
}

} // namespace nifcheck
