// A worker's reply as the program takes it: the record's bytes before the data
// marker, its data file after it. The record is decoded, and its data file sealed
// and handed to each of the program's takers (image, mesh, bytes), which must
// refuse whatever does not agree with the file or give data that does.
#include "fuzzsupport.h"

#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsrecord.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A sealed memfd of the bytes, as a worker hands it over.
int dataFile(const std::uint8_t *data, std::size_t size)
{
    void *mapping = nullptr;
    std::string why;
    const int fd = TVX::zelFsCreateMemfd("qv-fuzz", std::int64_t(std::max<std::size_t>(size, 1)), &mapping, why);
    if (fd < 0)
        return -1;
    if (size)
        std::memcpy(mapping, data, size);
    ::munmap(mapping, std::max<std::size_t>(size, 1));
    TVX::zelFsSealSize(fd, why);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const qvfuzz::Split split = qvfuzz::splitAtDataMarker(data, size);
    TVX::zelFsRecord record;
    std::string why;
    if (!TVX::zelFsRecord::decode(reinterpret_cast<const char *>(split.header), split.headerSize, record, why))
        return 0;
    for (int taker = 0; taker < 3; ++taker) {
        std::vector<int> fds;
        const int fd = dataFile(split.data, split.hasData ? split.dataSize : 0);
        if (fd < 0)
            return 0;
        fds.push_back(fd);
        if (taker == 0) {
            vtkSmartPointer<vtkImageData> image = TVX::zelFsTakeImage(record, fds, std::int64_t(1) << 30, why);
            if (image) {
                vtkDataArray *scalars = image->GetPointData()->GetScalars();
                if (!scalars || scalars->GetNumberOfTuples() != image->GetNumberOfPoints())
                    qvfuzz::broken("a taken image's voxels do not fill its grid");
                // Every voxel is readable: the mapping holds the whole grid.
                volatile double last = scalars->GetComponent(scalars->GetNumberOfTuples() - 1, 0);
                (void)last;
                double bounds[6];
                image->GetBounds(bounds);
                for (double b : bounds)
                    if (!std::isfinite(b))
                        qvfuzz::broken("a taken image cannot be placed: its bounds are not finite");
            }
        } else if (taker == 1) {
            vtkSmartPointer<vtkPolyData> mesh = TVX::zelFsTakeMesh(record, fds, why);
            if (mesh) {
                const vtkIdType points = mesh->GetNumberOfPoints();
                for (vtkCellArray *cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
                    vtkIdType n;
                    const vtkIdType *ids;
                    for (cells->InitTraversal(); cells->GetNextCell(n, ids);)
                        for (vtkIdType i = 0; i < n; ++i)
                            if (ids[i] < 0 || ids[i] >= points)
                                qvfuzz::broken("a taken mesh names a point it lacks");
                }
            }
        } else {
            std::string bytes;
            if (TVX::zelFsTakeBytes(record, fds, 1 << 20, bytes, why) && bytes.size() > (1u << 20))
                qvfuzz::broken("taken bytes exceed their bound");
        }
        TVX::zelFsCloseAll(fds);
    }
    if (TVX::zelFsLiveMappings() != 0)
        qvfuzz::broken("a mapping outlived what it was taken for");
    return 0;
}
