#include "TForm2.h"

#include "ApplicationTitle.h"
#include "BusyCursor.h"
#include "FailureReport.h"
#include "LogicalFont.h"
#include "ValidarNIF.h"
#include "ui_TForm2.h"

namespace {

bool isValidNumber(const QString& text)
{
    const QStringView view(text);
    return ValidarNIF(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace

TForm2::TForm2(const Settings& settings, std::unique_ptr<NotificationBackEnd> notifications,
               const HttpSettings& http)
    : ui(std::make_unique<Ui::TForm2>()), lookupHost(settings.LookupHost), RESTClient(http),
      RESTRequest(RESTClient, RESTResponse, settings.AccessKey),
      TrayIcon1(ApplicationTitle(), QApplication::windowIcon(), std::move(notifications)),
      patterns(CompileDetailPatterns())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(497, 363);
    applyFontsAndColours();

    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::onButton1Clicked);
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

    const QFont numberFont = LogicalFont(-40);
    ui->Edit1->setFont(numberFont);
    ui->Edit2->setFont(numberFont);
    ui->Button1->setFont(LogicalFont(30, true));
    const QFont detailFont = LogicalFont(20);
    for (QLineEdit* detail : {ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9})
        detail->setFont(detailFont);

    QPalette shapePalette = ui->Shape1->palette();
    shapePalette.setColor(QPalette::Window, Qt::white);
    shapePalette.setColor(QPalette::WindowText, Qt::black);
    ui->Shape1->setPalette(shapePalette);
}

void TForm2::onButton1Clicked()
{
    try {
        Button1Click();
    } catch (...) {
        ShowFailureReport(this, std::current_exception());
    }
}

void TForm2::Button1Click()
{
    RESTClient.setBaseURL(QStringLiteral("http://") + lookupHost + QStringLiteral("/?json=1&q=") +
                          ui->Edit1->text());

    valida = isValidNumber(ui->Edit1->text()) ? QStringLiteral("-1") : QStringLiteral("0");
    if (valida == u"0")
        ui->Edit2->setText(QStringLiteral("Invalido"));
    if (valida == u"-1") {
        ui->Edit2->setText(QStringLiteral("Valido"));
        const BusyCursor busy;
        ObterDadosOnline({RESTRequest, RESTResponse, TrayIcon1, patterns}, fields, *this);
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
