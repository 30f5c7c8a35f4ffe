#include "app/TForm2.h"

#include "app/ApplicationTitle.h"
#include "app/BusyCursor.h"
#include "app/FailureReport.h"
#include "app/LogicalFont.h"
#include "app/NumberFieldValidator.h"
#include "app/SettingsDialog.h"
#include "app/flow/AwaitOnWorker.h"
#include "app/flow/ObterDadosOnline.h"
#include "check/ValidarNIF.h"
#include "lookup/address/LookupAddress.h"
#include "lookup/api/StoreError.h"
#include "lookup/loader/LookupModule.h"
#include "lookup/metered/HeldAnswers.h"
#include "lookup/metered/MeteredLookup.h"
#include "lookup/settings/QuotaSetting.h"
#include "lookup/settings/StorePath.h"
#include "lookup/settings/ViesSettings.h"
#include "lookup/vies/ViesLookup.h"
#include "ui_TForm2.h"

#include <QScopedValueRollback>
#include <QShortcut>

namespace nifcheck {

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

// What a screen reader calls the status line while it shows nothing.
const QString StatusLineName = QStringLiteral("Estado dos dados");

bool isValidNumber(const QString& text)
{
    const QStringView view(text);
    return ValidarNIF(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace

TForm2::TForm2(std::optional<Settings> fixedSettings,
               std::unique_ptr<NotificationBackEnd> notifications, const HttpSettings& http)
    : ui(std::make_unique<Ui::TForm2>()), fixedSettings_(std::move(fixedSettings)), http_(http),
      TrayIcon1(ApplicationTitle(), QApplication::windowIcon(), std::move(notifications))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(497, 385);
    applyFontsAndColours();

    ui->Edit1->setValidator(new NumberFieldValidator(ui->Edit1));
    connect(ui->Button1, &QPushButton::clicked, this, [this] { validate(Answer::KeptOrFresh); });
    auto* refreshShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refreshShortcut, &QShortcut::activated, this, [this] { validate(Answer::Fresh); });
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

void TForm2::validate(Answer answer)
{
    if (commandRunning)
        return;
    const QScopedValueRollback running(commandRunning, true);
    try {
        LookupSetup setup = setupInForce();
        address = LookupAddress(setup.host(), ui->Edit1->text());
        verdict_ = isValidNumber(ui->Edit1->text());
        if (!*verdict_) {
            ui->Edit2->setText(QStringLiteral("Invalido"));
            ShowDetailLabels(*this); // no earlier number's details next to this verdict
            return;
        }
        ui->Edit2->setText(QStringLiteral("Valido"));
        const BusyCursor busy;
        lookUp(setup, ui->Edit1->text(), answer);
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

LookupSetup TForm2::setupInForce() const
{
    return fixedSettings_ ? LookupSetup::fixed(*fixedSettings_) : LookupSetup::read();
}

OnlineLookup& TForm2::lookupInForce(LookupSetup& setup)
{
    if (!lookup || setup.host() != lookupHost_ || setup.changedAt() != lookupSettingsChangedAt_) {
        lookup.reset();
        lookupKey_ = setup.accessKey();
        lookup = CreateOnlineLookup(setup.host(), lookupKey_.value.value_or(QString()), http_);
        lookupHost_ = setup.host();
        lookupSettingsChangedAt_ = setup.changedAt();
    }
    return *lookup;
}

AnswerStore* TForm2::storeInForce(const LookupSetup& setup)
{
    if (!setup.storeLocation().value) { // a Store setting that names no usable server
        store_.reset();
        storeLocation_.clear();
        storeFailure_ = setup.storeLocation().fault;
        return nullptr;
    }
    const QString& location = *setup.storeLocation().value;
    const bool reopen = location != storeLocation_ || !store_;
    if (reopen) { // one that could not be opened is tried again
        store_.reset();
        storeFailure_.clear();
        storeLocation_ = location;
    }
    if (location.isEmpty() || (!reopen && !holdsAnswersForServer_))
        return store_.get();
    try {
        // A store server may take its time to answer: the window keeps painting.
        const LookupService& service = LoadLookupService();
        std::optional<std::unique_ptr<AnswerStore>> opened = AwaitOnWorker(
            [this, &service, &location] {
                std::unique_ptr<AnswerStore> store =
                    store_ ? nullptr : service.openAnswerStore(location);
                try {
                    sendHeldAnswers(service, store ? *store : *store_, answerStorePath());
                    holdsAnswersForServer_ = false;
                } catch (const StoreError&) {
                    // Held until the server and the local file can both be reached.
                }
                return store;
            },
            [] {});
        if (opened && *opened)
            store_ = std::move(*opened);
    } catch (const StoreError& error) {
        storeFailure_ = QString::fromUtf8(error.what());
    }
    return store_.get();
}

void TForm2::lookUp(LookupSetup& setup, const QString& number, Answer answer)
{
    try {
        LoadLookupService(); // the lookup, the store and the keyring all come from the module
    } catch (const std::exception& failure) {
        ShowModuleFailure(QString::fromUtf8(failure.what()), TrayIcon1, *this);
        return;
    }
    OnlineLookup& client = lookupInForce(setup);
    LookupOptions options;
    // An unusable MaxAge is not worth stopping for: the default stands in.
    options.maxAge = setup.maxAge().value.value_or(DefaultMaxAge);
    options.refresh = answer == Answer::Fresh;
    options.maxWait = std::chrono::milliseconds(0); // the user is there: says when, never waits
    // The records are laid out as text, though the window shows only the details: records
    // that cannot be laid out fail the lookup.
    options.keepRecordsText = true;
    options.quota = setup.quota().value.value_or(QList<RequestLimit>());
    AnswerStore* const store = storeInForce(setup);
    MeteredLookup metered(
        {.host = setup.host(),
         .accessKey = lookupKey_.value.value_or(QString()),
         .store = store,
         .storeFailure = storeFailure_,
         .noRequestReason = setup.quota().value ? lookupKey_.fault : setup.quota().fault,
         .openHoldingFile =
             store ? holdingFileOpener(LoadLookupService(), store->path(), answerStorePath())
                   : nullptr},
        options);
    // VIES, when set, answers for a number that the lookup service gives no details of.
    const ViesSettings vies = fixedSettings_ ? ViesSettings() : readViesSettings().settings;
    if (vies.service.isEmpty()) {
        ObterDadosOnline(client, metered, number, TrayIcon1, fields, *this);
        holdsAnswersForServer_ = holdsAnswersForServer_ || metered.holdsAnswers();
        return;
    }
    const std::unique_ptr<ViesClient> viesClient =
        LoadLookupService().createViesClient(vies.service, vies.requester, http_);
    ViesLookup viesLookup(vies.service, store,
                          {.maxAge = options.maxAge,
                           .refresh = options.refresh,
                           .offline = false,
                           .maxWait = std::chrono::milliseconds(0)});
    ObterDadosOnline(client, metered, number, TrayIcon1, fields, *this,
                     ViesFallback{*viesClient, viesLookup});
    holdsAnswersForServer_ = holdsAnswersForServer_ || metered.holdsAnswers();
}

void TForm2::setDetailText(std::size_t row, const QString& text)
{
    QLineEdit* const details[] = {ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9};
    details[row]->setText(text);
    setStatusText({}); // the status belongs to the details shown
}

void TForm2::setStatusText(const QString& text)
{
    ui->StatusLine->setText(text);
    // A screen reader reads a label's name: the line's text, its role name while empty.
    ui->StatusLine->setAccessibleName(text.isEmpty() ? StatusLineName : text);
}

void TForm2::paintNow()
{
    repaint();
}

} // namespace nifcheck
