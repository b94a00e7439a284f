#pragma once
// The polyline markup: a chain of nodes drawn through a Bezier interpolator,
// open or closed, once per view. Placed node by node (or by a continuous
// stroke) in any view, finished by a right click or by closing the loop; the
// other views take the whole node list on every change and the moved node
// while a node is dragged. The label is only stored: a polyline shows no text.
#include "markups/zelmarkupfamily.h"

#include <vtkContourWidget.h>
#include <vtkOrientedGlyphContourRepresentation.h>

#include <optional>
#include <string>
#include <vector>

class vtkPolyData;

namespace TVX {

struct ContourRecord;

class zelOrientedGlyphContourRepresentation : public vtkOrientedGlyphContourRepresentation
{
public:
    static zelOrientedGlyphContourRepresentation *New();
    vtkTypeMacro(zelOrientedGlyphContourRepresentation, vtkOrientedGlyphContourRepresentation);

    // The node being moved or hovered, -1 for none (VTK keeps it protected).
    int activeNodeIndex() const { return ActiveNode; }

protected:
    zelOrientedGlyphContourRepresentation();
    ~zelOrientedGlyphContourRepresentation() override = default;
    // VTK rebuilds the whole line after each node it takes from the poly data,
    // which grows with the square of the nodes (seconds for a long polyline):
    // the line is built once, when every node is in.
    void InitializeContour(vtkPolyData *poly, vtkIdList *nodeIds) override;
    void BuildLines() override;

private:
    bool linesHeld = false;
    zelOrientedGlyphContourRepresentation(const zelOrientedGlyphContourRepresentation &) = delete;
    void operator=(const zelOrientedGlyphContourRepresentation &) = delete;
};

class zelContourWidget : public zelRelayedWidget<vtkContourWidget>, public zelMarkupTag
{
public:
    // Id 0, label "0", no interactor.
    static zelContourWidget *New();
    vtkTypeMacro(zelContourWidget, vtkContourWidget);

    static constexpr const char *DefaultLabel = "P";
    static constexpr int TypeFlag = 256;

    // Attached to the interactor (when given), not yet enabled, without nodes.
    static zelContourWidget *NewFor(int id, const std::string &label, vtkRenderWindowInteractor *interactor);

    // VTK's initialisation, safe for node poly data without points (a
    // markups file may give none: VTK would read through a null point list).
    // With 0 nodes and state 1 the widget ends in Manipulate without nodes.
    // Nodes are built only once the widget is enabled (the representation
    // needs its renderer); a null poly data clears the widget.
    void Initialize(vtkPolyData *poly, int state = 1, vtkIdList *idList = nullptr) override;
    void Initialize() override { Initialize(nullptr); }

    // A polyline still being defined (a continuous stroke included) lets go of
    // the interactor's focus and starts over before it is switched off or released.
    void abortPlacement() override;
    // Until the right click or the closing of the loop that ends the placement.
    bool placementPending() const override { return WidgetState != Manipulate; }
    // Ends a placement of two nodes or more as a closing right click does, without
    // the node that click adds; false (nothing changed) with fewer nodes.
    bool finishPlacement();
    void handlePoints(std::vector<std::array<double, 3>> &points) override;

    bool closedLoop();
    // The node a closing right click adds within the pixel tolerance of the one
    // before (where the last left click was) is taken out again; true when one
    // was. Left clicks keep every node, however close; so does drawing
    // continuously, where nodes follow the mouse closely.
    bool dropRepeatedLastNode();
    int widgetState() const { return WidgetState; }
    // The node list, one polyline through the nodes (closed when the loop is).
    void nodePolyData(vtkPolyData *poly);

    vtkSmartPointer<zelOrientedGlyphContourRepresentation> contourRepresentation;

protected:
    zelContourWidget();
    ~zelContourWidget() override = default;

private:
    static void ignoreAction(vtkAbstractWidget *) {}
    // Delete and BackSpace take the node under the cursor, Shift+Delete every node,
    // of a finished polyline in every view; it stays finished. A placement keeps
    // VTK's keys (its last node, a restart).
    static void deleteNodeAction(vtkAbstractWidget *w);
    static void clearNodesAction(vtkAbstractWidget *w);
    // The node under the event position is the active one.
    bool activateNodeAtEvent();
    void nodesChangedByKey();
    // VTK's event handler, knowing while a right press is handled.
    static void processEvents(vtkObject *object, unsigned long event, void *clientData, void *callData);
    bool closingClick = false;
    // VTK's action, kept to kMaxContourNodes nodes (what a markups file holds):
    // a placement ends as it reaches the limit, and a full polyline takes no
    // node on its line.
    void actWithinNodeLimit(void (*action)(vtkAbstractWidget *));
    void endPlacementAtNodeLimit();
    // False for a finished polyline of fewer than two nodes: it takes no mouse action.
    bool hasNodesToManipulate();
    zelContourWidget(const zelContourWidget &) = delete;
    void operator=(const zelContourWidget &) = delete;
};

// Acts by the calling widget's state, not by the event: placing (Start,
// Define) mirrors the node list, a drag (Manipulate) mirrors the moved node.
class zelContourWidgetManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelContourWidgetManagerCallback *New();
    void Execute(vtkObject *caller, unsigned long event, void *callData) override;

protected:
    bool accepts(vtkObject *caller) const override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    // Polylines place their nodes without PlacePoint.
    void placePoint(vtkObject *, int, MarkupHost *, double[3]) override {}
    void syncCaller(vtkObject *caller) override;
};

class zelContourWidgetManager : public zelMarkupManagerBase
{
public:
    zelContourWidgetManager();
    ~zelContourWidgetManager() override;

    // Widgets waiting for the first node, enabled at once, once every placement
    // still pending has ended; null without interactors.
    MarkupWidgetGroup *createByMouseClicks();
    int typeFlag() const override { return zelContourWidget::TypeFlag; }
    // Enabled widgets without nodes: the caller initialises each from its node
    // poly data; null without interactors.
    MarkupWidgetGroup *createPlaced(const std::string &label);
    // A pending polyline of two nodes or more becomes a finished one with those
    // nodes in every view; no render.
    bool finishPending(MarkupWidgetGroup *group) override;

    zelContourWidget *widget(MarkupWidgetGroup *group, size_t i) const;
    // The first group whose first widget has the id, or null.
    MarkupWidgetGroup *groupOfId(int id) const;
    // The other widgets of the source's group take its node list (of `fewest`
    // nodes or more: a placement's first node is not yet a polyline), in
    // Manipulate; no render.
    void syncGroup(zelContourWidget *source, int fewest = 2);
    // In the other widgets of the source's group, the node with the source's
    // active-node index goes where the source's active node is.
    void mirrorActiveNode(zelContourWidget *source);

    // Neither renders.
    void setSelectedContinuousDraw(bool on);
    void setSelectedClosedLoop(bool on);
    static void setGroupClosedLoop(MarkupWidgetGroup *group, bool on);
    // Stores the label in every widget; nothing changes on screen.
    static void setGroupLabel(MarkupWidgetGroup *group, const std::string &label);

    // The markups file: appends the "Contours" section (false, nothing written,
    // without polylines); replaces every polyline by those of the document's
    // section (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per polyline past its first node's wait,
    // from its first widget; the loader takes a section already read (none: false).
    std::vector<ContourRecord> records();
    bool loadRecords(const std::optional<std::vector<ContourRecord>> &section);

    zelContourWidgetManagerCallback *callback = nullptr; // owned

private:
    MarkupWidgetGroup *create(const std::string &label, bool enableFirst);
};

} // namespace TVX
