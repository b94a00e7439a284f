// The "Volume" and "Surface" views: construction, volumes put on screen, the
// box fit, mesh loading and its failures. Views here are never shown.
#include "bench/dicomseriesgen.h"
#include "data/zelimageseries.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "testsupport.h"
#include "views/zelaxesactor.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QDir>
#include <QFile>

#include <vtkActor.h>
#include <vtkAnnotatedCubeActor.h>
#include <vtkCamera.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkFollower.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLODActor.h>
#include <vtkLODProp3D.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVectorText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

using namespace TVX;

namespace {

// The points run from origin to origin + (n - 1) * spacing, so cube(8, 100, 2.0) spans 100 to 114
// on each axis, not 116. The voxel values climb in steps of 37 and wrap at 65536.
vtkSmartPointer<vtkImageData> cube(int n, double origin, double spacing = 1.0)
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(n, n, n);
    img->SetOrigin(origin, origin, origin);
    img->SetSpacing(spacing, spacing, spacing);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    for (vtkIdType i = 0; i < vtkIdType(n) * n * n; ++i)
        p[i] = static_cast<unsigned short>((i * 37) % 65536);
    return img;
}

// Enters the volume in the view's list without putting it on screen; that takes a separate
// view.addVolume(). A null image makes a listed volume with no data. Callers pass a temporary from
// cube(), so the tests count on the volume keeping the image alive itself.
zelVolume *newVolume(zelVolumeWindow &view, int id, vtkImageData *img)
{
    zelVolume *v = TVX::addVolume(view.volumeList, id, "v" + std::to_string(id), "");
    v->setImageData(img);
    return v;
}

// Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax, and a failure prints the index, so 3
// means ymax.
void expectBox(const zelBoundingBoxOutline &box, const double expected[6])
{
    double b[6];
    box.currentBounds.GetBounds(b);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(expected[i], b[i]) << i;
}

using qvtest::writeFile;

} // namespace

// The state of a view before any volume arrives. The other tests build on these defaults, such as
// GPU rendering being on and the placeholder box of -100 to 100 being visible.
TEST(VolumeView, Construction)
{
    zelVolumeWindow view;
    EXPECT_STREQ("Volume", view.renderWindow()->GetWindowName());
    EXPECT_TRUE(view.volumeList.empty());
    EXPECT_TRUE(view.volumeSurfaceList.empty());
    EXPECT_EQ(1, view.useGPURendering);
    EXPECT_EQ(0, view.blendMode);
    EXPECT_EQ(1.0, view.slicePlanesOpacity);
    EXPECT_EQ(1.0, view.resampleFactorX);
    EXPECT_EQ(1.0, view.resampleFactorY);
    EXPECT_EQ(1.0, view.resampleFactorZ);
    EXPECT_EQ(QColor(82, 87, 110), view.backgroundColor());
    EXPECT_EQ(QColor(82, 87, 110), view.backgroundColor2());
    EXPECT_TRUE(view.gradientBackground());
    ASSERT_NE(nullptr, view.axesCube.Get());
    EXPECT_TRUE(view.axesCube->markerWidget->GetEnabled());
    EXPECT_EQ(view.interactor(), view.axesCube->markerWidget->GetInteractor());

    const double box[6] = {-100, 100, -100, 100, -100, 100};
    expectBox(view.boundingBox, box);
    EXPECT_TRUE(view.renderer()->HasViewProp(view.boundingBox.outlineActor));
    EXPECT_TRUE(view.boundingBox.outlineActor->GetVisibility());
    double c[3];
    view.boundingBox.outlineActor->GetProperty()->GetColor(c);
    EXPECT_EQ(1, c[0]);
    EXPECT_EQ(0, c[1]);
    EXPECT_EQ(1, c[2]);
    // The letters go +x, +y, +z, -x, -y, -z, the same order faceOf() numbers the faces in.
    // Changing one order without the other breaks the orientation test at the end.
    const char *letters[6] = {"L", "P", "S", "R", "A", "I"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(letters[i], view.boundingBox.labels.labelTexts[i]->GetText());
        vtkFollower *label = view.boundingBox.labels.labelActors[i];
        EXPECT_TRUE(view.renderer()->HasViewProp(label));
        EXPECT_TRUE(label->GetVisibility());
        // A follower turns towards the camera it was given, so each letter needs the renderer's
        // active camera to stay readable.
        EXPECT_EQ(view.renderer()->GetActiveCamera(), label->GetCamera());
    }
}

