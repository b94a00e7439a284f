// In a worker the readers fill memfds themselves (the worker's voxel source), and
// the reply passes that memfd as it is. Every voxel type of the MetaImage and ITK
// roads, and a file whose axes are flipped in place, gives the same image as the
// read into the heap, and the same voxels after the memfd's round trip. The taking
// side refuses images it cannot place, and takes meshes whole (at any alignment)
// or not at all, even while another process rewrites their memfd.
#include "testsupport.h"

#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "data/zelvoxelsource.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkType.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace TVX;

namespace {

// The three sizes differ, so a reader that swaps two axes fails the comparison of dimensions.
// Together they make 60 voxels, or 120 bytes for a 2-byte type.
constexpr int kNx = 5, kNy = 4, kNz = 3;

// One voxel type under the name each header format gives it, with the VTK type the read must
// report.
struct Case
{
    const char *name;
    const char *nrrdType;
    const char *metaType;
    // Also picks the voxel bytes in voxelsFor, so it must agree with the two header names or the
    // file's data would not have the size its header states.
    int vtkType;
};

const Case kCases[] = {
    {"char", "signed char", "MET_CHAR", VTK_CHAR},
    {"uchar", "unsigned char", "MET_UCHAR", VTK_UNSIGNED_CHAR},
    {"short", "short", "MET_SHORT", VTK_SHORT},
    {"ushort", "unsigned short", "MET_USHORT", VTK_UNSIGNED_SHORT},
    {"int", "int", "MET_INT", VTK_INT},
    {"uint", "unsigned int", "MET_UINT", VTK_UNSIGNED_INT},
    {"float", "float", "MET_FLOAT", VTK_FLOAT},
    {"double", "double", "MET_DOUBLE", VTK_DOUBLE},
};

// Gives the raw voxel bytes of one volume, x running fastest, in the byte order of the machine.
// The headers say little endian, so file and header agree on a little-endian machine.
template <class T>
std::string voxelsOf()
{
    std::string bytes;
    // Since 37 and 120 share no factor, the 60 integer values are all different: i = 0, 1, 2, 3
    // give 11, 48, 85, 2, or -49, -12, 25, -58 for signed types. The range of -60 to 59, or 0 to
    // 119, fits even one byte. The floating values run from -3 to 11.75 in quarters, which float
    // holds exactly.
    for (int i = 0; i < kNx * kNy * kNz; ++i) {
        // Distinct along every axis, so a wrong flip shows; negative where the type can.
        const T v = std::is_floating_point<T>::value ? T(i * 0.25 - 3.0) : T((i * 37 + 11) % 120 - (std::is_signed<T>::value ? 60 : 0));
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return bytes;
}

// A VTK type without its own case falls through to double, so a new entry in kCases needs a case
// here as well.
std::string voxelsFor(int vtkType)
{
    switch (vtkType) {
    case VTK_CHAR: return voxelsOf<signed char>();
    case VTK_UNSIGNED_CHAR: return voxelsOf<unsigned char>();
    case VTK_SHORT: return voxelsOf<short>();
    case VTK_UNSIGNED_SHORT: return voxelsOf<unsigned short>();
    case VTK_INT: return voxelsOf<int>();
    case VTK_UNSIGNED_INT: return voxelsOf<unsigned int>();
    case VTK_FLOAT: return voxelsOf<float>();
    default: return voxelsOf<double>();
    }
}

// Writes the same voxel bytes for all three formats; only the header differs. "flipped" is an NRRD
// whose first two axes have negative directions, so its reader has to reorder voxels that the
// other two files store the plain way round.
std::string writeVolume(const std::string &folder, const Case &c, const std::string &format)
{
    std::ostringstream header;
    // The flipped file gets a suffix of its own because both NRRD variants share the extension and
    // would otherwise overwrite each other.
    const std::string path = folder + "/" + c.name + (format == "flipped" ? "-flipped.nrrd" : "." + format);
    if (format == "mha")
        header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                  "CompressedData = False\nOffset = 1 2 3\nElementSpacing = 0.5 0.75 2\nDimSize = "
               << kNx << " " << kNy << " " << kNz << "\nElementType = " << c.metaType << "\nElementDataFile = LOCAL\n";
    else
        header << "NRRD0004\ntype: " << c.nrrdType << "\ndimension: 3\nspace: left-posterior-superior\nsizes: " << kNx
               << " " << kNy << " " << kNz
               << (format == "flipped" ? "\nspace directions: (-0.5,0,0) (0,-0.75,0) (0,0,2)"
                                       : "\nspace directions: (0.5,0,0) (0,0.75,0) (0,0,2)")
               << "\nspace origin: (1,2,3)\nendian: little\nencoding: raw\n\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the path. A write that fails is not reported here; it shows when the file
    // is read.
    std::ofstream(path, std::ios::binary) << header.str() << voxelsFor(c.vtkType);
    return path;
}

// Copies the voxels out, so the result can still be compared after the image is gone. The image
// must have scalars, and they are read as one contiguous block.
std::string bytesOf(vtkImageData *image)
{
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    return std::string(static_cast<const char *>(scalars->GetVoidPointer(0)),
                       std::size_t(scalars->GetNumberOfValues() * scalars->GetDataTypeSize()));
}

// The voxel source is a setting of the whole process. The destructor also runs when a failed
// ASSERT leaves the test early, so later tests do not inherit the worker's source.
struct SourceOff
{
    ~SourceOff() { zelSetVoxelSource(nullptr); }
};

} // namespace

// Each file is read twice, first with no voxel source as the reference and then with the worker's.
// The second image goes through a reply and back, and its bytes are compared with the reference at
// both stages.
TEST(MemfdVoxels, ReadersFillTheWorkersMemfdWithTheVoxelsOfTheHeapRead)
{
    registerItkFactories();
    const std::string folder = qvtest::makeTempDir("memfd-voxels").toStdString();
    SourceOff off;
    for (const Case &c : kCases) {
        for (const std::string format : {"mha", "nrrd", "flipped"}) {
            SCOPED_TRACE(std::string(c.name) + " " + format);
            const std::string path = writeVolume(folder, c, format);
            std::string note;
            zelSetVoxelSource(nullptr);
            // Take adopts the reference that the reader hands to its caller. A plain assignment
            // would add a second one and the image would not be freed.
            vtkSmartPointer<vtkImageData> heap = vtkSmartPointer<vtkImageData>::Take(readVolumeFileImage(path, note));
            ASSERT_TRUE(heap);
            // MetaImage's MET_CHAR comes as signed char, NRRD's as char: the same bytes.
            ASSERT_TRUE(heap->GetScalarType() == c.vtkType
                        || (c.vtkType == VTK_CHAR && heap->GetScalarType() == VTK_SIGNED_CHAR));

            zelFsUseMemfdVoxels();
            vtkSmartPointer<vtkImageData> mapped = vtkSmartPointer<vtkImageData>::Take(readVolumeFileImage(path, note));
            ASSERT_TRUE(mapped);
            // The reader's own buffer is one of the worker's memfds: nothing to copy.
            EXPECT_NE(zelVoxelFreeOf(mapped->GetScalarPointer()), nullptr);
            EXPECT_EQ(mapped->GetScalarType(), heap->GetScalarType());
            int dims[3], heapDims[3];
            mapped->GetDimensions(dims);
            heap->GetDimensions(heapDims);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(dims[i], heapDims[i]);
                EXPECT_DOUBLE_EQ(mapped->GetSpacing()[i], heap->GetSpacing()[i]);
                EXPECT_DOUBLE_EQ(mapped->GetOrigin()[i], heap->GetOrigin()[i]);
            }
            // This copy of the heap voxels is the yardstick for both later comparisons, the direct
            // one and the one after the round trip.
            const std::string voxels = bytesOf(heap);
            EXPECT_TRUE(bytesOf(mapped) == voxels);
            // Two reads that both ignored the axis directions would still agree with each other.
            // Comparing with the bytes in the file rules that out: the plain formats must match
            // them and the flipped one must not.
            if (format != "flipped")
                EXPECT_TRUE(voxels == voxelsFor(c.vtkType)); // the file's own order
            else
                EXPECT_FALSE(voxels == voxelsFor(c.vtkType)); // brought to identity axes

            // The reply passes that memfd; the taking side maps the same voxels.
            zelFsRecord reply;
            std::vector<int> fds;
            std::string why;
            ASSERT_TRUE(zelFsPutImage(mapped, reply, fds, why)) << why;
            // One image travels as one descriptor.
            ASSERT_EQ(fds.size(), 1u);
            mapped = nullptr; // as the worker ends: its buffer unmapped, the memfd kept
            zelSetVoxelSource(nullptr);
            // By now the worker's image is released and the source is off, so the voxels can only
            // come from the descriptor in fds.
            vtkSmartPointer<vtkImageData> taken = zelFsTakeImage(reply, fds, 0, why);
            ASSERT_TRUE(taken) << why;
            EXPECT_TRUE(bytesOf(taken) == voxels);
        }
    }
}

