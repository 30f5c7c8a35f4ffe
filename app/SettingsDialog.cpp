#include "SettingsDialog.h"

#include "AccessKeyStore.h"
#include "Settings.h"
#include "SettingsRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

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
    return QStringLiteral("A chave de acesso fica no ficheiro %1, que só a sua conta pode ler: %2.")
        .arg(settingsFilePath(), fileReason(why));
}

template <typename Widget>
Widget* named(Widget* widget, const QString& name)
{
    widget->setAccessibleName(name);
    return widget;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), host_(named(new QLineEdit(ReadSettings().LookupHost),
                                   QStringLiteral("Servidor"))),
      accessKey_(named(new QLineEdit(ReadAccessKey()), QStringLiteral("Chave de acesso"))),
      showKey_(named(new QCheckBox(QStringLiteral("Mostrar")), QStringLiteral("Mostrar"))),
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
    keyPlace_->setObjectName(QStringLiteral("keyPlace"));
    keyPlace_->setWordWrap(true);
    keyPlace_->setText(keyringExpected_
                           ? QStringLiteral("A chave de acesso fica no porta-chaves do "
                                            "ambiente de trabalho.")
                           : inFileText(KeyringStore::NoKeyring));
    keyPlace_->setAccessibleName(keyPlace_->text());
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->hide();
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Servidor"), host_);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(accessKey_);
    keyRow->addWidget(showKey_);
    fields->addRow(QStringLiteral("Chave de acesso"), keyRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(keyPlace_);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    setTabOrder(host_, accessKey_);
    setTabOrder(accessKey_, showKey_);
    setTabOrder(showKey_, save_);
    setTabOrder(save_, cancel_);
    setMinimumWidth(420);

    connect(showKey_, &QCheckBox::toggled, this, [this](bool shown) {
        accessKey_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(save_, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    host_->setFocus();
}

void SettingsDialog::refuse(const QString& message)
{
    message_->setText(message);
    message_->setAccessibleName(message);
    message_->show();
}

void SettingsDialog::save()
{
    if (const std::optional<HostFault> fault = FaultOfHost(host_->text())) {
        return refuse(*fault == HostFault::Scheme
                          ? QStringLiteral("O servidor só pode começar por http:// ou https://.")
                          : QStringLiteral("O servidor não pode estar vazio nem ter espaços."));
    }
    const std::optional<QString> key = KeptAccessKey(accessKey_->text());
    if (!key) {
        return refuse(QStringLiteral(
            "A chave de acesso tem de ter 32 caracteres hexadecimais (0-9, a-f)."));
    }
    SavedSettings saved;
    try {
        saved = SaveSettings(host_->text(), *key);
    } catch (const std::exception& failure) {
        // The lookup module, which reaches the keyring, cannot be loaded.
        return refuse(QStringLiteral("Não foi possível guardar: %1.")
                          .arg(QString::fromUtf8(failure.what())));
    }
    if (saved.failure)
        return refuse(QStringLiteral("Não foi possível guardar: %1.").arg(*saved.failure));
    if (keyringExpected_ && saved.keyring != KeyringStore::Stored)
        QMessageBox::information(this, windowTitle(), inFileText(saved.keyring));
    accept();
}
