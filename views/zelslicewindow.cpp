/*
 * Builds an affine widget on top of an image view, listening on the same interactor as the
 * viewer's reslice cursor widget, and detaches it when the view goes.
 */
#include "views/zelslicewindow.h"

#include "views/zelresliceimageviewer.h"

#include <vtkAffineRepresentation2D.h>
#include <vtkAffineWidget.h>
#include <vtkProperty2D.h>
#include <vtkResliceCursorWidget.h>

namespace TVX {

zelSliceWindow::zelSliceWindow(const char *name, QWidget *parent)
    : zelImageWindow(name, parent)
{
    auto rep = vtkSmartPointer<vtkAffineRepresentation2D>::New();
    rep->DisplayTextOn();
    vtkProperty2D *p = rep->GetProperty();
    p->SetColor(0.2, 0.8, 0.0);
    p->SetPointSize(5);
    p->SetLineWidth(5);
    p->SetOpacity(0.5);
    rep->GetSelectedProperty()->SetOpacity(1.0);

    affineWidget = vtkSmartPointer<vtkAffineWidget>::New();
    affineWidget->SetRepresentation(rep);
    vtkResliceCursorWidget *cursorWidget = viewer->GetResliceCursorWidget();
    affineWidget->SetInteractor(cursorWidget->GetInteractor());
    // Sees the events before the cursor widget does.
    affineWidget->SetPriority(cursorWidget->GetPriority() + 0.0001f);
}

zelSliceWindow::~zelSliceWindow()
{
    // Switched off while it still has its interactor, and detached before the members and the base
    // class are destroyed, since a destructor's body runs ahead of them.
    if (affineWidget->GetEnabled())
        affineWidget->SetEnabled(0);
    affineWidget->SetInteractor(nullptr);
}

} // namespace TVX
