/*
 * Judges a party by its own fields alone; skipReason compares the number from numberOf, so the
 * final consumer is also recognised when written as "PT 999 999 990".
 */
#include "cli/saft/PartyTriage.h"

#include "check/CompactNif.h"
#include "cli/saft/PartyComparison.h"

namespace nifcheck {

namespace {

const QString FinalConsumer = QStringLiteral("999999990");

} // namespace

std::optional<QString> skipReason(const SaftParty& party)
{
    if (isUnknown(party.taxId))
        return QStringLiteral("the file does not know the NIF (Desconhecido)");
    if (numberOf(party) == FinalConsumer)
        return QStringLiteral("final consumer (999999990)");
    const QString country = party.country.trimmed();
    if (isUnknown(country))
        return QStringLiteral("the file does not know the country (Desconhecido)");
    // A party without a country is checked like one with "PT" or "pt".
    if (!country.isEmpty() && country.compare(u"PT", Qt::CaseInsensitive) != 0)
        return QStringLiteral("foreign (Country %1)").arg(country);
    return std::nullopt;
}

QString numberOf(const SaftParty& party)
{
    // A view of the party's own text, not a copy, so it must not outlive the party.
    const std::u16string_view written(reinterpret_cast<const char16_t*>(party.taxId.utf16()),
                                      std::size_t(party.taxId.size()));
    const CompactNif<9, char16_t> compact(written);
    // A form that was cut no longer stands for the whole text and could pass for a number the file
    // does not hold.
    if (compact.cut())
        return party.taxId;
    return QString::fromUtf16(compact.form().data(), qsizetype(compact.form().size()));
}

} // namespace nifcheck
