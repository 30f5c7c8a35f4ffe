#pragma once
// A name or an address in the form that two spellings of the same one share: without case
// or accents, punctuation as blanks, runs of blanks as one, no blank at the ends, and the
// usual spellings of the legal forms as one ("Lda", "Lda.", "Limitada" as "lda"; "S.A.",
// "SA", "Sociedade Anónima" as "sa"; "Unipessoal", "Unip." as "unip").

#include <QString>
#include <QStringView>

namespace nifcheck {

QString foldedText(QStringView text);

} // namespace nifcheck
