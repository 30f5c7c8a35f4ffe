#include "cli/saft/SaftParty.h"

#include <QDataStream>
#include <QIODevice>

namespace nifcheck {

QString SaftParty::kindName() const
{
    return kind == Kind::Customer ? QStringLiteral("customer") : QStringLiteral("supplier");
}

QByteArray SaftParty::toBytes() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint8(kind) << id << accountId << taxId << name << buildingNumber << streetName
           << addressDetail << city << postalCode << region << country << line;
    return bytes;
}

SaftParty SaftParty::fromBytes(const QByteArray& bytes)
{
    SaftParty party;
    QDataStream stream(bytes);
    quint8 kind = 0;
    stream >> kind >> party.id >> party.accountId >> party.taxId >> party.name >>
        party.buildingNumber >> party.streetName >> party.addressDetail >> party.city >>
        party.postalCode >> party.region >> party.country >> party.line;
    party.kind = Kind(kind);
    return party;
}

} // namespace nifcheck
