#pragma once
#include "platform/zelqaxes.h"

#include <QColor>
#include <QWidget>

namespace Ui {
class QControllerWidget3DView;
}

class QAction;
class QMenu;

namespace TVX {

class zelQActionSignalMapper;
class zelQButtonGroup;
class zelRenderingWindow;

// The control panel of one 3D view: camera moves, projection, spin and rock,
// stereo, decorations, background, depth peeling, frame rate and snapshot. The
// layout manager moves its layout into the view container's popup; the panel
// object keeps the actions and menus and must live as long as the popup.
class zelQControllerWidget3DViewDialog : public QWidget
{
    Q_OBJECT
public:
    // The parent is not used: the panel has none. The view may be null.
    zelQControllerWidget3DViewDialog(QWidget *parent, zelRenderingWindow *view);
    ~zelQControllerWidget3DViewDialog() override;

    // Creates the panel of a 3D view, titled `title`, and moves its layout with
    // every control onto `popup`. The caller connects rendererToColorChanged to the
    // container's strip. The panel is never shown nor freed by this.
    static zelQControllerWidget3DViewDialog *createForPopup(zelRenderingWindow *view, const QString &title,
                                                            QWidget *popup);

    Ui::QControllerWidget3DView *form = nullptr;
    zelRenderingWindow *renderView = nullptr;
    zelQButtonGroup *animationButtonGroup = nullptr;
    zelQActionSignalMapper *stereoMapper = nullptr;

    QMenu *stereoMenu = nullptr;
    QMenu *visibilityMenu = nullptr;
    QAction *depthPeelingAction = nullptr; // "Use depth peeling" in MoreOptions
    QAction *showFPSAction = nullptr;      // "Show FPS" in MoreOptions

signals:
    // The view's top background colour after every background change made here.
    void rendererToColorChanged(QColor color);

public slots:
    void setOrthographicModeEnabled(bool enabled);
    void pitchActiveView();
    void rollActiveView();
    void yawActiveView();
    void zoomIn();
    void zoomOut();
    void resetFocalPoint();
    void setStereoType(int newStereoType);
    void set3DOriginAxisVisible(bool visible);
    void set3DAxisVisible(bool visible);
    void set3DAxisLabelVisible(bool visible);
    void setDefaultBackground();
    void setLightBlueBackground();
    void setBlackBackground();
    void setWhiteBackground();
    void setBackgroundColor(const double *newBackgroundColor);
    void chooseBackgroundColor();
    void createSceneSnaphot();
    void onSpinViewButtonToggled(bool enabled);
    void onRockViewButtonToggled(bool enabled);
    void setAnimationMode(int newAnimationMode);
    void lookFromAxis(TVX::zelQAxes::Axis _axis);
    void setRulerVisibility(bool _b);
    void set3DAxis(bool _b);
    void useDepthPeeling(bool _b);
    void showFPS(bool _b);
};

} // namespace TVX
