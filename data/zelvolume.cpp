/*
 * Builds and tears down what is needed to show one image volume: a ray-cast mapper inside a LOD
 * prop, three slice planes with their widgets, outlines and an isosurface preview. The mappers
 * share one volume property, which refers to the transfer function, so changes of opacity or
 * colour reach whichever mapper is in use. Mapper and prop exist only after setMapperType, and
 * several methods do nothing before that. Volumes are kept in lists of raw pointers that own them.
 * A volume that is on screen has to leave its renderer before its rendering objects are released,
 * as the pointers needed to find its props are cleared then.
 */
#include "data/zelvolume.h"

#include <itkMultiThreaderBase.h>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkFollower.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODProp3D.h>
#include <vtkLookupTable.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPlaneSource.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkResliceImageViewer.h>
#include <vtkVolumeProperty.h>

#include <algorithm>

namespace TVX {

namespace {

// Takes the mapper's LOD out of the volume's prop and frees the prop.
void freeLodProp(zelVolume &v)
{
    if (v.lodProp) {
        // The LOD is removed before the reference is dropped: a renderer may still hold the prop,
        // and the prop would then keep the mapper and its image alive.
        if (v.lodId >= 0)
            v.lodProp->RemoveLOD(v.lodId);
        v.lodProp->Delete();
        v.lodProp = nullptr;
    }
    v.lodId = -1;
}

void freeMappers(zelVolume &v)
{
    // Pointers are set to null after the release, so a second call is harmless and activeMapper
    // reports that nothing is there.
    if (v.cpuMapper) {
        v.cpuMapper->Delete();
        v.cpuMapper = nullptr;
    }
    if (v.gpuMapper) {
        v.gpuMapper->Delete();
        v.gpuMapper = nullptr;
    }
}

} // namespace

zelSlicePlaneWidgets::zelSlicePlaneWidgets()
    : textureProperty(vtkSmartPointer<vtkProperty>::New()), picker(vtkSmartPointer<vtkCellPicker>::New())
{
    // The tolerance is a fraction of the window's diagonal: 0.005 of 2000 pixels is 10 pixels. One
    // picker serves all three widgets.
    picker->SetTolerance(0.005);
    const char keys[3] = {'x', 'y', 'z'};
    const double colors[3][3] = {{0.8, 0.2, 0}, {0, 0.8, 0.2}, {0, 0.2, 0.8}};
    for (int i = 0; i < 3; ++i) {
        auto &w = widgets[i];
        w = vtkSmartPointer<vtkImagePlaneWidget>::New();
        w->SetKeyPressActivationValue(keys[i]);
        w->SetPicker(picker);
        // All three widgets share this property, so an opacity set through one of them shows on
        // all.
        w->SetTexturePlaneProperty(textureProperty);
        w->GetPlaneProperty()->SetColor(colors[i][0], colors[i][1], colors[i][2]);
        // The same colour as the unselected state, so selecting a plane does not recolour its
        // frame.
        w->GetSelectedPlaneProperty()->SetColor(colors[i][0], colors[i][1], colors[i][2]);
        // Each mouse button only shows the cursor; dragging neither moves the slice nor changes
        // window and level.
        w->SetLeftButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
        w->SetMiddleButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
        w->SetRightButtonAction(vtkImagePlaneWidget::VTK_CURSOR_ACTION);
        w->TextureVisibilityOn();
        w->TextureInterpolateOn();
        // Slices are sampled from the nearest voxel, so values are not mixed in reslicing; the
        // smoothing on screen comes from the texture alone.
        w->SetResliceInterpolate(VTK_NEAREST_RESLICE);
    }
}

zelSlicePlaneWidgets::~zelSlicePlaneWidgets() = default;

// Creates no mapper and no prop; setMapperType does that. The side letters go on the corner
// outline's labels only.
zelVolume::zelVolume(int id_, std::string name_, std::string path_)
    : zelVolumeData(id_, name_, path_), outline(1, 0, 1), cornerOutline(1, 0, 1)
{
    transferFunction = vtkSmartPointer<zelTransferFunction>::New();
    volumeProperty = vtkSmartPointer<vtkVolumeProperty>::New();
    cornerOutline.actor->GetProperty()->SetColor(0.9, 0, 0.9);
    cornerOutline.actor->GetProperty()->SetOpacity(0.8);
    outline.outlineActor->GetProperty()->SetColor(0.9, 0, 0.9);
    outline.outlineActor->GetProperty()->SetOpacity(0.7);
    setPatientSideLetters(cornerOutline.labels);
}

// releaseRendering may already have run, as in deleteAllVolumes, so each release step must bear
// being repeated.
zelVolume::~zelVolume()
{
    releaseRendering();
    isoSurfacePreview.release();
}

void zelVolume::releaseRendering()
{
    freeLodProp(*this);
    freeMappers(*this);
    isoSurfacePreview.release();
    reset();
}

// The result is null as long as the mapper in question has not been built, so callers test it. Any
// type other than GPUMapper answers with the CPU mapper.
vtkVolumeMapper *zelVolume::activeMapper() const
{
    if (mapperType == GPUMapper)
        return gpuMapper;
    return cpuMapper;
}

// Sets the range first, because the ramp and the colour layout below are computed from it. Run it
// again when the scalar range changes.
void zelVolume::initVolumeProperty()
{
    zelTransferFunction *tf = transferFunction;
    tf->SetMin(static_cast<int>(scalarMinimum));
    // Max receives the width of the range: values from -1000 to 3000 give 4000. The casts cut off
    // fractions.
    tf->SetMax(static_cast<int>(scalarMaximum - scalarMinimum));
    const int min = tf->GetMin(), max = tf->GetMax();
    // The same ramp as preset 0; a range of 0 to 3000 gives 1000 and 1500.
    tf->SetOpacityRamp((1.1 * min + max) / 3.0, (1.5 * max + min) / 3.0);
    tf->GetGradientOpacity()->RemoveAllPoints();
    tf->GetGradientOpacity()->AddPoint(min, 1.0);
    tf->GetGradientOpacity()->AddPoint(max, 1.0);

    // No saturation and a rising value make a ramp from black to white. The table is copied by
    // SetLookupTable, so this local one may go.
    auto grey = vtkSmartPointer<vtkLookupTable>::New();
    grey->SetTableRange(0, 1);
    grey->SetSaturationRange(0, 0);
    grey->SetHueRange(0, 0);
    grey->SetValueRange(0, 1);
    grey->Build();
    tf->SetLookupTable(grey);
    tf->GetColorTransfer()->SetColorSpace(VTK_CTF_HSV);

    vtkVolumeProperty *p = volumeProperty;
    p->IndependentComponentsOn();
    // The property keeps references to these functions. Later presets and ramps edit them in place
    // and need no new call here.
    p->SetColor(0, tf->GetColorTransfer());
    p->SetScalarOpacity(0, tf->GetScalarOpacity());
    p->SetGradientOpacity(0, tf->GetGradientOpacity());
    // Half of the maximum: 3000 gives 1500.
    p->GetIsoSurfaceValues()->SetValue(0, scalarMaximum * 1.5 / 3);
    p->SetInterpolationType(VTK_LINEAR_INTERPOLATION);
    p->SetAmbient(0, 0.0);
    p->SetDiffuse(0, 1.0);
    p->SetSpecular(0, 0.9);
    p->SetSpecularPower(0, 3.0);
    p->ShadeOn();
}

// Replaces prop and mapper with new ones and touches no renderer. A prop already on screen must be
// taken out by the caller beforehand and the new one added afterwards; visibility and user
// transform are not carried over.
void zelVolume::setMapperType(MapperType type)
{
    mapperType = type;
    // The type is stored even when it is neither of the two, while the existing prop and mappers
    // stay as they are.
    if (type != FixedPointMapper && type != GPUMapper)
        return;
    freeLodProp(*this);
    lodProp = vtkLODProp3D::New();
    lodProp->PickableOn();
    lodProp->DragableOff();
    // With automatic selection on, VTK would choose the LOD by timing and ignore the one selected
    // at the end.
    lodProp->AutomaticLODSelectionOff();

    freeMappers(*this);
    vtkVolumeMapper *mapper = nullptr;
    if (type == GPUMapper) {
        gpuMapper = vtkOpenGLGPUVolumeRayCastMapper::New();
        gpuMapper->SetInputData(image);
        mapper = gpuMapper;
    } else {
        cpuMapper = vtkFixedPointVolumeRayCastMapper::New();
        // Lets the CPU ray caster respect opaque geometry in the scene, such as outlines and slice
        // planes.
        cpuMapper->IntermixIntersectingGeometryOn();
        // Uses ITK's global thread setting, so one setting governs both libraries.
        cpuMapper->SetNumberOfThreads(static_cast<int>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()));
        cpuMapper->SetInputData(image);
        mapper = cpuMapper;
    }
    // The property belongs to the volume and not to the prop, so opacity, colours and shading
    // survive a change of mapper.
    lodId = lodProp->AddLOD(mapper, volumeProperty, 0.0);
    lodProp->SetSelectedLODID(lodId);
}

