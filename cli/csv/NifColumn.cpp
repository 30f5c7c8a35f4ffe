/*
 * Turns the --column value into a choice, and the choice into a 0-based cell index. A number needs
 * only a bound check; a name, or the built-in list when none is given, is compared with the header
 * cells from left to right, and the first match wins. Header cells are decoded and loosened before
 * the comparison, but error messages quote them decoded only, so that users see their own
 * spelling.
 */
#include "cli/csv/NifColumn.h"

#include "cli/csv/CsvError.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>

namespace nifcheck {

namespace {

// Entries must already be in the form that looseName returns, because only the header cell is
// loosened before it is compared with them.
const std::array<QString, 9> NifColumnNames = {
    QStringLiteral("nif"),
    QStringLiteral("nipc"),
    QStringLiteral("nifnipc"),
    QStringLiteral("contribuinte"),
    QStringLiteral("ncontribuinte"),
    QStringLiteral("numerocontribuinte"),
    QStringLiteral("numerodecontribuinte"),
    QStringLiteral("vat"),
    QStringLiteral("vatnumber"),
};

QString headerText(const std::string& cell)
{
    // The decoder converts lazily: storing the result as a QString runs it, so hasError() then
    // speaks of this cell.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArrayView(cell.data(), qsizetype(cell.size())));
    if (!utf8.hasError())
        return text;
    // Tables from older spreadsheet programs.
    QStringDecoder windows1252("windows-1252");
    return windows1252(QByteArrayView(cell.data(), qsizetype(cell.size())));
}

// `name` lower case, without accents, white space and ". º ª / - _". The ordinal signs go
// before the decomposition, which would make them letters.
QString looseName(const QString& name)
{
    QString kept;
    for (const QChar c : name.toLower()) {
        if (!c.isSpace() && !QStringView(u".\u00ba\u00aa/-_").contains(c))
            kept += c;
    }
    QString loose;
    // Decomposition splits an accented letter into its base letter and a combining mark, and the
    // mark is dropped: "N.º Contribuínte" is "ncontribuínte" in `kept` and "ncontribuinte" here.
    for (const QChar c : kept.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            loose += c;
    }
    return loose;
}

QString listOf(const std::vector<std::string>& header)
{
    QStringList cells;
    for (const std::string& cell : header)
        cells += u'"' + headerText(cell) + u'"';
    return cells.join(QStringLiteral(", "));
}

[[noreturn]] void throwNoColumn(const QString& what, const std::vector<std::string>& header)
{
    throw CsvError(
        (what + QStringLiteral("; the header's cells are: ") + listOf(header)).toStdString());
}

} // namespace

std::optional<ColumnChoice> columnChoiceOf(const QString& value)
{
    bool isNumber = false;
    const qulonglong number = value.toULongLong(&isNumber);
    if (isNumber && number >= 1)
        return ColumnChoice{{}, std::size_t(number)};
    // Only 0 is still a number at this point, and it is refused because columns count from 1. Text
    // such as "2a" does not parse as a number and becomes a name.
    if (isNumber || value.isEmpty())
        return std::nullopt;
    return ColumnChoice{value, 0};
}

std::size_t findNifColumn(const std::vector<std::string>& header, const ColumnChoice& choice)
{
    // With no header there is no cell count to check against, so the number passes as given. With
    // three header cells, 3 gives index 2 and 4 throws.
    if (choice.number > header.size() && !header.empty()) {
        throw CsvError(QStringLiteral("--column %1 is beyond the header, which has %2 columns")
                           .arg(choice.number)
                           .arg(header.size())
                           .toStdString());
    }
    if (choice.number > 0)
        return choice.number - 1;
    const QString wanted = looseName(choice.name);
    for (std::size_t index = 0; index < header.size(); ++index) {
        const QString name = looseName(headerText(header[index]));
        const bool found = choice.name.isEmpty()
                               ? std::find(NifColumnNames.begin(), NifColumnNames.end(), name) !=
                                     NifColumnNames.end()
                               : name == wanted;
        if (found)
            return index;
    }
    if (choice.name.isEmpty()) {
        throwNoColumn(QStringLiteral("no NIF column found in the header (name it with --column)"),
                      header);
    }
    throwNoColumn(QStringLiteral("no column '%1' in the header").arg(choice.name), header);
}

} // namespace nifcheck
