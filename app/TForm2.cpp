#include "TForm2.h"

#include "ApplicationTitle.h"
#include "BusyCursor.h"
#include "FailureReport.h"
#include "LogicalFont.h"
#include "LookupAddress.h"
#include "LookupModule.h"
#include "NumberFieldValidator.h"
#include "ObterDadosOnline.h"
#include "SettingsDialog.h"
#include "ValidarNIF.h"
#include "ui_TForm2.h"

#include <QScopedValueRollback>
#include <QShortcut>

namespace {

// An edit field gets the font of logical height `height` and becomes one text line high:
// the font's cell plus 8 pixels of border. Its place and width stay.
void setEditFonts(std::initializer_list<QLineEdit*> edits, int height)
{
    const QFont font = LogicalFont(height);
    const int lineHeight = LogicalFontCellHeight(height, font) + 8;
    for (QLineEdit* edit : edits) {
        edit->setFont(font);
        edit->setGeometry(edit->x(), edit->y(), edit->width(), lineHeight);
    }
}

bool isValidNumber(const QString& text)
{
    const QStringView view(text);
    return ValidarNIF(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace

TForm2::TForm2(const SettingsInForce& settings, std::unique_ptr<NotificationBackEnd> notifications,
               const HttpSettings& http)
    : ui(std::make_unique<Ui::TForm2>()), settings_(settings), http_(http),
      TrayIcon1(ApplicationTitle(), QApplication::windowIcon(), std::move(notifications))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(497, 363);
    applyFontsAndColours();

    ui->Edit1->setValidator(new NumberFieldValidator(ui->Edit1));
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::onButton1Clicked);
    auto* settingsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settingsShortcut, &QShortcut::activated, this, &TForm2::openSettings);
    TrayIcon1.setBalloonAction(QStringLiteral("Configurar"), [this] { openSettings(); });
    ui->Edit1->setFocus();
    ui->Edit1->selectAll();
}

TForm2::~TForm2() = default;

void TForm2::applyFontsAndColours()
{
    setFont(LogicalFont(-11));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    setEditFonts({ui->Edit1, ui->Edit2}, -40);
    ui->Button1->setFont(LogicalFont(30, true));
    setEditFonts({ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9}, 20);

    QPalette shapePalette = ui->Shape1->palette();
    shapePalette.setColor(QPalette::Window, Qt::white);
    shapePalette.setColor(QPalette::WindowText, Qt::black);
    ui->Shape1->setPalette(shapePalette);
}

void TForm2::onButton1Clicked()
{
    if (commandRunning)
        return;
    const QScopedValueRollback running(commandRunning, true);
    try {
        Button1Click();
    } catch (...) {
        ShowFailureReport(this, std::current_exception());
    }
}

void TForm2::openSettings()
{
    if (settingsDialog_) {
        settingsDialog_->raise();
        settingsDialog_->activateWindow();
        return;
    }
    settingsDialog_ = new SettingsDialog(this);
    settingsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    settingsDialog_->setWindowModality(Qt::WindowModal);
    connect(settingsDialog_, &QDialog::accepted, this, [this] { lookup.reset(); });
    settingsDialog_->open();
}

OnlineLookup& TForm2::lookupInForce()
{
    const QString host = settings_.lookupHost();
    const QDateTime changedAt = settings_.changedAt();
    if (!lookup || host != lookupHost_ || changedAt != lookupSettingsChangedAt_) {
        lookup.reset();
        lookup = CreateOnlineLookup(host, settings_.accessKey(), http_);
        lookupHost_ = host;
        lookupSettingsChangedAt_ = changedAt;
    }
    return *lookup;
}

void TForm2::Button1Click()
{
    address = LookupAddress(settings_.lookupHost(), ui->Edit1->text());

    valida = isValidNumber(ui->Edit1->text()) ? QStringLiteral("-1") : QStringLiteral("0");
    if (valida == u"0") {
        ui->Edit2->setText(QStringLiteral("Invalido"));
        ShowDetailLabels(*this); // no earlier number's details next to this verdict
    }
    if (valida == u"-1") {
        ui->Edit2->setText(QStringLiteral("Valido"));
        const BusyCursor busy;
        ObterDadosOnline(lookupInForce(), ui->Edit1->text(), TrayIcon1, fields, *this);
    }
}

void TForm2::setDetailText(std::size_t row, const QString& text)
{
    QLineEdit* const details[] = {ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9};
    details[row]->setText(text);
}

void TForm2::paintNow()
{
    repaint();
}
