#pragma once
// The fiducial markup: one point, a sphere with its label, once per view. Each
// view's widget is a seed widget that holds at most one seed, whose handle is
// the labelled handle (plate and frame around the label). Placed by one click
// in any view, at a given point (crosshair centre, markups file), then dragged.
#include "markups/zelmarkupfamily.h"
#include "markups/zelorientedpolygonalhandlerepresentation3d.h"

#include <vtkSeedRepresentation.h>
#include <vtkSeedWidget.h>
#include <vtkSphereSource.h>

namespace TVX {

struct FiducialRecord;

class zelFiducialWidget : public zelRelayedWidget<vtkSeedWidget>, public zelMarkupTag
{
public:
    static zelFiducialWidget *New();
    vtkTypeMacro(zelFiducialWidget, vtkSeedWidget);

    static constexpr int PointCount = 1;
    static constexpr const char *DefaultLabel = "F";
    static constexpr int TypeFlag = 16;
    static constexpr double PriorityOffset = 0.01;

    // Waiting for the click that places its seed (the manager enables it).
    static zelFiducialWidget *NewForClicks(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    // Enabled, its seed at the point, its view rendered once (with `render`).
    static zelFiducialWidget *NewPlaced(int id, const std::string &label,
                                        const std::array<std::array<double, 3>, 1> &points,
                                        vtkRenderWindowInteractor *interactor, bool render = true);

    // The handle of seed 0, or null while there is no seed.
    zelOrientedPolygonalHandleRepresentation3D *GetHandleRepresentation();
    // Seed 0 at the world position (moved there when it exists); nothing rendered.
    void PlaceSeed(const double pos[3]);
    // Every seed with its plate and frame, highest first.
    void deleteSeeds();
    // The left button press: starts a move near the seed, or places the only seed.
    static void AddPointAction(vtkAbstractWidget *widget);

    // Plate and frame are hidden while the widget is off.
    void SetEnabled(int enabling) override;
    // Every new seed's key observers go to the relay, whoever creates it.
    vtkHandleWidget *CreateNewHandle() override;
    // Completes the interaction, so a fiducial shown again takes no second seed.
    void visibilitySet(bool on) override;

    // The traits of the family; every seed operation skips a widget without a seed.
    bool readPoints(double points[][3]);
    void handlePoints(std::vector<std::array<double, 3>> &points) override { readHandlePoints<PointCount>(*this, points); }
    // Waiting for the click that places its seed.
    bool placementPending() const override;
    void writePoints(const double points[][3]);
    void SetLabelVisibility(bool on);
    // id + " " + label on the seed's label, refitted.
    void showLabelWithId();
    void setLabelFrameVisible(bool on);
    std::string labelText();

    vtkSmartPointer<vtkSphereSource> sphereSource;
    vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D> prototype;
    vtkSmartPointer<vtkSeedRepresentation> seedRepresentation;

protected:
    zelFiducialWidget() = default;
    ~zelFiducialWidget() override;

private:
    void setUp(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    // The new seed n: colours, plate and frame into the view's renderer.
    void setUpSeed(int n);
    vtkRenderer *labelPropsRenderer();
    zelFiducialWidget(const zelFiducialWidget &) = delete;
    void operator=(const zelFiducialWidget &) = delete;
};

class zelFiducialWidgetManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelFiducialWidgetManagerCallback *New();

protected:
    bool accepts(vtkObject *caller) const override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    void placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3]) override;
    void syncCaller(vtkObject *caller) override;
};

class zelFiducialWidgetManager
    : public zelMarkupWidgetManager<zelFiducialWidget, zelFiducialWidgetManagerCallback>
{
public:
    using zelMarkupWidgetManager::createPlaced;
    // A fiducial at the point in every view; null without interactors.
    MarkupWidgetGroup *createPlaced(const double pos[3]) { return createPlaced(Points{{{pos[0], pos[1], pos[2]}}}); }
    // Also deletes the seeds (with their plates and frames) of the group's widgets.
    void removeGroup(MarkupWidgetGroup *group) override;
    // The other widgets of the source's group get their seed where the source's is.
    void syncGroupPlacement(zelFiducialWidget *source);

    // The family's switch completes each widget's interaction (visibilitySet).
    static void setGroupVisible(MarkupWidgetGroup *group, bool on) { zelMarkupManagerBase::setGroupVisible(group, on); }
    static void setGroupLabelFrameVisible(MarkupWidgetGroup *group, bool on);
    void setSelectedLabelFrameVisible(bool on);

    // The markups file: appends the "Fiducials" section (false, nothing written,
    // without fiducials); replaces every fiducial by those of the document's section
    // (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per markup from its first widget; the loader
    // takes a section already read (none: false).
    std::vector<FiducialRecord> records();
    bool loadRecords(const std::optional<std::vector<FiducialRecord>> &section);
};

} // namespace TVX
