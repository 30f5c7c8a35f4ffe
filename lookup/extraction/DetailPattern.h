#pragma once
// The search pattern of one response key: the key, a double quote, then ":*.*",
// compiled once by PCRE2's 16-bit library (case-sensitive, UTF mode, any line
// ending ends a line; JIT where available) together with its match data.
// A match starts at the first place where the key is followed by a double quote
// and runs to the first line-ending character or the end of the text; a lone
// surrogate counts as one character like any other.

#include <QString>
#include <QStringView>

#include <memory>

class DetailPattern {
public:
    // The key is plain text without pattern syntax, such as those of ResponseKeys.
    // Throws std::runtime_error when PCRE2 cannot compile the pattern and
    // std::bad_alloc when it cannot allocate the match data.
    explicit DetailPattern(QStringView key);
    ~DetailPattern();
    DetailPattern(DetailPattern&&) noexcept;
    DetailPattern& operator=(DetailPattern&&) noexcept;

    const QString& key() const { return m_key; }

    // The first match in the text, as a view into it; the empty view when the
    // key followed by a double quote does not occur. Never fails.
    QStringView firstMatch(QStringView text);

private:
    struct Compiled; // the PCRE2 code and its match data

    QString m_key;
    std::unique_ptr<Compiled> m_compiled;
};
