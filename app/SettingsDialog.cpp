/*
 * Fills the dialog from the settings in force and writes them back in a single SaveSettings call.
 * The constructor reads the values, builds the layout and connects the buttons. save() then checks
 * the fields one after another, hands the first fault to refuse(), which leaves the dialog open,
 * and closes it only after a successful write. The free functions turn the outcomes of the
 * settings module into the sentences shown. keyringExpected_ is taken once, at opening, and
 * decides both the first text about the key's place and whether a save that missed the keyring is
 * announced in a box.
 */
#include "app/SettingsDialog.h"

#include "lookup/settings/AccessKeyStore.h"
#include "lookup/settings/Durations.h"
#include "lookup/settings/QuotaSetting.h"
#include "lookup/settings/Settings.h"
#include "lookup/settings/SettingsRules.h"
#include "lookup/settings/ViesSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace nifcheck {

namespace {

// Gives the clause that follows the colon in inFileText(). Stored has none, since the key is then
// not in the file, and gives an empty string.
QString fileReason(KeyringStore keyring)
{
    switch (keyring) {
    case KeyringStore::Stored:
        break;
    case KeyringStore::NoKeyring:
        return QStringLiteral("não há porta-chaves no ambiente de trabalho");
    case KeyringStore::Refused:
        return QStringLiteral("o porta-chaves recusou-a (está bloqueado ou negou o acesso)");
    case KeyringStore::NoAnswer:
        return QStringLiteral("o porta-chaves não respondeu a tempo");
    }
    return {};
}

QString inFileText(KeyringStore why)
{
    // Both values go into one arg() call, so a "%2" that happens to be in the path stays as it is
    // instead of being replaced by the reason.
    return QStringLiteral("A chave de acesso fica no ficheiro %1, que só a sua conta pode ler: %2.")
        .arg(settingsFilePath(), fileReason(why));
}

// Serves as both the check box's label and its accessible name, which keeps the two equal.
const QString AskViesText =
    QStringLiteral("Consultar o VIES (UE) quando o serviço de consulta não responder");

const QString InKeyringText =
    QStringLiteral("A chave de acesso fica no porta-chaves do ambiente de trabalho.");

// Where the key is kept as things are when the dialog opens.
QString keyPlaceText(AccessKeyPlace place, bool keyringPresent)
{
    switch (place) {
    case AccessKeyPlace::Environment:
        return QStringLiteral("A chave de acesso em uso vem da variável de ambiente "
                              "NIFCHECK_ACCESS_KEY, que vale mais do que a que guardar aqui.");
    case AccessKeyPlace::Keyring:
        return InKeyringText;
    case AccessKeyPlace::File:
        // With a keyring present, the text announces that saving will try to move the key there.
        // Without one, the key stays in the file and the sentence after the switch says why.
        if (keyringPresent) {
            return QStringLiteral("A chave de acesso está no ficheiro %1, que só a sua conta "
                                  "pode ler. Ao guardar, vai para o porta-chaves do ambiente "
                                  "de trabalho, se ele a aceitar.")
                .arg(settingsFilePath());
        }
        break;
    case AccessKeyPlace::Nowhere:
        // There is no key yet, so the text tells where a saved one is expected to go.
        if (keyringPresent)
            return InKeyringText;
        break;
    }
    // Reached for File and Nowhere when no keyring is present, hence the fixed reason.
    return inFileText(KeyringStore::NoKeyring);
}

// Why the host typed cannot be saved.
QString hostFaultText(HostFault fault)
{
    switch (fault) {
    // These two share the sentence after the switch, which covers both an empty host and one with
    // blanks.
    case HostFault::Empty:
    case HostFault::Blanks:
        break;
    case HostFault::Scheme:
        return QStringLiteral("O servidor só pode começar por http:// ou https://.");
    case HostFault::UserInfo:
        return QStringLiteral("O servidor não pode ter utilizador nem palavra-passe "
                              "(utilizador:palavra-passe@); o serviço conhece-o pela chave "
                              "de acesso.");
    }
    return QStringLiteral("O servidor não pode estar vazio nem ter espaços.");
}

// Returns the widget with its own type, so that a new widget can be named inside the constructor's
// initializer list.
template <typename Widget> Widget* named(Widget* widget, const QString& name)
{
    widget->setAccessibleName(name);
    return widget;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent),
      host_(named(new QLineEdit(ReadSettings().LookupHost), QStringLiteral("Servidor"))),
      accessKey_(named(new QLineEdit, QStringLiteral("Chave de acesso"))),
      showKey_(named(new QCheckBox(QStringLiteral("Mostrar")), QStringLiteral("Mostrar"))),
      quota_(named(new QLineEdit(readQuotaSetting()), QStringLiteral("Limite de pedidos"))),
      askVies_(named(new QCheckBox(AskViesText), AskViesText)),
      viesRequester_(named(new QLineEdit, QStringLiteral("O seu NIF para o VIES"))),
      keyPlace_(new QLabel), message_(new QLabel),
      save_(named(new QPushButton(QStringLiteral("Guardar")), QStringLiteral("Guardar"))),
      cancel_(named(new QPushButton(QStringLiteral("Cancelar")), QStringLiteral("Cancelar"))),
      keyringExpected_(KeyringPresent())
{
    setWindowTitle(QStringLiteral("Configurações"));
    host_->setObjectName(QStringLiteral("host"));
    accessKey_->setObjectName(QStringLiteral("accessKey"));
    accessKey_->setEchoMode(QLineEdit::Password);
    showKey_->setObjectName(QStringLiteral("showKey"));
    quota_->setObjectName(QStringLiteral("quota"));
    quota_->setPlaceholderText(QStringLiteral("1/min,10/h,100/d,1000/month"));
    const ViesSettings vies = readViesSettings().settings;
    // An empty service means that VIES is not asked. The default address is then held ready, so
    // that ticking the box has something to save; an address already set is kept here while the
    // box is unticked and ticked again.
    viesService_ = vies.service.isEmpty() ? ViesDefaultService : vies.service;
    askVies_->setObjectName(QStringLiteral("askVies"));
    askVies_->setChecked(!vies.service.isEmpty());
    viesRequester_->setObjectName(QStringLiteral("viesRequester"));
    viesRequester_->setText(vies.requester);
    viesRequester_->setPlaceholderText(QStringLiteral("para o número de consulta"));
    keyPlace_->setObjectName(QStringLiteral("keyPlace"));
    keyPlace_->setWordWrap(true);
    // The key and its place come from the same read, so the line under the fields describes the
    // key that is shown.
    const AccessKeyInForce inForce = ReadAccessKeyInForce();
    accessKey_->setText(inForce.key);
    showKeyPlace(keyPlaceText(inForce.place, keyringExpected_));
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->hide();
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // A push button in a dialog is auto-default and would take over Enter while it has the focus.
    // With this off, Enter stays with save_.
    cancel_->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Servidor"), host_);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(accessKey_);
    keyRow->addWidget(showKey_);
    fields->addRow(QStringLiteral("Chave de acesso"), keyRow);
    fields->addRow(QStringLiteral("Limite de pedidos"), quota_);
    fields->addRow(askVies_);
    fields->addRow(QStringLiteral("O seu NIF para o VIES"), viesRequester_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    // The widgets were made without a parent. They become children of the dialog when their
    // layouts are added to this one, and the dialog then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(keyPlace_);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    // The calls form a chain, each starting at the widget that the one before ended with, so a new
    // field has to be linked to both its neighbours. They come after the layouts because
    // setTabOrder needs both widgets in the same window.
    setTabOrder(host_, accessKey_);
    setTabOrder(accessKey_, showKey_);
    setTabOrder(showKey_, quota_);
    setTabOrder(quota_, askVies_);
    setTabOrder(askVies_, viesRequester_);
    setTabOrder(viesRequester_, save_);
    setTabOrder(save_, cancel_);
    setMinimumWidth(420);

    // The echo mode changes only what is displayed: text() returns the real key either way, so
    // save() need not look at the box.
    connect(showKey_, &QCheckBox::toggled, this, [this](bool shown) {
        accessKey_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(save_, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    host_->setFocus();
}

void SettingsDialog::showKeyPlace(const QString& text)
{
    keyPlace_->setText(text);
    keyPlace_->setAccessibleName(text);
}

// The message line is hidden until the first refusal; a later one replaces its text. Returning
// void lets save() report and leave in one statement.
void SettingsDialog::refuse(const QString& message)
{
    message_->setText(message);
    message_->setAccessibleName(message);
    message_->show();
}

// Every check comes before the write, so the order matters only for which fault is shown: with a
// bad host and a bad quota, only the host is mentioned.
void SettingsDialog::save()
{
    if (const std::optional<HostFault> fault = FaultOfHost(host_->text()))
        return refuse(hostFaultText(*fault));
    // The value returned by KeptAccessKey is what gets saved, not the text as typed.
    const std::optional<QString> key = KeptAccessKey(accessKey_->text());
    if (!key) {
        return refuse(
            QStringLiteral("A chave de acesso tem de ter 32 caracteres hexadecimais (0-9, a-f)."));
    }
    // Trimmed first, so that a field holding only blanks counts as empty, which means no quota and
    // skips the parser.
    const QString quota = quota_->text().trimmed();
    if (!quota.isEmpty() && !parseQuota(quota)) {
        return refuse(QStringLiteral("O limite de pedidos tem de ser uma lista como "
                                     "1/min,10/h,100/d,1000/month (s, min, h, d ou month), "
                                     "ou vazio."));
    }
    const QString requester = viesRequester_->text().trimmed();
    if (viesRequesterFault(requester)) {
        return refuse(QStringLiteral("O seu NIF para o VIES tem de ser um NIF válido, ou "
                                     "vazio."));
    }
    // An unticked box saves an empty service, which the constructor reads back as unticked.
    const QString viesService = askVies_->isChecked() ? viesService_ : QString();
    SavedSettings saved;
    try {
        saved = SaveSettings(host_->text(), *key, quota, std::nullopt, std::nullopt, viesService,
                             requester);
    } catch (const std::exception& failure) {
        // The lookup module, which reaches the keyring, cannot be loaded.
        return refuse(
            QStringLiteral("Não foi possível guardar: %1.").arg(QString::fromUtf8(failure.what())));
    }
    // This failure is returned rather than thrown, but it ends the same way: the dialog stays open
    // with the typed values still in its fields.
    if (saved.failure)
        return refuse(QStringLiteral("Não foi possível guardar: %1.").arg(*saved.failure));
    if (saved.keyring == KeyringStore::Stored) {
        showKeyPlace(InKeyringText);
    } else {
        showKeyPlace(inFileText(saved.keyring));
        // The settings are already written here. information() returns once its box is closed, so
        // the reason can be read before accept() closes the dialog. If no keyring was present at
        // opening, the file was to be expected and no box appears.
        if (keyringExpected_)
            QMessageBox::information(this, windowTitle(), keyPlace_->text());
    }
    accept();
}

} // namespace nifcheck
