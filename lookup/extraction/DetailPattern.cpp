#include "DetailPattern.h"

#include <new>
#include <stdexcept>

namespace {

struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

PCRE2_SPTR toPcre2(QStringView text)
{
    return reinterpret_cast<PCRE2_SPTR>(text.utf16());
}

// The text with every lone surrogate replaced by U+FFFD, one code unit for one,
// so that offsets into it are offsets into the original text.
QString withLoneSurrogatesReplaced(QStringView text)
{
    QString valid = text.toString();
    for (qsizetype i = 0; i < valid.size(); ++i) {
        const bool pairStarts =
            valid[i].isHighSurrogate() && i + 1 < valid.size() && valid[i + 1].isLowSurrogate();
        if (pairStarts)
            ++i;
        else if (valid[i].isSurrogate())
            valid[i] = QChar::ReplacementCharacter;
    }
    return valid;
}

} // namespace

DetailPattern::DetailPattern(QStringView key) : m_key(key.toString())
{
    const QString pattern = m_key + QStringLiteral("\":*.*");
    const std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    if (!context)
        throw std::bad_alloc();
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Invalid UTF-16 is accepted rather than checked on every search; firstMatch
    // deals with it.
    m_code.reset(pcre2_compile(toPcre2(pattern), PCRE2_SIZE(pattern.size()),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset,
                               context.get()));
    if (!m_code)
        throw std::runtime_error("cannot compile the search pattern of " + m_key.toStdString());
    // Without JIT, pcre2_match runs the interpreter with the same results.
    pcre2_jit_compile(m_code.get(), PCRE2_JIT_COMPLETE);
    m_matchData.reset(pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
    if (!m_matchData)
        throw std::bad_alloc();
}

QStringView DetailPattern::firstMatch(QStringView text)
{
    if (text.isEmpty() || match(text) < 0)
        return {};
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m_matchData.get());
    // Invalid UTF-16 ends a match early, as no pattern item matches it. A lone
    // surrogate is one character that ends no line, so the search runs again on a
    // copy where it stands for U+FFFD; the match starts at the same place.
    if (offsets[1] < PCRE2_SIZE(text.size()) && text[qsizetype(offsets[1])].isSurrogate())
        match(withLoneSurrogatesReplaced(text));
    return text.sliced(qsizetype(offsets[0]), qsizetype(offsets[1] - offsets[0]));
}

int DetailPattern::match(QStringView text)
{
    return pcre2_match(m_code.get(), toPcre2(text), PCRE2_SIZE(text.size()), 0, PCRE2_NOTEMPTY,
                       m_matchData.get(), nullptr);
}
