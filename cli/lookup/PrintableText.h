#pragma once
// Text that came from outside (a service's answer) written where a terminal or a
// spreadsheet reads it: no control character gets through to set a terminal's title,
// clear its screen or write the clipboard, and no added table cell starts a formula.
// Control characters are C0 (U+0000 to U+001F), DEL and C1 (U+0080 to U+009F).

#include <QString>
#include <QStringView>

namespace nifcheck {

class JsonValue;
class OutputBuffer;

// A line of output in UTF-8 made of texts from outside, written to the output as it is made.
// Texts are escaped and encoded a slice at a time, so that neither a long one (a detail of tens
// of MiB) nor the whole line is ever held in a second form.
class PrintableLine {
public:
    explicit PrintableLine(OutputBuffer& output) : output_(output) {}

    // `text` as it is: the program's own words and punctuation.
    void append(QStringView text) { put(text); }
    // `text` as one field of a TAB-separated line: backslash, TAB, LF and CR written \\, \t,
    // \n and \r, every other control character \xHH, separators and bidirectional controls
    // \uHHHH.
    void appendLineField(QStringView text);
    // `text` as a JSON string, in double quotes: the quote, backslash, TAB, LF and CR written
    // \", \\, \t, \n and \r, every other control character, separator or bidirectional
    // control \uHHHH.
    void appendJsonString(QStringView text);
    // `text` as a part of a cell that a command adds to a table (see appendAddedCell), `quoted`
    // or not.
    void appendCellText(QStringView text, bool quoted);
    // The standard JSON of `value` (JsonValue::toJson).
    void appendJson(const JsonValue& value);
    // Writes the rest of the line to the output. Throws IoError, as every writer above may.
    void end();

private:
    // What the escaping writers feed their pieces to.
    struct Sink {
        PrintableLine& line;
        void operator()(QChar c) { line.put(QStringView(&c, 1)); }
        void operator()(QStringView text) { line.put(text); }
    };

    void put(QStringView text);
    // Encodes the slice but for a high surrogate at its end, which waits for its pair.
    void encode();
    void write(QStringView text);

    OutputBuffer& output_;
    QString slice_; // not encoded yet
};

// What the cell that a command adds to a table needs, learned from its text piece by piece:
// a ' in front when the text begins with =, +, -, @ (after blanks: space, no-break space, TAB),
// TAB or CR, so that a spreadsheet shows it as text instead of running it as a formula; double
// quotes around it when it holds the delimiter, a double quote, CR or LF.
class AddedCellShape {
public:
    explicit AddedCellShape(char delimiter) : delimiter_(delimiter) {}
    void operator()(QStringView piece);

    bool guarded() const { return guarded_; }
    bool quoted() const { return quoted_; }

private:
    const char16_t delimiter_;
    bool started_ = false; // a character was seen
    bool decided_ = false; // a character other than a blank was seen, or TAB or CR first
    bool guarded_ = false;
    bool quoted_ = false;
};

// Writes to `line` the cell that a command adds to a table for the text that `writeText(sink)`
// feeds to `sink` piece by piece (QStringView), called twice: to learn what the cell needs
// (AddedCellShape) and to write it, with control characters other than TAB, LF and CR written
// \xHH, separators and bidirectional controls \uHHHH, and in quotes each quote doubled.
template <typename WriteText>
void appendAddedCell(PrintableLine& line, char delimiter, WriteText&& writeText)
{
    AddedCellShape shape(delimiter);
    writeText(shape);
    if (shape.quoted())
        line.append(u"\"");
    if (shape.guarded())
        line.append(u"'");
    writeText([&line, &shape](QStringView piece) { line.appendCellText(piece, shape.quoted()); });
    if (shape.quoted())
        line.append(u"\"");
}

} // namespace nifcheck
