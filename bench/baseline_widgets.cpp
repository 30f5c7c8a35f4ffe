// The floor for nifcheck's start-up: a minimal Qt Widgets window of the same size.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.setFixedSize(497, 385);
    window.show();
    return application.exec();
}
