/*
 * Builds the main window through a callback and runs the event loop, or shows a box naming the
 * exception that stopped the callback. The helpers inspect the exception being handled, so they
 * must be called from within a catch block.
 */
#include "app/StartUp.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cxxabi.h>

namespace nifcheck {

namespace {

// The type name of the exception being handled, such as ERESTException.
QString currentFailureKind()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free releases the name. On failure the raw
    // type name is used.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 ? name.get() : type->name());
}

QString currentFailureMessage()
{
    try {
        // Rethrowing recovers the exception's type; one not derived from std::exception gives an
        // empty message.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

void showStartUpFailure(const QString& kind, const QString& message)
{
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QStringLiteral("Exception %1 in module %2.\n%3").arg(kind, module, message),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

int RunMainWindow(QApplication& application,
                  const std::function<std::unique_ptr<QWidget>()>& createMainWindow)
{
    // Declared outside the try block so that the window lives until exec() returns.
    std::unique_ptr<QWidget> window;
    try {
        window = createMainWindow();
    } catch (...) {
        showStartUpFailure(currentFailureKind(), currentFailureMessage());
        return 1;
    }
    window->show();
    return application.exec();
}

} // namespace nifcheck
