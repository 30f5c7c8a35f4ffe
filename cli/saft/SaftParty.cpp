/*
 * Names a party's kind and turns a party into a flat run of bytes and back. toBytes() writes the
 * kind, the line and then each text with its length; fromBytes() reads them in the same order.
 * Both walk the texts through textsOf(), so the two directions cannot disagree on it.
 */
#include "cli/saft/SaftParty.h"

#include <array>
#include <cstring>

namespace nifcheck {

namespace {

// The texts of a party (const or not), in the order they travel.
template <typename Party> auto textsOf(Party& party)
{
    // A text added to SaftParty must be listed here too, or it is lost on the way. The pointers
    // lead into the party and are valid only as long as it is.
    return std::array{&party.id,
                      &party.accountId,
                      &party.taxId,
                      &party.name,
                      &party.buildingNumber,
                      &party.streetName,
                      &party.addressDetail,
                      &party.city,
                      &party.postalCode,
                      &party.region,
                      &party.country};
}

// Copies the value's memory as it is, so T must be trivially copyable.
template <typename T> void appendRaw(QByteArray& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

QString SaftParty::kindName() const
{
    return kind == Kind::Customer ? QStringLiteral("customer") : QStringLiteral("supplier");
}

// Within one process the bytes need no order of their own: each text goes as its length and
// its UTF-16 code units as they are in memory.
QByteArray SaftParty::toBytes() const
{
    const auto texts = textsOf(*this);
    // With a 64-bit qsizetype an empty party takes 1 + 8 + 11 * 8 = 97 bytes; the id "C1" adds 4.
    qsizetype size = 1 + sizeof line;
    for (const QString* text : texts)
        size += sizeof(qsizetype) + text->size() * sizeof(QChar);
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append(char(kind));
    appendRaw(bytes, line);
    for (const QString* text : texts) {
        appendRaw(bytes, text->size());
        bytes.append(reinterpret_cast<const char*>(text->constData()),
                     text->size() * qsizetype(sizeof(QChar)));
    }
    return bytes;
}

SaftParty SaftParty::fromBytes(const QByteArray& bytes)
{
    SaftParty party;
    const char* next = bytes.constData();
    const char* const end = next + bytes.size();
    // Checks what is left before it copies, and leaves the position alone when that is too little.
    const auto take = [&next, end](void* into, std::size_t size) {
        if (std::size_t(end - next) < size)
            return false;
        std::memcpy(into, next, size);
        next += size;
        return true;
    };
    quint8 kind = 0;
    if (!take(&kind, 1) || !take(&party.line, sizeof party.line))
        return party;
    party.kind = Kind(kind);
    for (QString* text : textsOf(party)) {
        qsizetype size = 0;
        // A negative length is refused before the cast to an unsigned type would make it huge.
        // Bytes cut short give the party with the texts read up to there.
        if (!take(&size, sizeof size) || size < 0 ||
            std::size_t(end - next) < std::size_t(size) * sizeof(QChar))
            return party;
        *text = QString(reinterpret_cast<const QChar*>(next), size);
        next += size * qsizetype(sizeof(QChar));
    }
    return party;
}

} // namespace nifcheck
