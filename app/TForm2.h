#pragma once
// The program's one window: the number field, the "Validar NIF" button, the
// verdict field and six read-only detail fields. A click runs the validate
// command; a failure that escapes it goes to the standard failure report.

#include "Settings.h"
#include "TRESTClient.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(const Settings& settings, QWidget* parent = nullptr);
    ~TForm2() override;

    // The last verdict text, "-1" or "0" (empty before the first click).
    const QString& verdictText() const { return valida; }
    const TRESTClient& lookupClient() const { return RESTClient; }

private:
    void onButton1Clicked();
    // The validate command: address, check, verdict and, for a valid number, the lookup.
    void Button1Click();
    void applyFontsAndColours();

    std::unique_ptr<Ui::TForm2> ui;
    const Settings settings;
    TRESTClient RESTClient;
    QString valida;
};
