// The raw import: the first kParameterBytes of the input are the dialog's
// parameters, the rest is the file, read and stored as the dialog does.
//
//   byte 0       voxel type: index into the dialog's list; 8 and above name none
//   byte 1       bit 0 little endian, bit 1 compression, bits 2-4 components (0-7)
//   bytes 2-13   dimensions x, y, z (int32, little endian)
//   bytes 14-17  header size (int32)
//   bytes 18-29  spacing x, y, z (float32)
#include "fuzzsupport.h"

#include "data/zelrawvolumereader.h"
#include "data/zelvolumedata.h"

#include <vtkImageData.h>

#include <cstring>

namespace {

constexpr std::size_t kParameterBytes = 30;

const char *const kTypes[] = {"Signed 8bit",    "Unsigned 8bit",  "Signed 16bit", "Unsigned 16bit",
                              "Signed 32bit",   "Unsigned 32bit", "Float 32bit",  "Double 64bit"};

template <class T>
T take(const std::uint8_t *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < kParameterBytes)
        return 0;
    qvfuzz::initLibraries();
    qvfuzz::clearScratch();
    const std::uint8_t *p = data;
    const unsigned typeIndex = take<std::uint8_t>(p);
    const unsigned flags = take<std::uint8_t>(p);
    int dimensions[3];
    for (int &d : dimensions)
        d = take<std::int32_t>(p);
    const int headerSize = take<std::int32_t>(p);
    double spacing[3];
    for (double &s : spacing)
        s = take<float>(p);
    const double origin[3] = {0.0, 0.0, 0.0};
    const std::string typeText = typeIndex < 8 ? kTypes[typeIndex] : "Unsigned 12bit";
    const bool littleEndian = flags & 1;
    const bool compression = flags & 2;
    const int components = int(flags >> 2 & 7);

    const std::string path = qvfuzz::writeScratch("volume.raw", p, size - kParameterBytes);
    vtkImageData *image = TVX::readRawVolume(path, typeText, dimensions, spacing, origin, headerSize, components,
                                             littleEndian, compression);
    if (image) {
        TVX::zelVolumeData volume(1, "volume.raw", path);
        volume.setImageData(image);
        image->ReleaseData();
        image->Delete();
    }
    qvfuzz::clearScratch();
    return 0;
}
