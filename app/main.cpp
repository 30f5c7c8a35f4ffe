#include "ApplicationIcon.h"
#include "Settings.h"
#include "StartUp.h"
#include "TForm2.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setWindowIcon(ApplicationIcon());
    const Settings settings = ReadSettings();
    return RunMainWindow(application, [&] { return std::make_unique<TForm2>(settings); });
}
