#pragma once
// What the lookup flow needs of the window: the six detail fields, in the
// order fiscal name, address, locality, e-mail, telephone, web site, and the status
// line under them.

#include <QString>
#include <cstddef>

namespace nifcheck {

class DetailFieldsView {
public:
    virtual ~DetailFieldsView() = default;

    // Replaces the whole text of detail field `row` (0 to 5).
    virtual void setDetailText(std::size_t row, const QString& text) = 0;
    // Replaces the text of the status line under the detail fields.
    virtual void setStatusText(const QString& text) = 0;
    // Paints what has been written so far, before the request is sent.
    virtual void paintNow() = 0;
};

} // namespace nifcheck
