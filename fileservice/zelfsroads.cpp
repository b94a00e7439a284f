/*
 * Turns each read, write or parse into a request record, has the file service carry it out, and
 * checks what comes back. Inputs that are images, meshes or bytes go into memfds first; run then
 * makes the call, gathers the information lines and tests the status, and a zelFsTake function
 * rebuilds the result from the reply's descriptors. Failures are null or false, with detail in the
 * outcome. Because run clears the outcome, anything added to it has to come after run. Descriptors
 * of a request remain this side's to close, also after a failed call.
 */
#include "fileservice/zelfsroads.h"

#include "data/zelfilecheck.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"
#include "platform/zelmemory.h"

#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cstring>
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

namespace TVX {

namespace {

// Adds up the entries directly in the folder, without opening subfolders, as the input size of a
// series read. A folder that cannot be opened counts as 0, and so does an entry without a positive
// size.
std::int64_t folderBytes(const std::string &folder)
{
    std::int64_t total = 0;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::int64_t size = zelRegularFileSize(folder + "/" + entry->d_name);
            if (size > 0)
                total += size;
        }
        ::closedir(dir);
    }
    return total;
}

// Values already include the components, so 100 x 100 x 10 voxels with 3 components of 2 bytes
// give 600000. The cast makes the product 64-bit. A null image or one without scalars gives 0.
std::int64_t imageBytes(vtkImageData *image)
{
    vtkDataArray *scalars = image && image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
    return scalars ? std::int64_t(scalars->GetNumberOfValues()) * scalars->GetDataTypeSize() : 0;
}

// One request; true with the reply when the road ran and reported success.
bool run(zelFsRecord &request, const std::vector<int> &fds, std::int64_t inputBytes, zelFsRecord &reply,
         std::vector<int> &replyFds, zelFsOutcome &outcome, const std::function<void()> &meanwhile = {})
{
    // Clears what an earlier call left, so a reused outcome cannot show an old reason.
    outcome = zelFsOutcome();
    const bool ran =
        zelFileService::instance().call(request, fds, inputBytes, reply, replyFds, outcome.reason, meanwhile);
    if (!ran)
        return false;
    // Read before the status, so a road that ran but failed still delivers its explanation. At
    // most 16 lines of 1024 bytes are taken.
    outcome.lines = reply.strings(zelFsField::InfoLine, 1024, 16);
    std::int64_t status = 0;
    // A missing status counts as failure. The reply's descriptors are closed here because the
    // callers return without taking them.
    if (!reply.getInt(zelFsField::Status, status) || status != 1) {
        zelFsCloseAll(replyFds);
        return false;
    }
    return true;
}

// Shared end of the single-file image reads. With `flipsLeft` the reply must also say which axes
// are flipped, since an image without that answer would be shown mirrored unnoticed.
vtkSmartPointer<vtkImageData> imageReply(zelFsRecord &request, std::int64_t inputBytes, zelFsOutcome &outcome,
                                         zelAxisFlips *flipsLeft = nullptr,
                                         const std::function<void()> &meanwhile = {})
{
    zelFsRecord reply;
    std::vector<int> fds;
    if (!run(request, {}, inputBytes, reply, fds, outcome, meanwhile))
        return nullptr;
    std::string why;
    if (flipsLeft) {
        // Starts out of range; three axes allow only the masks 0 to 7.
        std::int64_t mask = -1;
        if (!reply.getInt(zelFsField::Flips, mask) || mask < 0 || mask > 7) {
            zelFsCloseAll(fds);
            outcome.reason = "The reader's reply was refused: it does not say which axes are flipped";
            return nullptr;
        }
        // Bit j belongs to axis j: a mask of 5 marks axes 0 and 2 and leaves axis 1 alone.
        for (int j = 0; j < 3; ++j)
            flipsLeft->axis[j] = (mask >> j) & 1;
    }
    // From here the descriptors belong to zelFsTakeImage, which closes them. The machine's
    // physical memory is the limit on the voxel bytes.
    vtkSmartPointer<vtkImageData> image = zelFsTakeImage(reply, fds, physicalMemoryBytes(), why);
    if (!image)
        outcome.reason = "The reader's reply was refused: " + why;
    return image;
}

// A write road: the image (or mesh) travels in a memfd the worker maps.
bool writeReply(zelFsRecord &request, std::vector<int> &fds, std::int64_t inputBytes, zelFsOutcome &outcome)
{
    // Closes the request's descriptors on success and failure alike, so callers need no cleanup
    // after it. A write answers with a status, so descriptors in its reply are dropped; if run
    // closed them already, the list is empty.
    zelFsRecord reply;
    std::vector<int> replyFds;
    const bool written = run(request, fds, inputBytes, reply, replyFds, outcome);
    zelFsCloseAll(fds);
    zelFsCloseAll(replyFds);
    return written;
}

