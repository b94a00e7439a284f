#pragma once
#include <QColor>

namespace TVX {

// The part of a render view the background-colour dialog edits: a bottom colour
// and, for a gradient, a top colour. The render view implements it.
class zelQBackgroundView
{
public:
    virtual ~zelQBackgroundView() = default;
    virtual QColor backgroundColor() const = 0;   // bottom
    virtual QColor backgroundColor2() const = 0;  // top
    virtual void setBackgroundColor(const QColor &color) = 0;
    virtual void setBackgroundColor2(const QColor &color) = 0;
    virtual void scheduleRender() = 0;
};

} // namespace TVX
