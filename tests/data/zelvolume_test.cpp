/*
 * Drives volumes through set-up, mapper changes, scalar windowing, cropping, slice planes,
 * outlines, previews and removal, checking the VTK objects they hold. Each test keeps its volumes
 * in a local list whose destructor frees them, so the list outlives the renderers that show them.
 * The first test takes image, volume property and mapper step by step to look at the state between
 * them; the others mostly start from a volume already built in that order. The images are 16
 * voxels wide at spacing 1 from origin 0, so expected positions come from bounds of 0 to 15.
 */
#include "data/zelvolume.h"
#include "zelvolumerendertestutil.h"

#include <itkMultiThreaderBase.h>

#include <vtkContourValues.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkFollower.h>
#include <vtkImageMapToColors.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODProp3D.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkOutlineCornerFilter.h>
#include <vtkPlaneSource.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>
#include <vtkVolumeProperty.h>

#include <vtkCallbackCommand.h>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

vtkSmartPointer<vtkImageData> ramp16()
{
    // The value depends on x alone, from 0 to 15000, so the data end well below the 65535 that the
    // transfer function is expected to span.
    return voltest::image(16, [](int x, int, int) { return x * 1000.0; });
}

// Frees the volumes also when an ASSERT returns early. It is the first local of each test and so
// destroyed last, after any renderer or plane declared below it.
struct Volumes
{
    std::vector<zelVolume *> list;
    ~Volumes() { destroyVolumeList(list); }
};

} // namespace