bool putImage(zelFsRecord &request, vtkImageData *image, std::vector<int> &fds, zelFsOutcome &outcome)
{
    std::string why;
    if (zelFsPutImage(image, request, fds, why))
        return true;
    outcome.reason = "The voxels could not be handed to the writer: " + why;
    return false;
}

} // namespace

vtkSmartPointer<vtkImageData> zelFsReadVolumeFile(const std::string &path, zelFsOutcome &outcome,
                                                  zelAxisFlips *flipsLeft, const std::function<void()> &meanwhile)
{
    // Reset before the request, so a read that fails reports no flips.
    if (flipsLeft)
        *flipsLeft = zelAxisFlips();
    zelFsRecord request(zelFsRoad::ReadVolumeFile);
    request.addString(zelFsField::Path, path);
    // Asked for exactly when the caller can take the flips, matching the check in imageReply.
    if (flipsLeft)
        request.addInt(zelFsField::LeaveFlips, 1);
    return imageReply(request, zelRegularFileSize(path), outcome, flipsLeft, meanwhile);
}

vtkSmartPointer<vtkImageData> zelFsReadImageSeries(const std::string &folder,
                                                   std::map<std::string, std::string> &metaData,
                                                   zelFsOutcome &outcome, const std::function<void()> &meanwhile)
{
    zelFsRecord request(zelFsRoad::ReadImageSeries);
    request.addString(zelFsField::Path, folder);
    zelFsRecord reply;
    std::vector<int> fds;
    const bool ran = run(request, {}, folderBytes(folder), reply, fds, outcome, meanwhile);
    // The problem line names the file that failed, whether or not the road succeeded.
    std::string problem;
    // Appended after run, which would otherwise have cleared it. A problem text over 2048 bytes is
    // left out rather than cut.
    if (reply.getString(zelFsField::Problem, problem, 2048) && !problem.empty())
        outcome.lines.push_back(problem);
    if (!ran)
        return nullptr;
    // Keys and values are two separate lists matched by position, so the worker has to send them
    // in the same order and number.
    const std::vector<std::string> keys = reply.strings(zelFsField::MetaKey, 64, 64);
    const std::vector<std::string> values = reply.strings(zelFsField::MetaValue, 1024, 64);
    std::string why;
    vtkSmartPointer<vtkImageData> image = zelFsTakeImage(reply, fds, physicalMemoryBytes(), why);
    if (!image) {
        outcome.reason = "The reader's reply was refused: " + why;
        return nullptr;
    }
    // The caller's map is replaced only once the image has been accepted; every failure above
    // leaves it as it was.
    metaData.clear();
    // Stops at the shorter list, so an entry without a partner is dropped. When a key repeats, its
    // last value stays.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        metaData[keys[i]] = values[i];
    return image;
}

vtkSmartPointer<vtkImageData> zelFsReadRawVolume(const std::string &path, const std::string &typeText,
                                                 const int dimensions[3], const double spacing[3],
                                                 const double origin[3], int headerSize, int components,
                                                 bool littleEndian, bool compression, zelFsOutcome &outcome,
                                                 const std::function<void()> &meanwhile)
{
    zelFsRecord request(zelFsRoad::ReadRawVolume);
    request.addString(zelFsField::Path, path);
    request.addString(zelFsField::TypeText, typeText);
    // Widened because the field holds three 64-bit integers, 24 bytes, and getInts refuses other
    // sizes.
    const std::int64_t dims[3] = {dimensions[0], dimensions[1], dimensions[2]};
    request.addInts(zelFsField::Dims, dims, 3);
    // A NaN or infinite spacing is still encoded here; it is getDoubles on the reading side that
    // refuses it.
    request.addDoubles(zelFsField::Spacing, spacing, 3);
    request.addDoubles(zelFsField::Origin, origin, 3);
    request.addInt(zelFsField::HeaderBytes, headerSize);
    request.addInt(zelFsField::Components, components);
    request.addInt(zelFsField::LittleEndian, littleEndian ? 1 : 0);
    request.addInt(zelFsField::Compression, compression ? 1 : 0);
    return imageReply(request, zelRegularFileSize(path), outcome, nullptr, meanwhile);
}

vtkSmartPointer<vtkPolyData> zelFsReadMesh(const std::string &path, zelFsOutcome &outcome,
                                           const std::function<void()> &meanwhile)
{
    zelFsRecord request(zelFsRoad::ReadMesh);
    request.addString(zelFsField::Path, path);
    zelFsRecord reply;
    std::vector<int> fds;
    if (!run(request, {}, zelRegularFileSize(path), reply, fds, outcome, meanwhile))
        return nullptr;
    std::string why;
    // As with images, the descriptors pass to the zelFsTake function, and a refusal there becomes
    // the reason.
    vtkSmartPointer<vtkPolyData> mesh = zelFsTakeMesh(reply, fds, why);
    if (!mesh)
        outcome.reason = "The reader's reply was refused: " + why;
    return mesh;
}

