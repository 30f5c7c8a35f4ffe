// The window on a metered key: a click on "Validar NIF" until the details show, once the
// lookup module is loaded, for a kept answer (shown from the answer store without a
// request) beside a fresh one (MaxAge=0: a request to a loopback server for a typical
// 2 KB answer). Prints the median of each in milliseconds; the kept one is meant to stay
// within 30 ms. Run it on an X server: xvfb-run -a build/default/bench/kept_answer_bench [clicks]
#include "app/TForm2.h"
#include "bench/TypicalAnswer.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace nifcheck {

namespace {

// The median time of `clicks` clicks for the number in the field, after one unmeasured
// click that loads the module and keeps the answer.
double medianClickMs(TForm2& window, int clicks)
{
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Button1"));
    button->click();
    std::vector<double> times;
    for (int i = 0; i < clicks; ++i) {
        const auto start = std::chrono::steady_clock::now();
        button->click();
        QApplication::processEvents();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    const QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("state"))));
    qunsetenv("NIFCHECK_LOOKUP_HOST");
    qunsetenv("NIFCHECK_ACCESS_KEY");
    QApplication application(argc, argv);
    const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    const LoopbackServer server(
        {{LoopbackServer::response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                   twoKilobytesOfRecords())}},
        LoopbackServer::WhenDone::RepeatLast);
    QSettings settings(scratch.filePath(QStringLiteral("config/nifcheck/nifcheck.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("LookupHost"),
                      QStringLiteral("127.0.0.1:%1").arg(server.port()));
    settings.setValue(QStringLiteral("AccessKey"),
                      QStringLiteral("0123456789abcdef0123456789abcdef"));

    double medians[2] = {};
    const char* const maxAges[2] = {"30d", "0"};
    for (int mode = 0; mode < 2; ++mode) {
        settings.setValue(QStringLiteral("MaxAge"), QString::fromLatin1(maxAges[mode]));
        settings.sync();
        TForm2 window;
        window.show();
        QApplication::processEvents();
        window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("123456789"));
        medians[mode] = medianClickMs(window, clicks);
        // Each click must have shown the details, from where the mode says.
        const QString status = window.findChild<QLabel*>(QStringLiteral("StatusLine"))->text();
        if (!status.startsWith(mode == 0 ? u"Dados guardados" : u"Dados do serviço")) {
            std::fprintf(stderr, "the window shows \"%s\"\n", qPrintable(status));
            return 1;
        }
    }
    std::printf("window click to details, median of %d (ms): kept answer %.2f, fresh answer %.2f\n",
                clicks, medians[0], medians[1]);
    return 0;
}
