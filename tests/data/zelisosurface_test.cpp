/*
 * Checks the isosurface preview of a volume: how it is built from the volume's mapper and
 * released, and how a triangle mesh is extracted from it. Extraction takes the iso value from the
 * preview's property and the region from the preview mapper's cropping planes, and works only
 * while the preview is marked visible. The meshes are compared with VTK's marching cubes and with
 * a separate chain of VOI extraction and flying edges. Since extraction prints its region, the
 * tests capture standard output around it.
 */
#include "data/zelisosurfacepreview.h"
#include "zelvolumerendertestutil.h"

#include <vtkColorTransferFunction.h>
#include <vtkContourValues.h>
#include <vtkExtractVOI.h>
#include <vtkFlyingEdges3D.h>
#include <vtkLODProp3D.h>
#include <vtkMarchingCubes.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkVolumeProperty.h>

#include <gtest/gtest.h>

using namespace TVX;

namespace {

struct Volumes
{
    std::vector<zelVolume *> list;
    ~Volumes() { destroyVolumeList(list); }
};

// extractSurface hands over a reference that the caller owns. TakeReference adopts it without
// raising the count, so the mesh is freed once; null passes through.
vtkSmartPointer<vtkPolyData> take(vtkPolyData *p)
{
    vtkSmartPointer<vtkPolyData> s;
    s.TakeReference(p);
    return s;
}

// vtkMassProperties sums over triangles, which both extraction filters deliver.
double area(vtkPolyData *mesh)
{
    vtkNew<vtkMassProperties> m;
    m->SetInputData(mesh);
    m->Update();
    return m->GetSurfaceArea();
}

} // namespace

TEST(IsoSurfacePreview, BuildAndRelease)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, voltest::ball(16, 5));
    zelIsoSurfacePreview p;
    // Without a source mapper build creates nothing, and the range pointer may be null as well.
    p.build(nullptr, nullptr, 0);
    EXPECT_EQ(nullptr, p.prop);
    // Cropping is switched on before build, because the preview takes over the mapper's cropping
    // state at that moment.
    v->setCropping(true);
    const double range[2] = {0, 65535};
    p.build(v->gpuMapper, range, 1234);
    ASSERT_NE(nullptr, p.mapper);
    EXPECT_EQ(v->image, p.mapper->GetInput());
    EXPECT_TRUE(p.mapper->GetCropping());
    EXPECT_EQ(VTK_CROP_SUBVOLUME, p.mapper->GetCroppingRegionFlags());
    EXPECT_EQ(vtkVolumeMapper::ISOSURFACE_BLEND, p.mapper->GetBlendMode());
    EXPECT_TRUE(p.mapper->GetUseJittering());
    EXPECT_EQ(1234, p.property->GetIsoSurfaceValues()->GetValue(0));
    EXPECT_EQ(70, p.property->GetSpecularPower(0));
    EXPECT_EQ(0.2, p.property->GetAmbient(0));
    EXPECT_EQ(16, p.dimensions[2]);
    EXPECT_GE(p.lodId, 0);
    double rgb[3];
    // Any value inside the range would do to sample the preview's colour.
    p.color->GetColor(40000, rgb);
    EXPECT_NEAR(232 / 255.0, rgb[0], 1e-9);
    EXPECT_NEAR(142 / 255.0, rgb[2], 1e-9);
    // 100 %: opaque over the whole range.
    EXPECT_EQ(1, p.opacity->GetValue(1));
    p.setOpacity(0);
    EXPECT_EQ(2, p.opacity->GetSize()); // (0, 0) and (65535, 1) after the duplicate
    // At opacity 0 the curve is a straight ramp from 0 to 65535, so 59999 gives about 0.916. That
    // is not above 0.99, the comparison is false, and false equals the expected 0.
    EXPECT_EQ(0, p.opacity->GetValue(60000 - 1) > 0.99);

    p.release();
    // A second release finds nothing left and must change nothing.
    p.release();
    EXPECT_EQ(nullptr, p.prop);
    EXPECT_EQ(-1, p.lodId);
    EXPECT_EQ(0, p.dimensions[0]);
}