TEST(VolumeView, AddVolumeShowsOnlyTheCornerOutline)
{
    zelVolumeWindow view;
    // A null volume is accepted and changes nothing: the placeholder box stays visible.
    view.addVolume(nullptr);
    EXPECT_TRUE(view.boundingBox.outlineActor->GetVisibility());

    zelVolume *v = newVolume(view, 1, cube(16, 0));
    // One plane widget gets its interactor beforehand, the others do not. Afterwards they must all
    // have the view's interactor, and none may have been switched on by it.
    v->planeWidgets.widgets[0]->SetInteractor(view.interactor());
    view.addVolume(v);

    EXPECT_TRUE(view.renderer()->HasViewProp(v->lodProp));
    EXPECT_NE(nullptr, v->gpuMapper);
    EXPECT_EQ(nullptr, v->cpuMapper);
    EXPECT_TRUE(view.renderer()->HasViewProp(v->cornerOutline.actor));
    EXPECT_TRUE(v->cornerOutline.actor->GetVisibility());
    // The full outline exists but stays out of the renderer; only the corner outline marks the
    // volume at first.
    EXPECT_FALSE(view.renderer()->HasViewProp(v->outline.outlineActor));
    EXPECT_FALSE(v->outline.outlineActor->GetVisibility());
    for (auto &w : v->planeWidgets.widgets) {
        EXPECT_EQ(view.interactor(), w->GetInteractor());
        EXPECT_FALSE(w->GetEnabled());
    }
    EXPECT_FALSE(v->slicePlanes.isAnyVisible());

    // The first real volume retires the placeholder box: the outline and its letters leave the
    // renderer, and the letters let go of the camera.
    EXPECT_FALSE(view.renderer()->HasViewProp(view.boundingBox.outlineActor));
    EXPECT_FALSE(view.boundingBox.outlineActor->GetVisibility());
    for (vtkFollower *label : view.boundingBox.labels.labelActors) {
        EXPECT_FALSE(view.renderer()->HasViewProp(label));
        EXPECT_FALSE(label->GetVisibility());
        EXPECT_EQ(nullptr, label->GetCamera());
    }
    // The camera was reset onto the volume.
    double f[3];
    // Sixteen points from 0 to 15 have their middle at 7.5; anything from 6.5 to 8.5 is accepted.
    view.renderer()->GetActiveCamera()->GetFocalPoint(f);
    EXPECT_NEAR(7.5, f[0], 1.0);
    EXPECT_NEAR(7.5, f[1], 1.0);
    EXPECT_NEAR(7.5, f[2], 1.0);

    // This one call must reach the letters of both outlines, including the full outline that is
    // not on screen, so that they face the camera whenever they are shown.
    view.updateFollowerCameras();
    for (vtkFollower *label : v->cornerOutline.labels.labelActors)
        EXPECT_EQ(view.renderer()->GetActiveCamera(), label->GetCamera());
    for (vtkFollower *label : v->outline.labels.labelActors)
        EXPECT_EQ(view.renderer()->GetActiveCamera(), label->GetCamera());
}

TEST(VolumeView, BoxIsTheUnionOfTheVolumes)
{
    zelVolumeWindow view;
    zelVolume *first = newVolume(view, 1, cube(16, 0));       // 0..15
    zelVolume *second = newVolume(view, 2, cube(8, 100, 2.0)); // 100..114
    view.addVolume(first);
    // Kept to show that adding a second volume leaves the first one's prop in place instead of
    // building a new one.
    vtkLODProp3D *firstProp = first->lodProp;
    view.addVolume(second);
    // On each axis the lower end is the smaller of 0 and 100, the upper end the larger of 15 and
    // 114. The gap between the volumes lies inside the box.
    const double both[6] = {0, 114, 0, 114, 0, 114};
    expectBox(view.boundingBox, both);
    EXPECT_EQ(firstProp, first->lodProp);
    EXPECT_TRUE(view.renderer()->HasViewProp(firstProp));

    newVolume(view, 3, nullptr); // a volume without an image is skipped
    view.fitBoundingBoxToVolumes();
    expectBox(view.boundingBox, both);

    // With the list empty there is nothing to unite, so the fit returns to the box a new view
    // starts with.
    deleteAllVolumes(view.volumeList);
    view.fitBoundingBoxToVolumes();
    const double none[6] = {-100, 100, -100, 100, -100, 100};
    expectBox(view.boundingBox, none);
}

