/*
 * Collects the shell examples of a Markdown text or a manual page source, line by line. Each
 * reader is a small state machine: outside an example it hands the example comments to a
 * PendingComments, inside one it gathers lines until the closing line, and then addBlock turns
 * them into commands and attaches the comments. Manual page lines are unescaped before commandsOf
 * sees them, so both formats share the rules for commands. A comment that cannot be used throws
 * with its line number instead of being dropped.
 */
#include "tests/support/DocumentedExamples.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace nifcheck {

namespace {

// Ends the whole reading: nothing here catches the exception, so a caller gets either every block
// or none.
[[noreturn]] void fail(int line, const QString& why)
{
    throw std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(why).toStdString());
}

// What the example comments say about the next block, gathered until it comes.
class PendingComments {
public:
    // Expects the comment without its "example" lead. The forms are tried in turn, and repeated
    // comments add up until the next block takes them: "files: a.txt b.txt" followed by "files:
    // c.txt" gives three names.
    void add(int line, const QString& comment)
    {
        static const QRegularExpression files(QStringLiteral("^files: (\\S.*)$"));
        static const QRegularExpression setup(QStringLiteral("^setup: (\\S.*)$"));
        static const QRegularExpression skip(QStringLiteral("^skip \"([^\"]+)\": (\\S.*)$"));
        if (const auto match = files.match(comment); match.hasMatch())
            files_ += match.captured(1).split(u' ', Qt::SkipEmptyParts);
        else if (const auto match = setup.match(comment); match.hasMatch())
            setups_.append(match.captured(1));
        else if (const auto match = skip.match(comment); match.hasMatch())
            skips_.push_back(Skip{line, match.captured(1), match.captured(2)});
        else
            fail(line, QStringLiteral("an example comment of no known form: ") + comment);
        // Only the first waiting comment's line is kept, so that checkNone points to the start of
        // a group of comments.
        if (!firstLine_)
            firstLine_ = line;
    }

    // Hands the comments to `block`, whose commands are all in.
    void applyTo(DocumentedBlock& block)
    {
        // Taking the lists out by exchange leaves them empty, so nothing carries over to the block
        // after this one.
        block.files = std::exchange(files_, {});
        block.setups = std::exchange(setups_, {});
        for (const Skip& skip : std::exchange(skips_, {})) {
            bool matched = false;
            for (DocumentedCommand& command : block.commands) {
                if (command.text.startsWith(skip.prefix)) {
                    // One skip can mark several commands. When two skips match the same command,
                    // the later one's reason stands.
                    command.skipReason = skip.reason;
                    matched = true;
                }
            }
            if (!matched)
                fail(skip.line,
                     QStringLiteral("no command of the next block starts with ") + skip.prefix);
        }
        firstLine_.reset();
    }

    // Throws when comments wait for a block that did not come.
    void checkNone() const
    {
        if (firstLine_)
            fail(*firstLine_, QStringLiteral("an example comment with no example block after it"));
    }

private:
    struct Skip {
        int line;
        QString prefix;
        QString reason;
    };

    QStringList files_;
    QStringList setups_;
    std::vector<Skip> skips_;
    std::optional<int> firstLine_;
};

// The commands of a block of lines that starts at `firstLine`; none when no line starts with
// "$ ".
std::vector<DocumentedCommand> commandsOf(const QStringList& lines, int firstLine)
{
    std::vector<DocumentedCommand> commands;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        if (!line.startsWith(QStringLiteral("$ "))) {
            // The first line decides: unless it starts with "$ ", the whole block counts as having
            // no commands, even if such lines follow.
            if (commands.empty())
                return {}; // a block of another kind, or text before its first command
            commands.back().shownOutput += line + u'\n';
            continue;
        }
        // The number is taken before the loop below moves `index` on, so a command keeps the line
        // of its "$ ". With `firstLine` 10 and `index` 2 it is 12.
        DocumentedCommand command{int(firstLine + index), line.mid(2), {}, {}};
        // The test looks at the end of the text gathered so far, which is the line joined last, so
        // a chain of continued lines is followed to its end. The '\' and the LF stay in the text,
        // as a shell would read them. A joined line is not checked for "$ ", and the end of the
        // block also ends the command.
        while ((command.text.endsWith(u'\\') || command.text.endsWith(u'|')) &&
               index + 1 < lines.size())
            command.text += u'\n' + lines[++index];
        commands.push_back(std::move(command));
    }
    return commands;
}

// The block's examples, under the comments before it; a block without them takes none.
void addBlock(std::vector<DocumentedBlock>& blocks, PendingComments& comments,
              const QStringList& lines, int firstLine)
{
    DocumentedBlock block{firstLine, {}, {}, commandsOf(lines, firstLine)};
    // Comments may not wait past an `sh` or .EX block without commands: checkNone throws if there
    // are some, so they cannot end up on a later, unrelated block.
    if (block.commands.empty()) {
        comments.checkNone();
        return;
    }
    comments.applyTo(block);
    blocks.push_back(std::move(block));
}

