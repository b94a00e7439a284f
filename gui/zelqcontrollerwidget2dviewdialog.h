#pragma once
#include "platform/zelqaxes.h"

#include <QWidget>

namespace Ui {
class QControllerWidget2DView;
}

class QAction;
class QActionGroup;
class QMenu;

namespace TVX {

class zelImageWindow;
class zelQActionSignalMapper;

// The tool panel of one slice view: zoom, centre, flips, interpolation, origin axes,
// ruler, axes cube, background, snapshot and look-from-axis. The layout manager moves
// its layout into the view container's popup; the panel object keeps the actions and
// menus and must live as long as the popup.
class zelQControllerWidget2DViewDialog : public QWidget
{
    Q_OBJECT
public:
    // The view may be null: every slot then does nothing.
    zelQControllerWidget2DViewDialog(QWidget *parent, zelImageWindow *view);
    ~zelQControllerWidget2DViewDialog() override;

    // Creates the panel of a slice view, titled `title`, and moves its layout with
    // every control onto `popup`. The panel is never shown nor freed by this.
    static zelQControllerWidget2DViewDialog *createForPopup(zelImageWindow *view, const QString &title,
                                                            QWidget *popup);

    Ui::QControllerWidget2DView *form = nullptr;
    zelImageWindow *renderView = nullptr;

    QMenu *flipMenu = nullptr;
    QMenu *interpolationMenu = nullptr;
    QMenu *visibilityMenu = nullptr;
    zelQActionSignalMapper *flipMapper = nullptr;
    zelQActionSignalMapper *interpolationMapper = nullptr;

public slots:
    void zoomIn();
    void zoomOut();
    void resetFocalPoint();
    void setFlipType(int flip);
    void setInterpolationMode(int mode);
    void set3DOriginAxisVisible(bool visible);
    void setLightBlueBackground();
    void setBlackBackground();
    void setWhiteBackground();
    void setBackgroundColor(const double *newBackgroundColor);
    void chooseBackgroundColor();
    void createSceneSnaphot();
    void onSpinViewButtonToggled(bool enabled);
    void onRockViewButtonToggled(bool enabled);
    void lookFromAxis(TVX::zelQAxes::Axis _axis);
    void setRulerVisibility(bool visible);
    void set3DAxis(bool visible);
};

} // namespace TVX
