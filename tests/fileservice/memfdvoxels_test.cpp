// In a worker the readers fill memfds themselves (the worker's voxel source), and
// the reply passes that memfd as it is. Every voxel type of the MetaImage and ITK
// roads, and a file whose axes are flipped in place, gives the same image as the
// read into the heap, and the same voxels after the memfd's round trip.
#include "testsupport.h"

#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "data/zelvoxelsource.h"
#include "fileservice/zelfspayload.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkType.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TVX;

namespace {

constexpr int kNx = 5, kNy = 4, kNz = 3;

struct Case
{
    const char *name;
    const char *nrrdType;
    const char *metaType;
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

template <class T>
std::string voxelsOf()
{
    std::string bytes;
    for (int i = 0; i < kNx * kNy * kNz; ++i) {
        // Distinct along every axis, so a wrong flip shows; negative where the type can.
        const T v = std::is_floating_point<T>::value ? T(i * 0.25 - 3.0) : T((i * 37 + 11) % 120 - (std::is_signed<T>::value ? 60 : 0));
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return bytes;
}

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

std::string writeVolume(const std::string &folder, const Case &c, const std::string &format)
{
    std::ostringstream header;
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
    std::ofstream(path, std::ios::binary) << header.str() << voxelsFor(c.vtkType);
    return path;
}

std::string bytesOf(vtkImageData *image)
{
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    return std::string(static_cast<const char *>(scalars->GetVoidPointer(0)),
                       std::size_t(scalars->GetNumberOfValues() * scalars->GetDataTypeSize()));
}

struct SourceOff
{
    ~SourceOff() { zelSetVoxelSource(nullptr); }
};

} // namespace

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
            const std::string voxels = bytesOf(heap);
            EXPECT_TRUE(bytesOf(mapped) == voxels);
            if (format != "flipped")
                EXPECT_TRUE(voxels == voxelsFor(c.vtkType)); // the file's own order
            else
                EXPECT_FALSE(voxels == voxelsFor(c.vtkType)); // brought to identity axes

            // The reply passes that memfd; the taking side maps the same voxels.
            zelFsRecord reply;
            std::vector<int> fds;
            std::string why;
            ASSERT_TRUE(zelFsPutImage(mapped, reply, fds, why)) << why;
            ASSERT_EQ(fds.size(), 1u);
            mapped = nullptr; // as the worker ends: its buffer unmapped, the memfd kept
            zelSetVoxelSource(nullptr);
            vtkSmartPointer<vtkImageData> taken = zelFsTakeImage(reply, fds, 0, why);
            ASSERT_TRUE(taken) << why;
            EXPECT_TRUE(bytesOf(taken) == voxels);
        }
    }
}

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
    EXPECT_EQ(zelVoxelFreeOf(v), nullptr);
    zelFsRecord reply;
    std::vector<int> fds;
    std::string why;
    ASSERT_TRUE(zelFsPutImage(image, reply, fds, why)) << why;
    zelSetVoxelSource(nullptr);
    vtkSmartPointer<vtkImageData> taken = zelFsTakeImage(reply, fds, 0, why);
    ASSERT_TRUE(taken) << why;
    EXPECT_TRUE(bytesOf(taken) == bytesOf(image));
}
