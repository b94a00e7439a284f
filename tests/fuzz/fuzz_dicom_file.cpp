// One DICOM file through the series import of a folder holding only that file:
// our structural check first, GDCM's read of the file when it passes.
#include "fuzzsupport.h"

#include "data/zelimageseries.h"

#include <vtkImageData.h>

#include <filesystem>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qvfuzz::initLibraries();
    qvfuzz::clearScratch();
    const std::string folder = qvfuzz::scratchDir() + "/series";
    std::filesystem::create_directory(folder);
    const std::string file = qvfuzz::writeScratch("series/slice.dcm", data, size);
    std::map<std::string, std::string> metaData{{"Kept", "yes"}};
    vtkImageData *image = TVX::readImageSeries(metaData, folder);
    if (image) {
        if (image->GetNumberOfPoints() < 1)
            qvfuzz::broken("the series import gave an empty image");
        image->Delete();
    } else if (metaData.size() != 1 || metaData.count("Kept") != 1) {
        qvfuzz::broken("a failed series import changed the metadata");
    }
    qvfuzz::clearScratch();
    return 0;
}