TEST(RenderedVolume, ConstructionAndSetUp)
{
    Volumes vs;
    zelVolume *v = addVolume(vs.list, 1, "v", "/p");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(GPUMapper, v->mapperType);
    // No level of detail exists yet; once a mapper is set, this id must match the prop's selected
    // one.
    EXPECT_EQ(-1, v->lodId);
    EXPECT_TRUE(v->selected);
    EXPECT_EQ(0.8, v->cornerOutline.actor->GetProperty()->GetOpacity());
    EXPECT_EQ(0.9, v->cornerOutline.actor->GetProperty()->GetColor()[0]);
    EXPECT_EQ(0.7, v->outline.outlineActor->GetProperty()->GetOpacity());
    const char *letters[6] = {"L", "P", "S", "R", "A", "I"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(letters[i], v->cornerOutline.labels.labelTexts[i]->GetText());
    EXPECT_EQ('y', v->planeWidgets.widgets[1]->GetKeyPressActivationValue());
    EXPECT_EQ(0.2, v->planeWidgets.widgets[2]->GetPlaneProperty()->GetColor()[1]);
    v->releaseRendering();
    // Nothing has been built at this point, so both calls check that releasing works with nothing
    // to release and can be repeated.
    v->releaseRendering();

    v->setImageData(ramp16());
    v->initVolumeProperty();
    zelTransferFunction *tf = v->transferFunction;
    EXPECT_EQ(0, tf->GetMin());
    EXPECT_EQ(65535, tf->GetMax());
    EXPECT_EQ(4, tf->GetScalarOpacity()->GetSize());
    EXPECT_EQ(256, tf->GetColorTransfer()->GetSize());
    EXPECT_EQ(VTK_CTF_HSV, tf->GetColorTransfer()->GetColorSpace());
    vtkVolumeProperty *p = v->volumeProperty;
    // The pointers are compared, not the values: the property shares the transfer function's own
    // objects, so a later change of the ramp reaches the rendering without being assigned again.
    EXPECT_EQ(tf->GetScalarOpacity(), p->GetScalarOpacity(0));
    EXPECT_EQ(tf->GetGradientOpacity(), p->GetGradientOpacity(0));
    // The iso value is the middle of the transfer function's range, 32767.5, and not of the
    // image's 0 to 15000.
    EXPECT_DOUBLE_EQ(65535 * 1.5 / 3, p->GetIsoSurfaceValues()->GetValue(0));
    EXPECT_EQ(VTK_LINEAR_INTERPOLATION, p->GetInterpolationType());
    EXPECT_EQ(0.9, p->GetSpecular(0));
    EXPECT_EQ(3.0, p->GetSpecularPower(0));
    EXPECT_TRUE(p->GetShade(0));

    v->setMapperType(GPUMapper);
    ASSERT_NE(nullptr, v->gpuMapper);
    EXPECT_EQ(v->image, v->gpuMapper->GetInput());
    vtkLODProp3D *first = v->lodProp;
    EXPECT_EQ(v->lodId, first->GetSelectedLODID());
    // With automatic selection on, VTK would choose a level by render time instead of keeping the
    // selected id.
    EXPECT_FALSE(first->GetAutomaticLODSelection());
    EXPECT_FALSE(first->GetDragable());

    // 1 -> 0: a new prop, the GPU mapper gone, ITK's thread count.
    first->Register(nullptr);
    v->setMapperType(FixedPointMapper);
    // The extra reference keeps the first prop's memory in use. Without it a new prop could be
    // given the freed address and the comparison would fail by chance.
    EXPECT_NE(first, v->lodProp);
    first->UnRegister(nullptr);
    EXPECT_EQ(nullptr, v->gpuMapper);
    ASSERT_NE(nullptr, v->cpuMapper);
    EXPECT_TRUE(v->cpuMapper->GetIntermixIntersectingGeometry());
    EXPECT_EQ(static_cast<int>(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads()),
              v->cpuMapper->GetNumberOfThreads());
    EXPECT_EQ(v->cpuMapper, v->activeMapper());
}

TEST(RenderedVolume, NoActiveMapperMeansNoOps)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, ramp16());
    vtkLODProp3D *prop = v->lodProp;
    // 2 is neither GPUMapper (1) nor FixedPointMapper (0). The type is stored as given, but no
    // mapper matches it, so the calls below must change nothing.
    v->setMapperType(static_cast<MapperType>(2));
    EXPECT_EQ(2, v->mapperType);
    EXPECT_EQ(prop, v->lodProp); // nothing else changed
    EXPECT_EQ(nullptr, v->activeMapper());
    // The modification time shows even an edit that would write the same values again.
    const auto mtime = v->transferFunction->GetScalarOpacity()->GetMTime();
    v->setScalarWindow(10, 20);
    v->setCropping(true);
    v->applyLookupTable(v->transferFunction->GetLookupTable());
    EXPECT_EQ(mtime, v->transferFunction->GetScalarOpacity()->GetMTime());
    // The GPU mapper from the set-up still exists without being active, so it is read directly to
    // show that cropping did not reach it.
    EXPECT_FALSE(v->gpuMapper->GetCropping());
    vtkNew<vtkRenderer> r;
    showIsoSurfacePreviews(vs.list, true, 30000, r);
    EXPECT_EQ(nullptr, v->isoSurfacePreview.prop);
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
}

TEST(RenderedVolume, ScalarWindowCroppingAndLookupTable)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, ramp16());
    struct Case
    {
        int blend;
        bool rampChanged;
    };
    // In VTK's numbering 0 is composite and 3 is average-intensity blending. The scalar window
    // moves the opacity ramp for the first, and the mapper's average-intensity range for the
    // second.
    for (const Case c : {Case{0, true}, Case{3, false}}) {
        v->gpuMapper->SetBlendMode(c.blend);
        // Puts the ramp back in each round. Otherwise the second round would still find the 100 of
        // the first and could not tell that the ramp was left alone.
        v->transferFunction->SetOpacityRamp(1, 2);
        v->setScalarWindow(100, 200);
        double node[4];
        v->transferFunction->GetScalarOpacity()->GetNodeValue(1, node);
        EXPECT_EQ(c.rampChanged ? 100 : 1, node[0]) << c.blend;
        if (!c.rampChanged) {
            EXPECT_EQ(100, v->gpuMapper->GetAverageIPScalarRange()[0]);
            EXPECT_EQ(200, v->gpuMapper->GetAverageIPScalarRange()[1]);
        }
    }

    v->setCropping(true);
    EXPECT_TRUE(v->gpuMapper->GetCropping());
    EXPECT_EQ(VTK_CROP_SUBVOLUME, v->gpuMapper->GetCroppingRegionFlags());
    // Plane 1 is the upper x limit, which is the image's last voxel at 15.
    EXPECT_EQ(15, v->gpuMapper->GetCroppingRegionPlanes()[1]);
    v->setCropping(false);
    EXPECT_FALSE(v->gpuMapper->GetCropping());

    vtkNew<vtkLookupTable> table;
    table->SetNumberOfTableValues(4);
    table->Build();
    v->applyLookupTable(table);
    EXPECT_EQ(4, v->transferFunction->GetLookupTable()->GetNumberOfTableValues());
    // The slice widgets use the same table object as the transfer function, so slices and volume
    // keep the same colours.
    EXPECT_EQ(v->transferFunction->GetLookupTable(), v->planeWidgets.widgets[0]->GetColorMap()->GetLookupTable());
    v->applyLookupTable(nullptr);
    // A null table is ignored: the colour function keeps the four nodes of the table applied
    // before.
    EXPECT_EQ(4, v->transferFunction->GetColorTransfer()->GetSize());
}

