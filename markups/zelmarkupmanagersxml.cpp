// The markups file on the six managers: each markup becomes a record from its
// group's first (sagittal) widget, and a section read back becomes markups
// again, through createPlaced, the kind's setters on every widget and
// setGroupLabel. The toolkit's setters keep their own ranges.
#include "markups/zelanglewidget3dmanager.h"
#include "markups/zelcaptionwidgetmanager.h"
#include "markups/zelcontourwidgetmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "markups/zelmarkupsections.h"

#include <vtkActor.h>
#include <vtkBezierContourLineInterpolator.h>
#include <vtkCaptionActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkFollower.h>
#include <vtkNew.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <array>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace TVX {

namespace {

// Of a 3D, 2D or text property.
template <class Property>
void readColor(Property *property, double &r, double &g, double &b, double &alpha)
{
    double c[3];
    property->GetColor(c);
    r = c[0];
    g = c[1];
    b = c[2];
    alpha = property->GetOpacity();
}

template <class Property>
void applyColor(Property *property, double r, double g, double b, double alpha)
{
    property->SetColor(r, g, b);
    property->SetOpacity(alpha);
}

void readVector(const double *v, double &x, double &y, double &z)
{
    x = v[0];
    y = v[1];
    z = v[2];
}

bool canTakeChildren(const pugi::xml_node &node)
{
    return node.type() == pugi::node_document || node.type() == pugi::node_element;
}

// Rulers and angles are placed click by click through VTK's states.
template <class Widget, class = void>
struct PlacedByStates : std::false_type
{
};
template <class Widget>
struct PlacedByStates<Widget, std::void_t<decltype(std::declval<Widget &>().widgetState())>> : std::true_type
{
};

// One record per markup whose first widget has its points; `convert` fills the
// rest. One still waiting for its clicks is not a markup yet: its points are
// the representation's defaults, and it would load as a finished markup there.
template <class Manager, class Record, class Convert>
std::vector<Record> recordsOf(Manager &manager, Convert convert)
{
    std::vector<Record> records;
    records.reserve(manager.groups.size());
    for (MarkupWidgetGroup *group : manager.groups) {
        auto *widget = manager.widget(group, 0);
        double points[Manager::PointCount][3];
        if (!widget || !widget->readPoints(points))
            continue;
        using Widget = std::remove_pointer_t<decltype(widget)>;
        if constexpr (PlacedByStates<Widget>::value)
            if (widget->widgetState() != Widget::Manipulate)
                continue;
        Record r;
        r.label = widget->label;
        convert(widget, points, r);
        records.push_back(std::move(r));
    }
    return records;
}

template <class Manager, class Record>
bool saveSection(Manager &manager, pugi::xml_node document)
{
    if (!canTakeChildren(document))
        return false;
    const std::vector<Record> records = manager.records();
    if (records.empty())
        return false;
    writeSection(document, records);
    return true;
}

// Every markup of the kind replaced by the section's, in order; a record that
// gets no group (create gives null) is skipped and takes no id. Nothing is
// rendered here: a render draws every markup already in the view, so one per
// markup would make a load grow with the square of its size. The caller renders
// each view once the whole file is in.
template <class Manager, class Record, class Create, class Apply>
bool loadSection(Manager &manager, const std::optional<std::vector<Record>> &section, Create create, Apply apply)
{
    if (manager.interactors.empty() || !section)
        return false;
    // Each widget would render its view as it is switched on.
    const HeldRenders held(manager.interactors);
    manager.deleteAll();
    for (const Record &r : *section) {
        MarkupWidgetGroup *group = create(r);
        if (!group)
            continue;
        for (size_t i = 0; i < group->widgets.size(); ++i)
            if (auto *widget = manager.widget(group, i))
                apply(widget, r);
        Manager::setGroupLabel(group, r.label);
    }
    return true;
}

} // namespace

// ---- Fiducials ----

