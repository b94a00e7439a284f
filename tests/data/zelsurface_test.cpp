/*
 * Follows a surface through its life: the record and its lists, the mesh readers, the measures,
 * STL export, decimation and the progress filter. Files are generated as byte arrays in temporary
 * folders and read through zelSurface::readFile, which replaces the mesh only when reading
 * succeeds. The other operations start from small meshes whose area, volume or cell count is known
 * beforehand. Functions that return a bare vtkPolyData give the caller a reference to release, and
 * surfaces in a list are bare pointers that the test itself deletes.
 */
#include "data/zelmeshfiles.h"
#include "data/zelpolydataprogresscommand.h"
#include "data/zelsurface.h"
#include "fileservice/zelsceneexport.h"
#include "testsupport.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkMapper.h>
#include <vtkOutlineCornerFilter.h>
#include <vtkPointData.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkFollower.h>
#include <vtkLODActor.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSOADataArrayTemplate.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace TVX;

namespace {

using qvtest::writeFile;

// The smallest readable mesh: one facet with three different corners.
const char *triangleStl = "solid t\n"
                          "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n"
                          " endloop\nendfacet\nendsolid t\n";

// Builds a text PLY whose header can disagree with its body. `faces` is appended as it stands and
// `faceCount` is only what the header claims, so short, missing or wrong faces are easy to
// produce. With `promiseMore` the header announces 100000 vertices while only `vertices` are
// written.
QByteArray asciiPly(int vertices, const QByteArray &faces, int faceCount, bool promiseMore = false)
{
    QByteArray s = "ply\nformat ascii 1.0\ncomment test\nelement vertex " +
                   QByteArray::number(promiseMore ? 100000 : vertices) +
                   "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                   QByteArray::number(faceCount) + "\nproperty list uchar int vertex_indices\nend_header\n";
    const char *pts[] = {"0 0 0\n", "1 0 0\n", "0 1 0\n", "0 0 1\n"};
    // The four tetrahedron corners repeat if more vertices are asked for.
    for (int i = 0; i < vertices; ++i)
        s += pts[i % 4];
    return s + faces;
}

// Binary little-endian tetrahedron; `lastIndex` replaces the final face index.
QByteArray binaryPly(int lastIndex = 3, int promisedVertices = 4)
{
    QByteArray s = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(promisedVertices) +
                   "\nproperty float x\nproperty float y\nproperty float z\nelement face 4\n"
                   "property list uchar int vertex_indices\nend_header\n";
    const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The floats are copied in the byte order of the host, so the header's little-endian claim
    // holds on little-endian machines.
    s.append(reinterpret_cast<const char *>(pts), sizeof(pts));
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, lastIndex}};
    for (const auto &f : faces) {
        // Each face is one count byte and three 4-byte indices, 13 bytes in all. A cut of 7 bytes
        // at the end of the file therefore lands inside the last face.
        s.append(char(3));
        s.append(reinterpret_cast<const char *>(f), sizeof(f));
    }
    return s;
}

