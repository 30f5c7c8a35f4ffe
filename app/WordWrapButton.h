#pragma once
// A push button whose caption wraps onto more lines when it does not fit.

#include <QPushButton>

namespace nifcheck {

class WordWrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace nifcheck
