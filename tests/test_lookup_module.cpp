// The lookup module is loaded when the first lookup starts, and not before: neither
// program links the lookup libraries, a running program maps none of them until a
// lookup is made, and without the module a lookup fails with the loader's reason
// while the check goes on working.
#include "tests/support/ExampleLookup.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScratchConfigHome.h"
#include "tests/support/WindowDriver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

// Thirty-two hexadecimal digits in lower case. Tests in test_lookup_window.cpp show that a key of
// 31 characters, or one with a letter beyond f, sends no request.
const QString AccessKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QStringList Programs = {QStringLiteral(NIFCHECK_EXECUTABLE), QStringLiteral(NIFCHECK_CLI)};
// What only a lookup needs, as file names show it.
const QStringList LookupLibraries = {"nifcheck-lookup", "libcurl", "libsqlite3", "libqt6keychain"};

// Runs the program to its end. A function that returns a value cannot use ASSERT, so a timeout or
// a non-zero exit is recorded and the caller still gets whatever was printed.
QString outputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The process must still be running, because its entry under /proc disappears with it.
QString mapsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    return QString::fromLatin1(maps.readAll());
}

// The lookup libraries that `text` names.
QStringList lookupLibrariesIn(const QString& text)
{
    // Names come out in the order of LookupLibraries and once each, however many segments of a
    // library are mapped, so results can be compared with == against that list or an empty one.
    QStringList found;
    for (const QString& library : LookupLibraries)
        if (text.contains(library))
            found << library;
    return found;
}

// The module brings every one of them.
const QStringList& LoadedByALookup = LookupLibraries;

TEST(LookupModule, NeitherProgramLinksALookupLibrary)
{
    for (const QString& program : Programs) {
        const QString needed = outputOf(QStringLiteral("readelf"), {"-d", program});
        // Without this, empty or unexpected output from readelf would name no lookup library and
        // the expectations below would pass for nothing.
        ASSERT_TRUE(needed.contains(u"(NEEDED)")) << needed.toStdString();
        EXPECT_EQ(lookupLibrariesIn(needed), QStringList()) << program.toStdString();
        // Looked for among the direct dependencies only, since Qt's own core library may bring
        // PCRE2 in and ldd would then list it.
        EXPECT_FALSE(needed.contains(u"libpcre2")) << program.toStdString();
        // readelf shows only what the program itself names; ldd also follows the dependencies of
        // its libraries, so one pulled in indirectly is found too.
        const QString resolved = outputOf(QStringLiteral("ldd"), {program});
        EXPECT_EQ(lookupLibrariesIn(resolved), QStringList()) << program.toStdString();
    }
}

// The window runs inside the test process, so the maps read are the test's own. An earlier lookup
// in the same process could leave the libraries mapped and break the first half.
TEST(LookupModule, TheWindowLoadsItForItsFirstLookup)
{
    LoopbackServer server({ExampleAnswer()});
    WindowDriver driver(Settings{QStringLiteral("127.0.0.1:%1").arg(server.port()), AccessKey});
    ASSERT_TRUE(driver.shown());
    const qint64 self = QCoreApplication::applicationPid();
    // The check digit is wrong: weights 9 down to 2 over 12345678 sum to 156, which leaves 2
    // modulo 11, so the last digit must be 11 - 2 = 9. An invalid number needs no lookup.
    driver.validate(QStringLiteral("123456780"));
    EXPECT_EQ(driver.verdict(), u"Invalido");
    EXPECT_EQ(lookupLibrariesIn(mapsOf(self)), QStringList());

    driver.validate(QStringLiteral("123456789"));
    EXPECT_EQ(driver.details(), ExampleDetails);
    EXPECT_EQ(lookupLibrariesIn(mapsOf(self)), LoadedByALookup);
}

