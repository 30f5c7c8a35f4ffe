#pragma once
// A mode of `nifcheck-cli store`, typed after it as git's are (`store clear --ledger`): its
// name, its own options, help text and arguments, and what it does. StoreCommand dispatches
// to the mode by name.

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

class QCommandLineParser;

namespace nifcheck {

struct StoreMode {
    const char* name;
    // The options it takes besides --help.
    QList<QCommandLineOption> (*options)();
    // Sets its help text and declares its arguments on `parser`.
    void (*describe)(QCommandLineParser& parser);
    // Runs with the options that `parser` read and the arguments after the mode's name;
    // returns the exit status.
    int (*run)(const QCommandLineParser& parser, const QStringList& arguments);
};

// Each in a file of its own (StoreStatsMode.cpp, ...).
extern const StoreMode StoreStatsMode;
extern const StoreMode StoreForgetMode;
extern const StoreMode StoreClearMode;
extern const StoreMode StoreCopyMode;
extern const StoreMode StoreShowMode;

} // namespace nifcheck