void zelVolume::updateOutline()
{
    if (!image)
        return;
    double b[6];
    image->GetBounds(b);
    outline.setBounds(b);
    cornerOutline.setBounds(image, b);
}

// Puts the three plane sources through the middle of the image, each spanning its full bounds:
// with x from 0 to 100 the x plane stands at 50. The widgets get the image, the current window and
// level, and their axis.
void zelVolume::resetSlicePlanes()
{
    if (!image)
        return;
    double b[6];
    image->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkPlaneSource *x = slicePlanes.xPlaneSource;
    x->SetOrigin(c[0], b[2], b[4]);
    x->SetPoint1(c[0], b[2], b[5]);
    x->SetPoint2(c[0], b[3], b[4]);
    x->Update();
    vtkPlaneSource *y = slicePlanes.yPlaneSource;
    y->SetOrigin(b[0], c[1], b[5]);
    y->SetPoint1(b[1], c[1], b[5]);
    y->SetPoint2(b[0], c[1], b[4]);
    y->Update();
    vtkPlaneSource *z = slicePlanes.zPlaneSource;
    z->SetOrigin(b[0], b[2], c[2]);
    z->SetPoint1(b[1], b[2], c[2]);
    z->SetPoint2(b[0], b[3], c[2]);
    z->Update();
    for (int i = 0; i < 3; ++i) {
        vtkImagePlaneWidget *w = planeWidgets.widgets[i];
        // The input comes first: on a new image the widget works out its own window and level,
        // which the next call overrides, and the orientation needs the image's bounds.
        w->SetInputData(image);
        w->SetWindowLevel(window, level, 0);
        w->SetPlaneOrientation(i);
    }
}