bool zelFsWriteVolumeFile(const std::string &target, vtkImageData *image, zelFsOutcome &outcome)
{
    zelFsRecord request(zelFsRoad::WriteVolumeFile);
    request.addString(zelFsField::Path, target);
    std::vector<int> fds;
    // The other image writers follow this order too: the voxels go into the request, then
    // writeReply sends it and closes the descriptors.
    if (!putImage(request, image, fds, outcome))
        return false;
    return writeReply(request, fds, imageBytes(image), outcome);
}

bool zelFsExportSlices(const std::string &target, const std::string &name, vtkImageData *image,
                       double scalarMinimum, double scalarMaximum, zelFsOutcome &outcome)
{
    zelFsRecord request(zelFsRoad::ExportSlices);
    request.addString(zelFsField::Path, target);
    request.addString(zelFsField::Name, name);
    // Minimum first, then maximum, in one field; a reader asking for two doubles gets both or
    // neither.
    const double range[2] = {scalarMinimum, scalarMaximum};
    request.addDoubles(zelFsField::ScalarRange, range, 2);
    std::vector<int> fds;
    if (!putImage(request, image, fds, outcome))
        return false;
    return writeReply(request, fds, imageBytes(image), outcome);
}

bool zelFsExportImageSeries(const std::string &target, vtkImageData *image, zelFsOutcome &outcome)
{
    zelFsRecord request(zelFsRoad::ExportImageSeries);
    request.addString(zelFsField::Path, target);
    std::vector<int> fds;
    if (!putImage(request, image, fds, outcome))
        return false;
    return writeReply(request, fds, imageBytes(image), outcome);
}

bool zelFsWriteMesh(const std::string &target, vtkPolyData *mesh, const std::string &format, zelFsOutcome &outcome)
{
    zelFsRecord request(zelFsRoad::WriteMesh);
    request.addString(zelFsField::Path, target);
    request.addString(zelFsField::Format, format);
    std::vector<int> fds;
    std::string why;
    if (!zelFsPutMesh(mesh, request, fds, why)) {
        outcome.reason = "The mesh could not be handed to the writer: " + why;
        return false;
    }
    // An estimate by point count rather than the memfd's size: 1000 points count as 64000 bytes.
    // It is 0 for a null mesh or one without points.
    const std::int64_t bytes = mesh && mesh->GetPoints() ? std::int64_t(mesh->GetNumberOfPoints()) * 64 : 0;
    return writeReply(request, fds, bytes, outcome);
}

bool zelFsWritePng(const std::string &target, vtkImageData *pixels, zelFsOutcome &outcome)
{
    zelFsRecord request(zelFsRoad::WritePng);
    request.addString(zelFsField::Path, target);
    std::vector<int> fds;
    if (!putImage(request, pixels, fds, outcome))
        return false;
    return writeReply(request, fds, imageBytes(pixels), outcome);
}

// The outcome stays local, so the caller learns only that parsing failed, not why. `modelBytes` is
// changed on success alone.
bool zelFsParseReleaseNotes(const QByteArray &page, int deadlineMs, QByteArray &modelBytes,
                            const std::function<void()> &meanwhile)
{
    zelFsOutcome outcome;
    std::string model;
    // A full model is under 512 KiB; the reader refuses more than 1 MiB anyway.
    if (!zelFsParseBytes(zelFsRoad::ParseReleaseNotes, page.toStdString(), deadlineMs, 1 << 20, model, outcome,
                         meanwhile))
        return false;
    // QByteArray copies the bytes, as it must, since `model` ends with this function. The cast to
    // int holds because the output is capped at 1 << 20 = 1048576 bytes.
    modelBytes = QByteArray(model.data(), int(model.size()));
    return true;
}

bool zelFsParseBytes(std::uint16_t road, const std::string &input, std::int64_t wallClockMs,
                     std::int64_t maxOutputBytes, std::string &output, zelFsOutcome &outcome,
                     const std::function<void()> &meanwhile)
{
    // Both results are cleared up front because the early return below never reaches run.
    output.clear();
    outcome = zelFsOutcome();
    zelFsRecord request(road);
    std::vector<int> fds;
    std::string why;
    if (!zelFsPutBytes(input, request, fds, why)) {
        outcome.reason = "The bytes could not be handed to the parser: " + why;
        // No call is made on this path, so `meanwhile` is run here to keep the promise that it
        // runs once. Callers can start a clock in it without handling this failure separately.
        if (meanwhile)
            meanwhile();
        return false;
    }
    request.addInt(zelFsField::WallClockMs, wallClockMs);
    zelFsRecord reply;
    std::vector<int> replyFds;
    const bool ran = run(request, fds, 0, reply, replyFds, outcome, meanwhile);
    // run takes the list as const and leaves it open, so it is closed here before the result is
    // looked at.
    zelFsCloseAll(fds);
    if (!ran)
        return false;
    // The size limit is enforced on this side, whatever length the worker's reply states.
    if (!zelFsTakeBytes(reply, replyFds, maxOutputBytes, output, why)) {
        outcome.reason = "The parser's reply was refused: " + why;
        return false;
    }
    return true;
}

} // namespace TVX
