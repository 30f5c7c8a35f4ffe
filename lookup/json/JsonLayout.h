#pragma once
// Lays out the compact form of a JSON value, one character after another: every member on a
// line of its own, CR LF line ends, two blanks of indentation per open bracket. Only brackets,
// commas and double quotes steer it, and every double quote flips the in-string state, also one
// that a backslash precedes.
// The output is a policy with append(QChar), append(QStringView), appendLineEnd() and
// appendBlanks(count), so that the same pass can count the characters first and write them next.

#include <QChar>
#include <QStringView>

template <typename Output> class JsonLayout {
public:
    explicit JsonLayout(Output& output) : output_(output) {}

    // Takes the next piece of the compact form. Inside a string, the characters up to the next
    // double quote take the last rule only, so they go out in one piece.
    void operator()(QStringView compact) {
        while (!compact.isEmpty()) {
            if (inString_) {
                const qsizetype quote = compact.indexOf(u'"');
                const qsizetype plain = quote < 0 ? compact.size() : quote;
                if (plain > 0) {
                    output_.append(compact.first(plain));
                    lineEnded_ = false;
                }
                compact = compact.sliced(plain);
                if (compact.isEmpty())
                    break;
            }
            put(compact.front());
            compact = compact.sliced(1);
        }
    }

    void put(QChar c) {
        if (!inString_ && (c == u'{' || c == u'[')) {
            if (!lineEnded_)
                output_.appendLineEnd();
            appendIndentation();
            output_.append(c);
            output_.appendLineEnd();
            ++indentation_;
            appendIndentation();
            lineEnded_ = true;
        } else if (!inString_ && c == u',') {
            output_.append(c);
            output_.appendLineEnd();
            appendIndentation();
            lineEnded_ = false;
        } else if (!inString_ && (c == u'}' || c == u']')) {
            if (indentation_ > 0)
                --indentation_;
            if (!lineEnded_)
                output_.appendLineEnd();
            appendIndentation();
            output_.append(c);
            output_.appendLineEnd();
            lineEnded_ = true;
        } else {
            output_.append(c);
            lineEnded_ = false;
        }
        if (c == u'"')
            inString_ = !inString_;
    }

private:
    static constexpr qsizetype IndentationUnit = 2;

    void appendIndentation() { output_.appendBlanks(indentation_ * IndentationUnit); }

    Output& output_;
    qsizetype indentation_ = 0; // in units
    bool lineEnded_ = true;
    bool inString_ = false;
};