void zelVolume::setSlicePlanesOpacity(double opacity)
{
    for (auto &w : planeWidgets.widgets) {
        w->GetTexturePlaneProperty()->SetOpacity(opacity);
        w->GetPlaneProperty()->SetOpacity(opacity);
    }
    for (vtkActor *a : {slicePlanes.xPlaneActor.Get(), slicePlanes.yPlaneActor.Get(), slicePlanes.zPlaneActor.Get()})
        a->GetProperty()->SetOpacity(opacity);
}

// Average-intensity blending has its own value range and does not use the opacity ramp, so the
// limits go to the mapper there. `window` and `level` are not changed.
void zelVolume::setScalarWindow(double lower, double upper)
{
    vtkVolumeMapper *mapper = activeMapper();
    if (!mapper)
        return;
    if (mapper->GetBlendMode() == vtkVolumeMapper::AVERAGE_INTENSITY_BLEND)
        mapper->SetAverageIPScalarRange(lower, upper);
    else
        transferFunction->SetOpacityRamp(lower, upper);
}

void zelVolume::applyLookupTable(vtkLookupTable *table, vtkResliceImageViewer *viewer)
{
    if (!table || !activeMapper())
        return;
    // This also lays the colours out anew and so replaces those of a preset. From here on the
    // private copy is shown, not the caller's table.
    transferFunction->SetLookupTable(table);
    if (viewer) {
        showLookupTableIn(viewer);
    } else {
        for (auto &w : planeWidgets.widgets)
            w->GetColorMap()->SetLookupTable(transferFunction->GetLookupTable());
    }
}

