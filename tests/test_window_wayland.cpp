// The real program as a Wayland compositor meets its window: the requests that make
// its toplevel, read from the client's own protocol log (WAYLAND_DEBUG).
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace nifcheck {

namespace {

// The requests the client sent to its toplevels, such as set_title("x").
QByteArrayList toplevelRequests(const QByteArray& log)
{
    QByteArrayList requests;
    for (const QByteArray& line : log.split('\n')) {
        const qsizetype toplevel = line.indexOf("-> xdg_toplevel@");
        const qsizetype dot = toplevel < 0 ? -1 : line.indexOf('.', toplevel);
        if (dot >= 0)
            requests << line.mid(dot + 1).trimmed();
    }
    return requests;
}

// Its caption, a fixed size, and the application id that names the desktop entry
// the package installs, through which the desktop shows the program's icon and name
// (Wayland has no window icons).
TEST(WaylandWindow, ToplevelHasItsCaptionFixedSizeAndDesktopEntry)
{
    if (QGuiApplication::platformName() != u"wayland")
        GTEST_SKIP() << "runs on a Wayland compositor (scripts/on-weston)";
    QTemporaryDir configHome;
    ASSERT_TRUE(configHome.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DEBUG", "client");
    environment.insert("NIFCHECK_LOOKUP_HOST", "lookup.invalid");
    environment.insert("XDG_CONFIG_HOME", configHome.path());
    environment.insert("XDG_STATE_HOME", configHome.path() + "/state");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NIFCHECK_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted());

    QByteArray log;
    const bool configured = QTest::qWaitFor(
        [&] {
            log += program.readAllStandardError();
            return log.contains("xdg_toplevel@") && log.contains(".configure(");
        },
        20'000);
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(configured) << "the program made no toplevel that the compositor configured";

    const QByteArrayList requests = toplevelRequests(log);
    for (const char* request :
         {"set_title(\"Validar NIF's\")", "set_app_id(\"io.github.nifcheck.NifCheck\")",
          "set_min_size(497, 385)", "set_max_size(497, 385)"})
        EXPECT_TRUE(requests.contains(request)) << request;
}

} // namespace

} // namespace nifcheck
