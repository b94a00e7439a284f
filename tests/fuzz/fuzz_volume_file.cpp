// The input as a single-file volume of each suffix in turn, read as the import
// does. Header formats with a detached data file take the part before the data
// marker as the header and the part after it as volume.raw (volume.img for .hdr).
#include "fuzzsupport.h"

#include "data/zelvolumedata.h"

namespace {

struct Suffix
{
    const char *ext;
    const char *dataFile; // null: one file holds the whole input
};

constexpr Suffix kSuffixes[] = {
    {".mha", nullptr},         {".mhd", "volume.raw"}, {".nrrd", nullptr}, {".nhdr", "volume.raw"},
    {".hdr", "volume.img"},    {".vti", nullptr},      {".gipl", nullptr}, {".lsm", nullptr},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qvfuzz::initLibraries();
    const qvfuzz::Split split = qvfuzz::splitAtDataMarker(data, size);
    for (const Suffix &suffix : kSuffixes) {
        qvfuzz::clearScratch();
        std::string path;
        if (suffix.dataFile) {
            path = qvfuzz::writeScratch(std::string("volume") + suffix.ext, split.header, split.headerSize);
            if (split.hasData)
                qvfuzz::writeScratch(suffix.dataFile, split.data, split.dataSize);
        } else {
            path = qvfuzz::writeScratch(std::string("volume") + suffix.ext, data, size);
        }
        TVX::zelVolumeData volume(1, "volume", path);
        const bool read = volume.readFile();
        if (!read && volume.image)
            qvfuzz::broken("a failed read kept an image");
        if (read && (!volume.image || volume.voxelCount < 1))
            qvfuzz::broken("a successful read gave no voxels");
    }
    qvfuzz::clearScratch();
    return 0;
}
