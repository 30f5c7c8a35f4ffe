// The real window doing at most one lookup against the loopback server, for heap
// measurements under valgrind's massif or heaptrack (bench/massif_lookup.sh):
//   lookup_heap_driver none      the window is shown, nothing is looked up
//   lookup_heap_driver records   one lookup of a 2 KB records answer
//   lookup_heap_driver bounded   one lookup whose answer streams on until the 16 MiB
//                                body bound ends it
// Prints the six detail fields afterwards.
#include "app/TForm2.h"
#include "bench/TypicalAnswer.h"
#include "tests/support/LoopbackServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

namespace nifcheck {

namespace {

LoopbackServer::Answer answerFor(const QByteArray& mode)
{
    if (mode == "bounded")
        return {.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                .fillerBytes = qint64(1) << 30,
                .close = true};
    return {LoopbackServer::response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n",
                                     twoKilobytesOfRecords())};
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("records");
    if (mode != "none" && mode != "records" && mode != "bounded") {
        std::fprintf(stderr, "usage: lookup_heap_driver [none|records|bounded]\n");
        return 2;
    }
    LoopbackServer server({answerFor(mode)});
    TForm2 window(Settings{QStringLiteral("127.0.0.1:%1").arg(server.port()),
                           QStringLiteral("0123456789abcdef0123456789abcdef")});
    window.show();
    QApplication::processEvents();
    if (mode != "none") {
        window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("123456789"));
        window.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        QApplication::processEvents();
    }
    for (const char* name : {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9"})
        std::printf("%s: %s\n", name,
                    qPrintable(window.findChild<QLineEdit*>(QLatin1StringView(name))->text()));
    return 0;
}
