#pragma once
// The program's one window: the number field, the "Validar NIF" button, the
// verdict field and six read-only detail fields. A click runs the validate
// command; a failure that escapes it goes to the standard failure report.
// While a lookup waits the window repaints and answers the desktop, and takes no
// input until the command has returned; a click that reaches the button meanwhile
// anyway (an accessibility action) starts nothing.

#include "DetailFieldsView.h"
#include "HttpSettings.h"
#include "LookupFields.h"
#include "NotificationBackEnd.h"
#include "OnlineLookup.h"
#include "Settings.h"
#include "TTrayIcon.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget, private DetailFieldsView {
    Q_OBJECT
public:
    // `notifications` replaces the desktop's notification facility and `http` the lookup
    // client's limits (tests only).
    explicit TForm2(const Settings& settings,
                    std::unique_ptr<NotificationBackEnd> notifications = nullptr,
                    const HttpSettings& http = {});
    ~TForm2() override;

    // The last verdict text, "-1" or "0" (empty before the first click).
    const QString& verdictText() const { return valida; }
    // The lookup address of the last click (empty before the first one).
    const QString& lookupAddress() const { return address; }

private:
    void onButton1Clicked();
    // The validate command: address, check, verdict and, for a valid number, the lookup.
    void Button1Click();
    void applyFontsAndColours();

    void setDetailText(std::size_t row, const QString& text) override;
    void paintNow() override;

    std::unique_ptr<Ui::TForm2> ui;
    const Settings settings;
    const HttpSettings http;
    QString address;
    // Made by the first lookup: that loads the lookup module.
    std::unique_ptr<OnlineLookup> lookup;
    TTrayIcon TrayIcon1;
    QString valida;
    LookupFields fields;
    bool commandRunning = false;
};
