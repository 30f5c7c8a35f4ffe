#pragma once
// Lays out the compact form of a JSON value, one character after another: every member on a
// line of its own, CR LF line ends, two blanks of indentation per open bracket. Only brackets,
// commas and double quotes steer it, and every double quote flips the in-string state, also one
// that a backslash precedes.
// The output is a policy with append(QChar), append(QStringView), appendLineEnd() and
// appendBlanks(count), so that the same pass can count the characters first and write them next.

#include <QChar>
#include <QStringView>

namespace nifcheck {

template <typename Output> class JsonLayout {
public:
    explicit JsonLayout(Output& output) : output_(output) {}

    // Takes a run of the compact form that holds no double quote. Inside a string each of its
    // characters would only be appended, so the whole run goes out at once.
    void operator()(QStringView run)
    {
        Q_ASSERT(!run.contains(u'"'));
        if (!inString_) {
            for (const QChar c : run)
                put(c);
        } else if (!run.isEmpty()) {
            output_.append(run);
            lineEnded_ = false;
        }
    }

    // Takes the next character of the compact form.
    void operator()(QChar c) { put(c); }

    // One character of the compact form, by the layout rules in order.
    void put(QChar c)
    {
        if (!inString_ && (c == u'{' || c == u'[')) {
            // an opening bracket: on a line of its own, then one unit more indentation
            if (!lineEnded_)
                output_.appendLineEnd();
            appendIndentation();
            output_.append(c);
            output_.appendLineEnd();
            ++indentation_;
            appendIndentation();
            lineEnded_ = true;
        } else if (!inString_ && c == u',') {
            // a comma ends its line; the next one starts indented
            output_.append(c);
            output_.appendLineEnd();
            appendIndentation();
            lineEnded_ = false;
        } else if (!inString_ && (c == u'}' || c == u']')) {
            // a closing bracket: one unit less indentation, on a line of its own
            if (indentation_ > 0)
                --indentation_;
            if (!lineEnded_)
                output_.appendLineEnd();
            appendIndentation();
            output_.append(c);
            output_.appendLineEnd();
            lineEnded_ = true;
        } else {
            // anything else, and everything inside a string, as it is
            output_.append(c);
            lineEnded_ = false;
        }
        // every double quote flips the in-string state, escaped or not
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

} // namespace nifcheck
