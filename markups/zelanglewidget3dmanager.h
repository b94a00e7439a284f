#pragma once
// The angle markup: point 1, the vertex (centre) and point 2, with the two
// rays, the arc and a label giving the angle in degrees, once per view.
#include "markups/zelanglerepresentation3d.h"
#include "markups/zelmarkupfamily.h"

#include <vtkAngleWidget.h>

namespace TVX {

struct AngleRecord;

class zelAngleWidget3D : public zelMeasureWidget<vtkAngleWidget>
{
public:
    static zelAngleWidget3D *New();
    vtkTypeMacro(zelAngleWidget3D, vtkAngleWidget);

    static constexpr int PointCount = 3; // point 1, point 2, centre
    static constexpr const char *DefaultLabel = "Angle";
    static constexpr int TypeFlag = 64;

    // Waiting to be placed by clicks (the manager enables it).
    static zelAngleWidget3D *NewForClicks(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    // Placed at point 1, point 2 and centre, finished, its view rendered once
    // (with `render`).
    static zelAngleWidget3D *NewPlaced(int id, const std::string &label,
                                       const std::array<std::array<double, 3>, 3> &points,
                                       vtkRenderWindowInteractor *interactor, bool render = true);

    // The state VTK's widget reaches after the third click.
    void CompletePlacement();
    // On: label + " :%-#7.1lf" (no id); off: no text.
    void SetLabelVisibility(bool on);
    // id + " " + label + ": %-#7.1lf".
    void showLabelWithId();
    std::string labelFormat() const;

    // Point 1, point 2, centre in world coordinates; false without a representation.
    bool readPoints(double points[][3]);
    void handlePoints(std::vector<std::array<double, 3>> &points) override { readHandlePoints<PointCount>(*this, points); }
    void writePoints(const double points[][3]);
    // The current handle's world position: 0 point 1, 1 centre, 2 point 2; else (0, 0, 0).
    void handlePosition(double p[3]) const;
    // While the vertex is defined, a placed position also holds after VTK has
    // moved it from the click's display position.
    void setHandlePosition(int handle, const double p[3]);

    vtkSmartPointer<zelAngleRepresentation3D> angleRepresentation;

protected:
    zelAngleWidget3D() = default;
    ~zelAngleWidget3D() override = default;

private:
    void setUp(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    void setLabelFormat(const std::string &format);
    static void addPointAction(vtkAbstractWidget *w);

    bool centrePlaced = false;
    double placedCentre[3] = {0, 0, 0};
    zelAngleWidget3D(const zelAngleWidget3D &) = delete;
    void operator=(const zelAngleWidget3D &) = delete;
};

class zelAngleWidget3DManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelAngleWidget3DManagerCallback *New();

protected:
    bool accepts(vtkObject *caller) const override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    void placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3]) override;
    void syncCaller(vtkObject *caller) override;
};

class zelAngleWidget3DManager : public zelMarkupWidgetManager<zelAngleWidget3D, zelAngleWidget3DManagerCallback>
{
public:
    // The markups file: appends the "Angles" section (false, nothing written,
    // without angles); replaces every angle by those of the document's section
    // (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per markup from its first widget; the loader
    // takes a section already read (none: false).
    std::vector<AngleRecord> records();
    bool loadRecords(const std::optional<std::vector<AngleRecord>> &section);
};

} // namespace TVX