TEST(IsoSurfacePreview, ExtractionTable)
{
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, voltest::ball(10, 3));
    zelIsoSurfacePreview &p = v->isoSurfacePreview;
    const double range[2] = {0, 65535};

    // Not visible: null and no output.
    p.build(v->gpuMapper, range, 30000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, p.extractSurface());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    p.visible = true;
    testing::internal::CaptureStdout();
    auto mesh = take(p.extractSurface());
    // The region is given as inclusive point indices: ten points per axis make 0 to 9.
    EXPECT_EQ("Cropped Region: (0, 9, 0, 9, 0, 9)\n", testing::internal::GetCapturedStdout());
    ASSERT_NE(nullptr, mesh.Get());
    EXPECT_GT(mesh->GetNumberOfCells(), 20);
    EXPECT_NE(nullptr, mesh->GetPointData()->GetNormals());
    EXPECT_EQ(nullptr, mesh->GetPointData()->GetScalars());

    // An iso value outside the data: no triangles, null.
    p.property->GetIsoSurfaceValues()->SetValue(0, 70000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, p.extractSurface());
    testing::internal::GetCapturedStdout();

    // Half box: the mesh stays inside it.
    v->setCropping(true);
    p.build(v->gpuMapper, range, 30000);
    p.visible = true;
    // The plane at x = 4.5 falls between two points and is cut down to index 4. The mesh can then
    // reach x = 4 at most, as the bounds check below confirms.
    const double half[6] = {0, 4.5, 0, 9, 0, 9};
    p.mapper->SetCroppingRegionPlanes(half);
    testing::internal::CaptureStdout();
    auto cut = take(p.extractSurface());
    EXPECT_EQ("Cropped Region: (0, 4, 0, 9, 0, 9)\n", testing::internal::GetCapturedStdout());
    ASSERT_NE(nullptr, cut.Get());
    EXPECT_LE(cut->GetBounds()[1], 4 + 1e-9);

    // Planes beyond the image are clamped to its extent.
    const double beyond[6] = {-20, 40, -3, 9, 0, 90};
    p.mapper->SetCroppingRegionPlanes(beyond);
    testing::internal::CaptureStdout();
    take(p.extractSurface());
    EXPECT_EQ("Cropped Region: (0, 9, 0, 9, 0, 9)\n", testing::internal::GetCapturedStdout());
}

TEST(IsoSurfacePreview, FlyingEdgesMatchesMarchingCubesAndVoiPath)
{
    // A smooth ellipsoid on 32^3 with spacing and origin.
    auto img = voltest::image(32, [](int x, int y, int z) {
        // The value falls to 65535 / e where the squared distances sum to 1. That surface is an
        // ellipsoid with half axes of 12, 9 and 7 voxels around 15.5, so it closes inside the 32
        // points of each axis.
        const double dx = (x - 15.5) / 12, dy = (y - 15.5) / 9, dz = (z - 15.5) / 7;
        return 65535.0 * std::exp(-(dx * dx + dy * dy + dz * dz));
    });
    img->SetSpacing(0.7, 0.7, 1.0);
    img->SetOrigin(-3, 2, 5);
    Volumes vs;
    zelVolume *v = voltest::renderedVolume(vs.list, 1, img);
    zelIsoSurfacePreview &p = v->isoSurfacePreview;
    const double range[2] = {0, 65535};
    // About 24109, the level of the ellipsoid described above.
    const double iso = 65535.0 / std::exp(1.0);
    p.build(v->gpuMapper, range, iso);
    p.visible = true;
    testing::internal::CaptureStdout();
    auto ours = take(p.extractSurface());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, ours.Get());

    // The independent reference, run on the same image with normals but no scalars. Cell count,
    // area and bounds are compared, not the order of points or triangles.
    vtkNew<vtkMarchingCubes> mc;
    mc->SetInputData(v->image);
    mc->SetValue(0, iso);
    mc->ComputeNormalsOn();
    mc->ComputeGradientsOff();
    mc->ComputeScalarsOff();
    mc->Update();
    EXPECT_EQ(mc->GetOutput()->GetNumberOfCells(), ours->GetNumberOfCells());
    EXPECT_NEAR(area(mc->GetOutput()), area(ours), 1e-6 * area(ours));
    // World coordinates: origin and spacing applied.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(mc->GetOutput()->GetBounds()[k], ours->GetBounds()[k], 1e-9);

    // The cropped path (through vtkExtractVOI) against bare VOI + flying edges.
    v->setCropping(true);
    p.build(v->gpuMapper, range, iso);
    p.visible = true;
    const double *b = v->image->GetBounds();
    // Only the upper x plane moves, to the middle of the image. Bounds run from -3 to -3 + 31 *
    // 0.7 = 18.7, so the plane lies at 7.85.
    const double planes[6] = {b[0], (b[0] + b[1]) / 2, b[2], b[3], b[4], b[5]};
    p.mapper->SetCroppingRegionPlanes(planes);
    testing::internal::CaptureStdout();
    auto cropped = take(p.extractSurface());
    const std::string region = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, cropped.Get());
    vtkNew<vtkExtractVOI> voi;
    voi->SetInputData(v->image);
    // World position back to index: (7.85 + 3) / 0.7 = 15.5, cut to 15. The extraction must round
    // the same way, or the two cell counts would differ by a layer.
    voi->SetVOI(0, static_cast<int>((planes[1] - b[0]) / 0.7), 0, 31, 0, 31);
    vtkNew<vtkFlyingEdges3D> fe;
    fe->SetInputConnection(voi->GetOutputPort());
    fe->SetValue(0, iso);
    fe->ComputeScalarsOff();
    fe->Update();
    EXPECT_EQ(fe->GetOutput()->GetNumberOfCells(), cropped->GetNumberOfCells()) << region;
    EXPECT_LT(cropped->GetNumberOfCells(), ours->GetNumberOfCells());

    // Cropping planes on the whole box give the same mesh as no cropping.
    p.mapper->SetCroppingRegionPlanes(v->image->GetBounds());
    testing::internal::CaptureStdout();
    auto whole = take(p.extractSurface());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ours->GetNumberOfCells(), whole->GetNumberOfCells());
}
