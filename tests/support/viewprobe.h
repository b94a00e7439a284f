#pragma once
// Probes for what a view still holds or draws: a flag raised when a VTK object
// is freed, and the count of a render view's pixels off its background.
#include "platform/zelqrenderview.h"

#include <QColor>
#include <QImage>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkRenderer.h>

#include <cstdlib>

namespace qvtest {

// Raised by the watched object's DeleteEvent, that is inside its last UnRegister.
struct DeleteFlag
{
    bool fired = false;
    vtkNew<vtkCallbackCommand> command;
    explicit DeleteFlag(vtkObject *watched)
    {
        command->SetClientData(this);
        command->SetCallback(
            [](vtkObject *, unsigned long, void *self, void *) { static_cast<DeleteFlag *>(self)->fired = true; });
        watched->AddObserver(vtkCommand::DeleteEvent, command);
    }
};

// Pixels of the view's frame that differ from its background colour.
inline int nonBackgroundPixels(TVX::zelQRenderView *view)
{
    const QImage shot = view->VTKWidget()->grabFramebuffer();
    double bg[3];
    view->renderer()->GetBackground(bg);
    const QColor background = QColor::fromRgbF(bg[0], bg[1], bg[2]);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 6;
        }
    return n;
}

} // namespace qvtest
