#pragma once
// The standard report of a failure that escapes a command: a modal box titled
// with the application title, showing the innermost non-empty message of the
// failure with a full stop added after a letter, digit or similar, an error
// icon and a single OK button.

#include <QString>
#include <exception>

class QWidget;

namespace nifcheck {

// The text the box shows for `failure`.
QString FailureReportText(std::exception_ptr failure);

// Shows the box over `owner` (or the active window) and waits until it is closed.
void ShowFailureReport(QWidget* owner, std::exception_ptr failure);

} // namespace nifcheck
