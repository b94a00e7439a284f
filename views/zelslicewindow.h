#pragma once
// A slice view: an image window with the handle that turns the volume in the
// view's plane.
#include "views/zelimagewindow.h"

class vtkAffineWidget;

namespace TVX {

class zelSliceWindow : public zelImageWindow
{
public:
    zelSliceWindow(const char *name, QWidget *parent = nullptr);
    ~zelSliceWindow() override;

    // Disabled until the slice views manager enables it.
    vtkSmartPointer<vtkAffineWidget> affineWidget;
};

} // namespace TVX