TEST(RenderedVolume, SlicePlanesClampAndCornerOutline)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, ramp16());
    // x plane through the centre.
    EXPECT_DOUBLE_EQ(7.5, v->slicePlanes.xPlaneSource->GetOrigin()[0]);
    // The widget's index is also its axis, and orientation 2 is the plane across z.
    EXPECT_EQ(2, v->planeWidgets.widgets[2]->GetPlaneOrientation());

    vtkNew<vtkPlaneSource> plane;
    plane->SetOrigin(-5, 3, 4);
    plane->SetPoint1(40, 3, 4);
    plane->SetPoint2(-5, 50, -9);
    // The plane passed in is itself clamped to the bounds 0 to 15: x -5 becomes 0, x 40 and y 50
    // become 15, z -9 becomes 0. The clamped plane then goes to both the plane source and the
    // widget.
    v->setSlicePlane(2, plane);
    EXPECT_EQ((std::array<double, 3>{0, 3, 4}),
              (std::array<double, 3>{plane->GetOrigin()[0], plane->GetOrigin()[1], plane->GetOrigin()[2]}));
    EXPECT_EQ(15, plane->GetPoint1()[0]);
    EXPECT_EQ(15, plane->GetPoint2()[1]);
    EXPECT_EQ(0, plane->GetPoint2()[2]);
    EXPECT_EQ(15, v->slicePlanes.zPlaneSource->GetPoint1()[0]);
    EXPECT_EQ(15, v->planeWidgets.widgets[2]->GetPoint1()[0]);

    // A bad index changes nothing.
    vtkNew<vtkPlaneSource> far;
    far->SetOrigin(100, 100, 100);
    // A valid index would pull the 100 back to 15, so an untouched origin shows that the index is
    // checked before the plane is clamped.
    v->setSlicePlane(3, far);
    v->setSlicePlane(-1, far);
    v->syncSlicePlane(7);
    EXPECT_EQ(100, far->GetOrigin()[0]);

    v->planeWidgets.widgets[0]->SetOrigin(1, 2, 3);
    // The opposite direction to setSlicePlane: here the widget has moved and the plane source
    // follows it.
    v->syncSlicePlane(0);
    EXPECT_EQ(1, v->slicePlanes.xPlaneSource->GetOrigin()[0]);

    // Corner outline: letters beyond a box grown by 5 % of the diagonal.
    const double g = 0.05 * std::sqrt(3 * 15.0 * 15.0);
    // The diagonal is about 25.98, so g is about 1.3 and the box runs from about -1.3 to 16.3.
    EXPECT_NEAR(-g, v->cornerOutline.placedBounds[0], 1e-12);
    EXPECT_NEAR(15 + g, v->cornerOutline.placedBounds[1], 1e-12);
    EXPECT_GT(v->cornerOutline.labels.labelActors[0]->GetPosition()[0], 15 + g); // L beyond +x
    EXPECT_LT(v->cornerOutline.labels.labelActors[5]->GetPosition()[2], -g);     // I beyond -z
    const auto mtime = v->cornerOutline.cornerFilter->GetMTime();
    // The bounds are the same as before, so the corner filter must not be touched.
    v->updateOutline();
    EXPECT_EQ(mtime, v->cornerOutline.cornerFilter->GetMTime());
}

