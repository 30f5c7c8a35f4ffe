#pragma once
// Start-up and end: the main window is created, shown and the event loop runs
// until it is closed (exit code 0). A failure while the window is created is
// shown in an "Application Error" box, and the program ends with exit code 1.

#include <QWidget>
#include <functional>
#include <memory>

class QApplication;

namespace nifcheck {

int RunMainWindow(QApplication& application,
                  const std::function<std::unique_ptr<QWidget>()>& createMainWindow);

} // namespace nifcheck