// The counterpart to the test above: the voxels lie in memory the worker's source did not hand
// out, so they have to be copied into a memfd to be passed.
TEST(MemfdVoxels, ACopyIsPassedWhenTheVoxelsAreNoWorkerBuffer)
{
    SourceOff off;
    zelFsUseMemfdVoxels();
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(3, 2, 1);
    image->AllocateScalars(VTK_SHORT, 1); // the heap, not the source
    auto *v = static_cast<short *>(image->GetScalarPointer());
    for (int i = 0; i < 6; ++i)
        v[i] = short(i - 3);
    // Confirms the precondition of this test. If the source did own this buffer, the reply could
    // pass it directly and the copying road would go untested.
    EXPECT_EQ(zelVoxelFreeOf(v), nullptr);
    zelFsRecord reply;
    std::vector<int> fds;
    std::string why;
    ASSERT_TRUE(zelFsPutImage(image, reply, fds, why)) << why;
    zelSetVoxelSource(nullptr);
    vtkSmartPointer<vtkImageData> taken = zelFsTakeImage(reply, fds, 0, why);
    ASSERT_TRUE(taken) << why;
    // Unlike the test above, the sent image is still alive here, so the comparison also shows that
    // sending left its voxels alone.
    EXPECT_TRUE(bytesOf(taken) == bytesOf(image));
}

