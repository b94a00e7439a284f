/*
 * Connects markup code to the running main window by forwarding each MarkupHost request to the
 * window, its volume view or its slice views. No view is cached: each request starts again from
 * zelMainWindow::g_mainWindow and tests the pointers on the way. While the window is missing, a
 * request therefore yields null, false or the base class's tolerance, or does nothing. Slice
 * requests find their view by comparing interactors.
 */
#include "gui/markups/zelmainwindowmarkuphost.h"

#include "data/zelvolume.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkuphost.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelvolumewindow.h"

#include <vtkImageData.h>

#include <algorithm>
#include <cmath>

namespace TVX {

namespace {

zelVolumeWindow *volumeView()
{
    zelMainWindow *w = zelMainWindow::g_mainWindow;
    return w && w->layoutManager ? w->layoutManager->volumeWindow : nullptr;
}

class MainWindowMarkupHost : public MarkupHost
{
public:
    vtkRenderer *volumeRenderer() override
    {
        zelVolumeWindow *view = volumeView();
        return view ? view->renderer() : nullptr;
    }
    bool selectedVolumeSize(double size[3]) override
    {
        zelVolumeWindow *view = volumeView();
        zelVolume *volume = view ? firstSelectedVolume(view->volumeList) : nullptr;
        // On false, size is left unwritten, so the caller must test the result before reading it.
        if (!volume)
            return false;
        volume->physicalSize(size);
        return true;
    }
    void updatePositionLabel(const double point[3]) override
    {
        if (zelMainWindow *w = zelMainWindow::g_mainWindow)
            w->updatePositionLabel(point);
    }
    void updateProjectTree(int typeFlag) override
    {
        zelMainWindow *w = zelMainWindow::g_mainWindow;
        if (w && w->projectPanel)
            w->updateProjectTree(typeFlag);
    }
    void showStatusMessage(const char *text, int timeoutMs) override
    {
        if (zelMainWindow *w = zelMainWindow::g_mainWindow)
            w->showStatusMessage(QString::fromUtf8(text), timeoutMs);
    }
    bool slicePlane(vtkRenderWindowInteractor *interactor, double origin[3], double normal[3]) override
    {
        zelMainWindow *w = zelMainWindow::g_mainWindow;
        zelSliceViewsManager *slices = w && w->layoutManager ? w->layoutManager->sliceViewsManager : nullptr;
        if (!slices || !interactor)
            return false;
        // The first view with this interactor decides, even if its own slicePlane returns false.
        for (zelSliceWindow *view : slices->sliceWindows)
            if (view && view->interactor() == interactor)
                return view->slicePlane(origin, normal);
        return false;
    }
    double sliceTolerance(vtkRenderWindowInteractor *interactor) override
    {
        zelMainWindow *w = zelMainWindow::g_mainWindow;
        zelSliceViewsManager *slices = w && w->layoutManager ? w->layoutManager->sliceViewsManager : nullptr;
        if (!slices || !interactor)
            return MarkupHost::sliceTolerance(interactor);
        for (zelSliceWindow *view : slices->sliceWindows) {
            if (!view || view->interactor() != interactor)
                continue;
            vtkImageData *image = view->viewer->GetInput();
            // A matching view without an image ends the search and falls through to the base
            // tolerance.
            if (!image)
                break;
            const double *s = image->GetSpacing();
            // Also an index into the three spacings, so a value outside 0 to 2 takes the
            // finest-spacing branch below.
            const int axis = view->viewer->GetSliceOrientation();
            // A resliced plane crosses the grid: its finest spacing.
            const double across = view->viewer->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE ||
                                          axis < 0 || axis > 2
                                      ? std::min({std::abs(s[0]), std::abs(s[1]), std::abs(s[2])})
                                      : std::abs(s[axis]);
            // Half the spacing reaches midway to the next slice, and the base tolerance is the
            // lower limit. With spacings 0.5, 0.5 and 2, axis 2 gives 1 and an oblique plane 0.25,
            // unless the base value is larger.
            return std::max(across / 2, MarkupHost::sliceTolerance(interactor));
        }
        return MarkupHost::sliceTolerance(interactor);
    }
};

} // namespace

MarkupHost *mainWindowMarkupHost()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static MainWindowMarkupHost host;
    return &host;
}

} // namespace TVX