TEST(VolumeList, NullCasesRemovalAndPreviews)
{
    Volumes vs;
    EXPECT_EQ(nullptr, firstSelectedVolume(vs.list));
    ASSERT_NE(nullptr, addVolume(vs.list, 1, "a", ""));
    // An empty name and an id already in use each give null and leave the list as it was, while an
    // empty path is accepted.
    EXPECT_EQ(nullptr, addVolume(vs.list, 2, "", ""));
    EXPECT_EQ(nullptr, addVolume(vs.list, 1, "b", ""));
    EXPECT_EQ(1u, vs.list.size());
    setAllVolumesSelected(vs.list, false);
    EXPECT_EQ(nullptr, firstSelectedVolume(vs.list));
    deleteAllVolumes(vs.list);

    zelVolume *a = voltest::renderedVolume(vs.list, 1, voltest::ball(16, 5));
    zelVolume *b = voltest::renderedVolume(vs.list, 2, voltest::ball(16, 5));
    EXPECT_EQ(a, firstSelectedVolume(vs.list));
    vtkNew<vtkRenderer> r;
    r->AddViewProp(a->lodProp);
    a->outline.setVisible(r, 1);
    a->outline.setLabelsVisible(r, 1);
    a->slicePlanes.setVisible(r, 1);
    r->AddActor(a->cornerOutline.actor);
    setLabelsVisible(a->cornerOutline.labels, r, 1);
    showIsoSurfacePreviews(vs.list, true, 30000, r);
    EXPECT_TRUE(a->isoSurfacePreview.visible);
    EXPECT_TRUE(b->isoSurfacePreview.visible);
    // Showing again rebuilds without leaving the old prop behind.
    showIsoSurfacePreviews(vs.list, true, 30000, r);
    // In order: a's volume prop, its outline, six outline labels, three slice planes, the corner
    // outline, its six letters, and one preview for each volume. The volume prop of b was never
    // added.
    EXPECT_EQ(1 + 1 + 6 + 3 + 1 + 6 + 2, r->GetViewProps()->GetNumberOfItems());

    b->selected = false;
    // Only the renderer lets go here; b keeps its preview. What is left in the renderer belongs to
    // a, so the count after a's removal must be 0.
    r->RemoveViewProp(b->isoSurfacePreview.prop);
    // The renderer's list of volumes, filled by a render or the quality setting,
    // lets go of the removed one: its mapper (and the mapper's copy of the voxels on
    // the graphics card) goes with it, not at the list's next rebuild.
    r->GetVolumes();
    bool mapperFreed = false;
    auto freed = vtkSmartPointer<vtkCallbackCommand>::New();
    freed->SetClientData(&mapperFreed);
    freed->SetCallback([](vtkObject *, unsigned long, void *flag, void *) { *static_cast<bool *>(flag) = true; });
    ASSERT_NE(a->activeMapper(), nullptr);
    // VTK sends DeleteEvent when the last reference goes, so the flag turns true only if nothing
    // still holds the mapper.
    a->activeMapper()->AddObserver(vtkCommand::DeleteEvent, freed);
    removeVolumeFromRenderer(r, a);
    EXPECT_TRUE(mapperFreed);
    removeVolumeFromRenderer(nullptr, a);
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    EXPECT_EQ(nullptr, a->lodProp);
    EXPECT_EQ(nullptr, a->image);
    // Removal from the renderer releases a's image and rendering but leaves a in the list; its
    // owner still has to free it.
    EXPECT_EQ(2u, vs.list.size());

    // Hide releases the unselected volume's preview too.
    showIsoSurfacePreviews(vs.list, false, 0, r);
    EXPECT_EQ(nullptr, b->isoSurfacePreview.prop);
    EXPECT_FALSE(b->isoSurfacePreview.visible);
}
