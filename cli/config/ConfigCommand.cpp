/*
 * Checks every option given and holds its value in an optional, and only then hands them all to
 * one SaveSettings call, so a refused value ends the run before anything is saved. An optional
 * without a value means that the option was not given, while one that holds an empty string is a
 * value in its own right, as with an empty --store. Each check returns through fail at the first
 * fault it finds. After a successful save the command may warn that an office-wide store no longer
 * applies, and then reports where the settings and the key went.
 */
#include "cli/config/ConfigCommand.h"

#include "cli/config/TerminalEchoOff.h"
#include "cli/io/Diagnostics.h"
#include "cli/io/IoError.h"
#include "cli/io/LookupSettingOptions.h"
#include "lookup/address/UserPart.h"
#include "lookup/settings/AccessKeyStore.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/Settings.h"
#include "lookup/settings/SettingsFiles.h"
#include "lookup/settings/SettingsRules.h"
#include "lookup/settings/StorePath.h"
#include "lookup/settings/ViesSettings.h"

#include <QCommandLineParser>
#include <QSettings>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

namespace nifcheck {

namespace {

// A longer line is read no further: it cannot be a key.
constexpr std::size_t LongestKeyLine = 1024;

// The first line of standard input without its line end; nothing when it is too long to
// be a key. Asks for it, unseen, when standard input is a terminal. Reads no further than
// the line. Throws IoError when the read fails.
std::optional<QString> readKeyLine()
{
    // Built before the prompt is printed, so the echo is already off when the user starts to
    // answer. Its destructor restores the terminal on every way out of here, the throw included.
    const TerminalEchoOff echoOff(STDIN_FILENO);
    // The prompt goes to standard error, which keeps standard output for the report alone; piped
    // input gets no prompt.
    if (echoOff.isTerminal())
        std::fputs("Access key: ", stderr);
    std::string line;
    // One byte per read, because a larger read could take bytes beyond the line end and they could
    // not be put back on a pipe.
    for (char c;;) {
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        // A handled signal can interrupt the read before a byte arrives; nothing is lost then, so
        // the read is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw IoError("cannot read standard input", errno);
        // End of input ends the line as LF does: a key piped without a final line end is still
        // taken whole, and empty input gives an empty string, not nothing.
        if (count == 0 || c == '\n')
            break;
        // Tested before the byte is added, so a line of exactly 1024 bytes still passes and byte
        // 1025, unless it is LF, gives up. A CR before the LF counts towards the 1024.
        if (line.size() == LongestKeyLine)
            return std::nullopt;
        line += c;
    }
    // Drops a single CR, so "abc" ended by CR LF comes out as "abc"; a CR elsewhere in the line
    // stays in the text.
    if (line.ends_with('\r'))
        line.pop_back();
    return QString::fromStdString(line);
}

QString hostFaultMessage(HostFault fault)
{
    // Without a default case, a compiler that warns about switches can point out an enumerator
    // that has no message yet. The empty return below is reached only by a value that matches no
    // case.
    switch (fault) {
    case HostFault::Empty:
        return QStringLiteral("the host is empty");
    case HostFault::Blanks:
        return QStringLiteral("the host holds blanks");
    case HostFault::Scheme:
        return QStringLiteral("the host may start with http:// or https:// only");
    case HostFault::UserInfo:
        return QStringLiteral("the host holds a user name or password (user:password@), which "
                              "nifcheck never sends; the service knows you by the access key");
    }
    return {};
}

QString whereTheKeyWent(KeyringStore keyring)
{
    // Stored is the one outcome that leaves the key in the keyring; the others all mean the
    // settings file, and differ only in the reason told to the user.
    switch (keyring) {
    case KeyringStore::Stored:
        return QStringLiteral("The access key is in the desktop's keyring\n");
    case KeyringStore::NoKeyring:
        return QStringLiteral("The access key is in the settings file: no keyring (Secret "
                              "Service) is on the session bus\n");
    case KeyringStore::Refused:
        return QStringLiteral("The access key is in the settings file: the desktop's keyring "
                              "refused it (locked, or access denied)\n");
    case KeyringStore::NoAnswer:
        return QStringLiteral("The access key is in the settings file: the desktop's keyring "
                              "did not answer in time\n");
    }
    return {};
}

// The store that an office-wide settings file sets; empty when none does.
QString officeStore()
{
    const QStringList paths = settingsFilePaths();
    // Starts at 1 because the first path does not count as office-wide here. Among the later files
    // the earliest with a store wins.
    for (qsizetype file = 1; file < paths.size(); ++file) {
        const QString store = QSettings(paths[file], QSettings::IniFormat)
                                  .value(QStringLiteral("Store"))
                                  .toString()
                                  .trimmed();
        // The value was trimmed, so a missing entry and one of blanks alone both count as no
        // store, and the search goes on to the next file.
        if (!store.isEmpty())
            return store;
    }
    return {};
}

} // namespace

int runConfig(const SubcommandArguments& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the lookup host, the access key's quota, the age up to which a kept answer\n"
        "is used, where the answers are kept and the VIES settings into the settings file\n"
        "that nifcheck and nifcheck-cli read, keeping its other settings,\n"
        "and the access key into the desktop's keyring, or into that file where no keyring\n"
        "takes it. The key (32 hexadecimal characters, kept in lower case) is read as one\n"
        "line from standard input.\n"
        "Exit status: 0 when written, 2 on an error (the file is then left as it was)."));
    const QCommandLineOption help = helpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("The lookup service's host (its "
                                                       "scheme too when it speaks https)."),
                                        QStringLiteral("HOST"));
    const QCommandLineOption keyOption(
        QStringLiteral("key-stdin"),
        QStringLiteral("Read the access key from standard input, one line."));
    const QCommandLineOption quotaOption = quotaOptionFor(SettingUse::Written);
    const QCommandLineOption maxAgeOption = maxAgeOptionFor(SettingUse::Written);
    const QCommandLineOption storeOption(
        QStringLiteral("store"),
        QStringLiteral("Keep the answers, the request ledger and the service's account of "
                       "the key on the PostgreSQL server at URI "
                       "(postgresql://user@host:port/dbname?sslmode=verify-full), which the "
                       "desks of an office share, so that one quota holds for all of them; "
                       "libpq checks URI before it is written. Empty for the local file, which "
                       "leaves an office-wide store. The password goes in ~/.pgpass, never in "
                       "URI."),
        QStringLiteral("URI"));
    const QCommandLineOption viesServiceOption(
        QStringLiteral("vies-service"),
        QStringLiteral("Ask the EU's VIES register at URL when the lookup service cannot answer, "
                       "and for 'nifcheck-cli vies'; 'default' for the Commission's own "
                       "address, empty never to ask it."),
        QStringLiteral("URL"));
    const QCommandLineOption viesRequesterOption(
        QStringLiteral("vies-requester"),
        QStringLiteral("Your own NIF, sent to VIES so that each answer carries a consultation "
                       "number; empty to send none."),
        QStringLiteral("NIF"));
    parser.addOptions({help, hostOption, keyOption, quotaOption, maxAgeOption, storeOption,
                       viesServiceOption, viesRequesterOption});

    // parse() reports a failure by its result, where process() would print and exit by itself, so
    // the command keeps control of its message and exit status.
    if (!parser.parse(arguments.texts()))
        return failToParse(parser, arguments.texts());
    // Help comes ahead of the checks below, so it is printed even beside a stray argument or a bad
    // value.
    if (parser.isSet(help))
        return printHelp(parser, arguments.name());
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral(
            "config takes no arguments; give the key on standard input with --key-stdin"));
    }
    // A run without any setting to write is a usage error, not a save that changes nothing.
    if (!parser.isSet(hostOption) && !parser.isSet(keyOption) && !parser.isSet(quotaOption) &&
        !parser.isSet(maxAgeOption) && !parser.isSet(storeOption) &&
        !parser.isSet(viesServiceOption) && !parser.isSet(viesRequesterOption))
        return fail(QStringLiteral("give --host HOST, --key-stdin, --quota LIST, --max-age "
                                   "DURATION, --store URI, --vies-service URL, "
                                   "--vies-requester NIF or more of them"));
    // value() returns just the last of several values, so a repeated option would silently drop
    // the earlier ones. --key-stdin is left out because it carries no value, and giving it twice
    // still reads one line.
    for (const QCommandLineOption* option : {&hostOption, &quotaOption, &maxAgeOption, &storeOption,
                                             &viesServiceOption, &viesRequesterOption}) {
        if (parser.values(*option).size() > 1) {
            return fail(
                QStringLiteral("--%1 is given more than once").arg(option->names().constFirst()));
        }
    }

    // Stays without a value when --store is absent; an empty --store sets it to an empty string,
    // which the warning after the save relies on.
    std::optional<QString> store;
    if (parser.isSet(storeOption)) {
        store = parser.value(storeOption).trimmed();
        if (const std::optional<QString> fault = storeLocationFault(*store))
            return fail(*fault);
    }

    std::optional<QString> viesService;
    if (parser.isSet(viesServiceOption)) {
        viesService = parser.value(viesServiceOption).trimmed();
        // The word is swapped for the address before the check, so what gets checked and saved is
        // the address, never "default".
        if (*viesService == u"default")
            viesService = ViesDefaultService;
        if (const std::optional<QString> fault = viesServiceFault(*viesService))
            return fail(*fault);
    }
    std::optional<QString> viesRequester;
    if (parser.isSet(viesRequesterOption)) {
        viesRequester = parser.value(viesRequesterOption).trimmed();
        if (const std::optional<QString> fault = viesRequesterFault(*viesRequester))
            return fail(*fault);
    }

    std::optional<QString> quota;
    if (parser.isSet(quotaOption)) {
        quota = parser.value(quotaOption).trimmed();
        // An empty quota skips the parse and is passed on as an empty string, which SaveSettings
        // can tell from an option not given.
        if (!quota->isEmpty() && !parseQuota(*quota)) {
            return fail(notAQuota(QStringLiteral("--quota"), *quota));
        }
    }

    std::optional<QString> maxAge;
    if (parser.isSet(maxAgeOption)) {
        maxAge = parser.value(maxAgeOption).trimmed();
        // Unlike the quota, an empty text gets no exemption here and has to satisfy parseDuration
        // like any other.
        if (!parseDuration(*maxAge))
            return fail(notADuration(QStringLiteral("--max-age"), *maxAge));
    }

    std::optional<QString> host;
    if (parser.isSet(hostOption)) {
        // Taken as typed, without the trimming the other values get, so FaultOfHost also sees
        // blanks at either end.
        host = parser.value(hostOption);
        if (const std::optional<HostFault> fault = FaultOfHost(*host))
            return fail(hostFaultMessage(*fault));
    }
    std::optional<QString> accessKey;
    // Read after all the other options have passed, so nobody types a key into a command that is
    // about to refuse another value.
    if (parser.isSet(keyOption)) {
        try {
            accessKey = readKeyLine();
        } catch (const IoError& error) {
            return fail(error);
        }
        // Two cases end in the message below: a line too long to be read, and one that
        // KeptAccessKey turns down. From here on the variable holds the form to be kept, not the
        // line as typed. The message does not repeat what was entered.
        if (accessKey)
            accessKey = KeptAccessKey(*accessKey);
        if (!accessKey)
            return fail(
                QStringLiteral("the access key must be 32 hexadecimal characters (0-9, a-f)"));
    }
    SavedSettings saved;
    try {
        saved = SaveSettings(host, accessKey, quota, maxAge, store, viesService, viesRequester);
    } catch (const std::exception& failure) {
        // The lookup module, which reaches the keyring, cannot be loaded.
        return fail(QString::fromUtf8(failure.what()));
    }
    if (saved.failure)
        return fail(*saved.failure);
    // Reached only once the save has succeeded, so the warning tells of a change already made. It
    // needs both an explicitly empty --store and an office file that names a store; a run without
    // --store passes by.
    if (store && store->isEmpty()) {
        if (const QString office = officeStore(); !office.isEmpty()) {
            warn(QStringLiteral("this desk now keeps its answers and requests in the local file "
                                "instead of the office's store %1: the office's shared quota no "
                                "longer counts its requests, nor it the office's")
                     .arg(shownAddress(office)));
        }
    }
    QString report = QStringLiteral("Settings written to %1\n").arg(settingsFilePath());
    // The keyring outcome is reported only when this run was given a key to place.
    if (accessKey)
        report += whereTheKeyWent(saved.keyring);
    return printText(report);
}

} // namespace nifcheck
