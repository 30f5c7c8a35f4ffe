#include "lookup/json/JsonReader.h"

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace nifcheck {

#endif

namespace {

constexpr char16_t ByteOrderMark = 0xFEFF;

// The first double quote or backslash from `next` on, or `end`; eight characters at a time
// where the processor allows, since most of an answer is string text.
const char16_t* findQuoteOrBackslash(const char16_t* next, const char16_t* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    for (; end - next >= 8; next += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const int found = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(chunk, quote), _mm_cmpeq_epi16(chunk, backslash)));
        if (found != 0)
            return next + __builtin_ctz(unsigned(found)) / 2;
    }
#endif
    while (next != end && *next != u'"' && *next != u'\\')
        ++next;
    return next;
}

// The double quote that ends a string, from `next` on, passing over escaped characters; or `end`.
const char16_t* closingQuote(const char16_t* next, const char16_t* end)
{
    for (next = findQuoteOrBackslash(next, end); next != end && *next == u'\\';
         next = findQuoteOrBackslash(next + 2, end)) {
        if (end - next < 2)
            return end;
    }
    return next;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The character that the escape at `next` stands for, moving `next` past it; nothing for an
// unknown or cut escape. The escape ends before `end`.
std::optional<char16_t> decodeEscape(const char16_t*& next, const char16_t* end)
{
    if (end - next < 2)
        return std::nullopt;
    const char16_t letter = next[1];
    next += 2;
    switch (letter) {
    case u'"':
    case u'\\':
    case u'/':
        return letter;
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    case u'u': {
        if (end - next < 4)
            return std::nullopt;
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(next[i]);
            if (digit < 0)
                return std::nullopt;
            unit = char16_t(unit * 16 + digit);
        }
        next += 4;
        return unit;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::unique_ptr<JsonValue> JsonReader::read(const QString& text)
{
    if (text.size() > qsizetype(JsonValue::Node::MaxCount))
        return nullptr;
    JsonReader reader(text);
    if (reader.end_ - reader.next_ >= 2 && *reader.next_ == ByteOrderMark)
        ++reader.next_;
    if (!reader.readValue(0))
        return nullptr;
    reader.skipWhitespace();
    if (reader.next_ != reader.end_)
        return nullptr;
    reader.decodedTexts_.squeeze();
    // The room reserved beyond the nodes is not touched, so it takes no memory unless it is
    // recycled memory of the heap, as for a small text: then what is left over is given back.
    if (reader.nodes_.size() < reader.nodes_.capacity() / 2)
        reader.nodes_.shrink_to_fit();
    auto storage = std::make_shared<const JsonValue::Storage>(
        JsonValue::Storage{text, std::move(reader.decodedTexts_), std::move(reader.nodes_)});
    return std::unique_ptr<JsonValue>(new JsonValue(std::move(storage), 0));
}

JsonReader::JsonReader(const QString& text)
    : begin_(reinterpret_cast<const char16_t*>(text.constData())), end_(begin_ + text.size()),
      next_(begin_)
{
    // Every value but the first follows a bracket, a comma or a colon of its own and ends in a
    // character of its own, so a text of n characters holds at most (n + 1) / 2 values. Room
    // for that many up front spares the copies of a growing vector, which for a text of tiny
    // values would hold the nodes twice over.
    nodes_.reserve(std::size_t(text.size() + 1) / 2);
}

bool JsonReader::readValue(int depth)
{
    skipWhitespace();
    if (next_ == end_)
        return false;
    switch (*next_) {
    case u'{':
        return readObject(depth + 1);
    case u'[':
        return readArray(depth + 1);
    case u'"':
        return readString();
    case u't':
        return readLiteral(u"true", JsonValue::Kind::True);
    case u'f':
        return readLiteral(u"false", JsonValue::Kind::False);
    case u'n':
        return readLiteral(u"null", JsonValue::Kind::Null);
    default:
        return readNumber();
    }
}

bool JsonReader::readObject(int depth)
{
    if (depth > MaxDepth)
        return false;
    const std::size_t object = nodes_.size();
    nodes_.push_back(JsonValue::Node::container(JsonValue::Kind::Object));
    ++next_;
    skipWhitespace();
    if (at(u'}')) {
        ++next_;
        return true;
    }
    for (;;) {
        skipWhitespace();
        if (!at(u'"') || !readString())
            return false;
        skipWhitespace();
        if (!at(u':'))
            return false;
        ++next_;
        if (!readValue(depth))
            return false;
        skipWhitespace();
        if (at(u','))
            ++next_;
        else if (at(u'}'))
            break;
        else
            return false;
    }
    ++next_;
    nodes_[object].setExtent(quint32(nodes_.size() - object));
    return true;
}

bool JsonReader::readArray(int depth)
{
    if (depth > MaxDepth)
        return false;
    const std::size_t array = nodes_.size();
    nodes_.push_back(JsonValue::Node::container(JsonValue::Kind::Array));
    ++next_;
    skipWhitespace();
    if (at(u']')) {
        ++next_;
        return true;
    }
    for (;;) {
        if (!readValue(depth))
            return false;
        skipWhitespace();
        if (at(u','))
            ++next_;
        else if (at(u']'))
            break;
        else
            return false;
    }
    ++next_;
    nodes_[array].setExtent(quint32(nodes_.size() - array));
    return true;
}

// A string without escapes stays where it is in the text; one with escapes is decoded into
// decodedTexts_.
bool JsonReader::readString()
{
    ++next_;
    const char16_t* const start = next_;
    next_ = findQuoteOrBackslash(next_, end_);
    if (next_ == end_)
        return false;
    if (*next_ == u'\\')
        return readEscapedString(start);
    nodes_.push_back(JsonValue::Node::plainText(JsonValue::Kind::String, offsetOf(start),
                                                quint32(next_ - start)));
    ++next_;
    return true;
}

// The rest of a string that holds escapes; `start` follows its opening quote. Decoding never
// lengthens a text, so the decoded text goes into room as long as the escaped one.
bool JsonReader::readEscapedString(const char16_t* start)
{
    const char16_t* const close = closingQuote(next_, end_);
    if (close == end_)
        return false;
    const qsizetype decodedStart = decodedTexts_.size();
    decodedTexts_.resize(decodedStart + (close - start));
    char16_t* const begin = reinterpret_cast<char16_t*>(decodedTexts_.data()) + decodedStart;
    char16_t* decoded = begin;
    bool hasQuote = false;
    for (const char16_t* next = start; next != close;) {
        if (*next != u'\\') {
            *decoded++ = *next++;
            continue;
        }
        const std::optional<char16_t> escaped = decodeEscape(next, close);
        if (!escaped)
            return false;
        *decoded++ = *escaped;
        hasQuote = hasQuote || *escaped == u'"';
    }
    decodedTexts_.truncate(decodedStart + (decoded - begin));
    nodes_.push_back(JsonValue::Node::decodedText(JsonValue::Kind::String, hasQuote,
                                                  quint32(decodedStart), quint32(decoded - begin)));
    next_ = close + 1;
    return true;
}

// Optional minus, digits without a leading zero before another digit, optional fraction,
// optional exponent; kept as written.
bool JsonReader::readNumber()
{
    const char16_t* const start = next_;
    if (at(u'-'))
        ++next_;
    if (!atDigit())
        return false;
    if (at(u'0'))
        ++next_;
    else
        while (atDigit())
            ++next_;
    if (at(u'.')) {
        ++next_;
        if (!atDigit())
            return false;
        while (atDigit())
            ++next_;
    }
    if (at(u'e') || at(u'E')) {
        ++next_;
        if (at(u'+') || at(u'-'))
            ++next_;
        if (!atDigit())
            return false;
        while (atDigit())
            ++next_;
    }
    nodes_.push_back(JsonValue::Node::plainText(JsonValue::Kind::Number, offsetOf(start),
                                                quint32(next_ - start)));
    return true;
}

bool JsonReader::readLiteral(QStringView word, JsonValue::Kind kind)
{
    if (!QStringView(next_, end_).startsWith(word))
        return false;
    next_ += word.size();
    nodes_.push_back(JsonValue::Node::literal(kind));
    return true;
}

} // namespace nifcheck
