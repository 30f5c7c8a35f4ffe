/*
 * Drives a TForm2 by finding its widgets by object name, sending them Qt test events and reading
 * their texts back. The names used here have to match those the form gives its widgets.
 */
#include "tests/support/WindowDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace nifcheck {

const QStringList WindowDriver::DetailFields = {"Edit4", "Edit5", "Edit6",
                                                "Edit7", "Edit8", "Edit9"};
// In the order of DetailFields, so that details() can be compared with this list as a whole to
// tell that no details are shown.
const QStringList WindowDriver::Labels = {"Nome Fiscal", "Morada",   "Localidade",
                                          "Email",       "Telefone", "Site"};

WindowDriver::WindowDriver(std::optional<Settings> fixedSettings, const HttpSettings& http,
                           std::unique_ptr<NotificationBackEnd> notifications)
    : window_(std::make_unique<TForm2>(std::move(fixedSettings), std::move(notifications), http))
{
    window_->show();
    shown_ = QTest::qWaitForWindowExposed(window_.get());
}

void WindowDriver::validate(const QString& number)
{
    auto* input = window_->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    // Typed keys replace a selection; without it a second number would be added to the first one.
    input->selectAll();
    QTest::keyClicks(input, number);
    click();
}

void WindowDriver::click()
{
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
}

QString WindowDriver::status() const
{
    return window_->findChild<QLabel*>(QStringLiteral("StatusLine"))->text();
}

void WindowDriver::refresh()
{
    // The window's shortcuts answer in the active window only.
    window_->activateWindow();
    // When the window does not become active in time, no key is sent and the texts stay as they
    // were.
    if (QTest::qWaitForWindowActive(window_.get()))
        QTest::keyClick(window_.get(), Qt::Key_F5);
}

QString WindowDriver::verdict() const
{
    return window_->findChild<QLineEdit*>(QStringLiteral("Edit2"))->text();
}

QStringList WindowDriver::details() const
{
    QStringList texts;
    for (const QString& name : DetailFields)
        texts << window_->findChild<QLineEdit*>(name)->text();
    return texts;
}

QStringList WindowDriver::accessibleTexts(const QStringList& controls, QAccessible::Text kind) const
{
    QStringList texts;
    for (const QString& name : controls) {
        QAccessibleInterface* control =
            QAccessible::queryAccessibleInterface(window_->findChild<QWidget*>(name));
        // A placeholder keeps the result as long as `controls`, so each text stays at the index of
        // its control.
        texts << (control ? control->text(kind) : QStringLiteral("(not accessible)"));
    }
    return texts;
}

} // namespace nifcheck