TEST(VolumeView, CpuMapperGetsTheChosenBlendMode)
{
    struct Case
    {
        int gpu, blend;
    };
    // None of the blend values is 0, the default, so a mode that never reached the mapper would
    // show up.
    for (const Case c : {Case{0, 5}, Case{0, 3}, Case{1, 1}, Case{1, 5}}) {
        SCOPED_TRACE(testing::Message() << "gpu " << c.gpu << " blend " << c.blend);
        // A new view for each case, with both settings made before addVolume(), since the mapper
        // is checked right after that call and nothing in between could apply them.
        zelVolumeWindow view;
        view.useGPURendering = c.gpu;
        view.blendMode = c.blend;
        zelVolume *v = newVolume(view, 1, cube(8, 0));
        view.addVolume(v);
        if (c.gpu) {
            ASSERT_NE(nullptr, v->gpuMapper);
            EXPECT_EQ(nullptr, v->cpuMapper);
            EXPECT_EQ(c.blend, v->gpuMapper->GetBlendMode());
        } else {
            ASSERT_NE(nullptr, v->cpuMapper);
            EXPECT_EQ(nullptr, v->gpuMapper);
            EXPECT_EQ(c.blend, v->cpuMapper->GetBlendMode());
        }
        // The policy finds the mapper inside the level-of-detail prop.
        view.setInteractiveQuality(2);
        // The same quality level shows differently per mapper: the GPU one stops adjusting its
        // sample distances by itself, the CPU one casts rays half a pixel apart, which is four per
        // pixel.
        if (c.gpu)
            EXPECT_FALSE(v->gpuMapper->GetAutoAdjustSampleDistances());
        else
            EXPECT_FLOAT_EQ(0.5f, v->cpuMapper->GetImageSampleDistance());
    }
}

// The box has the same size as in the volume view, but here it starts hidden and outside the
// renderer.
TEST(SurfaceView, Construction)
{
    zelPolyWindow view;
    EXPECT_STREQ("Surface", view.renderWindow()->GetWindowName());
    EXPECT_TRUE(view.surfaceList.empty());
    EXPECT_EQ(QColor(82, 87, 110), view.backgroundColor());
    EXPECT_EQ(QColor(82, 87, 110), view.backgroundColor2());
    EXPECT_TRUE(view.gradientBackground());
    EXPECT_TRUE(view.axesCube->markerWidget->GetEnabled());
    const double box[6] = {-100, 100, -100, 100, -100, 100};
    expectBox(view.boundingBox, box);
    EXPECT_STREQ("L", view.boundingBox.labels.labelTexts[0]->GetText());
    EXPECT_STREQ("I", view.boundingBox.labels.labelTexts[5]->GetText());
    EXPECT_FALSE(view.renderer()->HasViewProp(view.boundingBox.outlineActor));
    EXPECT_FALSE(view.boundingBox.outlineActor->GetVisibility());
}

