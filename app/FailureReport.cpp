#include "app/FailureReport.h"

#include "app/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace nifcheck {

namespace {

// The failure's own message, or that of the innermost failure it wraps
// (std::throw_with_nested) when that one is not empty.
QString reportedMessage(std::exception_ptr failure)
{
    QString outermost;
    QString innermost;
    for (bool first = true; failure; first = false) {
        std::exception_ptr wrapped;
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            message = QString::fromUtf8(e.what());
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e))
                wrapped = nested->nested_ptr();
        } catch (...) {
        }
        if (first)
            outermost = message;
        innermost = message;
        failure = wrapped;
    }
    return innermost.isEmpty() ? outermost : innermost;
}

} // namespace

QString FailureReportText(std::exception_ptr failure)
{
    QString text = reportedMessage(failure);
    // A full stop follows unless the message ends in ".", "!", ")", a blank or the like.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

void ShowFailureReport(QWidget* owner, std::exception_ptr failure)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), FailureReportText(failure),
                    QMessageBox::Ok, owner ? owner : QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace nifcheck
