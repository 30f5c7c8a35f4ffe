#pragma once
// The number field's filter: whatever is typed or pasted becomes its compact form
// (CompactNif: blanks, '-', '.', white space at the ends and a leading "PT" dropped), of
// which the field keeps the first nine characters. A number copied from an invoice,
// "PT 500.000.000", thus reads as 500000000.

#include <QValidator>

namespace nifcheck {

class NumberFieldValidator : public QValidator {
public:
    static constexpr std::size_t MaxLength = 9;

    using QValidator::QValidator;

    // Always Acceptable: the verdict is the validate command's.
    State validate(QString& input, int& pos) const override;
};

} // namespace nifcheck