// Loads one good mesh, then tries several bad ones. Each must return null and leave the list, the
// good record and the number of props in the renderer as they were.
TEST(SurfaceView, LoadMeshFailuresLeaveTheListAsItWas)
{
    const QString dir = qvtest::makeTempDir("loadmesh");
    // Declared outside the block so that the records outlive the view. The view does not delete
    // the surfaces it loads, so whoever calls loadMesh() must own the result.
    std::vector<std::unique_ptr<zelSurface>> owned;
    {
        zelPolyWindow view;
        const std::string tetra = writeFile(dir + "/tetra.stl", qvtest::kTetrahedronStl).toStdString();
        zelSurface *good = view.loadMesh(1, "tetra", tetra);
        ASSERT_NE(nullptr, good);
        owned.emplace_back(good);

        // The header promises four faces but only two lines follow, and the last says three
        // indices while giving two.
        QByteArray truncated = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
                               "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1";
        struct Case
        {
            const char *what;
            int id;
            std::string path;
        };
        const Case cases[] = {
            {"duplicate id, missing path", 1, (dir + "/nothing.stl").toStdString()},
            {"missing file", 2, (dir + "/nothing.stl").toStdString()},
            {"zero-byte stl", 3, writeFile(dir + "/empty.stl", "").toStdString()},
            {"truncated ply", 4, writeFile(dir + "/truncated.ply", truncated).toStdString()},
            {"unsupported vtk", 5, writeFile(dir + "/tetra.vtk", qvtest::kTetrahedronStl).toStdString()},
        };
        // Counted once the good mesh is in, so an actor left behind by a failed load would raise
        // the number.
        const int props = view.renderer()->GetViewProps()->GetNumberOfItems();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(nullptr, view.loadMesh(c.id, c.what, c.path));
            // Must be an ASSERT, because the next line reads element 0 of the list.
            ASSERT_EQ(1u, view.surfaceList.size());
            EXPECT_EQ(good, view.surfaceList[0]);
            EXPECT_EQ(props, view.renderer()->GetViewProps()->GetNumberOfItems());
        }
        // Trying to load a missing path must not create the file.
        EXPECT_FALSE(QFile::exists(dir + "/nothing.stl"));
        EXPECT_EQ("tetra", good->name);
    }
    // The view released the meshes' data but left the records to their owner.
    EXPECT_EQ(0, owned[0]->mesh->GetNumberOfPoints());
}

TEST(SurfaceView, LoadedMeshIsMeasuredAndShown)
{
    const QString dir = qvtest::makeTempDir("loadmesh-ok");
    // Declared before the view, so it is destroyed after it and the view never holds a record that
    // is already freed.
    std::vector<std::unique_ptr<zelSurface>> owned;
    zelPolyWindow view;
    const std::string tetra = writeFile(dir + "/tetra.stl", qvtest::kTetrahedronStl).toStdString();
    zelSurface *s = view.loadMesh(7, "tetra", tetra);
    ASSERT_NE(nullptr, s);
    owned.emplace_back(s);
    EXPECT_EQ(7, s->id);
    EXPECT_DOUBLE_EQ(80, s->normals->GetFeatureAngle());
    // The filter works on the record's own mesh, not on a copy. It may duplicate points along
    // sharp edges, but the four triangles stay four.
    EXPECT_EQ(s->mesh.Get(), s->normals->GetInput());
    EXPECT_EQ(4, s->normals->GetOutput()->GetNumberOfPolys());
    // Three right triangles of 1/2 each, plus a slanted one with sides of root 2 and an area of
    // root 3 / 2: about 2.366 together. The volume is compared without its sign.
    EXPECT_NEAR(1.5 + std::sqrt(3.0) / 2, s->area, 1e-6);
    EXPECT_NEAR(1.0 / 6, std::fabs(s->volume), 1e-6);
    EXPECT_TRUE(view.renderer()->HasViewProp(s->actor));
    double f[3];
    view.renderer()->GetActiveCamera()->GetFocalPoint(f);
    // The middle of a mesh reaching from 0 to 1. The hidden placeholder box is centred on 0, so
    // 0.5 shows that the camera was aimed at the mesh.
    EXPECT_NEAR(0.5, f[0], 1e-6);
    EXPECT_NEAR(0.5, f[2], 1e-6);
    double r[2];
    view.renderer()->GetActiveCamera()->GetClippingRange(r);
    EXPECT_GT(r[1], r[0]);

    // A mesh another program wrote, when the test models are at hand.
    const QString models = qvtest::debPackageRoot("assimp-testmodels");
    if (models.isEmpty()) {
        if (qvtest::onCi())
            FAIL() << "assimp-testmodels unavailable";
        // A plain return lets the checks above count as passed; a skip would mark the whole test
        // as skipped.
        return;
    }
    const QString ply = models + "/usr/share/assimp/models/PLY/cube.ply";
    zelSurface *other = view.loadMesh(8, "cube", ply.toStdString());
    ASSERT_NE(nullptr, other) << ply.toStdString();
    owned.emplace_back(other);
    EXPECT_EQ(2u, view.surfaceList.size());
    EXPECT_GT(other->mesh->GetNumberOfPoints(), 0);
    EXPECT_TRUE(view.renderer()->HasViewProp(other->actor));
}

