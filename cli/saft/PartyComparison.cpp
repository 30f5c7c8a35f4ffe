/*
 * Sets a party's values beside the register's by position: fileValuesOf and registerValuesOf fill
 * arrays in the order of ComparedFields, and differencesOf walks them with one index. A field
 * therefore has to stand at the same place in all three. Folding serves only to compare; a
 * difference carries the texts unfolded.
 */
#include "cli/saft/PartyComparison.h"

#include "cli/saft/FoldedText.h"

#include <QStringList>

namespace nifcheck {

namespace {

QString fileAddressOf(const SaftParty& party)
{
    const QString street = foldedText(party.streetName);
    // An empty street has to be ruled out first, since every text starts with an empty one and the
    // building number would be lost. "Rua Nova" with the detail "RUA NOVA, 12" folds to "rua nova"
    // and "rua nova 12", so the detail stands alone.
    if (!street.isEmpty() && foldedText(party.addressDetail).startsWith(street))
        return party.addressDetail.trimmed();
    QStringList parts;
    for (const QString& part : {party.streetName, party.buildingNumber, party.addressDetail}) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    return parts.join(u' ');
}

} // namespace

std::array<QString, 4> fileValuesOf(const SaftParty& party)
{
    return {party.name.trimmed(), fileAddressOf(party), party.postalCode.trimmed(),
            party.city.trimmed()};
}

std::array<QString, 4> registerValuesOf(const RegisterEntry& entry)
{
    return {entry.name, entry.address, entry.postalCode, entry.city};
}

bool isUnknown(QStringView value)
{
    return value.trimmed().compare(u"Desconhecido", Qt::CaseInsensitive) == 0;
}

std::vector<FieldDifference> differencesOf(const SaftParty& party, const RegisterEntry& entry)
{
    const std::array<QString, 4> inFile = fileValuesOf(party);
    const std::array<QString, 4> inRegister = registerValuesOf(entry);
    std::vector<FieldDifference> differences;
    for (std::size_t field = 0; field < ComparedFields.size(); ++field) {
        if (inRegister[field].trimmed().isEmpty() || isUnknown(inFile[field]))
            continue;
        if (foldedText(inFile[field]) != foldedText(inRegister[field])) {
            differences.push_back(
                {QString::fromLatin1(ComparedFields[field]), inFile[field], inRegister[field]});
        }
    }
    return differences;
}

} // namespace nifcheck
