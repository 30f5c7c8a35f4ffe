#include "DetailPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <new>
#include <stdexcept>

namespace {

struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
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

struct DetailPattern::Compiled {
    // Runs the one search; returns PCRE2's result code.
    int match(QStringView text)
    {
        return pcre2_match(code.get(), toPcre2(text), PCRE2_SIZE(text.size()), 0, PCRE2_NOTEMPTY,
                           matchData.get(), nullptr);
    }

    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
};

DetailPattern::DetailPattern(QStringView key)
    : m_key(key.toString()), m_compiled(std::make_unique<Compiled>())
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
    std::unique_ptr<pcre2_code, CodeDeleter>& code = m_compiled->code;
    code.reset(pcre2_compile(toPcre2(pattern), PCRE2_SIZE(pattern.size()),
                             PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset,
                             context.get()));
    if (!code)
        throw std::runtime_error("cannot compile the search pattern of " + m_key.toStdString());
    // Without JIT, pcre2_match runs the interpreter with the same results.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    m_compiled->matchData.reset(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!m_compiled->matchData)
        throw std::bad_alloc();
}

DetailPattern::~DetailPattern() = default;
DetailPattern::DetailPattern(DetailPattern&&) noexcept = default;
DetailPattern& DetailPattern::operator=(DetailPattern&&) noexcept = default;

QStringView DetailPattern::firstMatch(QStringView text)
{
    if (text.isEmpty() || m_compiled->match(text) < 0)
        return {};
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m_compiled->matchData.get());
    // Invalid UTF-16 ends a match early, as no pattern item matches it. A lone
    // surrogate is one character that ends no line, so the search runs again on a
    // copy where it stands for U+FFFD; the match starts at the same place.
    if (offsets[1] < PCRE2_SIZE(text.size()) && text[qsizetype(offsets[1])].isSurrogate())
        m_compiled->match(withLoneSurrogatesReplaced(text));
    return text.sliced(qsizetype(offsets[0]), qsizetype(offsets[1] - offsets[0]));
}