// A line of a manual page's .EX block as the reader sees it.
QString unescapedManualLine(const QString& line, int lineNumber)
{
    // Font changes and "\&" show nothing on the page, hence their empty texts. No entry is the
    // start of another, so the order of the list does not matter.
    static const QList<std::pair<QString, QString>> escapes = {
        {QStringLiteral("\\-"), QStringLiteral("-")},
        {QStringLiteral("\\(aq"), QStringLiteral("'")},
        {QStringLiteral("\\(dq"), QStringLiteral("\"")},
        {QStringLiteral("\\e"), QStringLiteral("\\")},
        {QStringLiteral("\\&"), QString()},
        {QStringLiteral("\\fB"), QString()},
        {QStringLiteral("\\fI"), QString()},
        {QStringLiteral("\\fR"), QString()},
        {QStringLiteral("\\fP"), QString()},
    };
    QString text;
    for (qsizetype index = 0; index < line.size();) {
        if (line[index] != u'\\') {
            text += line[index++];
            continue;
        }
        const auto escape = std::find_if(escapes.begin(), escapes.end(), [&](const auto& known) {
            return QStringView(line).mid(index).startsWith(known.first);
        });
        // Reads a character given by its code: "\[u00E9]" becomes U+00E9 and moves `index` on by
        // 8. Four hex digits fit one QChar.
        static const QRegularExpression character(QStringLiteral("^\\\\\\[u([0-9A-F]{4})\\]"));
        if (const auto match = character.match(QStringView(line).mid(index)); match.hasMatch()) {
            text += QChar(match.captured(1).toUShort(nullptr, 16));
            index += match.capturedLength();
            continue;
        }
        // Checked only after the character form has failed, as that form is not in the list.
        // Throwing keeps a half-read escape out of a command that a test may run.
        if (escape == escapes.end())
            fail(lineNumber, QStringLiteral("an escape not read here: ") + line.mid(index, 4));
        text += escape->second;
        index += escape->first.size();
    }
    return text;
}

} // namespace

// Fence lines are compared whole, and everything between "```sh" and "```" is taken as block text,
// so an example comment shown inside a fence is not obeyed.
std::vector<DocumentedBlock> markdownExamples(const QString& text)
{
    static const QRegularExpression comment(QStringLiteral("^<!-- example (.*) -->$"));
    std::vector<DocumentedBlock> blocks;
    PendingComments comments;
    std::optional<int> fenceStart;
    QStringList fenced;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        const int lineNumber = int(index + 1);
        if (fenceStart) {
            if (line == QStringLiteral("```")) {
                addBlock(blocks, comments, fenced, *fenceStart);
                fenceStart.reset();
                fenced.clear();
            } else {
                fenced.append(line);
            }
        } else if (line == QStringLiteral("```sh")) {
            // The block's line is the one after the fence, which is also index 0 of `fenced`;
            // commandsOf relies on that for its line numbers.
            fenceStart = lineNumber + 1;
        } else if (line.startsWith(QStringLiteral("```"))) {
            // No state is kept for such a block, so its closing "```" comes through here too.
            comments.checkNone(); // a block of another language is no example
        } else if (const auto match = comment.match(line); match.hasMatch()) {
            comments.add(lineNumber, match.captured(1));
        } else if (line.contains(QStringLiteral("<!-- example"))) {
            // Catches comments that the whole-line pattern missed, such as an indented one, which
            // would otherwise go unnoticed.
            fail(lineNumber, QStringLiteral("an example comment not on a line of its own"));
        }
    }
    // Comments after the last block have nothing left to apply to.
    comments.checkNone();
    return blocks;
}

std::vector<DocumentedBlock> manualPageExamples(const QString& text)
{
    static const QString comment = QStringLiteral(".\\\" example ");
    std::vector<DocumentedBlock> blocks;
    PendingComments comments;
    std::optional<int> exampleStart;
    QStringList shown;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        const int lineNumber = int(index + 1);
        if (exampleStart) {
            if (line == QStringLiteral(".EE")) {
                addBlock(blocks, comments, shown, *exampleStart);
                exampleStart.reset();
                shown.clear();
            } else {
                // Unescaping comes before the search for commands because it can change how a line
                // ends: a final "\e" becomes '\', which makes commandsOf join the next line.
                shown.append(unescapedManualLine(line, lineNumber));
            }
        } else if (line == QStringLiteral(".EX")) {
            exampleStart = lineNumber + 1;
        } else if (line.startsWith(comment)) {
            comments.add(lineNumber, line.mid(comment.size()));
        }
    }
    comments.checkNone();
    return blocks;
}

} // namespace nifcheck