void zelVolume::showLookupTableIn(vtkResliceImageViewer *viewer)
{
    if (!viewer || !transferFunction)
        return;
    // The viewer is set up before the widgets, which then take the table it holds, so both draw
    // from one table.
    viewer->SetLookupTable(transferFunction->GetLookupTable());
    viewer->SetColorWindow(window);
    viewer->SetColorLevel(level);
    viewer->Modified();
    for (auto &w : planeWidgets.widgets)
        w->GetColorMap()->SetLookupTable(viewer->GetLookupTable());
}

// The cropping box starts at the image's full bounds, so switching it on hides nothing until the
// planes are moved. Switching it off restores the full box for the next time.
void zelVolume::setCropping(bool on)
{
    vtkVolumeMapper *mapper = activeMapper();
    if (!image || !mapper)
        return;
    double b[6];
    image->GetBounds(b);
    // Null for a hidden preview; the loop skips it.
    vtkOpenGLGPUVolumeRayCastMapper *preview =
        isoSurfacePreview.visible ? isoSurfacePreview.mapper : nullptr;
    for (vtkVolumeMapper *m : {mapper, static_cast<vtkVolumeMapper *>(preview)}) {
        if (!m)
            continue;
        if (on) {
            m->SetCroppingRegionFlags(VTK_CROP_SUBVOLUME);
            m->SetCroppingRegionPlanes(b);
            m->CroppingOn();
        } else {
            m->SetCroppingRegionPlanes(b);
            m->CroppingOff();
        }
    }
}

// Takes a plane moved elsewhere, limits it to the image and copies it to both the plane source and
// the widget so that the two agree.
void zelVolume::setSlicePlane(int index, vtkPlaneSource *plane)
{
    if (index < 0 || index > 2 || !plane || !image)
        return;
    double b[6];
    image->GetBounds(b);
    double pts[3][3];
    plane->GetOrigin(pts[0]);
    plane->GetPoint1(pts[1]);
    plane->GetPoint2(pts[2]);
    for (auto &p : pts)
        for (int k = 0; k < 3; ++k)
            p[k] = std::clamp(p[k], b[2 * k], b[2 * k + 1]);
    // The limited corners are written back into the caller's plane, which therefore changes. Each
    // coordinate is limited on its own: with bounds 0 to 100, a corner at 120 goes to 100 while
    // the others stay.
    plane->SetOrigin(pts[0]);
    plane->SetPoint1(pts[1]);
    plane->SetPoint2(pts[2]);

    vtkPlaneSource *sources[3] = {slicePlanes.xPlaneSource, slicePlanes.yPlaneSource, slicePlanes.zPlaneSource};
    sources[index]->SetOrigin(pts[0]);
    sources[index]->SetPoint1(pts[1]);
    sources[index]->SetPoint2(pts[2]);
    vtkImagePlaneWidget *w = planeWidgets.widgets[index];
    w->SetOrigin(pts[0]);
    w->SetPoint1(pts[1]);
    w->SetPoint2(pts[2]);
    // The widget does not reposition itself when single points are set; this applies the three
    // together.
    w->UpdatePlacement();
}

// The opposite direction of setSlicePlane: the widget's position goes to the plane source, without
// limiting it to the image.
void zelVolume::syncSlicePlane(int index)
{
    if (index < 0 || index > 2)
        return;
    vtkPlaneSource *sources[3] = {slicePlanes.xPlaneSource, slicePlanes.yPlaneSource, slicePlanes.zPlaneSource};
    vtkImagePlaneWidget *w = planeWidgets.widgets[index];
    sources[index]->SetOrigin(w->GetOrigin());
    sources[index]->SetPoint1(w->GetPoint1());
    sources[index]->SetPoint2(w->GetPoint2());
}

// Unlike a surface, a volume needs a name; ids must be unique, names need not be.
bool canAddVolume(const std::vector<zelVolume *> &list, int id, const std::string &name)
{
    return !name.empty() && std::none_of(list.begin(), list.end(), [id](const zelVolume *v) { return v->id == id; });
}

zelVolume *addVolume(std::vector<zelVolume *> &list, int id, std::string name, std::string path)
{
    if (!canAddVolume(list, id, name))
        return nullptr;
    // The list owns the new volume; deleteAllVolumes deletes it, and the returned pointer dangles
    // from then on.
    auto *v = new zelVolume(id, std::move(name), std::move(path));
    list.push_back(v);
    return v;
}

