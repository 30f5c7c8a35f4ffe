#pragma once
// The shell examples of a document as its reader sees them: the fenced `sh` blocks of a
// Markdown file, or the .EX/.EE blocks of a manual page's source, that hold lines starting
// with "$ ". Each command is its "$ " line and the lines it continues on (after a line that
// ends in '\' or '|'), with the lines shown under it up to the next command.
//
// Comments that the reader does not see, <!-- example ... --> in Markdown and .\" example ...
// in a manual page, say what the next block needs:
//   example files: NAME ...          these files of tests/data/examples go in first
//   example setup: WHAT              the test prepares what it knows by this text
//   example skip "PREFIX": REASON    the block's commands that start with PREFIX are not run
// An example comment of another form, one with no example block after it, a skip that
// matches no command and an escape of the manual page that is not read here throw
// std::runtime_error naming the line.

#include <QString>
#include <QStringList>

#include <vector>

namespace nifcheck {

struct DocumentedCommand {
    int line = 0;        // of its "$ " line, from 1
    QString text;        // without "$ ", its lines joined with LF
    QString shownOutput; // the lines shown under it, each ending in LF
    QString skipReason;  // set: the command is not run, for this reason
};

struct DocumentedBlock {
    int line = 0; // of its first line, from 1
    QStringList files;
    QStringList setups;
    std::vector<DocumentedCommand> commands;
};

std::vector<DocumentedBlock> markdownExamples(const QString& text);
std::vector<DocumentedBlock> manualPageExamples(const QString& text);

} // namespace nifcheck
