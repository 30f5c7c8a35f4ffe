#include "cli/saft/FoldedText.h"

#include <QStringList>

#include <array>

namespace nifcheck {

namespace {

struct LegalForm {
    std::array<QStringView, 2> words; // the second empty for a form of one word
    QStringView folded;
};

// Words as foldedText has them by then: lower case, no accents.
constexpr std::array<LegalForm, 4> LegalForms = {{
    {{u"limitada", u""}, u"lda"},
    {{u"sociedade", u"anonima"}, u"sa"},
    {{u"s", u"a"}, u"sa"},
    {{u"unipessoal", u""}, u"unip"},
}};

// The words of `text` without case or accents, split at every character that is neither a
// letter nor a digit.
QStringList wordsOf(QStringView text)
{
    // The compatibility decomposition also makes "º" an "o" and a ligature its letters.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded += c.isLetterOrNumber() ? c : QChar(u' ');
    }
    return folded.toCaseFolded().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

QString foldedText(QStringView text)
{
    const QStringList words = wordsOf(text);
    QStringList folded;
    for (qsizetype at = 0; at < words.size();) {
        qsizetype taken = 1;
        QString word = words[at];
        for (const LegalForm& form : LegalForms) {
            const bool twoWords = !form.words[1].isEmpty();
            if (words[at] == form.words[0] &&
                (!twoWords || (at + 1 < words.size() && words[at + 1] == form.words[1]))) {
                word = form.folded.toString();
                taken = twoWords ? 2 : 1;
                break;
            }
        }
        folded.append(word);
        at += taken;
    }
    return folded.join(u' ');
}

} // namespace nifcheck