// No renderer is touched here, so volumes on screen should first pass through
// removeVolumeFromRenderer.
void deleteAllVolumes(std::vector<zelVolume *> &list)
{
    for (zelVolume *v : list) {
        v->releaseRendering();
        delete v;
    }
    list.clear();
}

void destroyVolumeList(std::vector<zelVolume *> &list)
{
    deleteAllVolumes(list);
    std::vector<zelVolume *>().swap(list);
}

// The first in list order, or null when none is selected.
zelVolume *firstSelectedVolume(const std::vector<zelVolume *> &list)
{
    for (zelVolume *v : list)
        if (v->selected)
            return v;
    return nullptr;
}

void setAllVolumesSelected(std::vector<zelVolume *> &list, bool selected)
{
    for (zelVolume *v : list)
        v->selected = selected;
}

// Takes everything of the volume out of the view and then frees its rendering objects. The record
// itself is not deleted and stays in its list.
void removeVolumeFromRenderer(vtkRenderer *renderer, zelVolume *volume)
{
    if (!renderer || !volume)
        return;
    if (volume->lodProp) {
        volume->lodProp->VisibilityOff();
        renderer->RemoveViewProp(volume->lodProp);
    }
    for (vtkActor *a : {static_cast<vtkActor *>(volume->outline.outlineActor), volume->cornerOutline.actor.Get()}) {
        if (renderer->HasViewProp(a))
            renderer->RemoveActor(a);
        a->VisibilityOff();
    }
    setLabelsVisible(volume->outline.labels, renderer, 0);
    setLabelsVisible(volume->cornerOutline.labels, renderer, 0);
    // A widget without an interactor cannot be switched and would report an error.
    for (auto &w : volume->planeWidgets.widgets)
        if (w->GetInteractor())
            w->SetEnabled(0);
    volume->slicePlanes.setVisible(renderer, 0);
    // A shown preview's prop goes too: it would stay behind as a ghost.
    if (volume->isoSurfacePreview.prop && renderer->HasViewProp(volume->isoSurfacePreview.prop))
        renderer->RemoveViewProp(volume->isoSurfacePreview.prop);
    volume->isoSurfacePreview.visible = false;
    // The renderer's list of volumes is rebuilt only when asked for: until then it
    // would hold the removed prop, its mapper and every voxel behind them.
    renderer->GetVolumes();
    // Comes last, because it clears the prop pointers used above.
    volume->releaseRendering();
}

// Showing handles selected volumes only, whereas hiding goes through all of them, so a preview
// also goes away when its volume was deselected meanwhile.
void showIsoSurfacePreviews(std::vector<zelVolume *> &list, bool show, int isoValue, vtkRenderer *renderer)
{
    for (zelVolume *v : list) {
        zelIsoSurfacePreview &p = v->isoSurfacePreview;
        if (show) {
            // A volume without an active mapper (type other than 0 and 1) has nothing to preview.
            if (!v->selected || !v->activeMapper())
                continue;
            // The rebuild replaces the prop: the old one must not stay behind in the view.
            if (renderer && p.prop && renderer->HasViewProp(p.prop))
                renderer->RemoveViewProp(p.prop);
            const double range[2] = {v->scalarMinimum, v->scalarMaximum};
            p.build(v->activeMapper(), range, isoValue);
            // The build may yield no prop; there is then nothing to place or add.
            if (!p.prop)
                continue;
            // Gives the preview the volume's own transform, so it lies over a volume that has been
            // moved or turned.
            if (v->lodProp)
                p.prop->SetUserTransform(v->lodProp->GetUserTransform());
            p.visible = true;
            if (renderer && !renderer->HasViewProp(p.prop))
                renderer->AddViewProp(p.prop);
        } else {
            p.visible = false;
            // Removed from the view before the release, while the pointer to the prop is still at
            // hand.
            if (renderer && p.prop && renderer->HasViewProp(p.prop))
                renderer->RemoveViewProp(p.prop);
            p.release();
        }
    }
}

} // namespace TVX
