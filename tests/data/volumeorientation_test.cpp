// Single-file volumes whose voxel axes point another way than the identity:
// flipped and permuted copies of one small asymmetric scan, written by ITK and
// VTK, import as the same voxels at the same physical points.
#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "data/zelvolumeorientation.h"
#include "quietlibraries.h"
#include "testsupport.h"
#include "volumetestutil.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <vtkImageData.h>
#include <vtkDataArray.h>
#include <vtkMatrix3x3.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkXMLImageDataWriter.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

using TVX::zelVolumeData;
using voltest::u8;

namespace {

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new voltest::QuietLibrariesEnvironment);

// The scan in identity axes: 6 x 4 x 3 voxels, every voxel its own value.
constexpr int kDims[3] = {6, 4, 3};
// Spacing and voxel count both differ from axis to axis, so mixed-up axes show in the geometry as
// well as in the voxels.
constexpr double kSpacing[3] = {0.5, 0.75, 2.0};
constexpr double kOrigin[3] = {-10.0, 20.0, 5.0};

// Each index gets its own decimal digit, which works because no dimension exceeds ten: {5, 3, 2}
// gives -1000 + 5 + 30 + 200 = -765. The values run from -1000 to -765, so value + 1000 is never
// negative.
short value(const int idx[3])
{
    return short(-1000 + idx[0] + 10 * idx[1] + 100 * idx[2]);
}

// A file layout of the same scan: file axis j runs along physical axis axis[j]
// with sign[j].
struct Layout
{
    const char *name;
    // A permutation of 0, 1 and 2; scanIn relies on that to fill every entry it indexes through
    // axis[j].
    int axis[3];
    // 1 or -1, indexed by file axis and not by physical axis.
    int sign[3];
};

// The identity has to stay first, since the tests take kLayouts[0] as their reference. In the last
// row, file axis 0 runs backwards along y, file axis 1 along z and file axis 2 along x, so its
// file has 4 x 3 x 6 voxels.
const Layout kLayouts[] = {
    {"identity", {0, 1, 2}, {1, 1, 1}},
    {"flip x and y", {0, 1, 2}, {-1, -1, 1}},
    {"flip z", {0, 1, 2}, {1, 1, -1}},
    {"swap x and z", {2, 1, 0}, {1, 1, 1}},
    {"cycle with a flip", {1, 2, 0}, {-1, 1, 1}},
};

struct FileScan
{
    // Dimensions and spacing are indexed by file axis, the origin by physical axis.
    int dims[3];
    double spacing[3], origin[3];
    double direction[9]; // row-major
    std::vector<short> voxels;
};

// The scan stored in the given layout, so that every file voxel keeps its
// physical point and value.
FileScan scanIn(const Layout &l)
{
    FileScan f{};
    for (int j = 0; j < 3; ++j) {
        f.dims[j] = kDims[l.axis[j]];
        f.spacing[j] = kSpacing[l.axis[j]];
    }
    // Column c holds the physical direction of file axis c, so each column has a single nonzero
    // entry, 1 or -1.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            f.direction[3 * r + c] = l.axis[c] == r ? l.sign[c] : 0.0;
    // Identity-axes index of the file's first voxel; a flipped axis starts at its far end. With x
    // and y flipped it is {5, 3, 0}, which moves the origin to -10 + 5 * 0.5 = -7.5 and 20 + 3 *
    // 0.75 = 22.25, with z still at 5.
    int first[3];
    for (int j = 0; j < 3; ++j)
        first[l.axis[j]] = l.sign[j] > 0 ? 0 : kDims[l.axis[j]] - 1;
    for (int r = 0; r < 3; ++r)
        f.origin[r] = kOrigin[r] + first[r] * kSpacing[r];
    f.voxels.resize(size_t(kDims[0]) * kDims[1] * kDims[2]);
    size_t at = 0;
    int fi[3];
    // fi[0] runs fastest, as in the buffers of ITK and VTK images, so both writers can copy the
    // vector with one memcpy.
    for (fi[2] = 0; fi[2] < f.dims[2]; ++fi[2])
        for (fi[1] = 0; fi[1] < f.dims[1]; ++fi[1])
            for (fi[0] = 0; fi[0] < f.dims[0]; ++fi[0]) {
                int idx[3];
                // Turns the file index back into an index of the scan: with z flipped, file slice
                // 0 is scan slice 2.
                for (int j = 0; j < 3; ++j)
                    idx[l.axis[j]] = l.sign[j] > 0 ? fi[j] : kDims[l.axis[j]] - 1 - fi[j];
                f.voxels[at++] = value(idx);
            }
    return f;
}

