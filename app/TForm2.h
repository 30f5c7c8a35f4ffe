#pragma once
// The program's one window: the number field, the "Validar NIF" button, the verdict field,
// six read-only detail fields and a status line under them.
// - The number field keeps the compact form of what is typed or pasted (NumberFieldValidator).
// - A click runs the validate command; F5 runs it asking the service anew, under the quota.
//   An invalid number puts the detail fields' labels back; a failure that escapes the command
//   goes to the standard failure report.
// - Lookups are metered (MeteredLookup) with the user's answer store, quota and MaxAge.
// - While a lookup waits the window repaints and answers the desktop, and takes no input
//   until the command has returned; a click that reaches the button meanwhile anyway (an
//   accessibility action) starts nothing.
// - The lookup is made when a lookup starts, from the settings in force then, and made anew
//   when the settings changed (the host, the settings file, or a save in the settings
//   dialog); the access key is read when a lookup first needs it.
// - Ctrl+, and the failure notice's action "Configurar" open the settings dialog.

#include "app/flow/DetailFieldsView.h"
#include "app/flow/LookupFields.h"
#include "app/notification/NotificationBackEnd.h"
#include "app/notification/TTrayIcon.h"
#include "lookup/api/AnswerStore.h"
#include "lookup/api/HttpSettings.h"
#include "lookup/api/OnlineLookup.h"
#include "lookup/settings/LookupSetup.h"
#include "lookup/settings/Settings.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TForm2;
}

namespace nifcheck {

class SettingsDialog;

class TForm2 : public QWidget, private DetailFieldsView {
    Q_OBJECT
public:
    // Lookups take the user's settings, read anew for each, or `fixedSettings` (host and key,
    // without a quota or an answer store). `notifications` replaces the desktop's notification
    // facility and `http` the lookup client's limits (tests only).
    explicit TForm2(std::optional<Settings> fixedSettings = std::nullopt,
                    std::unique_ptr<NotificationBackEnd> notifications = nullptr,
                    const HttpSettings& http = {});
    ~TForm2() override;

    // Whether the number of the last click was valid (nothing before the first click).
    std::optional<bool> verdict() const { return verdict_; }
    // The lookup address of the last click (empty before the first one).
    const QString& lookupAddress() const { return address; }

    // Opens the settings dialog as a sheet over the window (or raises the open one).
    void openSettings();

private:
    // Whether a lookup may show a kept answer (a click) or asks the service anew (F5).
    enum class Answer { KeptOrFresh, Fresh };
    // The validate command: address, check, verdict and, for a valid number, the lookup.
    // One at a time; a failure that escapes it goes to the failure report.
    void validate(Answer answer);
    void applyFontsAndColours();
    // The settings in force now.
    LookupSetup setupInForce() const;
    // The lookup for the settings in force, made anew when they changed.
    OnlineLookup& lookupInForce(LookupSetup& setup);
    // The answer store at the settings' place, opened once; none when it cannot be (the
    // reason in storeFailure_) or for fixed settings. A store server that it reaches is
    // given the answers that the local file holds for it.
    AnswerStore* storeInForce(const LookupSetup& setup);
    void lookUp(LookupSetup& setup, const QString& number, Answer answer);

    void setDetailText(std::size_t row, const QString& text) override;
    void setStatusText(const QString& text) override;
    void paintNow() override;

    std::unique_ptr<Ui::TForm2> ui;
    const std::optional<Settings> fixedSettings_;
    const HttpSettings http_;
    QString address;
    // Made when a lookup starts (that loads the lookup module), anew once the settings
    // changed.
    std::unique_ptr<OnlineLookup> lookup;
    QString lookupHost_;
    SettingInForce<QString> lookupKey_; // the key of `lookup`; a secret: never shown or logged
    std::unique_ptr<AnswerStore> store_;
    QString storeLocation_;
    QString storeFailure_;
    // A lookup kept answers in the local file while the store server could not be reached.
    bool holdsAnswersForServer_ = false;
    QDateTime lookupSettingsChangedAt_;
    QPointer<SettingsDialog> settingsDialog_;
    TTrayIcon TrayIcon1;
    std::optional<bool> verdict_;
    LookupFields fields;
    bool commandRunning = false;
};

} // namespace nifcheck