// ---- the letters name the patient's sides ----

namespace {

// Which face a point beyond the box centre lies out of, in label order:
// +x 0, +y 1, +z 2, -x 3, -y 4, -z 5 (the axis it is farthest along).
int faceOf(const double p[3], const double centre[3])
{
    // Finds the axis with the largest distance, then picks the side by sign. With the centre at 0,
    // (1, -5, 2) gives axis 1 and the lower side, so face 4. On a tie the lower axis wins.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::abs(p[a] - centre[a]) > std::abs(p[axis] - centre[axis]))
            axis = a;
    return p[axis] > centre[axis] ? axis : axis + 3;
}

// DICOM's patient directions: +x towards the patient's left, +y posterior, +z head.
std::string patientSide(const double d[3])
{
    // Treating the direction as a point seen from the origin lets faceOf() pick the letter: (-1,
    // 0, 0) is face 3, hence "R".
    const double c[3] = {0, 0, 0};
    return std::string(1, "LPSRAI"[faceOf(d, c)]);
}

// The text of the label that stands beyond `face` of the box with centre `centre`.
std::string labelBeyond(const zelBoundingBoxLabels &labels, const double centre[3], int face)
{
    // Exactly one letter must stand beyond a face. With none the check fails and the text is
    // empty; with several it fails and the last one is returned.
    std::string text;
    int found = 0;
    for (size_t i = 0; i < labels.labelActors.size(); ++i)
        if (faceOf(labels.labelActors[i]->GetPosition(), centre) == face) {
            text = labels.labelTexts[i]->GetText();
            ++found;
        }
    EXPECT_EQ(1, found) << "labels beyond face " << face;
    return text;
}

std::string cubeFace(vtkAnnotatedCubeActor *c, int face)
{
    // Plus faces first, then minus faces, to match the numbers from faceOf().
    const char *texts[6] = {c->GetXPlusFaceText(), c->GetYPlusFaceText(), c->GetZPlusFaceText(),
                            c->GetXMinusFaceText(), c->GetYMinusFaceText(), c->GetZMinusFaceText()};
    return texts[face];
}

} // namespace

