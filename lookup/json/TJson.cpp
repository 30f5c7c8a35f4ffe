#include "TJson.h"

#include "JsonFormatError.h"
#include "JsonLayout.h"

#include <algorithm>

namespace {

class LengthCounter {
public:
    void append(QChar) { ++length_; }
    void append(QStringView text) { length_ += text.size(); }
    void appendLineEnd() { length_ += 2; }
    void appendBlanks(qsizetype count) { length_ += count; }
    qsizetype length() const { return length_; }

private:
    qsizetype length_ = 0;
};

// Writes into a text already sized by LengthCounter.
class TextWriter {
public:
    explicit TextWriter(QChar* start) : next_(start) {}
    void append(QChar c) { *next_++ = c; }
    void append(QStringView text) { next_ = std::copy(text.begin(), text.end(), next_); }
    void appendLineEnd() {
        *next_++ = u'\r';
        *next_++ = u'\n';
    }
    void appendBlanks(qsizetype count) { next_ = std::fill_n(next_, count, QChar(u' ')); }

private:
    QChar* next_;
};

} // namespace

QString TJson::Format(const JsonValue* value) {
    if (!value)
        throw JsonFormatError("No JSON value to format");

    qsizetype compactLength = 0;
    LengthCounter counter;
    JsonLayout<LengthCounter> counting(counter);
    value->writeCompact([&](QStringView piece) {
        compactLength += piece.size();
        counting(piece);
    });
    if (counter.length() > AlwaysAllowed && counter.length() > MaxGrowth * compactLength)
        throw JsonFormatError("JSON value nests too deeply to be formatted");

    QString text(counter.length(), Qt::Uninitialized);
    TextWriter writer(text.data());
    JsonLayout<TextWriter> writing(writer);
    value->writeCompact(writing);
    return text;
}
