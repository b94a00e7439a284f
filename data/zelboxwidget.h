#pragma once
// The clipping box: one box widget per view, a group that switches them together,
// and the callback that turns a dragged box into the volume's cropping planes.
#include <vtkBoxWidget.h>
#include <vtkCommand.h>

#include <utility>
#include <vector>

class vtkRenderWindowInteractor;

namespace TVX {

class zelVolume;
class zelBoxWidgetManager;

class zelBoxWidget : public vtkBoxWidget
{
public:
    static zelBoxWidget *New();
    vtkTypeMacro(zelBoxWidget, vtkBoxWidget);

protected:
    zelBoxWidget();
    ~zelBoxWidget() override = default;

private:
    zelBoxWidget(const zelBoxWidget &) = delete;
    void operator=(const zelBoxWidget &) = delete;
};

class zelClipBoxWidgetCallBack : public vtkCommand
{
public:
    static zelClipBoxWidgetCallBack *New() { return new zelClipBoxWidgetCallBack; }
    vtkTypeMacro(zelClipBoxWidgetCallBack, vtkCommand);
    void Execute(vtkObject *caller, unsigned long event, void *callData) override;

    zelBoxWidgetManager *manager = nullptr; // not owned
};

class zelBoxWidgetManager
{
public:
    zelBoxWidgetManager();
    ~zelBoxWidgetManager();
    zelBoxWidgetManager(const zelBoxWidgetManager &) = delete;
    zelBoxWidgetManager &operator=(const zelBoxWidgetManager &) = delete;

    zelBoxWidget *addWidget(vtkRenderWindowInteractor *interactor, double priority);
    // On needs `volume` set first; without one only interactors and priorities are set.
    void setEnabled(bool on);
    // Called before a volume is freed: switches off and drops it if it is ours.
    void forgetVolume(const zelVolume *v);

    std::vector<std::pair<vtkRenderWindowInteractor *, double>> views;
    std::vector<zelBoxWidget *> boxes;
    zelVolume *volume = nullptr;
    zelClipBoxWidgetCallBack *callback = nullptr;
    bool sync = true;
};

} // namespace TVX