namespace {

// One image geometry and the answer the taking side must give to it.
struct PlacementCase
{
    const char *name;
    int dims[3];
    double spacing[3];
    double origin[3];
    // Compared by equality with the reason the take reports, so a change of wording there has to
    // be made here too.
    const char *refusal; // null: taken
};

constexpr const char *kOutOfRange = "the reply's spacing or origin is out of range";
// The record holds finite numbers only.
constexpr const char *kNotAnImage = "the reply does not describe an image";

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// A reply whose spacing, origin or extent no picture can be placed by is refused
// (a spacing of 1e308 made the image's bounds inf); every other one is taken as it is.
TEST(MemfdPayload, AnImageWithSpacingOrOriginOutOfRangeIsRefused)
{
    // The extent along an axis is (size - 1) * spacing. With 1001 points, a spacing of 1e6 gives
    // exactly 1e9 and is taken, while 1.5e6 gives 1.5e9 and is refused. Three points 6e8 apart
    // span 1.2e9, also too far. A single slice spans 0 whatever its spacing, so 1e9 passes there.
    const PlacementCase cases[] = {
        {"ordinary", {3, 2, 2}, {0.5, 0.75, 2}, {-250, 100, 1e3}, nullptr},
        {"smallest spacing", {3, 2, 2}, {1e-9, 1, 1}, {0, 0, 0}, nullptr},
        {"largest spacing of a single slice", {3, 2, 1}, {1, 1, 1e9}, {0, 0, 0}, nullptr},
        {"origin at the limit", {3, 2, 2}, {1, 1, 1}, {1e9, -1e9, 0}, nullptr},
        {"extent at the limit", {1001, 1, 1}, {1e6, 1, 1}, {0, 0, 0}, nullptr},
        {"spacing 1e308", {3, 2, 2}, {1e308, 1, 1}, {0, 0, 0}, kOutOfRange},
        {"spacing 0", {3, 2, 2}, {1, 0, 1}, {0, 0, 0}, kOutOfRange},
        {"spacing 1e-12", {3, 2, 2}, {1, 1, 1e-12}, {0, 0, 0}, kOutOfRange},
        {"negative spacing", {3, 2, 2}, {-1, 1, 1}, {0, 0, 0}, kOutOfRange},
        {"spacing NaN", {3, 2, 2}, {1, kNaN, 1}, {0, 0, 0}, kNotAnImage},
        {"spacing inf", {3, 2, 2}, {1, 1, kInf}, {0, 0, 0}, kNotAnImage},
        {"origin 2e9", {3, 2, 2}, {1, 1, 1}, {2e9, 0, 0}, kOutOfRange},
        {"origin -2e9", {3, 2, 2}, {1, 1, 1}, {0, 0, -2e9}, kOutOfRange},
        {"origin NaN", {3, 2, 2}, {1, 1, 1}, {0, kNaN, 0}, kNotAnImage},
        {"origin -inf", {3, 2, 2}, {1, 1, 1}, {-kInf, 0, 0}, kNotAnImage},
        {"extent past 1e9", {1001, 1, 1}, {1.5e6, 1, 1}, {0, 0, 0}, kOutOfRange},
        {"extent past 1e9 on the last axis", {2, 2, 3}, {1, 1, 6e8}, {0, 0, 0}, kOutOfRange},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = vtkSmartPointer<vtkImageData>::New();
        image->SetDimensions(c.dims[0], c.dims[1], c.dims[2]);
        image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
        // With one unsigned char per voxel, the number of points is also the number of bytes.
        std::memset(image->GetScalarPointer(), 7, std::size_t(image->GetNumberOfPoints()));
        image->SetSpacing(c.spacing[0], c.spacing[1], c.spacing[2]);
        image->SetOrigin(c.origin[0], c.origin[1], c.origin[2]);
        zelFsRecord reply;
        std::vector<int> fds;
        std::string why;
        // Sending must succeed even for NaN and infinite figures: the refusal under test belongs
        // to the taking side.
        ASSERT_TRUE(zelFsPutImage(image, reply, fds, why)) << why;
        vtkSmartPointer<vtkImageData> taken = zelFsTakeImage(reply, fds, 0, why);
        // The take empties the list whether it accepts or refuses, so the caller has no descriptor
        // left to close on either path.
        EXPECT_TRUE(fds.empty());
        if (c.refusal) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(why, c.refusal);
            continue;
        }
        ASSERT_TRUE(taken) << why;
        // Bounds combine origin, spacing and size, so finite ones show that the accepted figures
        // also work together, including those at the limits.
        double bounds[6];
        taken->GetBounds(bounds);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(taken->GetSpacing()[i], c.spacing[i]);
            EXPECT_EQ(taken->GetOrigin()[i], c.origin[i]);
            EXPECT_TRUE(std::isfinite(bounds[2 * i]) && std::isfinite(bounds[2 * i + 1]));
        }
    }
    // Each taken image went out of scope with its turn of the loop, so a count above zero means a
    // mapping outlived its image or a refusal kept one.
    EXPECT_EQ(zelFsLiveMappings(), 0u);
}

