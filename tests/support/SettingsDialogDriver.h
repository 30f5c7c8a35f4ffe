#pragma once
// The settings dialog driven as a user drives it: opened with Ctrl+, over the window (on
// X11; elsewhere a test cannot activate the window, and the dialog is opened directly) or
// found where it opened by itself, its fields typed over, "Guardar" pressed with Enter
// or "Cancelar" with Escape, and what it shows read back.

#include "app/SettingsDialog.h"
#include "app/TForm2.h"

#include <QPointer>
#include <QString>

namespace nifcheck {

class SettingsDialogDriver {
public:
    // Presses Ctrl+, in `window` and waits (bounded) for the dialog to show.
    static SettingsDialogDriver openedFrom(TForm2& window);
    // The dialog that shows, waiting for it at most `timeoutMs`; nullptr when none does.
    static SettingsDialog* waitForDialog(int timeoutMs = 10'000);

    explicit SettingsDialogDriver(SettingsDialog* dialog) : dialog_(dialog) {}

    SettingsDialog* dialog() const { return dialog_; }
    bool isOpen() const { return dialog_ && dialog_->isVisible(); }

    // Types over the host and the key fields.
    void type(const QString& host, const QString& accessKey);
    // Enter: "Guardar". False when the dialog is still open afterwards.
    bool save();
    // Escape: "Cancelar".
    void cancel();

    QString host() const;
    QString accessKey() const;
    // The message of a refused "Guardar"; empty when none shows.
    QString message() const;
    // The line saying where the key is kept.
    QString keyPlace() const;

private:
    QPointer<SettingsDialog> dialog_;
};

} // namespace nifcheck
