#pragma once
// What the slice and 3D view controller panels do the same way.
#include "platform/zelqaxes.h"

class QAction;
class QString;
class QWidget;

namespace TVX {

class zelRenderingWindow;

// Preset backgrounds of both panels' Visibility menus.
extern const double kPanelLightBlue[3];
extern const double kPanelBlack[3];
extern const double kPanelWhite[3];

// The icons live in the static gui library; without this nothing pulls them into the program.
void initControllerResources();

// Gives the panel its fixed popup size.
void setPanelPopupSize(QWidget *panel);

// Both background colours become `c`; the preset actions show white, black or
// (for anything else) light blue. False, with nothing changed, without a view or colour.
bool applyPanelBackground(zelRenderingWindow *view, const double *c, QAction *lightBlue, QAction *black,
                          QAction *white);

// The modal background colour dialog on the view. Nothing without a view.
void runBackgroundColorDialog(zelRenderingWindow *view);

// Looks along `axis` keeping the zoom (parallel scale and view angle); the 3D view
// also refits its clipping range. Nothing without a view or for None.
void lookFromAxisKeepingZoom(zelRenderingWindow *view, zelQAxes::Axis axis, bool updateClipping);

// Shows or hides the view's ruler, adding it to or taking it off the renderer.
void setRulerVisible(zelRenderingWindow *view, bool visible);

// Enables or disables the view's axes cube marker.
void setAxesCubeVisible(zelRenderingWindow *view, bool visible);

// Creates a panel of `view` titled `title` and moves its layout onto `popup`.
template <class Panel, class View>
Panel *createPanelForPopup(View *view, const QString &title, QWidget *popup)
{
    auto *panel = new Panel(nullptr, view);
    panel->setWindowTitle(title);
    if (popup)
        popup->setLayout(panel->layout());
    return panel;
}

} // namespace TVX