namespace {

// The shape of a mesh to build: its point count and precision, whether it has normals, and how
// many cells of each kind.
struct MeshCase
{
    const char *name;
    int points;
    int pointType;
    bool normals;
    // The order matters: makeMesh and the function cellsOfKind use the same index, 0 to 3, for the
    // same kinds.
    int cellsOfKind[4]; // verts, lines, polys, strips
};

// The pointer belongs to the mesh and must not be used after it. The kind has to lie within 0 to
// 3, as nothing checks it.
vtkCellArray *cellsOfKind(vtkPolyData *mesh, int kind)
{
    vtkCellArray *kinds[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    return kinds[kind];
}

// A mesh of `points` points whose cells of kind k have k + 1 (strips 3 + j % 2) ids
// each, spread over all the points.
vtkSmartPointer<vtkPolyData> makeMesh(const MeshCase &c)
{
    // The precision is set before the first point goes in, as it decides how the coordinates are
    // stored. They are multiples of a quarter and of modest size, so float and double hold the
    // same values.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(c.pointType);
    for (int i = 0; i < c.points; ++i)
        points->InsertNextPoint(0.25 * i, -1.5 * (i % 5), 1e3 + i);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    if (c.normals) {
        auto normals = vtkSmartPointer<vtkFloatArray>::New();
        normals->SetNumberOfComponents(3);
        for (int i = 0; i < c.points; ++i)
            normals->InsertNextTuple3(0, i % 2, 1 - i % 2);
        mesh->GetPointData()->SetNormals(normals);
    }
    // Ids start at 7 * j and wrap at the point count, so they always name existing points: with 75
    // points, polygon 1 has 7, 8, 9 and polygon 32 has 74, 0, 1. A shape with cells therefore
    // needs at least one point.
    for (int k = 0; k < 4; ++k) {
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        for (int j = 0; j < c.cellsOfKind[k]; ++j) {
            // Strips alternate between 3 and 4 ids, so their offsets are unevenly spaced: six
            // strips give 0, 3, 7, 10, 14, 17, 21. A reader that assumed a fixed cell size would
            // fail on them.
            const int size = k < 3 ? k + 1 : 3 + j % 2;
            std::vector<vtkIdType> ids;
            for (int i = 0; i < size; ++i)
                ids.push_back(vtkIdType((7 * j + i) % c.points));
            cells->InsertNextCell(vtkIdType(size), ids.data());
        }
        if (k == 0)
            mesh->SetVerts(cells);
        else if (k == 1)
            mesh->SetLines(cells);
        else if (k == 2)
            mesh->SetPolys(cells);
        else
            mesh->SetStrips(cells);
    }
    return mesh;
}

// Reads a one-component array through VTK's double interface, so arrays that store ids in
// different widths can be compared by value. That is exact up to 2^53, well above the ids used
// here. A null array gives an empty list.
std::vector<vtkIdType> valuesOf(vtkDataArray *array)
{
    std::vector<vtkIdType> values;
    for (vtkIdType i = 0; array && i < array->GetNumberOfValues(); ++i)
        values.push_back(vtkIdType(array->GetTuple1(i)));
    return values;
}

} // namespace

// Every layout of a mesh reply comes back as it went: float points of an odd count
// put the id arrays after them off their 8-byte alignment, double points do not.
TEST(MemfdPayload, AMeshComesBackWholeAtEveryAlignment)
{
    // A float point takes 12 bytes, so 75 of them end at byte 900, which is 4 past a multiple of
    // 8. Eight of them end at byte 96, which is aligned. The last case sends a mesh without a
    // single cell.
    const MeshCase cases[] = {
        {"odd float points, polygons", 75, VTK_FLOAT, false, {0, 0, 40, 0}},
        {"odd float points with normals, every kind", 5, VTK_FLOAT, true, {3, 4, 5, 6}},
        {"even float points, lines and strips", 8, VTK_FLOAT, false, {0, 9, 0, 2}},
        {"odd double points with normals, vertices", 3, VTK_DOUBLE, true, {3, 0, 0, 0}},
        {"points without cells", 1, VTK_FLOAT, false, {0, 0, 0, 0}},
    };
    for (const MeshCase &c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> sent = makeMesh(c);
        zelFsRecord reply;
        std::vector<int> fds;
        std::string why;
        ASSERT_TRUE(zelFsPutMesh(sent, reply, fds, why)) << why;
        vtkSmartPointer<vtkPolyData> taken = zelFsTakeMesh(reply, fds, why);
        ASSERT_TRUE(taken) << why;
        // The loops below index up to the count that was sent, so a mesh with fewer points has to
        // end the test here.
        ASSERT_EQ(taken->GetNumberOfPoints(), c.points);
        EXPECT_EQ(taken->GetPoints()->GetDataType(), c.pointType);
        for (vtkIdType i = 0; i < c.points; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(taken->GetPoint(i)[a], sent->GetPoint(i)[a]);
        vtkDataArray *normals = taken->GetPointData()->GetNormals();
        // Normals must be missing when none were sent, as well as present when they were.
        ASSERT_EQ(normals != nullptr, c.normals);
        for (vtkIdType i = 0; normals && i < c.points; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(normals->GetComponent(i, a), sent->GetPointData()->GetNormals()->GetComponent(i, a));
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            vtkCellArray *got = cellsOfKind(taken, k), *want = cellsOfKind(sent, k);
            ASSERT_TRUE(got);
            EXPECT_EQ(got->GetNumberOfCells(), want->GetNumberOfCells());
            // For a kind without cells only the count is compared; how its empty arrays are stored
            // is left open.
            if (!want->GetNumberOfCells())
                continue;
            // Offsets hold one value more than there are cells: cell j owns the ids from
            // offsets[j] up to, but not including, offsets[j + 1].
            EXPECT_EQ(valuesOf(got->GetOffsetsArray()), valuesOf(want->GetOffsetsArray()));
            EXPECT_EQ(valuesOf(got->GetConnectivityArray()), valuesOf(want->GetConnectivityArray()));
        }
    }
    EXPECT_EQ(zelFsLiveMappings(), 0u);
}

namespace {

// The figures a reply claims, next to the arrays its data file really holds. The two are kept
// apart so that they can disagree.
struct BrokenMeshCase
{
    const char *name;
    // Kept at 64 bits so that a case can claim counts whose size in bytes no longer fits.
    std::int64_t points;
    int pointType;
    std::int64_t normals;
    std::vector<std::int64_t> offsets, ids; // of one polygon array, after three float points
    const char *refusal;                    // null: taken
};

} // namespace

// A mesh reply whose figures disagree with its data file or whose cells name points
// it lacks is refused with the reason; the sums of its figures never overflow.
TEST(MemfdPayload, AMeshReplyThatDisagreesWithItselfIsRefused)
{
    const char *arrays = "the reply's mesh arrays do not match its data file";
    const char *cells = "the reply's cells do not match their connectivity";
    // The valid triangle has 36 + 16 + 24 = 76 bytes. 2^59 + 3 float points still fit int64 at 12
    // bytes each, but not with 12 more for each normal. 2^61 double points need 3 * 2^64 bytes,
    // which would wrap to 0. The offsets 0, 3, 1, 3 begin and end correctly, so only their order
    // gives them away. The low 32 bits of 2^40 are zero, so an id cut to int would pass as point
    // 0.
    const BrokenMeshCase cases[] = {
        {"one triangle", 3, VTK_FLOAT, 0, {0, 3}, {0, 1, 2}, nullptr},
        {"normals past the int64 range", 576460752303423491, VTK_FLOAT, 1, {0, 3}, {0, 1, 2}, arrays},
        {"double points past the int64 range", std::int64_t(1) << 61, VTK_DOUBLE, 0, {0, 3}, {0, 1, 2}, arrays},
        {"points past the data", 4, VTK_FLOAT, 0, {0, 3}, {0, 1, 2}, arrays},
        {"normals flag 2", 3, VTK_FLOAT, 2, {0, 3}, {0, 1, 2}, "the reply's mesh points are out of range"},
        {"first offset not 0", 3, VTK_FLOAT, 0, {1, 3}, {0, 1, 2}, cells},
        {"last offset short of the ids", 3, VTK_FLOAT, 0, {0, 2}, {0, 1, 2}, cells},
        {"offsets that run backwards", 3, VTK_FLOAT, 0, {0, 3, 1, 3}, {0, 1, 2}, "the reply's cell offsets run backwards"},
        {"an id 2^40 past the points", 3, VTK_FLOAT, 0, {0, 3}, {0, 1, std::int64_t(1) << 40},
         "a cell of the reply names point 1099511627776 of 3"},
        {"a negative id", 3, VTK_FLOAT, 0, {0, 3}, {0, -1, 2}, "a cell of the reply names point -1 of 3"},
    };
    for (const BrokenMeshCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Room for three float points, all at the origin. The offsets follow at byte 36, off their
        // 8-byte alignment, and the ids come directly after them.
        std::string data(36, '\0');
        for (std::int64_t v : c.offsets)
            data.append(reinterpret_cast<const char *>(&v), sizeof v);
        for (std::int64_t v : c.ids)
            data.append(reinterpret_cast<const char *>(&v), sizeof v);
        void *mapping = nullptr;
        std::string why;
        // The order is create and map, fill, unmap, then fix the size, so the file is complete
        // before its descriptor goes to the taking side.
        const int fd = zelFsCreateMemfd("qv-test", std::int64_t(data.size()), &mapping, why);
        ASSERT_GE(fd, 0) << why;
        std::memcpy(mapping, data.data(), data.size());
        ::munmap(mapping, data.size());
        ASSERT_TRUE(zelFsSealSize(fd, why)) << why;
        zelFsRecord reply;
        // Two numbers for each kind of cell, its cells and its ids, in the order verts, lines,
        // polys, strips. Only the polygon pair is filled. There is one offset more than cells, so
        // offsets 0, 3 with three ids give 1 and 3.
        const std::int64_t counts[8] = {0, 0, 0, 0, std::int64_t(c.offsets.size()) - 1, std::int64_t(c.ids.size()), 0, 0};
        reply.addInt(zelFsField::PointCount, c.points);
        reply.addInt(zelFsField::PointType, c.pointType);
        reply.addInt(zelFsField::HasNormals, c.normals);
        reply.addInts(zelFsField::CellCounts, counts, 8);
        // The true size of the file, so a refusal comes from the other figures or from the arrays
        // themselves.
        reply.addInt(zelFsField::DataBytes, std::int64_t(data.size()));
        std::vector<int> fds{fd};
        vtkSmartPointer<vtkPolyData> taken = zelFsTakeMesh(reply, fds, why);
        EXPECT_TRUE(fds.empty());
        if (c.refusal) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(why, c.refusal);
        } else {
            ASSERT_TRUE(taken) << why;
            EXPECT_EQ(taken->GetNumberOfPolys(), 1);
        }
    }
    EXPECT_EQ(zelFsLiveMappings(), 0u);
}

// Another process keeps the memfd of a mesh reply and keeps rewriting its offsets
// and ids between their own values and 2^40 past them while the program takes it:
// every take is refused or gives the mesh that was sent, never ids past its points.
TEST(MemfdPayload, AMeshWhoseIdsChangeWhileTakenIsRefusedOrWhole)
{
    // 3001 offsets and 9000 ids make 96008 bytes to go through, which gives the writer time to
    // change something in the middle of a take.
    constexpr int kTriangles = 3000;
    const MeshCase shape{"changing", 75, VTK_FLOAT, false, {0, 0, kTriangles, 0}};
    vtkSmartPointer<vtkPolyData> sent = makeMesh(shape);
    zelFsRecord reply;
    std::vector<int> fds;
    std::string why;
    ASSERT_TRUE(zelFsPutMesh(sent, reply, fds, why)) << why;
    ASSERT_EQ(fds.size(), 1u);
    // Stays in fds until the end of the test; the takes get duplicates of it.
    const int fd = fds.front();
    // Repeats the layout of the reply: 75 points of 12 bytes, then offsets, then ids. So offsets
    // start at byte 900, ids at 24908, and the file ends at 96908. If zelFsPutMesh lays out its
    // data differently, these figures must follow, or the writer would hit other values.
    const std::size_t offsetsAt = std::size_t(shape.points) * 12, triangles = kTriangles;
    const std::size_t idsAt = offsetsAt + (triangles + 1) * 8, bytes = idsAt + triangles * 3 * 8;
    // A shared mapping survives the fork as shared memory, so the child's stores land in the very
    // memfd the parent takes from.
    void *mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    // An ordinary variable would be copied by the fork and the child would not see it change. This
    // page is shared, and volatile makes the child's loops read it afresh each time.
    auto *stop = static_cast<volatile char *>(
        ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(static_cast<void *>(const_cast<char *>(stop)), MAP_FAILED);
    *stop = 0;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves through _exit and does not run on into the rest of the test. The death
    // signal ends it if the parent goes away without setting the stop flag.
    if (writer == 0) {
        // Only plain stores here: the parent has threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile char *at = static_cast<volatile char *>(mapping);
        for (unsigned k = 1; !*stop; ++k) {
            // Byte 5 of a little-endian 64-bit number counts in steps of 2^40. It is 0 in all the
            // values sent, so storing 1 adds 2^40 and storing 0 restores the value: id 7 becomes
            // 1099511627783 and then 7 again.
            const char high = char(k & 1);
            // Starts at 1, so the first offset stays 0, and the steps of 61 end at 2990, so the
            // last one stays 9000. A raised offset is larger than the untouched one after it, so
            // the offsets run backwards.
            for (std::size_t i = 1; i <= triangles; i += 61)
                at[offsetsAt + 8 * i + 5] = high;
            // The ids change after the offsets, so a take can also meet restored offsets together
            // with ids that are still raised.
            for (std::size_t i = 0; i < triangles * 3; i += 29)
                at[idsAt + 8 * i + 5] = high;
            // Each state held from 5 us to 1.3 ms (spun: a sleep is too coarse for the
            // short ones), so takes meet both states and changes between their reads.
            const auto hold = std::chrono::steady_clock::now() + std::chrono::microseconds(5 << (k % 9));
            // The lengths repeat after nine rounds and the states after two, so each length falls
            // to both states: k = 1 holds the raised values for 10 us, k = 10 the original ones.
            while (std::chrono::steady_clock::now() < hold && !*stop) {
            }
        }
        ::_exit(0);
    }
    // Taken from the mesh that was built, not from the memfd, so the writer cannot disturb the
    // expected values.
    const std::vector<vtkIdType> offsets = valuesOf(sent->GetPolys()->GetOffsetsArray());
    const std::vector<vtkIdType> connectivity = valuesOf(sent->GetPolys()->GetConnectivityArray());
    int whole = 0, refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Ends after 2000 takes or three seconds, whichever comes first, so a slow machine does not
    // stretch the test.
    for (int call = 0; call < 2000 && std::chrono::steady_clock::now() < until; ++call) {
        // A take empties the list it is given, so each one gets a fresh descriptor to the same
        // file.
        std::vector<int> mine{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};
        vtkSmartPointer<vtkPolyData> taken = zelFsTakeMesh(reply, mine, why);
        if (!taken) {
            ++refused;
            // The writer touches neither the points nor the size of the file, so a refusal for any
            // reason other than these three is an error.
            EXPECT_TRUE(why.find("names point") != std::string::npos || why.find("run backwards") != std::string::npos
                        || why.find("do not match their connectivity") != std::string::npos)
                << why;
            continue;
        }
        ++whole;
        // The offsets first: a wrong one would send the comparison past the ids.
        ASSERT_EQ(valuesOf(taken->GetPolys()->GetOffsetsArray()), offsets) << "take " << call;
        ASSERT_EQ(valuesOf(taken->GetPolys()->GetConnectivityArray()), connectivity) << "take " << call;
    }
    *stop = 1;
    // The stop flag has to be set before this wait, or it would not return. Waiting also reaps the
    // child, so no zombie is left for the tests that follow.
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, 0), writer);
    ::munmap(mapping, bytes);
    ::munmap(static_cast<void *>(const_cast<char *>(stop)), 4096);
    zelFsCloseAll(fds);
    // Both outcomes have to occur. Without refusals the race was not exercised, and without whole
    // meshes a take that refused everything would pass.
    EXPECT_GT(refused, 0) << "the writer changed nothing while the mesh was taken";
    EXPECT_GT(whole, 0) << "no take met the ids unchanged";
    // The counts go into the test report, where a drift towards one outcome can be seen before it
    // fails the checks above.
    RecordProperty("whole", whole);
    RecordProperty("refused", refused);
    EXPECT_EQ(zelFsLiveMappings(), 0u);
}
