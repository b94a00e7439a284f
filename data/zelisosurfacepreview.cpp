/*
 * Shows one iso surface of a volume by GPU ray casting and, on request, extracts it as a polygon
 * mesh. build() takes image and cropping from another volume mapper and sets up the rendering
 * objects; extractSurface() later reads image, cropping and iso value back from them, so the mesh
 * follows what is previewed. The raw VTK pointers are owned here and stay null until build() has
 * run. release() returns to that state, both before a rebuild and on destruction.
 */
#include "data/zelisosurfacepreview.h"

#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkExtractVOI.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkLODProp3D.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace TVX {

namespace {
const double boneColor[3] = {232 / 255.0, 202 / 255.0, 142 / 255.0};
}

zelIsoSurfacePreview::~zelIsoSurfacePreview()
{
    release();
}

// Can be called repeatedly, as each pointer is tested and then nulled. Delete() drops only this
// object's reference, so whatever a renderer still holds lives on.
void zelIsoSurfacePreview::release()
{
    visible = false;
    if (opacity) {
        opacity->Delete();
        opacity = nullptr;
    }
    if (color) {
        color->Delete();
        color = nullptr;
    }
    if (property) {
        property->Delete();
        property = nullptr;
    }
    if (prop) {
        // The id is valid only for this prop, so the LOD goes before the prop and the id is reset
        // with it.
        if (lodId >= 0)
            prop->RemoveLOD(lodId);
        prop->Delete();
        prop = nullptr;
        lodId = -1;
    }
    if (mapper) {
        mapper->CroppingOff();
        mapper->Delete();
        mapper = nullptr;
    }
    dimensions[0] = dimensions[1] = dimensions[2] = 0;
}

// A null source leaves the existing preview untouched. Otherwise the new one starts with visible
// false, and extractSurface() returns null until that is set. Cropping is taken as it stands now;
// later changes to the source's cropping don't arrive here.
void zelIsoSurfacePreview::build(vtkVolumeMapper *source, const double scalarRange[2], double isoValue)
{
    if (!source)
        return;
    release();

    color = vtkColorTransferFunction::New();
    color->AddRGBPoint(0, boneColor[0], boneColor[1], boneColor[2]);
    double range[2] = {scalarRange[0], scalarRange[1]};
    // Puts a node at both ends of the scalar range, all in the one colour. setOpacity() reads the
    // range back from these nodes, so this must come before it.
    color->AdjustRange(range);
    color->ClampingOn();

    opacity = vtkPiecewiseFunction::New();
    opacity->ClampingOn();
    setOpacity(100);

    property = vtkVolumeProperty::New();
    property->SetColor(0, color);
    property->SetScalarOpacity(0, opacity);
    property->ShadeOn();
    property->SetDiffuse(1.0);
    property->SetAmbient(0.2);
    property->SetSpecular(0.3);
    property->SetSpecularPower(70);
    property->SetInterpolationType(VTK_LINEAR_INTERPOLATION);
    property->IndependentComponentsOn();
    // The single place the iso value is kept: the ray caster draws it and extractSurface()
    // contours at it.
    property->GetIsoSurfaceValues()->SetValue(0, isoValue);

    mapper = vtkOpenGLGPUVolumeRayCastMapper::New();
    vtkImageData *image = vtkImageData::SafeDownCast(source->GetInput());
    mapper->SetInputData(image);
    mapper->SetCropping(source->GetCropping());
    mapper->SetCroppingRegionFlags(source->GetCroppingRegionFlags());
    mapper->SetCroppingRegionPlanes(source->GetCroppingRegionPlanes());
    mapper->SetBlendMode(vtkVolumeMapper::ISOSURFACE_BLEND);

    prop = vtkLODProp3D::New();
    lodId = prop->AddLOD(mapper, property, 0.0);
    mapper->UseJitteringOn();
    if (image)
        image->GetDimensions(dimensions);
}

