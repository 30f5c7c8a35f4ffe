#pragma once
// The settings dialog "Configurações": the lookup host ("Servidor") and the access key
// ("Chave de acesso", shown as dots unless "Mostrar" is ticked), a line saying where the
// key is kept as things stand (the environment, the keyring or the file; after a save, where
// that save put it), the access key's quota ("Limite de pedidos", empty for none), whether
// VIES is asked when the lookup service cannot answer (ViesService: the address in force, or
// the Commission's) with the user's own NIF for consultation numbers, and
// "Guardar" / "Cancelar" (Enter / Escape). It opens with the values in force. "Guardar"
// refuses a host that is empty or holds blanks, a key that is not 32 hexadecimal
// characters once trimmed, a malformed quota and a requester that is not a valid NIF, with a
// message in the dialog and nothing written; else it saves (AccessKeyStore: keyring or private
// file), says so when the key went to the file although a keyring was expected, and closes as
// accepted. Every control's accessible name is its text.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nifcheck {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

private:
    void save();
    void refuse(const QString& message);
    void showKeyPlace(const QString& text);

    QLineEdit* host_;
    QLineEdit* accessKey_;
    QCheckBox* showKey_;
    QLineEdit* quota_;
    QCheckBox* askVies_;
    QLineEdit* viesRequester_;
    QString viesService_; // what a ticked askVies_ saves
    QLabel* keyPlace_;
    QLabel* message_;
    QPushButton* save_;
    QPushButton* cancel_;
    bool keyringExpected_;
};

} // namespace nifcheck
