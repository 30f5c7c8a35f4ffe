#pragma once
// The real main window driven as a user drives it: opened and shown on the X
// server with the given settings, a number typed into the input field and
// "Validar NIF" clicked, the verdict and the six detail fields read back.

#include "app/TForm2.h"
#include "app/notification/NotificationBackEnd.h"
#include "lookup/api/HttpSettings.h"
#include "lookup/settings/Settings.h"

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace nifcheck {

class WindowDriver {
public:
    // The object names of the six detail fields, in order.
    static const QStringList DetailFields;
    // The texts the six detail fields show while no details are there.
    static const QStringList Labels;

    // The window on fixed settings.
    WindowDriver(const Settings& settings, const HttpSettings& http = {},
                 std::unique_ptr<NotificationBackEnd> notifications = nullptr)
        : WindowDriver(std::optional(settings), http, std::move(notifications))
    {
    }
    // The window on the user's settings.
    WindowDriver() : WindowDriver(std::nullopt, {}, nullptr) {}

    // False when the window did not appear on the screen in time.
    bool shown() const { return shown_; }
    TForm2& window() { return *window_; }

    // Types `number` over the input field's text and clicks "Validar NIF"; returns
    // once the command has ended.
    void validate(const QString& number);
    // Clicks "Validar NIF" for the text the input field holds.
    void click();
    QString verdict() const;
    QStringList details() const;
    QString status() const;
    // Presses F5 in the window; returns once the command has ended.
    void refresh();
    // What the accessibility interface, which screen readers reach over the desktop's
    // accessibility bus, reads of the controls named: each one's name or its value.
    QStringList accessibleTexts(const QStringList& controls, QAccessible::Text kind) const;

private:
    WindowDriver(std::optional<Settings> fixedSettings, const HttpSettings& http,
                 std::unique_ptr<NotificationBackEnd> notifications);

    std::unique_ptr<TForm2> window_;
    bool shown_ = false;
};

} // namespace nifcheck
