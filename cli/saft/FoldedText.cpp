#include "cli/saft/FoldedText.h"

#include <QStringTokenizer>

#include <array>
#include <optional>
#include <vector>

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

// `text` without case or accents, every character that is neither a letter nor a digit a
// blank.
QString lettersOf(QStringView text)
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
    return folded.toCaseFolded();
}

// lettersOf(text) for text in ASCII, the usual case, without the cost of the decomposition;
// nothing for other text.
std::optional<QString> asciiLettersOf(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return std::nullopt;
        if (u >= u'A' && u <= u'Z')
            *out++ = QChar(char16_t(u - u'A' + u'a'));
        else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            *out++ = c;
        else
            *out++ = QChar(u' ');
    }
    return folded;
}

} // namespace

QString foldedText(QStringView text)
{
    std::optional<QString> ascii = asciiLettersOf(text);
    const QString letters = ascii ? std::move(*ascii) : lettersOf(text);
    std::vector<QStringView> words;
    for (const QStringView word : QStringTokenizer(letters, u' ', Qt::SkipEmptyParts))
        words.push_back(word);
    QString folded;
    folded.reserve(letters.size());
    for (std::size_t at = 0; at < words.size();) {
        std::size_t taken = 1;
        QStringView word = words[at];
        for (const LegalForm& form : LegalForms) {
            const bool twoWords = !form.words[1].isEmpty();
            if (words[at] == form.words[0] &&
                (!twoWords || (at + 1 < words.size() && words[at + 1] == form.words[1]))) {
                word = form.folded;
                taken = twoWords ? 2 : 1;
                break;
            }
        }
        if (!folded.isEmpty())
            folded += u' ';
        folded += word;
        at += taken;
    }
    return folded;
}

} // namespace nifcheck
