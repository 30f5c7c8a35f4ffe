#include "app/ApplicationIcon.h"
#include "app/InformationOptions.h"
#include "app/SettingsDialog.h"
#include "app/StartUp.h"
#include "app/TForm2.h"
#include "lookup/settings/Settings.h"

#include <QApplication>
#include <QTimer>

using namespace nifcheck;

int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode = AnswerInformationOptions(argc, argv))
        return *exitCode;
    QApplication application(argc, argv);
    application.setWindowIcon(ApplicationIcon());
    // Wayland has no window icons: the desktop shows the icon and name of the desktop
    // entry that the window's application id names.
    QGuiApplication::setDesktopFileName(QStringLiteral(NIFCHECK_APP_ID));

    // `nifcheck --settings`: the settings dialog alone; 0 when saved, 1 when cancelled.
    if (QApplication::arguments().contains(QStringLiteral("--settings"))) {
        SettingsDialog dialog;
        return dialog.exec() == QDialog::Accepted ? 0 : 1;
    }
    // Without a host the lookups cannot work: the dialog opens once over the new window.
    const bool offerSettings = ReadSettings().LookupHost.isEmpty();
    return RunMainWindow(application, [offerSettings] {
        auto window = std::make_unique<TForm2>();
        if (offerSettings)
            QTimer::singleShot(0, window.get(), &TForm2::openSettings);
        return window;
    });
}