// Follows known voxels from the files to the screen. The series header fixes which side of the
// patient each marker lies on, and after the import every letter shown beyond that marker's face
// must name the same side.
TEST(VolumeView, LettersNameThePatientSidesAnImportedSeriesStates)
{
    // A sagittal series: rows run towards the back, columns towards the feet, and the
    // slices step along row x column = towards the patient's right.
    constexpr int nx = 9, ny = 7, nz = 5;
    // The first three numbers are the row direction, the last three the column direction. Their
    // cross product, (0, 1, 0) x (0, 0, -1), is the (-1, 0, 0) used as the normal below.
    const qvdicom::Orientation orientation = {0, 1, 0, 0, 0, -1};
    const double row[3] = {0, 1, 0}, column[3] = {0, 0, -1}, normal[3] = {-1, 0, 0};
    // One marker at the middle of each face of the file's grid, each of its own value;
    // the header says which side of the patient it lies on.
    struct Marker
    {
        int i, j, k;
        const double *direction;
        double sign;
    };
    // The sign tells which end of the direction a marker sits at. The first is at column 0,
    // against the row direction, so it points to (0, -1, 0), the "A" side. The odd grid sizes give
    // each face a true middle voxel.
    const Marker markers[6] = {{0, ny / 2, nz / 2, row, -1},    {nx - 1, ny / 2, nz / 2, row, 1},
                               {nx / 2, 0, nz / 2, column, -1}, {nx / 2, ny - 1, nz / 2, column, 1},
                               {nx / 2, ny / 2, 0, normal, -1}, {nx / 2, ny / 2, nz - 1, normal, 1}};
    const QString dir = qvtest::makeTempDir("sagittal-series");
    qvdicom::writeDicomSeriesOf<short>(
        dir.toStdString(), "sag", nx, ny, nz, "1.2.826.0.1.3680043.99.43.1",
        [&](short *slice, int k) {
            // The background is 100 and the markers are 1000 to 6000 in the order of the array, an
            // order the matching below depends on.
            for (int n = 0; n < nx * ny; ++n)
                slice[n] = 100;
            for (int m = 0; m < 6; ++m)
                if (markers[m].k == k)
                    slice[markers[m].j * nx + markers[m].i] = short(1000 * (m + 1));
        },
        0.625, orientation);

    std::map<std::string, std::string> meta;
    testing::internal::CaptureStdout();
    vtkSmartPointer<vtkImageData> image;
    // The reader hands over a reference of its own; TakeReference() adopts it without adding
    // another, so the image is freed at the end.
    image.TakeReference(readImageSeries(meta, dir.toStdString()));
    // Ends the capture before the first ASSERT, which could otherwise leave the test with output
    // still being swallowed.
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, image.Get());

    zelVolumeWindow view;
    zelPolyWindow surfaceView;
    zelVolume *v = newVolume(view, 1, image);
    view.addVolume(v);
    ASSERT_NE(nullptr, v->image);
    double bounds[6], centre[3];
    v->image->GetBounds(bounds);
    for (int a = 0; a < 3; ++a)
        centre[a] = (bounds[2 * a] + bounds[2 * a + 1]) / 2;
    // The views' own boxes on the volume, as "Show Bounding Box" puts them.
    view.boundingBox.setBounds(bounds);
    surfaceView.boundingBox.setBounds(bounds);

    // The markers after the import, by value (rescaling keeps their order).
    std::map<unsigned short, vtkIdType> found;
    const auto *voxels = static_cast<const unsigned short *>(v->image->GetScalarPointer());
    // Voxel 0 is a corner of the grid, and the markers sit at the middles of faces, so it is
    // background even if the import flipped or swapped axes.
    const unsigned short background = voxels[0];
    for (vtkIdType n = 0; n < v->image->GetNumberOfPoints(); ++n)
        if (voxels[n] != background)
            found[voxels[n]] = n;
    // Fewer than six would mean markers lost or merged, more would mean values the files never
    // held; either way the pairing below would be wrong.
    ASSERT_EQ(6u, found.size());

    int m = 0;
    std::set<int> faces;
    for (const auto &entry : found) {
        // The map runs in rising order of value, so its first entry is the marker written as 1000,
        // markers[0], and so on.
        const Marker &marker = markers[m++];
        const double d[3] = {marker.sign * marker.direction[0], marker.sign * marker.direction[1],
                             marker.sign * marker.direction[2]};
        const std::string side = patientSide(d);
        // A marker at the middle of a face is off centre along one axis only, so the face found
        // for it is never a tie.
        const int face = faceOf(v->image->GetPoint(entry.second), centre);
        faces.insert(face);
        SCOPED_TRACE("marker " + std::to_string(m) + " on the patient's " + side + " side, face "
                     + std::to_string(face));
        EXPECT_EQ(side, labelBeyond(v->cornerOutline.labels, centre, face)) << "corner letters";
        EXPECT_EQ(side, labelBeyond(view.boundingBox.labels, centre, face)) << "volume view box";
        EXPECT_EQ(side, labelBeyond(surfaceView.boundingBox.labels, centre, face)) << "surface view box";
        EXPECT_EQ(side, cubeFace(view.axesCube->annotatedCube, face)) << "volume view cube";
        EXPECT_EQ(side, cubeFace(surfaceView.axesCube->annotatedCube, face)) << "surface view cube";
    }
    // Without this, markers that ended up sharing a face could pass unnoticed or leave other faces
    // unchecked.
    EXPECT_EQ(6u, faces.size()) << "each marker on a face of its own";
}
