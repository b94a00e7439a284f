// The input as a single-file volume of each suffix in turn, read as the import
// does. Header formats with a detached data file take the part before the data
// marker as the header and the part after it as volume.raw (volume.img for .hdr).
#include "fuzzsupport.h"

#include "data/zelvolumedata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qvfuzz::initLibraries();
    for (const qvfuzz::VolumeSuffix &suffix : qvfuzz::kVolumeSuffixes) {
        const std::string path = qvfuzz::writeVolumeScratch(suffix, data, size);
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