// nifcheck-cli SUBCOMMAND with one number on standard input, left open: the libraries
// mapped once the number's line is out.
QStringList librariesMappedBy(const QStringList& arguments, const QByteArray& expectedLine)
{
    QProcess cli;
    cli.start(QStringLiteral(NIFCHECK_CLI), arguments);
    EXPECT_TRUE(cli.waitForStarted());
    cli.write("123456789\n");
    QByteArray output;
    // Output may arrive in pieces, so reading goes on until a whole line is there. A timeout or an
    // early exit ends the loop too, and the comparison below then shows what did arrive.
    while (!output.contains('\n') && cli.waitForReadyRead(30000))
        output += cli.readAllStandardOutput();
    EXPECT_EQ(output, expectedLine);
    // Must come before the input is closed: end of input lets the program finish, and its maps go
    // with it.
    const QStringList mapped = lookupLibrariesIn(mapsOf(cli.processId()));
    cli.closeWriteChannel();
    EXPECT_TRUE(cli.waitForFinished(30000));
    return mapped;
}

TEST(LookupModule, TheCommandLineLoadsItForLookupsOnly)
{
    const ScratchConfigHome configHome;
    LoopbackServer server({ExampleAnswer()});
    // Set in the test's own environment, which the child processes started below inherit.
    setenv("NIFCHECK_LOOKUP_HOST", qPrintable(QStringLiteral("127.0.0.1:%1").arg(server.port())),
           1);
    setenv("NIFCHECK_ACCESS_KEY", qPrintable(AccessKey), 1);

    EXPECT_EQ(librariesMappedBy({"check"}, "123456789\tvalid\n"), QStringList());
    const QByteArray found = "123456789\tok\t" + ExampleDetails.join(u'\t').toUtf8() + '\n';
    EXPECT_EQ(librariesMappedBy({"lookup"}, found), LoadedByALookup);
}

TEST(LookupModule, WithoutItALookupFailsNamingTheFileAndTheCheckGoesOn)
{
    const ScratchConfigHome configHome;
    // A loopback address, so a request made by mistake would stay on this machine.
    setenv("NIFCHECK_LOOKUP_HOST", "127.0.0.1:1", 1);
    const QTemporaryDir folder;
    // The copy sits in a bin folder because the module is expected under the parent of that
    // folder, as the path built for the message below shows. Only the program is copied.
    const QString cli = folder.filePath(QStringLiteral("bin/nifcheck-cli"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NIFCHECK_CLI), cli));

    QProcess lookup;
    lookup.start(cli, {"lookup", "123456789", "123456780"});
    ASSERT_TRUE(lookup.waitForFinished(30000));
    EXPECT_EQ(lookup.exitCode(), 3);
    const QString module = QStringLiteral("%1/%2/nifcheck-lookup.so")
                               .arg(folder.path(), QStringLiteral(NIFCHECK_MODULE_DIR));
    // The invalid number still gets its own line after the failed one: it is settled without the
    // module, and one failure does not end the run.
    EXPECT_EQ(QString::fromUtf8(lookup.readAllStandardOutput()),
              QStringLiteral("123456789\tfailed\tCannot load %1: cannot open "
                             "shared object file: No such file or directory\n123456780\tinvalid\n")
                  .arg(module));

    QProcess check;
    check.start(cli, {"check", "123456789"});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0);
    EXPECT_EQ(check.readAllStandardOutput(), "123456789\tvalid\n");

    // The store lives in the module; the host setting does not need it.
    QProcess store;
    store.start(cli, {"store", "stats"});
    ASSERT_TRUE(store.waitForFinished(30000));
    // Here the whole command fails, so the reason goes to standard error with status 2, where a
    // failed lookup reports on its output line with status 3.
    EXPECT_EQ(store.exitCode(), 2);
    EXPECT_TRUE(store.readAllStandardError().contains("Cannot load " + module.toUtf8() + ": "));
    QProcess config;
    config.start(cli, {"config", "--host", "example.org"});
    ASSERT_TRUE(config.waitForFinished(30000));
    EXPECT_EQ(config.exitCode(), 0) << config.readAllStandardError().toStdString();
}

} // namespace

} // namespace nifcheck
