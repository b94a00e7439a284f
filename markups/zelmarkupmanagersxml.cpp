// The markups file on the managers of the four measured kinds: each markup
// becomes a record from its group's first (sagittal) widget, and a section read
// back becomes markups again, through createPlaced, the kind's setters on every
// widget and setGroupLabel. The toolkit's setters keep their own ranges.
#include "markups/zelanglewidget3dmanager.h"
#include "markups/zeldistancewidget3dmanager.h"
#include "markups/zelfiducialwidgetmanager.h"
#include "markups/zellinewidgetmanager.h"
#include "markups/zelmarkupsections.h"

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

namespace TVX {

namespace {

void readColor(vtkProperty *property, double &r, double &g, double &b, double &alpha)
{
    double c[3];
    property->GetColor(c);
    r = c[0];
    g = c[1];
    b = c[2];
    alpha = property->GetOpacity();
}

void applyColor(vtkProperty *property, double r, double g, double b, double alpha)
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

// The widget's own view, rendered at once.
void renderView(vtkAbstractWidget *widget)
{
    vtkRenderWindowInteractor *interactor = widget ? widget->GetInteractor() : nullptr;
    if (interactor && interactor->GetRenderWindow())
        interactor->GetRenderWindow()->Render();
}

bool canTakeChildren(const pugi::xml_node &node)
{
    return node.type() == pugi::node_document || node.type() == pugi::node_element;
}

// One record per markup whose first widget has its points; `convert` fills the rest.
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
// gets no group is skipped and takes no id.
template <class Manager, class Record, class Points, class Apply>
bool loadSection(Manager &manager, const std::optional<std::vector<Record>> &section, Points pointsOf, Apply apply)
{
    if (manager.interactors.empty() || !section)
        return false;
    manager.deleteAll();
    for (const Record &r : *section) {
        MarkupWidgetGroup *group = manager.createPlaced(pointsOf(r));
        if (!group)
            continue;
        for (size_t i = 0; i < group->widgets.size(); ++i) {
            if (auto *widget = manager.widget(group, i))
                apply(widget, r);
            renderView(group->widgets[i]);
        }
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
        *this, section, [](const FiducialRecord &r) { return Points{{{r.posx, r.posy, r.posz}}}; },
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
        [](const RulerRecord &r) { return Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}}}; },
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
        [](const AngleRecord &r) {
            return Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}, {r.poscx, r.poscy, r.poscz}}};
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
        [](const LineRecord &r) { return Points{{{r.pos1x, r.pos1y, r.pos1z}, {r.pos2x, r.pos2y, r.pos2z}}}; },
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

} // namespace TVX
