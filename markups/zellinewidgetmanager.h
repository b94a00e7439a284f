#pragma once
// The line markup: a segment between two typed end points with its length in
// millimetres, once per view. Lines are only ever placed from two points (the
// Line dock, the markups file); only the left button moves them, and their
// end-point handles start locked until dragging is switched on.
#include "markups/zelmarkupfamily.h"

#include <vtkLineRepresentation.h>
#include <vtkCallbackCommand.h>
#include <vtkLineWidget2.h>

namespace TVX {

struct LineRecord;

class zelLineWidget : public zelRelayedWidget<vtkLineWidget2>, public zelMarkupTag
{
public:
    static zelLineWidget *New();
    vtkTypeMacro(zelLineWidget, vtkLineWidget2);

    static constexpr int PointCount = 2;
    static constexpr const char *DefaultLabel = "Line";
    static constexpr int TypeFlag = 32;
    // Lines sit at the stored view priority itself.
    static constexpr double PriorityOffset = 0.0;

    // Built, placed at the two end points and enabled (when there is an interactor);
    // never rendered here, whatever `render` says.
    static zelLineWidget *NewPlaced(int id, const std::string &label,
                                    const std::array<std::array<double, 3>, 2> &points,
                                    vtkRenderWindowInteractor *interactor, bool render = true);

    // Only the annotation's visibility: its format keeps the id.
    void SetLabelVisibility(bool on);
    // id + " " + label + ": %-#7.2lf mm".
    void showLabelWithId();
    std::string labelFormat() const;
    bool distanceAnnotationVisible();

    bool readPoints(double points[][3]);
    void handlePoints(std::vector<std::array<double, 3>> &points) override { readHandlePoints<PointCount>(*this, points); }
    void writePoints(const double points[][3]);
    // End point 1 or 2 while on it, the midpoint while on the line, else (0, 0, 0).
    void handlePosition(double p[3]) const;
    // Whether the end-point handles take events of their own (dragging switched on).
    bool endPointsProcessEvents() const;

    vtkSmartPointer<vtkLineRepresentation> lineRepresentation;

protected:
    zelLineWidget() = default;
    ~zelLineWidget() override = default;

private:
    static void ignoreAction(vtkAbstractWidget *) {}
    // The line's middle handle is hidden, so its handle widget never takes a
    // drag: while dragging is on, the whole line follows the pointer here.
    static void followPointer(vtkObject *caller, unsigned long event, void *clientData, void *);
    bool pointerWorld(double world[3]);
    vtkSmartPointer<vtkCallbackCommand> pointerCallback;
    double pressWorld[3] = {0, 0, 0};
    double handleStart[3] = {0, 0, 0};
    void setUp(int id, const std::string &label, const double p1[3], const double p2[3],
               vtkRenderWindowInteractor *interactor);
    zelLineWidget(const zelLineWidget &) = delete;
    void operator=(const zelLineWidget &) = delete;
};

class zelLineWidgetManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelLineWidgetManagerCallback *New();

protected:
    bool accepts(vtkObject *caller) const override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    // Lines are never placed by clicks.
    void placePoint(vtkObject *, int, MarkupHost *, double[3]) override {}
    void syncCaller(vtkObject *caller) override;
    bool marksDrag(vtkObject *caller) const override;
};

class zelLineWidgetManager : public zelMarkupWidgetManager<zelLineWidget, zelLineWidgetManagerCallback>
{
public:
    using zelMarkupWidgetManager::createPlaced;
    // A line from p1 to p2 in every view; null without interactors.
    MarkupWidgetGroup *createPlaced(const double p1[3], const double p2[3])
    {
        return createPlaced(Points{{{p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}}});
    }

    // The markups file: appends the "Lines" section (false, nothing written,
    // without lines); replaces every line by those of the document's section
    // (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per markup from its first widget; the loader
    // takes a section already read (none: false).
    std::vector<LineRecord> records();
    bool loadRecords(const std::optional<std::vector<LineRecord>> &section);
};

} // namespace TVX
