#pragma once
#include <QMetaType>
#include <QObject>

namespace TVX {

// The six anatomical view directions shared by the render views
// (lookFromAxis) and the axes widget. None means "no direction picked".
class zelQAxes
{
    Q_GADGET
public:
    enum Axis { None = 0, Right, Left, Superior, Inferior, Anterior, Posterior };
    Q_ENUM(Axis)
};

} // namespace TVX