// An ITK exception from writing becomes a false return, so the caller's assertion reports it
// together with the layout and suffix in scope.
bool writeWithItk(const FileScan &f, const std::string &path)
{
    using Image = itk::Image<short, 3>;
    auto image = Image::New();
    Image::SizeType size;
    Image::SpacingType spacing;
    Image::PointType origin;
    Image::DirectionType direction;
    for (unsigned i = 0; i < 3; ++i) {
        size[i] = itk::SizeValueType(f.dims[i]);
        spacing[i] = f.spacing[i];
        origin[i] = f.origin[i];
        for (unsigned c = 0; c < 3; ++c)
            direction[i][c] = f.direction[3 * i + c];
    }
    // The region must be set before Allocate, which takes the buffer size from it. The memcpy
    // below then fills the buffer exactly, as f.voxels holds the product of the same three
    // dimensions.
    image->SetRegions(Image::RegionType(size));
    image->SetSpacing(spacing);
    image->SetOrigin(origin);
    image->SetDirection(direction);
    image->Allocate();
    std::memcpy(image->GetBufferPointer(), f.voxels.data(), f.voxels.size() * sizeof(short));
    try {
        auto writer = itk::ImageFileWriter<Image>::New();
        writer->SetFileName(path);
        writer->SetInput(image);
        writer->Update();
    } catch (const itk::ExceptionObject &) {
        return false;
    }
    return true;
}

bool writeWithVtk(const FileScan &f, const std::string &path)
{
    vtkNew<vtkImageData> image;
    image->SetDimensions(f.dims);
    image->SetSpacing(f.spacing);
    image->SetOrigin(f.origin);
    // VTK reads the nine elements row by row, the order in which scanIn stores them.
    image->SetDirectionMatrix(f.direction);
    image->AllocateScalars(VTK_SHORT, 1);
    std::memcpy(image->GetScalarPointer(), f.voxels.data(), f.voxels.size() * sizeof(short));
    vtkNew<vtkXMLImageDataWriter> writer;
    writer->SetFileName(path.c_str());
    writer->SetInputData(image);
    return writer->Write() == 1;
}

// The suffix picks the writer: .vti goes to VTK and the rest to ITK, which chooses its format from
// the extension. The length is tested first because path.size() - 4 would wrap around for a
// shorter string.
bool writeScan(const FileScan &f, const std::string &path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".vti") == 0 ? writeWithVtk(f, path)
                                                                             : writeWithItk(f, path);
}

// Outcome of one import. The image and readNote are reached through the record, while err keeps
// what the read printed to stderr, for the failure messages.
struct Imported
{
    zelVolumeData record{1, "v", ""};
    bool ok = false;
    std::string err;
};

// Both streams are captured so that library messages stay out of the test output; stdout is
// dropped and stderr kept. Each capture must be closed before the next one starts, because
// GoogleTest allows only one per stream.
void import(Imported &r, const std::string &path)
{
    r.record.path = path;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    r.ok = r.record.readFile();
    testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
}

// Meant for imported images, whose voxels are read as unsigned 16-bit values although the files
// hold signed ones.
unsigned short at(vtkImageData *image, int x, int y, int z)
{
    return *static_cast<unsigned short *>(image->GetScalarPointer(x, y, z));
}

} // namespace

// Imports the identity layout once, then writes every layout with every suffix and compares the
// result with that first import. Comparing two imports, and not an import with value(), keeps the
// check independent of how the read scales the voxels.
TEST(VolumeOrientation, AxisAlignedFilesImportInIdentityAxes)
{
    const QString dir = qvtest::makeTempDir("orientation");
    Imported reference;
    {
        const std::string path = u8(dir + "/reference.nrrd");
        ASSERT_TRUE(writeScan(scanIn(kLayouts[0]), path));
        import(reference, path);
        ASSERT_TRUE(reference.ok) << reference.err;
    }
    vtkImageData *ref = reference.record.image;
    ASSERT_NE(nullptr, ref);
    EXPECT_TRUE(reference.record.readNote.empty());

    for (const char *suffix : {".nrrd", ".mha", ".mhd", ".vti"}) {
        for (const Layout &l : kLayouts) {
            SCOPED_TRACE(std::string(l.name) + " " + suffix);
            // Layout name and suffix together make each path unique, so an import cannot pick up a
            // file written for another layout.
            const std::string path = u8(dir + "/" + QString(l.name).replace(' ', '_') + suffix);
            ASSERT_TRUE(writeScan(scanIn(l), path));
            Imported r;
            import(r, path);
            ASSERT_TRUE(r.ok) << r.err;
            vtkImageData *image = r.record.image;
            ASSERT_NE(nullptr, image);
            EXPECT_TRUE(r.record.readNote.empty()) << r.record.readNote;
            int dims[3];
            image->GetDimensions(dims);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(kDims[i], dims[i]);
                EXPECT_NEAR(kSpacing[i], image->GetSpacing()[i], 1e-9);
                EXPECT_NEAR(kOrigin[i], image->GetOrigin()[i], 1e-9);
            }
            // Whatever direction the file had, the imported image must have none left: the layout
            // has to be absorbed by voxel order, spacing and origin.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(r == c ? 1.0 : 0.0, image->GetDirectionMatrix()->GetElement(r, c));
            // Same value at every physical point as the identity file.
            int mismatches = 0;
            // Counting gives one failure for a wrong layout where a check per voxel could give 72.
            for (int z = 0; z < kDims[2]; ++z)
                for (int y = 0; y < kDims[1]; ++y)
                    for (int x = 0; x < kDims[0]; ++x)
                        mismatches += at(image, x, y, z) != at(ref, x, y, z);
            EXPECT_EQ(0, mismatches);
        }
    }
}

