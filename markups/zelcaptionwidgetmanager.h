#pragma once
// The indicator markup: a bordered caption box with a leader to one anchor
// point, once per view. A widget starts placing (a left press fires PlacePoint,
// the callback anchors at the pick); the first placement of any indicator puts
// every indicator into drag mode, where a left press moves the box in its own
// view. Each view keeps its own box position; only the anchor is shared.
#include "markups/zelmarkupfamily.h"

#include <vtkCaptionRepresentation.h>
#include <vtkCaptionWidget.h>

namespace TVX {

struct IndicatorRecord;

// The caption's fixed style: grey border and leader without arrow head, 14 pt
// text in the platform's caption font (VTK's Arial when none is found).
class zelCaptionRepresentation : public vtkCaptionRepresentation
{
public:
    static zelCaptionRepresentation *New();
    vtkTypeMacro(zelCaptionRepresentation, vtkCaptionRepresentation);
    void BuildRepresentation() override;

protected:
    zelCaptionRepresentation();
    ~zelCaptionRepresentation() override = default;

private:
    zelCaptionRepresentation(const zelCaptionRepresentation &) = delete;
    void operator=(const zelCaptionRepresentation &) = delete;
};

class zelCaptionWidget : public zelRelayedWidget<vtkCaptionWidget>, public zelMarkupTag
{
public:
    // Id 0, label "0", no interactor.
    static zelCaptionWidget *New();
    vtkTypeMacro(zelCaptionWidget, vtkCaptionWidget);

    static constexpr int PointCount = 1;
    static constexpr const char *DefaultLabel = "Indicator";
    static constexpr int TypeFlag = 512;
    static constexpr double PriorityOffset = 0.01;

    // Outside drag mode, on the interactor when one is given (not enabled).
    static zelCaptionWidget *NewWidget(int id, const std::string &label, vtkRenderWindowInteractor *interactor);

    // Rebinds the left press: MoveBoxAction or PlacePointAction.
    void SetDragMode(bool on);
    // The left press outside drag mode: fires PlacePoint without data; neither
    // renders nor stops the event.
    static void PlacePointAction(vtkAbstractWidget *widget);
    // The left press in drag mode: the border widget's select, moving the box
    // when the press is inside it (VTK 9.1 moves a selectable box only by its
    // flag, which its hover clears).
    static void MoveBoxAction(vtkAbstractWidget *widget);

    vtkCaptionActor2D *captionActor() const;
    bool captionVisible() const;

    // The traits of the family: the one point is the anchor.
    bool readPoints(double points[][3]);
    void handlePoints(std::vector<std::array<double, 3>> &points) override { readHandlePoints<PointCount>(*this, points); }
    // Waiting for the click that anchors it (not yet in drag mode).
    bool placementPending() const override { return dragMode == 0; }
    void writePoints(const double points[][3]);
    // Only the text: border and leader stay.
    void SetLabelVisibility(bool on);
    // id + " " + label as the caption.
    void showLabelWithId();
    // A box being dragged lets go of the interactor's focus.
    void abortPlacement() override;

    vtkSmartPointer<zelCaptionRepresentation> captionRepresentation;
    int dragMode = 0;

protected:
    zelCaptionWidget();
    ~zelCaptionWidget() override = default;

private:
    zelCaptionWidget(const zelCaptionWidget &) = delete;
    void operator=(const zelCaptionWidget &) = delete;
};

class zelCaptionWidgetManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelCaptionWidgetManagerCallback *New();

protected:
    bool accepts(vtkObject *caller) const override;
    // PlacePoint only outside drag mode, the drag events only in it.
    bool handles(vtkObject *caller, unsigned long event) const override;
    void dragStarted(vtkObject *caller) override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    void placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3]) override;
    void syncCaller(vtkObject *caller) override;
};

class zelCaptionWidgetManager
    : public zelMarkupWidgetManager<zelCaptionWidget, zelCaptionWidgetManagerCallback>
{
public:
    // Widgets waiting for the placing click, their captions hidden; null without interactors.
    MarkupWidgetGroup *createByMouseClicks();
    // A placed indicator in drag mode at the anchor; null without interactors.
    MarkupWidgetGroup *createPlaced(const double anchor[3]);
    // The family's switch, and the anchor handles' dragability.
    void setSelectedDragEnabled(bool on);
    // Indicators stay where they are when volumes move.
    void translateAll(const double offset[3]) = delete;

    // The markups file: appends the "Indicators" section (false, nothing written,
    // without placed indicators); replaces every indicator by those of the
    // document's section (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per placed indicator from its first widget;
    // the loader takes a section already read (none: false).
    std::vector<IndicatorRecord> records();
    bool loadRecords(const std::optional<std::vector<IndicatorRecord>> &section);
};

} // namespace TVX
