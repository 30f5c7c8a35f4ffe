/*
 * Looks for the box from a chain of 10 ms single-shot timers, each arming the next, so the search
 * also runs inside the event loop that a blocking box starts.
 */
#include "tests/support/ModalBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

namespace nifcheck {

ModalBoxCloser::ModalBoxCloser()
{
    poll(1000);
}

void ModalBoxCloser::poll(int attemptsLeft)
{
    QTimer::singleShot(10, [this, lifetime = std::weak_ptr<int>(lifetime_), attemptsLeft] {
        if (lifetime.expired())
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (attemptsLeft > 0)
                poll(attemptsLeft - 1);
            return;
        }
        // Copied before the click, after which the box's opener may destroy it.
        seen_ = SeenBox{box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                        box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace nifcheck
