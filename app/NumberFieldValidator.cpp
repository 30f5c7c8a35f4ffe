/*
 * Rewrites the field's text in place during validation and moves the cursor to match.
 */
#include "app/NumberFieldValidator.h"

#include "check/CompactNif.h"

namespace nifcheck {

namespace {

QString compactForm(QStringView text)
{
    const CompactNif<NumberFieldValidator::MaxLength, char16_t> compact(
        std::u16string_view(text.utf16(), std::size_t(text.size())));
    return QString::fromUtf16(compact.form().data(), qsizetype(compact.form().size()));
}

} // namespace

QValidator::State NumberFieldValidator::validate(QString& input, int& pos) const
{
    const QString compact = compactForm(input);
    // For "PT 500" with the cursor at 4, the part before it, "PT 5", compacts to "5", so the
    // cursor goes to 1.
    if (compact != input) {
        // The cursor stays after the characters that were before it.
        pos = int(std::min(compactForm(QStringView(input).first(pos)).size(), compact.size()));
        // Replaced last, because the cursor is worked out from the old text.
        input = compact;
    }
    return Acceptable;
}

} // namespace nifcheck
