#pragma once
// The reads and writes the commands ask of the file service, one function a road.
// Each runs the data/ road of the same name in a worker: a library that aborts,
// exits, hangs or runs out of memory there fails the call, with the reason for the
// Information panel in `outcome.reason`; the caller's data are never touched.
#include "data/zelvolumeorientation.h"

#include <QByteArray>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class vtkImageData;
class vtkPolyData;

namespace TVX {

struct zelFsOutcome
{
    std::string reason;             // set when the worker failed: one Information line
    std::vector<std::string> lines; // the road's own Information lines
};

// readVolumeFileImage in a worker: the image in the file's voxel type, or null.
// With `flipsLeft`, flips of the voxel axes are left to the caller, as
// readVolumeFileImage leaves them (zelVolumeData::setImageData takes them).
// `meanwhile` runs once, while the worker reads (zelFileService::call).
vtkSmartPointer<vtkImageData> zelFsReadVolumeFile(const std::string &path, zelFsOutcome &outcome,
                                                  zelAxisFlips *flipsLeft = nullptr,
                                                  const std::function<void()> &meanwhile = {});

// readImageSeries in a worker; the problem line, if any, is in outcome.lines.
// `meanwhile` runs once, while the worker reads (zelFileService::call).
vtkSmartPointer<vtkImageData> zelFsReadImageSeries(const std::string &folder,
                                                   std::map<std::string, std::string> &metaData,
                                                   zelFsOutcome &outcome,
                                                   const std::function<void()> &meanwhile = {});

// readRawVolume in a worker; `meanwhile` runs once, while the worker reads
// (zelFileService::call).
vtkSmartPointer<vtkImageData> zelFsReadRawVolume(const std::string &path, const std::string &typeText,
                                                 const int dimensions[3], const double spacing[3],
                                                 const double origin[3], int headerSize, int components,
                                                 bool littleEndian, bool compression, zelFsOutcome &outcome,
                                                 const std::function<void()> &meanwhile = {});

// readSurfaceSTL/PLY/OBJ by the path's lower-cased suffix, in a worker;
// `meanwhile` runs once, while the worker reads (zelFileService::call).
vtkSmartPointer<vtkPolyData> zelFsReadMesh(const std::string &path, zelFsOutcome &outcome,
                                           const std::function<void()> &meanwhile = {});

// zelVolumeData::writeFile of the image (every volume format, .vol and .vti too).
bool zelFsWriteVolumeFile(const std::string &target, vtkImageData *image, zelFsOutcome &outcome);

// zelVolumeData::exportSlices: the slices are scaled by the record's scalar range.
bool zelFsExportSlices(const std::string &target, const std::string &name, vtkImageData *image,
                       double scalarMinimum, double scalarMaximum, zelFsOutcome &outcome);

// zelVolumeData::exportImageSeries.
bool zelFsExportImageSeries(const std::string &target, vtkImageData *image, zelFsOutcome &outcome);

// writeMeshPly, writeMeshVtk or exportSurfaceSTL, by `format` "ply", "vtk" or "stl".
bool zelFsWriteMesh(const std::string &target, vtkPolyData *mesh, const std::string &format, zelFsOutcome &outcome);

// writePngImage of grabbed pixels.
bool zelFsWritePng(const std::string &target, vtkImageData *pixels, zelFsOutcome &outcome);

// Bytes in, bytes out: the worker hands `input` to the parser of `road` (the
// release notes) and its output comes back, within `wallClockMs` and at most
// `maxOutputBytes`; this side waits no longer than that and a short slack. False,
// with the reason, when the worker failed or overran. `meanwhile` runs once, when
// the request has gone out (zelFileService::call) or has failed before.
bool zelFsParseBytes(std::uint16_t road, const std::string &input, std::int64_t wallClockMs,
                     std::int64_t maxOutputBytes, std::string &output, zelFsOutcome &outcome,
                     const std::function<void()> &meanwhile = {});

// The release notes' page parsed in a worker into the bounded model's bytes, the
// worker killed after deadlineMs; false when it failed or overran. `meanwhile`
// as for zelFsParseBytes: the parse's clock starts then.
bool zelFsParseReleaseNotes(const QByteArray &page, int deadlineMs, QByteArray &modelBytes,
                            const std::function<void()> &meanwhile = {});

} // namespace TVX
