#pragma once
// The search pattern of one response key: the key, a double quote, then ":*.*",
// compiled once by PCRE2's 16-bit library (case-sensitive, UTF mode, any line
// ending ends a line; JIT where available) together with its match data.
// A match starts at the first place where the key is followed by a double quote
// and runs to the first line-ending character or the end of the text; a lone
// surrogate counts as one character like any other.

#include <QString>
#include <QStringView>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

class DetailPattern {
public:
    // The key is plain text without pattern syntax, such as those of ResponseKeys.
    // Throws std::runtime_error when PCRE2 cannot compile the pattern and
    // std::bad_alloc when it cannot allocate the match data.
    explicit DetailPattern(QStringView key);

    const QString& key() const { return m_key; }

    // The first match in the text, as a view into it; the empty view when the
    // key followed by a double quote does not occur. Never fails.
    QStringView firstMatch(QStringView text);

private:
    struct CodeDeleter {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchDataDeleter {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };

    // Runs the one search; returns PCRE2's result code.
    int match(QStringView text);

    QString m_key;
    std::unique_ptr<pcre2_code, CodeDeleter> m_code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> m_matchData;
};
