#pragma once
// Reads a text as one JSON value. Whitespace is blank, tab, CR and LF only; a leading U+FEFF is
// skipped when something follows it; after the value only whitespace may follow. Strings take
// every character unescaped as it is (control characters and unpaired surrogates included) and
// know the escapes \" \\ \/ \b \f \n \r \t and \uXXXX (one UTF-16 code unit each, so two of them
// can form a pair). Numbers keep their characters. Anything else is not JSON.
// Values nesting deeper than MaxDepth containers are refused, which also bounds the recursion.

#include "lookup/json/JsonValue.h"

#include <QString>

#include <memory>
#include <vector>

namespace nifcheck {

class JsonReader {
public:
    static constexpr int MaxDepth = 512;

    // The value that `text` holds; nullptr when it is not JSON by the rules above or longer than
    // JsonValue can address. The value shares `text`, so a text made by QString::fromRawData
    // must outlive it.
    static std::unique_ptr<JsonValue> read(const QString& text);

private:
    explicit JsonReader(const QString& text);

    bool readValue(int depth);
    bool readObject(int depth);
    bool readArray(int depth);
    bool readString();
    bool readEscapedString(const char16_t* start);
    bool readNumber();
    bool readLiteral(QStringView word, JsonValue::Kind kind);
    void skipWhitespace()
    {
        while (next_ != end_ &&
               (*next_ == u' ' || *next_ == u'\t' || *next_ == u'\r' || *next_ == u'\n'))
            ++next_;
    }
    bool at(char16_t c) const { return next_ != end_ && *next_ == c; }
    bool atDigit() const { return next_ != end_ && *next_ >= u'0' && *next_ <= u'9'; }
    quint32 offsetOf(const char16_t* position) const { return quint32(position - begin_); }

    const char16_t* const begin_;
    const char16_t* const end_;
    const char16_t* next_;
    QString decodedTexts_;
    std::vector<JsonValue::Node> nodes_;
};

} // namespace nifcheck