// Rebuilds the ramp over the colour function's range; does nothing before build(). For a range of
// 0 to 1000, 30 percent gives opacity 0 at 0, rising to 1 at 700 and staying there, so an iso
// value of 350 is drawn at 0.5.
void zelIsoSurfacePreview::setOpacity(int percent)
{
    if (!color || !opacity)
        return;
    double r[2];
    color->GetRange(r);
    opacity->RemoveAllPoints();
    opacity->AddPoint(r[0], 0);
    opacity->AddPoint(r[1] - r[0], 0);
    // A point at an x already present replaces the earlier one. At 100 percent and a range of 0 to
    // 1000 this lands on 0 and overrides the zero there, making everything opaque.
    opacity->AddPoint(r[1] - percent / 100.0 * r[1], 1);
    opacity->AddPoint(r[1], 1);
    opacity->Modified();
}

// Returns a new mesh the caller must Delete(), or null when the preview is hidden or unbuilt, the
// region is inverted, a filter throws or hardly any surface results.
vtkPolyData *zelIsoSurfacePreview::extractSurface()
{
    if (!visible || !mapper || !mapper->GetInput() || !property)
        return nullptr;
    vtkImageData *image = vtkImageData::SafeDownCast(mapper->GetInput());
    int extent[6];
    image->GetExtent(extent);
    int region[6];
    if (mapper->GetCropping()) {
        const double *p = mapper->GetCroppingRegionPlanes();
        const double *o = image->GetOrigin();
        const double *s = image->GetSpacing();
        // World planes become voxel indices, cut toward zero: plane 12.7 with origin 0 and spacing
        // 0.5 gives 25.4, so 25.
        for (int i = 0; i < 6; ++i)
            region[i] = static_cast<int>((p[i] - o[i / 2]) / s[i / 2]);
    } else {
        int d[3];
        image->GetDimensions(d);
        for (int i = 0; i < 3; ++i) {
            region[2 * i] = 0;
            region[2 * i + 1] = d[i] - 1;
        }
    }
    // Cropping planes may lie outside the image: with an extent of 0 to 99, index 130 becomes 99.
    for (int i = 0; i < 3; ++i) {
        region[2 * i] = std::clamp(region[2 * i], extent[2 * i], extent[2 * i + 1]);
        region[2 * i + 1] = std::clamp(region[2 * i + 1], extent[2 * i], extent[2 * i + 1]);
    }
    std::cout << "Cropped Region: (" << region[0] << ", " << region[1] << ", " << region[2] << ", " << region[3]
              << ", " << region[4] << ", " << region[5] << ")\n";
    if (region[0] > region[1] || region[2] > region[3] || region[4] > region[5])
        return nullptr;

    // The whole image goes to the contour filter as it is; only a sub-box is cut out.
    bool whole = true;
    for (int i = 0; i < 6; ++i)
        whole = whole && region[i] == extent[i];
    vtkSmartPointer<vtkExtractVOI> voi;
    if (!whole) {
        try {
            voi = vtkSmartPointer<vtkExtractVOI>::New();
            voi->ReleaseDataFlagOn();
            voi->SetVOI(region);
            voi->SetInputData(image);
            voi->Update();
        } catch (const std::exception &e) {
            std::cerr << "Exception in extraction volume of interest (VOI)." << e.what() << std::endl;
            return nullptr;
        }
    }

    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    try {
        contour->ReleaseDataFlagOn();
        contour->SetValue(0, property->GetIsoSurfaceValues()->GetValue(0));
        contour->ComputeGradientsOff();
        contour->ComputeNormalsOn();
        // Scalars would only repeat the iso value at each vertex.
        contour->ComputeScalarsOff();
        if (voi)
            contour->SetInputConnection(voi->GetOutputPort());
        else
            contour->SetInputData(image);
        contour->Update();
    } catch (const std::exception &e) {
        std::cerr << "Exception in marching cube algorithm." << e.what() << std::endl;
        return nullptr;
    }
    vtkPolyData *out = contour->GetOutput();
    if (!out || out->GetNumberOfPoints() < 3 || out->GetNumberOfCells() < 3)
        return nullptr;
    vtkPolyData *mesh = vtkPolyData::New();
    // Shares the arrays by reference, so they outlive the local filter without a copy of the data.
    mesh->ShallowCopy(out);
    mesh->Modified();
    return mesh;
}

} // namespace TVX
