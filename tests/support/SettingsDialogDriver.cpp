/*
 * Sends key events to the dialog's widgets, found by their object names, and reads their texts
 * back. waitForDialog searches the application's top-level windows, so it finds the dialog
 * whichever way it was opened, and openedFrom ends with it. The typing, pressing and reading
 * methods need a dialog that still exists, which isOpen tells.
 */
#include "tests/support/SettingsDialogDriver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace nifcheck {

namespace {

void typeOver(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    // The selected text is deleted by a key of its own, so that an empty text leaves the field
    // empty: keyClicks would then type nothing.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Where the dialog's keys go: its focus widget, whichever window is active.
QWidget* focusOf(SettingsDialog* dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

} // namespace

SettingsDialogDriver SettingsDialogDriver::openedFrom(TForm2& window)
{
    // A window's shortcuts work in the active window; only on X11 can a test activate one
    // (a Wayland compositor activates windows on the user's input alone).
    if (QGuiApplication::platformName() == u"xcb") {
        window.activateWindow();
        // Without the active window the shortcut would not fire; the driver then holds no dialog
        // and isOpen is false.
        if (!QTest::qWaitForWindowActive(&window))
            return SettingsDialogDriver(nullptr);
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    } else {
        window.openSettings();
    }
    return SettingsDialogDriver(waitForDialog());
}

SettingsDialog* SettingsDialogDriver::waitForDialog(int timeoutMs)
{
    SettingsDialog* found = nullptr;
    // qWaitFor handles events between its checks, so a dialog that is still being opened can
    // appear meanwhile.
    const bool shown = QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<SettingsDialog*>(widget);
                if (dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        timeoutMs);
    // Visible is only Qt's own state; waiting for exposure makes sure the window system has shown
    // the window before keys are sent.
    return shown && QTest::qWaitForWindowExposed(found) ? found : nullptr;
}

void SettingsDialogDriver::type(const QString& host, const QString& accessKey)
{
    typeOver(dialog_->findChild<QLineEdit*>(QStringLiteral("host")), host);
    typeOver(dialog_->findChild<QLineEdit*>(QStringLiteral("accessKey")), accessKey);
}

bool SettingsDialogDriver::save()
{
    // The key may close and even delete the dialog; the QPointer then turns null, which counts as
    // closed.
    const QPointer<SettingsDialog> dialog(dialog_);
    QTest::keyClick(focusOf(dialog_), Qt::Key_Return);
    return !dialog || !dialog->isVisible();
}

void SettingsDialogDriver::cancel()
{
    QTest::keyClick(focusOf(dialog_), Qt::Key_Escape);
}

QString SettingsDialogDriver::host() const
{
    return dialog_->findChild<QLineEdit*>(QStringLiteral("host"))->text();
}

QString SettingsDialogDriver::accessKey() const
{
    return dialog_->findChild<QLineEdit*>(QStringLiteral("accessKey"))->text();
}

QString SettingsDialogDriver::message() const
{
    const auto* label = dialog_->findChild<QLabel*>(QStringLiteral("message"));
    // isVisible is also false when a parent is hidden, so a closed dialog gives no message either.
    return label->isVisible() ? label->text() : QString();
}

QString SettingsDialogDriver::keyPlace() const
{
    return dialog_->findChild<QLabel*>(QStringLiteral("keyPlace"))->text();
}

} // namespace nifcheck
