#pragma once
// The ruler markup: two end points joined by a line with ticks every 10 units
// and a label giving the distance in millimetres, once per view.
#include "markups/zelmarkupfamily.h"

#include <vtkDistanceRepresentation3D.h>
#include <vtkDistanceWidget.h>

namespace TVX {

struct RulerRecord;

class zelDistanceWidget3D : public zelMeasureWidget<vtkDistanceWidget>
{
public:
    static zelDistanceWidget3D *New();
    vtkTypeMacro(zelDistanceWidget3D, vtkDistanceWidget);

    static constexpr int PointCount = 2;
    static constexpr const char *DefaultLabel = "Ruler";
    static constexpr int TypeFlag = 128;

    // Waiting to be placed by clicks (the manager enables it).
    static zelDistanceWidget3D *NewForClicks(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    // Placed at the two end points, finished, its view rendered once (with `render`).
    static zelDistanceWidget3D *NewPlaced(int id, const std::string &label,
                                          const std::array<std::array<double, 3>, 2> &points,
                                          vtkRenderWindowInteractor *interactor, bool render = true);

    // The state VTK's widget reaches after the second click.
    void CompletePlacement();
    // On: label + " :%-#6.3g mm" (no id); off: no text.
    void SetLabelVisibility(bool on);
    // id + " " + label + ": %-#6.3g mm".
    void showLabelWithId();
    std::string labelFormat() const;

    bool readPoints(double points[][3]);
    void handlePoints(std::vector<std::array<double, 3>> &points) override { readHandlePoints<PointCount>(*this, points); }
    void writePoints(const double points[][3]);
    // While defining, handle 1 is end 1 and handle 0 end 2; else handle 0 end 1 and 1 end 2.
    void handlePosition(double p[3]) const;

    vtkSmartPointer<vtkDistanceRepresentation3D> distanceRepresentation;

protected:
    zelDistanceWidget3D() = default;
    ~zelDistanceWidget3D() override = default;

private:
    void setUp(int id, const std::string &label, vtkRenderWindowInteractor *interactor);
    zelDistanceWidget3D(const zelDistanceWidget3D &) = delete;
    void operator=(const zelDistanceWidget3D &) = delete;
};

class zelDistanceWidget3DManagerCallback : public zelMarkupManagerCallback
{
public:
    static zelDistanceWidget3DManagerCallback *New();

protected:
    bool accepts(vtkObject *caller) const override;
    void handlePosition(vtkObject *caller, double p[3]) const override;
    void placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3]) override;
    void syncCaller(vtkObject *caller) override;
};

class zelDistanceWidget3DManager
    : public zelMarkupWidgetManager<zelDistanceWidget3D, zelDistanceWidget3DManagerCallback>
{
public:
    // The markups file: appends the "Rulers" section (false, nothing written,
    // without rulers); replaces every ruler by those of the document's section
    // (false, nothing changed, without views or section).
    bool saveXml(pugi::xml_node document);
    bool loadXml(const pugi::xml_document &document);
    // The same through records: one per markup from its first widget; the loader
    // takes a section already read (none: false).
    std::vector<RulerRecord> records();
    bool loadRecords(const std::optional<std::vector<RulerRecord>> &section);
};

} // namespace TVX