std::vector<FiducialRecord> zelFiducialWidgetManager::records()
{
    return recordsOf<zelFiducialWidgetManager, FiducialRecord>(
        *this, [](zelFiducialWidget *f, const double p[][3], FiducialRecord &r) {
            zelOrientedPolygonalHandleRepresentation3D *handle = f->GetHandleRepresentation();
            r.id = f->id;
            readVector(p[0], r.posx, r.posy, r.posz);
            readColor(handle->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            readColor(handle->GetLabelTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            r.psize = f->sphereSource->GetRadius();
            readVector(handle->GetLabelTextScale(), r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelFiducialWidgetManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelFiducialWidgetManager, FiducialRecord>(*this, document);
}

bool zelFiducialWidgetManager::loadRecords(const std::optional<std::vector<FiducialRecord>> &section)
{
    return loadSection(
        *this, section,
        [this](const FiducialRecord &r) { return createPlaced(Points{{{r.posx, r.posy, r.posz}}}, false); },
        [](zelFiducialWidget *f, const FiducialRecord &r) {
            zelOrientedPolygonalHandleRepresentation3D *handle = f->GetHandleRepresentation();
            if (handle)
                applyColor(handle->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            f->sphereSource->SetRadius(r.psize);
            f->sphereSource->Update();
            if (!handle)
                return;
            handle->SetHandle(f->sphereSource->GetOutput());
            handle->UpdateLabelFrame();
            applyColor(handle->GetLabelTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            handle->SetLabelTextScale(r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelFiducialWidgetManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<FiducialRecord>(document));
}

// ---- Rulers ----

std::vector<RulerRecord> zelDistanceWidget3DManager::records()
{
    return recordsOf<zelDistanceWidget3DManager, RulerRecord>(
        *this, [](zelDistanceWidget3D *w, const double p[][3], RulerRecord &r) {
            vtkDistanceRepresentation3D *rep = w->distanceRepresentation;
            r.id = w->id;
            readVector(p[0], r.pos1x, r.pos1y, r.pos1z);
            readVector(p[1], r.pos2x, r.pos2y, r.pos2z);
            readColor(w->handleRepresentation->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            readColor(rep->GetLineProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            readColor(rep->GetLabelProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            readVector(rep->GetLabelScale(), r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelDistanceWidget3DManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelDistanceWidget3DManager, RulerRecord>(*this, document);
}

bool zelDistanceWidget3DManager::loadRecords(const std::optional<std::vector<RulerRecord>> &section)
{
    return loadSection(
        *this, section,
        [this](const RulerRecord &r) {
            return createPlaced(Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}}}, false);
        },
        [](zelDistanceWidget3D *w, const RulerRecord &r) {
            vtkDistanceRepresentation3D *rep = w->distanceRepresentation;
            applyColor(w->handleRepresentation->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            applyColor(rep->GetLineProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            // The ticks have no colour of their own in the file.
            applyColor(rep->GetGlyphActor()->GetProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            applyColor(rep->GetLabelProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            // A scale set here stays when the ruler's length changes later.
            rep->SetLabelScale(r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelDistanceWidget3DManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<RulerRecord>(document));
}

// ---- Angles ----

std::vector<AngleRecord> zelAngleWidget3DManager::records()
{
    return recordsOf<zelAngleWidget3DManager, AngleRecord>(
        *this, [](zelAngleWidget3D *w, const double p[][3], AngleRecord &r) {
            vtkAngleRepresentation3D *rep = w->angleRepresentation;
            r.id = w->id;
            readVector(p[0], r.pos1x, r.pos1y, r.pos1z);
            readVector(p[1], r.pos2x, r.pos2y, r.pos2z);
            readVector(p[2], r.poscx, r.poscy, r.poscz);
            readColor(w->handleRepresentation->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            readColor(rep->GetRay1()->GetProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            readColor(rep->GetTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            readVector(rep->GetTextActorScale(), r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelAngleWidget3DManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelAngleWidget3DManager, AngleRecord>(*this, document);
}

bool zelAngleWidget3DManager::loadRecords(const std::optional<std::vector<AngleRecord>> &section)
{
    return loadSection(
        *this, section,
        [this](const AngleRecord &r) {
            return createPlaced(
                Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}, {r.poscx, r.poscy, r.poscz}}}, false);
        },
        [](zelAngleWidget3D *w, const AngleRecord &r) {
            vtkAngleRepresentation3D *rep = w->angleRepresentation;
            applyColor(w->handleRepresentation->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            for (vtkActor *line : {rep->GetRay1(), rep->GetRay2(), rep->GetArc()})
                applyColor(line->GetProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            applyColor(rep->GetTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            // Through the representation: the label then keeps its size when the rays change.
            double scale[3] = {r.tscalex, r.tscaley, r.tscalez};
            rep->SetTextActorScale(scale);
        });
}

bool zelAngleWidget3DManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<AngleRecord>(document));
}

// ---- Lines ----

std::vector<LineRecord> zelLineWidgetManager::records()
{
    return recordsOf<zelLineWidgetManager, LineRecord>(*this, [](zelLineWidget *w, const double p[][3], LineRecord &r) {
        vtkLineRepresentation *rep = w->lineRepresentation;
        r.id = w->id;
        readVector(p[0], r.pos1x, r.pos1y, r.pos1z);
        readVector(p[1], r.pos2x, r.pos2y, r.pos2z);
        // Both ends always share colour and opacity; the file keeps end point 2's.
        readColor(rep->GetEndPoint2Property(), r.pred, r.pgreen, r.pblue, r.palpha);
        readColor(rep->GetLineProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
        readColor(rep->GetTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
        readVector(rep->GetTextActor()->GetScale(), r.tscalex, r.tscaley, r.tscalez);
    });
}

bool zelLineWidgetManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelLineWidgetManager, LineRecord>(*this, document);
}

bool zelLineWidgetManager::loadRecords(const std::optional<std::vector<LineRecord>> &section)
{
    return loadSection(
        *this, section,
        [this](const LineRecord &r) {
            return createPlaced(Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}}}, false);
        },
        [](zelLineWidget *w, const LineRecord &r) {
            vtkLineRepresentation *rep = w->lineRepresentation;
            applyColor(rep->GetEndPointProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            applyColor(rep->GetEndPoint2Property(), r.pred, r.pgreen, r.pblue, r.palpha);
            applyColor(rep->GetLineProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            // VTK gives the (hidden) line handle end point 1's property: lalpha
            // there would overwrite that end's palpha.
            vtkProperty *handle = rep->GetLineHandleRepresentation()->GetProperty();
            if (handle != rep->GetEndPointProperty() && handle != rep->GetEndPoint2Property())
                handle->SetOpacity(r.lalpha);
            applyColor(rep->GetTextActor()->GetProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            rep->SetDistanceAnnotationScale(r.tscalex, r.tscaley, r.tscalez);
        });
}

bool zelLineWidgetManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<LineRecord>(document));
}

// ---- Indicators ----

namespace {

// The box at the display corners (cx, cy) and (c2x, c2y), given to the
// representation in the widget's normalized viewport: the caption actor's
// coordinates are rebuilt from the representation's at every render, so set on
// the actor they would not last. (At that render VTK also refits the far corner
// to the caption's text.) A renderer without size keeps the default place.
void placeCaptionBox(zelCaptionWidget *w, const IndicatorRecord &r)
{
    zelCaptionRepresentation *rep = w->captionRepresentation;
    vtkRenderer *renderer = rep->GetRenderer();
    const int *size = renderer && renderer->GetVTKWindow() ? renderer->GetSize() : nullptr;
    if (!size || size[0] <= 0 || size[1] <= 0)
        return;
    // VTK truncates the box's corners to whole pixels, and the way through the
    // normalized viewport and back may land just short of the stored pixel: a
    // millionth of a pixel away from zero keeps it on that pixel.
    const auto onPixel = [](double v) { return v + std::copysign(1e-6, v); };
    double corner1[2] = {onPixel(r.cx), onPixel(r.cy)}, corner2[2] = {onPixel(r.c2x), onPixel(r.c2y)};
    for (double *v : {corner1, corner2}) {
        renderer->DisplayToNormalizedDisplay(v[0], v[1]);
        renderer->NormalizedDisplayToViewport(v[0], v[1]);
        renderer->ViewportToNormalizedViewport(v[0], v[1]);
    }
    rep->SetPosition(corner1[0], corner1[1]);
    // Position2 is relative to Position.
    rep->SetPosition2(corner2[0] - corner1[0], corner2[1] - corner1[1]);
}

} // namespace

std::vector<IndicatorRecord> zelCaptionWidgetManager::records()
{
    std::vector<IndicatorRecord> records;
    records.reserve(groups.size());
    for (MarkupWidgetGroup *group : groups) {
        zelCaptionWidget *w = widget(group, 0);
        // One still waiting for its placing click is not a markup yet.
        if (!w || !w->dragMode)
            continue;
        IndicatorRecord r;
        vtkCaptionActor2D *actor = w->captionActor();
        r.label = w->label;
        r.id = w->id;
        double anchor[3];
        w->captionRepresentation->GetAnchorPosition(anchor);
        readVector(anchor, r.posx, r.posy, r.posz);
        const double *p1 = actor->GetPositionCoordinate()->GetValue();
        const double *p2 = actor->GetPosition2Coordinate()->GetValue();
        r.cx = p1[0], r.cy = p1[1];
        r.c2x = p2[0], r.c2y = p2[1];
        readColor(actor->GetProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
        r.lwidth = actor->GetProperty()->GetLineWidth();
        readColor(actor->GetTextActor()->GetTextProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
        r.tsize = w->captionRepresentation->GetFontFactor();
        records.push_back(std::move(r));
    }
    return records;
}

bool zelCaptionWidgetManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelCaptionWidgetManager, IndicatorRecord>(*this, document);
}

bool zelCaptionWidgetManager::loadRecords(const std::optional<std::vector<IndicatorRecord>> &section)
{
    return loadSection(
        *this, section,
        [this](const IndicatorRecord &r) {
            const double anchor[3] = {r.posx, r.posy, r.posz};
            return createPlaced(anchor);
        },
        [](zelCaptionWidget *w, const IndicatorRecord &r) {
            vtkCaptionActor2D *actor = w->captionActor();
            // The frame's opacity is not limited.
            applyColor(actor->GetProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            actor->GetProperty()->SetLineWidth(r.lwidth);
            applyColor(actor->GetTextActor()->GetTextProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            applyColor(actor->GetTextActor()->GetScaledTextProperty(), r.tred, r.tgreen, r.tblue, r.talpha);
            w->captionRepresentation->SetFontFactor(r.tsize);
            placeCaptionBox(w, r);
        });
}

bool zelCaptionWidgetManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<IndicatorRecord>(document));
}

// ---- Polylines ----

std::vector<ContourRecord> zelContourWidgetManager::records()
{
    std::vector<ContourRecord> records;
    records.reserve(groups.size());
    for (MarkupWidgetGroup *group : groups) {
        zelContourWidget *w = widget(group, 0);
        // One still waiting for its first node is not a markup yet.
        if (!w || w->widgetState() == vtkContourWidget::Start)
            continue;
        zelOrientedGlyphContourRepresentation *rep = w->contourRepresentation;
        ContourRecord r;
        r.label = w->label;
        r.id = w->id;
        r.continuousdraw = w->GetContinuousDraw();
        r.closed = rep->GetClosedLoop();
        r.psize = rep->GetHandleSize();
        r.lwidth = rep->GetLinesProperty()->GetLineWidth();
        readColor(rep->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
        readColor(rep->GetLinesProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
        if (auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(rep->GetLineInterpolator()))
            r.curvesegments = bezier->GetMaximumCurveLineSegments();
        const int n = rep->GetNumberOfNodes();
        r.nodes.resize(size_t(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            double p[3];
            rep->GetNthNodeWorldPosition(i, p);
            readVector(p, r.nodes[size_t(i)].x, r.nodes[size_t(i)].y, r.nodes[size_t(i)].z);
        }
        records.push_back(std::move(r));
    }
    return records;
}

bool zelContourWidgetManager::saveXml(pugi::xml_node document)
{
    return saveSection<zelContourWidgetManager, ContourRecord>(*this, document);
}

bool zelContourWidgetManager::loadRecords(const std::optional<std::vector<ContourRecord>> &section)
{
    // The node list of the record being loaded, one open line through all its
    // nodes, shared by the widgets of its group.
    const ContourRecord *built = nullptr;
    vtkNew<vtkPolyData> nodes;
    const auto nodesOf = [&](const ContourRecord &r) -> vtkPolyData * {
        if (built == &r)
            return nodes;
        built = &r;
        vtkNew<vtkPoints> points;
        // Doubles, as the nodes and the file hold them (VTK's default is float).
        points->SetDataTypeToDouble();
        points->SetNumberOfPoints(vtkIdType(r.nodes.size()));
        vtkNew<vtkCellArray> line;
        line->InsertNextCell(vtkIdType(r.nodes.size()));
        for (size_t i = 0; i < r.nodes.size(); ++i) {
            points->SetPoint(vtkIdType(i), r.nodes[i].x, r.nodes[i].y, r.nodes[i].z);
            line->InsertCellPoint(vtkIdType(i));
        }
        nodes->Initialize();
        nodes->SetPoints(points);
        nodes->SetLines(line);
        return nodes;
    };
    return loadSection(
        *this, section, [this](const ContourRecord &r) { return createPlaced(r.label); },
        [&](zelContourWidget *w, const ContourRecord &r) {
            zelOrientedGlyphContourRepresentation *rep = w->contourRepresentation;
            applyColor(rep->GetProperty(), r.pred, r.pgreen, r.pblue, r.palpha);
            rep->SetHandleSize(r.psize);
            applyColor(rep->GetLinesProperty(), r.lred, r.lgreen, r.lblue, r.lalpha);
            rep->GetLinesProperty()->SetLineWidth(r.lwidth);
            w->SetContinuousDraw(r.continuousdraw);
            rep->SetClosedLoop(r.closed);
            // VTK keeps it in 1..1000; a missing value gives 1.
            if (auto *bezier = vtkBezierContourLineInterpolator::SafeDownCast(rep->GetLineInterpolator()))
                bezier->SetMaximumCurveLineSegments(r.curvesegments.value_or(0));
            const int closed = rep->GetClosedLoop();
            w->Initialize(nodesOf(r), 1);
            // The loop switch set above stays, whatever the node list says.
            if (rep->GetClosedLoop() != closed)
                rep->SetClosedLoop(closed);
        });
}

bool zelContourWidgetManager::loadXml(const pugi::xml_document &document)
{
    return loadRecords(readSection<ContourRecord>(document));
}

} // namespace TVX
