#include "ApplicationIcon.h"
#include "Settings.h"
#include "StartUp.h"
#include "TForm2.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setWindowIcon(ApplicationIcon());
    // Wayland has no window icons: the desktop shows the icon and name of the desktop
    // entry that the window's application id names.
    QGuiApplication::setDesktopFileName(QStringLiteral(NIFCHECK_APP_ID));
    const Settings settings = ReadSettings();
    return RunMainWindow(application, [&] { return std::make_unique<TForm2>(settings); });
}