// A turn of 0.5 radians about z cannot be undone by flips and swaps of axes, so the image is
// expected in file order, with a note that names the file without its directory.
TEST(VolumeOrientation, ObliqueFileImportsAsBeforeAndSaysSoOnce)
{
    const QString dir = qvtest::makeTempDir("oblique");
    FileScan f = scanIn(kLayouts[0]);
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double rotation[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    // Only the direction changes. Origin and voxels stay those of the identity layout, which is
    // why they can be compared with the constants below.
    std::copy(rotation, rotation + 9, f.direction);
    for (const char *suffix : {".nrrd", ".mha", ".vti"}) {
        SCOPED_TRACE(suffix);
        const std::string path = u8(dir + "/oblique" + suffix);
        ASSERT_TRUE(writeScan(f, path));
        Imported r;
        import(r, path);
        ASSERT_TRUE(r.ok) << r.err;
        vtkImageData *image = r.record.image;
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(std::string("The oblique orientation of the file oblique") + suffix + " was ignored!",
                  r.record.readNote);
        // The voxels stay in the file's own order, at the file's origin.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kDims[i], image->GetDimensions()[i]);
            EXPECT_NEAR(kOrigin[i], image->GetOrigin()[i], 1e-9);
        }
        const int last[3] = {kDims[0] - 1, kDims[1] - 1, kDims[2] - 1};
        // The scan starts with -1000, then -999 one step along x and -990 one step along y. Only
        // the order of the voxels is tested, since their stored values depend on the scaling done
        // by the import.
        EXPECT_LT(at(image, 0, 0, 0), at(image, 1, 0, 0));
        EXPECT_LT(at(image, 1, 0, 0), at(image, 0, 1, 0));
        EXPECT_GT(at(image, last[0], last[1], last[2]), at(image, last[0] - 1, last[1], last[2]));

        // A second read of an identity file clears the note.
        const std::string plain = u8(dir + "/plain" + suffix);
        ASSERT_TRUE(writeScan(scanIn(kLayouts[0]), plain));
        // The same record is used again while it still carries the note from the oblique file; a
        // fresh record would start with an empty note and show nothing.
        r.record.path = plain;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(r.record.readFile());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ("", r.record.readNote);
    }
}

