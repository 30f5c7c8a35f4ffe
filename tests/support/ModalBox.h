#pragma once
// Reads and closes the next modal message box, so that a test can trigger a
// box without blocking: arm it, do what opens the box, then read `seen`.

#include <QMessageBox>
#include <QString>
#include <memory>
#include <optional>

namespace nifcheck {

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    bool modal = false;
};

class ModalBoxCloser {
public:
    // Polls (bounded, about 10 s) for a modal QMessageBox, records it and presses OK.
    ModalBoxCloser();
    ModalBoxCloser(const ModalBoxCloser&) = delete;
    ModalBoxCloser& operator=(const ModalBoxCloser&) = delete;

    bool seenOne() const { return seen_.has_value(); }
    const SeenBox& seen() const { return *seen_; }

private:
    void poll(int attemptsLeft);

    std::optional<SeenBox> seen_;
    // Pending polls stop once the closer is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>();
};

} // namespace nifcheck