// Closed, outward-facing unit cube of 12 triangles, shifted by `dx`.
vtkSmartPointer<vtkPolyData> cube(double dx = 0, bool dropTop = false)
{
    vtkNew<vtkPoints> points;
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5, binary
    // 101, lies at (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        points->InsertNextPoint(dx + (i & 1), (i >> 1) & 1, (i >> 2) & 1);
    // Corners run counter-clockwise seen from outside. For the first face, 0, 2, 3 gives a normal
    // along -z, out of the bottom. Reversing one face would spoil the signed volume.
    const vtkIdType quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    vtkNew<vtkCellArray> polys;
    for (int q = 0; q < 6; ++q) {
        // Face 1 joins corners 4 to 7, the side at z = 1. Without it the mesh is open.
        if (dropTop && q == 1)
            continue;
        const vtkIdType t1[3] = {quads[q][0], quads[q][1], quads[q][2]};
        const vtkIdType t2[3] = {quads[q][0], quads[q][2], quads[q][3]};
        polys->InsertNextCell(3, t1);
        polys->InsertNextCell(3, t2);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Adopts the reference returned by a reader, so the mesh is freed when the smart pointer goes; a
// null result stays null.
vtkSmartPointer<vtkPolyData> take(vtkPolyData *p)
{
    vtkSmartPointer<vtkPolyData> s;
    s.TakeReference(p);
    return s;
}

} // namespace

TEST(SurfaceRecord, ConstructionAndLists)
{
    std::vector<zelSurface *> list;
    // The path does not exist, yet the record is created: adding a surface does not read its file.
    zelSurface *s = addSurface(list, 3, "", "/nowhere/a.stl");
    ASSERT_NE(nullptr, s);
    // An id already in the list is refused with null and the list keeps its size.
    EXPECT_EQ(nullptr, addSurface(list, 3, "other", ""));
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(s->selected);
    // This setting is static in vtkMapper and so applies to all mappers of the process. It lets
    // edges drawn on the faces show without flickering.
    EXPECT_EQ(VTK_RESOLVE_POLYGON_OFFSET, vtkMapper::GetResolveCoincidentTopology());
    EXPECT_FALSE(s->actor->GetPickable());
    EXPECT_FALSE(s->actor->GetDragable());
    EXPECT_EQ(VTK_PHONG, s->property->GetInterpolation());
    EXPECT_NEAR(232 / 255.0, s->property->GetColor()[0], 1e-12);
    EXPECT_EQ(0, s->edgesActor->GetProperty()->GetColor()[0]);
    EXPECT_EQ(0.7, s->outline.outlineActor->GetProperty()->GetOpacity());
    EXPECT_EQ(0.8, s->cornerOutline.actor->GetProperty()->GetOpacity());
    for (auto *p : s->clippingPlanes)
        EXPECT_NE(nullptr, p);
    EXPECT_EQ((std::array<double, 6>{0, 100, 0, 100, 0, 100}),
              (std::array<double, 6>{s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3], s->bounds[4],
                                     s->bounds[5]}));

    // Removal takes every prop out and releases, but deletes nothing.
    s->mesh->DeepCopy(cube());
    s->updateOutline();
    vtkNew<vtkRenderer> r;
    r->AddActor(s->actor);
    r->AddActor(s->edgesActor);
    s->outline.setVisible(r, 1);
    s->outline.setLabelsVisible(r, 1);
    r->AddActor(s->cornerOutline.actor);
    setLabelsVisible(s->cornerOutline.labels, r, 1);
    // Two mesh actors, the outline with its six labels, and the corner marks with their six: 2 + 7
    // + 7 = 16.
    EXPECT_EQ(16, r->GetViewProps()->GetNumberOfItems());
    removeSurfaceFromRenderer(r, s);
    // Neither a null renderer nor a surface already released may cause harm.
    removeSurfaceFromRenderer(nullptr, s);
    EXPECT_EQ(0, r->GetViewProps()->GetNumberOfItems());
    EXPECT_FALSE(s->selected);
    EXPECT_EQ(0, s->mesh->GetNumberOfPoints());

    zelSurface *t = addSurface(list, 4, "t", "");
    // A marker value: the bounds must be back at the default of 100 after the release.
    t->bounds[1] = 5;
    releaseAllSurfaces(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(t->selected);
    EXPECT_EQ(100, t->bounds[1]);
    // Releasing emptied the list without deleting its surfaces, so these two pointers are still
    // valid and belong to the test.
    delete s;
    delete t;
}

TEST(SurfaceRecord, CornerOutline)
{
    zelCornerOutline c(1, 0, 1);
    const double b[6] = {0, 10, 0, 10, 0, 10};
    // Without a mesh there is nothing to mark, and the placed box remains at -100 to 100.
    c.setBounds(nullptr, b);
    EXPECT_EQ(-100, c.placedBounds[0]);
    auto mesh = cube();
    c.actor->VisibilityOn();
    c.setBounds(mesh, b);
    // The box grows by 5 % of its diagonal: sqrt(300) = 17.32 gives g = 0.866, so it spans -0.866
    // to 10.866 on each axis.
    const double g = 0.05 * std::sqrt(300.0);
    EXPECT_NEAR(-g, c.placedBounds[0], 1e-12);
    EXPECT_NEAR(10 + g, c.placedBounds[5], 1e-12);
    EXPECT_TRUE(c.actor->GetVisibility());
    // The marks follow the data, the letters the grown box.
    double marks[6];
    // The mesh is a unit cube while the bounds passed in reach 10. A maximum of 1 shows that the
    // marks come from the mesh and not from the bounds.
    c.transformFilter->GetOutput()->GetBounds(marks);
    EXPECT_NEAR(1, marks[1], 1e-12);
    EXPECT_GT(c.labels.labelActors[0]->GetPosition()[0], 10 + g);
    // Repeating the same mesh and bounds must not touch the filter, which would make the pipeline
    // run again.
    const auto mtime = c.cornerFilter->GetMTime();
    c.setBounds(mesh, b);
    EXPECT_EQ(mtime, c.cornerFilter->GetMTime());
    // The minimum lies above the maximum on every axis; such a box is taken as empty and replaced
    // by -100 to 100.
    const double empty[6] = {1, 0, 1, 0, 1, 0};
    c.setBounds(mesh, empty);
    EXPECT_EQ(100, c.placedBounds[3]);
}

TEST(SurfaceFiles, ReadersRefuseBrokenFiles)
{
    const QString dir = qvtest::makeTempDir("meshes");
    // Each row is a complete file, and its name matters too, because the suffix selects the
    // reader. `readable` is the expected answer of readFile.
    struct Case
    {
        const char *name;
        QByteArray content;
        bool readable;
    };
    QByteArray truncatedBinary = binaryPly();
    truncatedBinary.chop(7);
    // Binary STL: 80-byte header, facet count, 50 bytes a facet (normal, corners, attribute).
    const auto binaryStl = [](quint32 claimed) {
        QByteArray out(80, '\0');
        out.append(reinterpret_cast<const char *>(&claimed), 4);
        const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        out.append(reinterpret_cast<const char *>(facet), sizeof facet).append(2, '\0');
        return out;
    };
    // The pairs of near-identical files mark the limits of what is accepted. Case in the suffix is
    // ignored but a longer suffix such as .stla is refused, a header may not promise more than the
    // body holds, and an index must name an existing entry. A file may be well formed and still be
    // refused, when a correct reader would be left with no surface or when VTK's reader cannot
    // cope with it.
    const Case cases[] = {
        {"tri.stl", triangleStl, true},
        {"tri.STL", triangleStl, true},
        {"tri_binary.stl", binaryStl(1), true},
        {"count_beyond_the_file.stl", binaryStl(0x7FFFFFF0u), false},
        {"tri.stla", triangleStl, false},
        {"empty.stl", "", false},
        {"empty.ply", "", false},
        {"empty.obj", "", false},
        {"garbage.ply", "\x01\x02 this is no mesh \xff\xfe\n", false},
        {"garbage.obj", "\x01\x02 this is no mesh \xff\xfe\n", false},
        {"tetra.ply", binaryPly(), true},
        {"truncated_binary.ply", truncatedBinary, false},
        {"tetra_ascii.ply", asciiPly(4, "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 4), true},
        {"truncated_ascii.ply", asciiPly(4, "3 0 2 1\n3 0 1 3\n3 0 3", 4), false},
        {"missing_faces.ply", asciiPly(4, "3 0 2 1\n", 4), false},
        {"promises_more.ply", asciiPly(4, "3 0 2 1\n", 1, true), false},
        {"promises_more_binary.ply", binaryPly(3, 100000), false},
        {"index_out_of_range.ply", asciiPly(3, "3 0 1 7\n", 1), false},
        {"index_out_of_range_binary.ply", binaryPly(7), false},
        {"tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
        {"all_points_alike.obj", "v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 3\n", false},
        {"vertices_without_y.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0\n1 0\n0 1\n3 0 1 2\n",
         false},
        {"faces_without_indices.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int corners\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         false},
        // VTK's reader frees the property table of an element it never gave one.
        {"element_without_properties.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nelement extra 0\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         false},
        {"mangled_property_line.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element facb 1\n{roperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         false},
        // A form feed VTK does not split at, and a second vertex element.
        {"form_feed_in_header.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\f\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         false},
        {"two_vertex_elements.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element vertex 9\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 8\n",
         false},
        {"crlf.ply",
         "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
         "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n"
         "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
         true},
        // VTK's text reader crashes on a list it does not keep; its binary reader skips it.
        {"unknown_face_list.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nproperty list uchar int extra\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 0\n",
         false},
        {"unknown_vertex_list.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "property list uchar int extra\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0 1 5\n1 0 0 1 5\n0 1 0 1 5\n3 0 1 2\n",
         false},
        {"face_texture_coordinates.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2 6 0 0 1 0 0 1\n",
         true},
        {"index99.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n", false},
        {"huge_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 100000000\n", false},
        // VTK's OBJ reader crashes on indices into texture coordinates or normals the file has none of.
        {"texture_index_without_coordinates.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", false},
        {"normal_index_without_normals.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n", false},
        {"texture_index_with_normals_only.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n",
         false},
        {"continued_face_without_coordinates.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \\\n 3/1\n", false},
        {"texture_coordinates_after_the_faces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\nvt 0 0\n", true},
        {"all_three_lists.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\r\nf 1/1/1 2/1/1 3/1/1\r\n", true},
        // Nor does it check an index against its list: each must name an entry.
        {"texture_index_past_the_coordinates.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/9\n", false},
        {"normal_index_past_the_normals.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//7\n", false},
        // sscanf's %d skips the blank: the normal index is 0.
        {"normal_index_after_a_blank.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/ 0\n", false},
        {"vertex_index_past_the_points_with_coordinates.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 4/1\n",
         false},
        {"negative_vertex_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 -1/1\n", false},
        {"vertical_tab_between_words.obj", "v 0 0 0\nv\v1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", true},
        // Its material ids cover the faces only: points and lines under a material crashed the cleaner.
        {"material_over_points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl D\np 1 2 3\n", true},
        {"material_over_lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl D\nl 1 2 3\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own surface, so the mesh starts empty and a mesh found after reading
        // can only come from this file.
        zelSurface s(1, c.name, writeFile(dir + "/" + c.name, c.content).toStdString());
        // Captured only to keep the readers' messages out of the test log; the text is not
        // compared.
        testing::internal::CaptureStdout();
        const bool ok = s.readFile();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.readable, ok);
        if (ok) {
            // Three points are the least a triangle needs. This is why the OBJ file whose vertices
            // all coincide counts as unreadable: cleaning merges them into one.
            EXPECT_GE(s.mesh->GetNumberOfPoints(), 3);
            EXPECT_GE(s.mesh->GetNumberOfCells(), 1);
            // Normals come from faces: a mesh of points or lines has none.
            if (s.mesh->GetNumberOfPolys() > 0)
                EXPECT_NE(nullptr, s.mesh->GetPointData()->GetNormals());
        }
    }

    // Garbage named .stl may read as a meaningless binary STL; it must not crash.
    QByteArray noise(4000, '\0');
    // A fixed formula in place of random numbers, so each run reads the same bytes, with values
    // from 0 to 250.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    testing::internal::CaptureStdout();
    // Null and a mesh are both accepted here; `take` releases whatever comes back.
    take(readSurfaceSTL(writeFile(dir + "/garbage.stl", noise).toStdString()));
    testing::internal::GetCapturedStdout();

    // An empty path and a missing file give null, the same answer as a file that is refused.
    EXPECT_EQ(nullptr, readSurfaceSTL(""));
    EXPECT_EQ(nullptr, readSurfacePLY(""));
    EXPECT_EQ(nullptr, readSurfaceOBJ((dir + "/absent.obj").toStdString()));
}

TEST(SurfaceFiles, FailedReadKeepsTheMesh)
{
    const QString dir = qvtest::makeTempDir("keep");
    zelSurface s(1, "s", writeFile(dir + "/tri.stl", triangleStl).toStdString());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.readFile());
    // Three vertices allow the indices 0 to 2, so the 9 makes this file unreadable.
    s.path = writeFile(dir + "/bad.ply", asciiPly(3, "3 0 1 9\n", 1)).toStdString();
    EXPECT_FALSE(s.readFile());
    s.path = "";
    EXPECT_FALSE(s.readFile());
    testing::internal::GetCapturedStdout();
    // Still the triangle from the first read. A reader result has to be checked before it replaces
    // the mesh, or a failed reload would lose the surface.
    EXPECT_EQ(3, s.mesh->GetNumberOfPoints());
    EXPECT_EQ(1, s.mesh->GetNumberOfCells());
}

TEST(SurfaceFiles, FilesOtherToolsWrote)
{
    // The models come from a package that may be absent. On the CI machine that counts as a
    // failure, so the check cannot drop out unnoticed; elsewhere the test is skipped.
    const QString root = qvtest::debPackageRoot("assimp-testmodels");
    if (root.isEmpty()) {
        if (qvtest::onCi())
            FAIL() << "assimp-testmodels unavailable";
        GTEST_SKIP() << "assimp-testmodels unavailable";
    }
    const QString models = root + "/usr/share/assimp/models";
    struct Case
    {
        const char *file;
        bool readable;
    };
    // Text and binary variants of the formats, and two invalid files that have to be refused.
    const Case cases[] = {
        {"PLY/cube.ply", true},          {"PLY/cube_binary.ply", true}, {"PLY/Wuson.ply", true},
        {"STL/Spider_binary.stl", true}, {"STL/Spider_ascii.stl", true}, {"STL/3DSMaxExport.STL", true},
        {"OBJ/box.obj", true},           {"OBJ/spider.obj", true},      {"invalid/empty.ply", false},
        {"invalid/empty.obj", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        zelSurface s(1, "m", (models + "/" + c.file).toStdString());
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.readable, s.readFile());
        testing::internal::GetCapturedStdout();
    }
    // A binary PLY header walked right: the cube reads as 8 points.
    auto mesh = take(readSurfacePLY((models + "/PLY/cube_binary.ply").toStdString()));
    ASSERT_NE(nullptr, mesh.Get());
    EXPECT_EQ(8, mesh->GetNumberOfPoints());
}

TEST(SurfaceMeasures, CubesOpenAndFlatMeshes)
{
    struct Case
    {
        vtkSmartPointer<vtkPolyData> mesh;
        double area, volume;
        std::array<double, 3> centroid;
    };
    // A flat 2 by 2 square of two triangles: area 4, but no volume at all.
    vtkNew<vtkPoints> squarePts;
    squarePts->InsertNextPoint(0, 0, 0);
    squarePts->InsertNextPoint(2, 0, 0);
    squarePts->InsertNextPoint(2, 2, 0);
    squarePts->InsertNextPoint(0, 2, 0);
    vtkNew<vtkCellArray> squarePolys;
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
    squarePolys->InsertNextCell(3, a);
    squarePolys->InsertNextCell(3, b);
    auto square = vtkSmartPointer<vtkPolyData>::New();
    square->SetPoints(squarePts);
    square->SetPolys(squarePolys);

    // The shifted cube must keep its area and volume while its centroid moves by 10. The square
    // has volume 0, so its centroid cannot be obtained by dividing by the volume; the expected
    // value is the middle of its area.
    const Case cases[] = {
        {cube(), 6, 1, {0.5, 0.5, 0.5}},
        {cube(10), 6, 1, {10.5, 0.5, 0.5}},
        {square, 4, 0, {1, 1, 0}},
    };
    for (const auto &c : cases) {
        zelSurface s(1, "m", "");
        s.mesh->DeepCopy(c.mesh);
        s.computeMeasures(&s.area, &s.volume, s.centroid);
        EXPECT_NEAR(c.area, s.area, 1e-12);
        EXPECT_NEAR(c.volume, s.volume, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.centroid[static_cast<size_t>(k)], s.centroid[k], 1e-12) << k;
    }

    // The open box (five faces) gets a finite centroid.
    zelSurface open(1, "m", "");
    // Five unit faces remain, hence area 5. An open mesh has no well-defined volume, so only the
    // area and a finite centroid are required.
    open.mesh->DeepCopy(cube(0, true));
    open.computeMeasures(&open.area, &open.volume, open.centroid);
    EXPECT_NEAR(5, open.area, 1e-12);
    for (double c : open.centroid)
        EXPECT_TRUE(std::isfinite(c));

    // No polygons: outputs untouched.
    zelSurface empty(1, "m", "");
    // The -1 values are markers: finding them afterwards shows that nothing was written for a mesh
    // without polygons.
    double area = -1, volume = -1, centroid[3] = {-1, -1, -1};
    empty.computeMeasures(&area, &volume, centroid);
    EXPECT_EQ(-1, area);
    EXPECT_EQ(-1, centroid[2]);
}

// The measures read float or double points and 32- or 64-bit cells straight from
// their arrays, anything else through the generic points: every layout gives the
// same sums, bit for bit, and skips the non-triangles.
TEST(SurfaceMeasures, SameSumsForEveryArrayLayout)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(40);
    sphere->SetPhiResolution(30);
    sphere->SetCenter(3, -2, 5);
    // Single precision matters: each float can be held exactly as a double, so the converted
    // copies carry the same coordinates and the sums can be compared without a tolerance.
    sphere->SetOutputPointsPrecision(vtkAlgorithm::SINGLE_PRECISION);
    sphere->Update();
    auto base = vtkSmartPointer<vtkPolyData>::New();
    base->DeepCopy(sphere->GetOutput());
    // A four-point cell among the triangles. If it were counted, or if its length threw the cell
    // walk out of step, the area would no longer be that of the sphere.
    const vtkIdType quad[4] = {0, 1, 2, 3};
    base->GetPolys()->InsertNextCell(4, quad);

    enum Coords { Float, Double, Generic };
    struct Case
    {
        const char *name;
        Coords coords;
        bool cells64;
    };
    // The float case must stay first, because its results become the reference for the three that
    // follow.
    const Case cases[] = {
        {"float, 64-bit", Float, true},
        {"double, 32-bit", Double, false},
        {"structure of arrays, 32-bit", Generic, false},
        {"structure of arrays, 64-bit", Generic, true},
    };
    double area = 0, volume = 0, centroid[3] = {0, 0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zelSurface s(1, "m", "");
        s.mesh->DeepCopy(base);
        // The float values kept exactly in every layout.
        vtkSmartPointer<vtkDataArray> coords;
        if (c.coords == Double)
            coords = vtkSmartPointer<vtkDoubleArray>::New();
        // This array keeps x, y and z in separate blocks, so there is no interleaved buffer to
        // read directly and the generic path has to be taken.
        if (c.coords == Generic)
            coords = vtkSmartPointer<vtkSOADataArrayTemplate<float>>::New();
        if (coords) {
            // The values are converted into the new array type, which then replaces the points'
            // own array. The mesh is a deep copy, so `base` stays as it was for the next case.
            coords->DeepCopy(base->GetPoints()->GetData());
            s.mesh->GetPoints()->SetData(coords);
        }
        // The conversion can fail when an index does not fit in 32 bits, so its result is
        // asserted; without it the wrong layout would be tested.
        if (!c.cells64) {
            ASSERT_TRUE(s.mesh->GetPolys()->ConvertTo32BitStorage());
        }
        EXPECT_EQ(c.cells64, s.mesh->GetPolys()->IsStorage64Bit());
        s.computeMeasures(&s.area, &s.volume, s.centroid);
        if (c.coords == Float) {
            // The closed sphere of radius 0.5 alone: the quad across it is skipped.
            EXPECT_NEAR(4 * vtkMath::Pi() * 0.25, s.area, 0.02);
            EXPECT_NEAR(3, s.centroid[0], 1e-5);
            area = s.area;
            volume = s.volume;
            std::copy(s.centroid, s.centroid + 3, centroid);
            continue;
        }
        // Compared exactly and not with a tolerance: each path must read the same coordinates and
        // add them in the same order, since floating-point sums depend on it.
        EXPECT_EQ(area, s.area);
        EXPECT_EQ(volume, s.volume);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(centroid[k], s.centroid[k]) << k;
    }
}

TEST(SurfaceFiles, StlRoundTripAndFailedWrites)
{
    const QString dir = qvtest::makeTempDir("stl");
    const std::string path = (dir + "/cube.stl").toStdString();
    ASSERT_TRUE(exportSurfaceSTL(path, cube()));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "solid"); // ASCII, VTK's default
    testing::internal::CaptureStdout();
    auto back = take(readSurfaceSTL(path));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, back.Get());
    // STL stores three corners for each facet, 36 in this file. Eight points mean that the reader
    // merged equal corners back together.
    EXPECT_EQ(8, back->GetNumberOfPoints());
    EXPECT_EQ(12, back->GetNumberOfCells());
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(back);
    mass->Update();
    EXPECT_NEAR(6, mass->GetSurfaceArea(), 1e-6);

    // An empty path, a null mesh and a missing folder must each return false, and so must a scene
    // export without a window.
    EXPECT_FALSE(exportSurfaceSTL("", cube()));
    EXPECT_FALSE(exportSurfaceSTL(path, nullptr));
    EXPECT_FALSE(exportSurfaceSTL((dir + "/missing/cube.stl").toStdString(), cube()));
    EXPECT_FALSE(exportSceneOBJ((dir + "/scene.obj").toStdString(), nullptr));
    EXPECT_FALSE(exportSceneOBJ("", nullptr));
}

TEST(SurfaceFiles, StlExportOverAnOldFileKeepsItWhenTheWriteFails)
{
    const QString dir = qvtest::makeTempDir("stl-over");
    const QString target = dir + "/mesh.stl";
    const QByteArray old = "solid old\nendsolid old\n";
    // One failing and one succeeding export over the same old file.
    struct Case
    {
        const char *name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool written;
    } cases[] = {
        {"no points: the writer refuses", vtkSmartPointer<vtkPolyData>::New(), false},
        {"a cube replaces the old file", cube(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is written anew for every case, so neither depends on what the other
        // left behind.
        writeFile(target, old);
        EXPECT_EQ(c.written, exportSurfaceSTL(target.toStdString(), c.mesh));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        // A new file must begin as ASCII STL and be longer than the old text; after a failure the
        // old bytes must be there unchanged.
        if (c.written)
            EXPECT_TRUE(now.startsWith("solid") && now.size() > old.size());
        else
            EXPECT_EQ(old, now);
        // Nothing beside the target: no backup, no partial file.
        EXPECT_EQ(QStringList{"mesh.stl"}, QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System));
    }
    // A failed write where nothing was leaves nothing.
    EXPECT_FALSE(exportSurfaceSTL((dir + "/new.stl").toStdString(), vtkSmartPointer<vtkPolyData>::New()));
    EXPECT_FALSE(QFileInfo::exists(dir + "/new.stl"));
}

TEST(SurfaceDecimation, QuadsAreTriangulatedFirst)
{
    vtkNew<vtkPlaneSource> plane;
    plane->SetResolution(50, 50);
    plane->Update();
    // decimateSurface changes the mesh it is given, so every use needs a deep copy, or the
    // source's output would change as well.
    auto quads = [&plane] {
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(plane->GetOutput());
        return mesh;
    };
    auto mesh = quads();
    // IsHomogeneous returns the common cell size, here 4 for quads. The 50 by 50 grid has 2500 of
    // them, which count as 5000 triangles.
    ASSERT_EQ(mesh->GetPolys()->IsHomogeneous(), 4);
    EXPECT_EQ(meshTriangleCount(mesh), 5000);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decimateSurface(mesh, 45, 50));
    testing::internal::GetCapturedStdout();
    // Size 3 throughout shows that the quads were split. Half of the 5000 triangles should remain,
    // give or take 250, because decimation stops near its target and not exactly at it.
    EXPECT_EQ(mesh->GetPolys()->IsHomogeneous(), 3);
    EXPECT_NEAR(double(mesh->GetNumberOfCells()), 2500, 250);

    // Too small to decimate: the mesh keeps its own quad, not a triangulated copy.
    plane->SetResolution(1, 1);
    plane->Update();
    auto kept = quads();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(decimateSurface(kept, 45, 50));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept->GetNumberOfCells(), 1);
    EXPECT_EQ(kept->GetPolys()->IsHomogeneous(), 4);

    // Triangles per cell: n - 2 for polygons and strips, none for lines and vertices.
    vtkNew<vtkPoints> points;
    for (int i = 0; i < 6; ++i)
        points->InsertNextPoint(i, i % 2, 0);
    // Makes one cell for each given size, using points 0 up to size - 1, so sizes above 6 would
    // refer to points that do not exist. Only the cell sizes matter for counting, not the shapes.
    auto cells = [](std::initializer_list<vtkIdType> sizes) {
        vtkNew<vtkCellArray> array;
        for (vtkIdType size : sizes) {
            std::vector<vtkIdType> ids(size);
            for (vtkIdType i = 0; i < size; ++i)
                ids[i] = i;
            array->InsertNextCell(size, ids.data());
        }
        return vtkSmartPointer<vtkCellArray>(array.Get());
    };
    vtkNew<vtkPolyData> mixed;
    mixed->SetPoints(points);
    mixed->SetPolys(cells({3, 4, 5, 6}));
    mixed->SetStrips(cells({5}));
    mixed->SetLines(cells({2}));
    mixed->SetVerts(cells({1}));
    // Polygons of 3, 4, 5 and 6 points give 1 + 2 + 3 + 4 and the strip of 5 gives 3, so 13 in
    // all; the line and the vertex add nothing.
    EXPECT_EQ(meshTriangleCount(mixed), 1 + 2 + 3 + 4 + 3);
    EXPECT_EQ(meshTriangleCount(nullptr), 0);
}

TEST(SurfaceDecimation, SphereAndTooSmallMeshes)
{
    // A closed mesh of triangles only, large enough to be reduced, unlike the pair of triangles
    // further down.
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(40);
    sphere->SetPhiResolution(40);
    sphere->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(sphere->GetOutput());
    const vtkIdType before = mesh->GetNumberOfCells();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decimateSurface(mesh, 45, 50));
    testing::internal::GetCapturedStdout();
    EXPECT_LT(mesh->GetNumberOfCells(), before);
    // The result must be smaller but not collapsed to nothing.
    EXPECT_GT(mesh->GetNumberOfCells(), 2);

    vtkNew<vtkPoints> pts;
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    pts->InsertNextPoint(1, 1, 0);
    pts->InsertNextPoint(0, 1, 0);
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    auto two = vtkSmartPointer<vtkPolyData>::New();
    two->SetPoints(pts);
    two->SetPolys(polys);
    testing::internal::CaptureStdout();
    // Refused as too small, and both counts must be as before. A null mesh gives the same answer.
    EXPECT_FALSE(decimateSurface(two, 45, 50));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(2, two->GetNumberOfCells());
    EXPECT_EQ(4, two->GetNumberOfPoints());
    EXPECT_FALSE(decimateSurface(nullptr, 45, 50));
}

TEST(SurfaceProgress, PassThroughWithWholePercentLines)
{
    auto progress = vtkSmartPointer<zelPolyDataProgressCommand>::New();
    EXPECT_STREQ("zelPolyDataProgressCommand", progress->GetClassName());
    EXPECT_TRUE(progress->IsA("vtkAlgorithm"));
    EXPECT_TRUE(progress->IsA("vtkObject"));
    EXPECT_EQ(20, progress->steps);
    auto mesh = cube();
    progress->SetInputData(mesh);
    // The reports go to standard output, so the whole run is captured and compared as one text,
    // including the order of the lines.
    testing::internal::CaptureStdout();
    progress->Update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(mesh->GetNumberOfCells(), progress->GetOutput()->GetNumberOfCells());
    // The same points object, not an equal one: the filter passes the mesh on without copying its
    // coordinates.
    EXPECT_EQ(mesh->GetPoints(), progress->GetOutput()->GetPoints()); // shallow copy
    // 8 points: one report per point (stride 1), each a new whole percentage, plus the
    // pipeline's 0 and 1 (0 repeats and is not printed twice).
    EXPECT_EQ("Progress: 0\nProgress: 0.125\nProgress: 0.25\nProgress: 0.375\nProgress: 0.5\n"
              "Progress: 0.625\nProgress: 0.75\nProgress: 0.875\nProgress: 1\n",
              out);
}