// Calls zelOrientToIdentity directly, with no file in between. Voxels are set and read through the
// array's double interface, so one loop serves all the element types.
TEST(VolumeOrientation, ReorientsEveryElementSizeInPlaceOrByOneCopy)
{
    // Direct table over element sizes and both roads (flip in place, permutation).
    struct Case
    {
        int type, components;
    } cases[] = {{VTK_UNSIGNED_CHAR, 1}, {VTK_SHORT, 1}, {VTK_UNSIGNED_CHAR, 3}, {VTK_FLOAT, 1},
                 {VTK_DOUBLE, 1},        {VTK_FLOAT, 3},  {VTK_DOUBLE, 4}};
    for (const Case &c : cases) {
        for (const Layout &l : kLayouts) {
            SCOPED_TRACE(std::string(l.name) + " type " + std::to_string(c.type) + " x"
                         + std::to_string(c.components));
            const FileScan f = scanIn(l);
            vtkNew<vtkImageData> image;
            image->SetDimensions(f.dims);
            image->SetSpacing(f.spacing);
            image->SetOrigin(f.origin);
            image->AllocateScalars(c.type, c.components);
            vtkDataArray *a = image->GetPointData()->GetScalars();
            // value + 1000 runs from 0 to 235, so even the third byte component, at most 237, fits
            // an unsigned char. Adding k makes swapped components visible.
            for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i)
                for (int k = 0; k < c.components; ++k)
                    a->SetComponent(i, k, (f.voxels[size_t(i)] + 1000) % 251 + k);
            const void *before = a->GetVoidPointer(0);
            // The direction is passed as an argument; the image itself keeps VTK's default
            // identity matrix.
            const TVX::zelOrientation o = TVX::zelOrientToIdentity(image, f.direction);
            // l refers to an element of kLayouts, so its address tells the identity row from the
            // others.
            const bool identity = &l == &kLayouts[0];
            EXPECT_EQ(identity ? TVX::zelOrientation::Identity : TVX::zelOrientation::Reoriented, o);
            const bool permuted = l.axis[0] != 0 || l.axis[1] != 1 || l.axis[2] != 2;
            // Fetched anew, because a permutation puts the voxels in another buffer and the array
            // in a may no longer belong to the image.
            vtkDataArray *b = image->GetPointData()->GetScalars();
            EXPECT_EQ(!permuted, b->GetVoidPointer(0) == before); // flips need no copy
            int dims[3];
            image->GetDimensions(dims);
            int idx[3], bad = 0;
            for (idx[2] = 0; idx[2] < kDims[2]; ++idx[2])
                for (idx[1] = 0; idx[1] < kDims[1]; ++idx[1])
                    for (idx[0] = 0; idx[0] < kDims[0]; ++idx[0]) {
                        // The image has identity axes by now, so the scan index serves as its
                        // point index without any mapping.
                        const vtkIdType id = image->ComputePointId(idx);
                        for (int k = 0; k < c.components; ++k)
                            bad += b->GetComponent(id, k) != (value(idx) + 1000) % 251 + k;
                    }
            EXPECT_EQ(0, bad);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(kDims[i], dims[i]);
                EXPECT_NEAR(kOrigin[i], image->GetOrigin()[i], 1e-9);
            }
        }
    }
    // Oblique and degenerate matrices are left alone.
    const double oblique[9] = {0.8, -0.6, 0, 0.6, 0.8, 0, 0, 0, 1};
    const double twice[9] = {1, 0, 0, 1, 0, 0, 0, 0, 1}; // two axes on x
    // Parallel to the axes, but its first column has length 2, so it is neither a flip nor a
    // permutation.
    const double scaled[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const double *d : {oblique, twice, scaled}) {
        vtkNew<vtkImageData> image;
        image->SetDimensions(2, 2, 2);
        image->AllocateScalars(VTK_SHORT, 1);
        // The degenerate matrices give the same result as a true rotation; the caller gets no
        // separate value for them.
        EXPECT_EQ(TVX::zelOrientation::Oblique, TVX::zelOrientToIdentity(image, d));
    }
}

// 16-bit rows and slices are reversed sixteen bytes from each end at a time: rows
// of every length around those blocks come out as a plain reverse would give them.
TEST(VolumeOrientation, FlipsSixteenBitRowsOfEveryLength)
{
    // Sixteen bytes hold eight shorts, so a pair of blocks needs sixteen voxels. 16 is exactly one
    // pair, 17 leaves a voxel in the middle, 7 and 15 are too short for a pair, and 33 is two
    // pairs and one voxel.
    for (const int nx : {1, 7, 8, 15, 16, 17, 24, 31, 33, 40}) {
        for (const bool both : {false, true}) {
            SCOPED_TRACE("row of " + std::to_string(nx) + (both ? ", x and y flipped" : ", x flipped"));
            const int ny = 3, nz = 2;
            vtkNew<vtkImageData> image;
            image->SetDimensions(nx, ny, nz);
            image->AllocateScalars(VTK_SHORT, 1);
            auto *v = static_cast<short *>(image->GetScalarPointer());
            // The longest row gives 40 * 3 * 2 = 240 voxels with values from -100 to 139, all
            // different, so any misplaced voxel is noticed.
            for (int i = 0; i < nx * ny * nz; ++i)
                v[i] = short(i - 100);
            const double direction[9] = {-1, 0, 0, 0, both ? -1.0 : 1.0, 0, 0, 0, 1};
            ASSERT_EQ(TVX::zelOrientation::Reoriented, TVX::zelOrientToIdentity(image, direction));
            // Taken again after the call, so the check does not depend on the flip having kept the
            // buffer.
            v = static_cast<short *>(image->GetScalarPointer());
            int bad = 0;
            for (int k = 0; k < nz; ++k)
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i) {
                        // Index the voxel had before the flip. With nx = 7 and both axes flipped,
                        // output voxel 0 comes from 6 + 7 * 2 = 20, the last voxel of the first
                        // slice; k is not reversed.
                        const int from = (nx - 1 - i) + nx * ((both ? ny - 1 - j : j) + ny * k);
                        bad += v[i + nx * (j + ny * k)] != short(from - 100);
                    }
            EXPECT_EQ(0, bad);
        }
    }
}
