// The roads of a worker: each calls the data/ function of the same name, as the
// program did in-process, and puts what it made into the reply.
#include "fileservice/service/zelfsworker.h"

#include "data/zelfilecheck.h"
#include "data/zelimageseries.h"
#include "data/zelmeshfiles.h"
#include "data/zelpngwriter.h"
#include "data/zelrawvolumereader.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"
#include "fileservice/zelwholewrite.h"
#include "fileservice/zelwrittenfiles.h"
#include "platform/zelmemory.h"
#include "update/brelreleasenotes.h"

#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <fstream>
#include <map>
#include <string>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TVX {

namespace {

// Status carries the outcome of the work, while a road's own return value only says whether the
// request held the fields it needs. A file that can't be read therefore gives a true return and
// Status 0.
void succeed(zelFsRecord &reply, bool ok) { reply.addInt(zelFsField::Status, ok ? 1 : 0); }

// Empty text adds no line, so callers can pass a reader's note without testing it first. Longer
// text is cut to 1024 bytes.
void line(zelFsRecord &reply, const std::string &text)
{
    if (!text.empty())
        reply.addString(zelFsField::InfoLine, text.substr(0, 1024));
}

// A road's image into the reply; a null image is the road's own failure.
void replyImage(vtkImageData *image, zelFsRecord &reply, std::vector<int> &fds)
{
    std::string why;
    // The null test comes first, so a failed read never reaches zelFsPutImage and ends as Status 0
    // with no extra line. The reference stays with the caller, which deletes the image after this
    // returns.
    const bool put = image && zelFsPutImage(image, reply, fds, why);
    if (image && !put)
        line(reply, "The image could not be handed back: " + why);
    succeed(reply, put);
}

// The voxels of a write request, mapped from the program's memfd.
vtkSmartPointer<vtkImageData> requestImage(const zelFsRecord &request, std::vector<int> &fds, zelFsRecord &reply)
{
    std::string why;
    vtkSmartPointer<vtkImageData> image = zelFsTakeImage(request, fds, 0, why);
    // A refusal adds the line but no Status. The caller has to set Status 0 itself when it gets
    // null back.
    if (!image)
        line(reply, "The request's image was refused: " + why);
    return image;
}

// A record around an image the program handed over, as the export roads expect it.
struct RecordOf
{
    zelVolumeData record{0, "", ""};
    explicit RecordOf(vtkImageData *image)
    {
        image->Register(nullptr); // the record owns one reference
        record.image = image;
        // writeVolume takes its layout from record.dimensions, so the record must be brought in
        // line with the image before anyone uses it.
        record.updateInformation();
    }
};

bool readVolumeFile(const zelFsRecord &request, zelFsRecord &reply, std::vector<int> &fds)
{
    std::string path, note;
    if (!request.getString(zelFsField::Path, path))
        return false;
    std::int64_t leave = 0;
    zelAxisFlips flips;
    // Only a LeaveFlips of exactly 1 asks for the flips to be reported. A missing field or another
    // value passes a null pointer to the reader and adds no Flips field.
    const bool leaveFlips = request.getInt(zelFsField::LeaveFlips, leave) && leave == 1;
    vtkImageData *image = readVolumeFileImage(path, note, leaveFlips ? &flips : nullptr);
    line(reply, note);
    // One bit for each axis: flips on the first and third axes give 1 + 4 = 5. The field is added
    // even when the read failed, since it comes before the image is looked at.
    if (leaveFlips)
        reply.addInt(zelFsField::Flips, (flips.axis[0] ? 1 : 0) | (flips.axis[1] ? 2 : 0) | (flips.axis[2] ? 4 : 0));
    replyImage(image, reply, fds);
    if (image)
        image->Delete();
    return true;
}

// Runs one import and fills the whole reply. readSeries calls it in a child with nothing left out,
// in the worker itself when no child can be had, and once more in the worker with the files that
// ended their readers.
void seriesReply(const std::string &folder, const std::vector<std::string> &leftOut, zelFsRecord &reply,
                 std::vector<int> &fds)
{
    std::string problem;
    std::map<std::string, std::string> metaData;
    vtkImageData *image = readImageSeries(metaData, folder, &problem, zelSeriesReader::Parallel, leftOut);
    if (!problem.empty())
        reply.addString(zelFsField::Problem, problem.substr(0, 2048));
    // Each key is followed at once by its value, so the order of the fields is what pairs them.
    // Keys are cut to 64 bytes and values to 1024.
    for (const auto &entry : metaData) {
        reply.addString(zelFsField::MetaKey, entry.first.substr(0, 64));
        reply.addString(zelFsField::MetaValue, entry.second.substr(0, 1024));
    }
    replyImage(image, reply, fds);
    if (image)
        image->Delete();
}

// A child ended by a signal, such as from abort or the alarm, fails the first test; one that a
// library ended with exit(1) fails the second.
bool survivedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The files of the folder whose try, each in a child of its own, ends that child.
std::vector<std::string> filesThatEndTheirReader(const std::string &folder)
{
    const std::vector<std::string> files = zelSeriesFolderFiles(folder);
    // Flags share their index with files, so the result keeps the folder's order however the
    // children finish.
    std::vector<char> ends(files.size(), 0);
    std::map<pid_t, std::size_t> running;
    // sysconf can answer -1; the lower bound of 1 keeps the loop below able to start a child.
    const std::size_t most = std::size_t(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    std::size_t next = 0;
    // Keeps at most one child per processor going. With 4 processors and 10 files, four start at
    // once, and each child reaped makes room for the next file until all are started and gone.
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && running.size() < most) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(30); // a file that hangs its reader is left out too
                zelFsEndOnMisbehavingSlice(files[next]);
                // What the try returns is ignored: a file the reader merely refuses still reaches
                // the exit with 0. Only a process that ends early or hangs marks its file.
                zelTrySeriesFile(files[next]);
                ::_exit(0);
            }
            // A file whose child could not be forked is untried, so it is marked for leaving out;
            // the import that follows reads the unmarked files in the worker itself.
            if (pid < 0) {
                ends[next] = 1;
            } else {
                running[pid] = next;
            }
            ++next;
        }
        // Reached when every fork of this round failed. The inner loop has then used up all the
        // files, so the outer loop ends here instead of waiting for children that don't exist.
        if (running.empty())
            continue;
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0)
            break;
        // waitpid takes any child of this process, so a pid that isn't in the map is passed over.
        const auto it = running.find(pid);
        if (it == running.end())
            continue;
        if (!survivedCleanly(status))
            ends[it->second] = 1;
        running.erase(it);
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (ends[i])
            out.push_back(files[i]);
    return out;
}

// A library that ends the reader's process must not end the worker: the import
// first runs in a child; only when a library ends that child is each file tried
// in a child of its own, and the import runs again with those that end theirs
// left out. A left-out file refuses an image stack by its name (the stack would
// close over it); a DICOM series refuses it when it is one of its slices.
bool readSeries(const zelFsRecord &request, zelFsRecord &reply, std::vector<int> &fds)
{
    std::string folder;
    if (!request.getString(zelFsField::Path, folder))
        return false;
    int pair[2];
    // Without a channel to a child the import runs in this process, with no file left out. A
    // failed fork below is handled the same way.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        seriesReply(folder, {}, reply, fds);
        return true;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pair[0]);
        // The child works on its own copy of the memory, so filling the caller's reply there would
        // be lost. It builds a record of the same kind and sends it over the socket with its
        // descriptors.
        zelFsRecord first(reply.kind);
        std::vector<int> firstFds;
        std::string why;
        zelFsEndOnMisbehavingSlice(folder);
        seriesReply(folder, {}, first, firstFds);
        ::_exit(zelFsSend(pair[1], first, firstFds, why) ? 0 : 1);
    }
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        seriesReply(folder, {}, reply, fds);
        return true;
    }
    zelFsRecord first;
    std::vector<int> firstFds;
    std::string why;
    // The worker's copy of pair[1] is closed by now, so a child that dies without sending leaves
    // no open sender, and the receive can end. Receiving comes before reaping because a child
    // waiting for room to send could not exit yet.
    const zelFsReceived received = zelFsReceive(pair[0], first, firstFds, -1, why);
    ::close(pair[0]);
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that status really is the child's before
    // it is judged.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Both tests are needed. A library that calls exit(0) leaves a clean status but no record, and
    // a record alone does not show that the child ended well.
    if (received == zelFsReceived::Record && survivedCleanly(status)) {
        reply = std::move(first);
        fds = std::move(firstFds);
        return true;
    }
    // Descriptors that came with a reply not used are closed here; the second import makes its
    // own.
    zelFsCloseAll(firstFds);
    // This has to come before the tries file by file. The worker ends with the same code as the
    // child, so the cause is not lost and no file is blamed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kFsExitOutOfMemory)
        ::_exit(kFsExitOutOfMemory); // the folder is too big, not a file damaged
    const std::vector<std::string> leftOut = filesThatEndTheirReader(folder);
    // At most eight files are named, and the rest are counted in one line: 11 left out give eight
    // names and then "3 more files".
    for (std::size_t i = 0; i < leftOut.size() && i < 8; ++i)
        line(reply, "The reader stopped on " + zelFileNameOf(leftOut[i]) + ": the file is left out");
    if (leftOut.size() > 8)
        line(reply, "The reader stopped on " + std::to_string(leftOut.size() - 8) + " more files: they are left out");
    // This run is in the worker itself, not in a child, and relies on the tries above having found
    // the files that end a reader.
    seriesReply(folder, leftOut, reply, fds);
    return true;
}

bool readRaw(const zelFsRecord &request, zelFsRecord &reply, std::vector<int> &fds)
{
    std::string path, typeText;
    std::int64_t dims64[3], header = 0, components = 0, little = 0, compression = 0;
    double spacing[3], origin[3];
    // Every field is required. The first one missing or malformed makes the road return false
    // before anything is added to the reply.
    if (!request.getString(zelFsField::Path, path) || !request.getString(zelFsField::TypeText, typeText, 64)
        || !request.getInts(zelFsField::Dims, dims64, 3) || !request.getDoubles(zelFsField::Spacing, spacing, 3)
        || !request.getDoubles(zelFsField::Origin, origin, 3) || !request.getInt(zelFsField::HeaderBytes, header)
        || !request.getInt(zelFsField::Components, components) || !request.getInt(zelFsField::LittleEndian, little)
        || !request.getInt(zelFsField::Compression, compression))
        return false;
    int dims[3];
    // Limited before narrowing to int, so a huge value can't wrap round to a small one: 5000000000
    // becomes 1073741824, and -7 becomes -1.
    for (int i = 0; i < 3; ++i)
        dims[i] = int(std::max<std::int64_t>(std::min<std::int64_t>(dims64[i], 1 << 30), -1));
    vtkImageData *image = readRawVolume(path, typeText, dims, spacing, origin,
                                        int(std::min<std::int64_t>(header, 1LL << 30)), int(components), little != 0,
                                        compression != 0);
    replyImage(image, reply, fds);
    if (image)
        image->Delete();
    return true;
}

bool readMesh(const zelFsRecord &request, zelFsRecord &reply, std::vector<int> &fds)
{
    std::string path;
    if (!request.getString(zelFsField::Path, path))
        return false;
    // The suffix alone picks the reader, in either case, so "PART.STL" is read as STL. Any other
    // suffix gives a null mesh, and so Status 0 without a line.
    const std::string ext = zelAsciiLower(zelLastExtension(path));
    vtkPolyData *mesh = ext == ".ply" ? readSurfacePLY(path)
        : ext == ".stl"               ? readSurfaceSTL(path)
        : ext == ".obj"               ? readSurfaceOBJ(path)
                                      : nullptr;
    std::string why;
    const bool put = mesh && zelFsPutMesh(mesh, reply, fds, why);
    if (mesh && !put)
        line(reply, "The mesh could not be handed back: " + why);
    succeed(reply, put);
    if (mesh)
        mesh->Delete();
    return true;
}

// Every export is written whole or not at all: into the staging folder the service
// made inside the target folder, checked against what its format must hold and
// synced; the service renames the files into place once this worker has gone.
void writeWhole(const zelFsRecord &request, const std::string &target,
                const std::function<bool(const std::string &)> &write,
                const std::function<bool(const std::vector<std::string> &, std::string &)> &check,
                std::int64_t expectedBytes, zelFsRecord &reply)
{
    std::string staging, reason;
    // Stays false when the request names no staging folder, so that case ends as a failure with
    // its reason like a failed write.
    bool written = false;
    if (!request.getString(zelFsField::StagingFolder, staging))
        reason = "the file service gave the writer no folder to write in";
    else
        written = zelWriteStaged(staging, target, write, check, reason, expectedBytes);
    if (!written && !reason.empty()) {
        // Beside the writers' own lines on stderr; the command shows its failure message.
        std::cerr << "Error in file writing: " << target << ": " << reason << std::endl;
        line(reply, zelWriteFailureLine(target, reason));
    }
    // Status is set here on every path, so the write roads return true after this call and must
    // not add it again.
    succeed(reply, written);
}

bool writeVolume(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply)
{
    std::string target;
    if (!request.getString(zelFsField::Path, target))
        return false;
    vtkSmartPointer<vtkImageData> image = requestImage(request, requestFds, reply);
    // requestImage has already put the reason into the reply; only Status is left to set. The
    // request itself was well formed, hence the true return.
    if (!image) {
        succeed(reply, false);
        return true;
    }
    // The callbacks below hold this record and the layout by reference. They are used only while
    // writeWhole runs, so both outlive them.
    RecordOf volume(image);
    zelVoxelLayout layout;
    for (int i = 0; i < 3; ++i)
        layout.dims[i] = volume.record.dimensions[i];
    layout.components = image->GetNumberOfScalarComponents();
    layout.bytesPerComponent = image->GetScalarSize();
    // Kept in 64 bits because the products below can pass the range of int: a slice of 50000 by
    // 50000 has 2500000000 pixels.
    const std::int64_t dims[3] = {layout.dims[0], layout.dims[1], layout.dims[2]};
    switch (request.kind) {
    case zelFsRoad::WriteVolumeFile:
        writeWhole(request, target, [&](const std::string &staged) { return volume.record.writeFile(staged); },
                   [&](const std::vector<std::string> &files, std::string &why) {
                       return zelVolumeFilesWhole(target, layout, files, why);
                   },
                   layout.bytes(), reply);
        break;
    case zelFsRoad::ExportImageSeries:
        // The expected size is one slice's share of the volume. The lower bound of 1 avoids a
        // division by zero for an image without slices.
        writeWhole(request, target, [&](const std::string &staged) { return volume.record.exportImageSeries(staged); },
                   [&](const std::vector<std::string> &files, std::string &why) {
                       return zelImageSeriesFilesWhole(target, dims, files, why);
                   },
                   layout.bytes() / std::max<std::int64_t>(dims[2], 1), reply);
        break;
    // zelFsRunRoad sends just three kinds here, so this case is ExportSlices. The name and the
    // scalar range are optional: without a range the record keeps the one it has.
    default: {
        double range[2];
        std::string name;
        request.getString(zelFsField::Name, name, 1024);
        volume.record.name = name;
        if (request.getDoubles(zelFsField::ScalarRange, range, 2)) {
            volume.record.scalarMinimum = range[0];
            volume.record.scalarMaximum = range[1];
        }
        // The check gets the same name the record was given, so the two must stay in step. The
        // expected size counts one byte for each pixel of a single slice: 512 by 256 gives 131072.
        writeWhole(request, target, [&](const std::string &staged) { return volume.record.exportSlices(staged); },
                   [&](const std::vector<std::string> &files, std::string &why) {
                       return zelSliceStacksFilesWhole(target, name, dims, files, why);
                   },
                   dims[0] * dims[1], reply);
    }
    }
    return true;
}

bool writeMesh(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply)
{
    std::string target, why, format;
    if (!request.getString(zelFsField::Path, target))
        return false;
    // May be missing; a format that matches none of the three below makes the write callback
    // return false, which ends as Status 0.
    request.getString(zelFsField::Format, format, 16);
    vtkSmartPointer<vtkPolyData> mesh = zelFsTakeMesh(request, requestFds, why);
    if (!mesh) {
        line(reply, "The request's mesh was refused: " + why);
        succeed(reply, false);
        return true;
    }
    zelMeshCounts counts;
    counts.points = mesh->GetNumberOfPoints();
    counts.pointData = mesh->GetPointData() && mesh->GetPointData()->GetNumberOfArrays() > 0;
    const std::string ext = zelAsciiLower(zelLastExtension(target));
    writeWhole(request, target,
               [&](const std::string &staged) {
                   // The Format field chooses the writer, not the target's suffix, so the two can
                   // differ. The check below deals with that.
                   return format == "ply" ? writeMeshPly(staged, mesh)
                       : format == "vtk"  ? writeMeshVtk(staged, mesh)
                       : format == "stl"  ? exportSurfaceSTL(staged, mesh)
                                          : false;
               },
               [&](const std::vector<std::string> &files, std::string &whyNot) {
                   // The suffix was lower-cased above, so "part.STL" with format "stl" takes this
                   // path. With a suffix that differs from the format only STL can pass, and PLY
                   // or VTK data is refused.
                   if (ext == "." + format)
                       return zelMeshFilesWhole(target, counts, files, whyNot);
                   // An STL under a name of another suffix: the one file, whole.
                   if (files.size() != 1) {
                       whyNot = "the writer made " + std::to_string(files.size()) + " files";
                       return false;
                   }
                   return format == "stl" && zelStlFileWhole(files.front(), whyNot);
               },
               counts.points * 12, reply);
    return true;
}

bool writePng(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply)
{
    std::string target;
    if (!request.getString(zelFsField::Path, target))
        return false;
    vtkSmartPointer<vtkImageData> pixels = requestImage(request, requestFds, reply);
    if (!pixels) {
        succeed(reply, false);
        return true;
    }
    int dims[3];
    pixels->GetDimensions(dims);
    const std::string ext = zelLastExtension(target);
    // The width is widened before multiplying, since 40000 by 30000 by 3 is 3600000000, more than
    // an int holds.
    writeWhole(request, target, [&](const std::string &staged) { return writePngImage(staged, pixels); },
               [&](const std::vector<std::string> &files, std::string &why) {
                   // Compared in lower case, so "shot.PNG" counts as a PNG name. Either way the
                   // file is checked against the width and height of the pixels received.
                   if (zelAsciiLower(ext) == ".png")
                       return zelScreenshotFilesWhole(target, dims[0], dims[1], files, why);
                   // A shot saved under a name without ".png" is a PNG all the same.
                   return files.size() == 1 && zelPngFileWhole(files.front(), why, dims[0], dims[1]);
               },
               std::int64_t(dims[0]) * dims[1] * 3, reply);
    return true;
}

// The release notes: libxml2 and the allow-list walk here, the bounded model's
// bytes back; the program lays out only what those bytes hold.
bool parseReleaseNotes(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply,
                       std::vector<int> &replyFds)
{
    std::string page, why;
    // The page may hold at most 4 << 20 = 4194304 bytes; a refused one is answered with a line and
    // Status 0, and nothing is parsed.
    if (!zelFsTakeBytes(request, requestFds, std::int64_t(4) << 20, page, why)) {
        line(reply, "The page was refused: " + why);
        succeed(reply, false);
        return true;
    }
    QByteArray model;
    // fromRawData does not copy, so page must stay alive and unchanged until the parse returns.
    const bool parsed = BRELLIK_NAMESPACE::brelParseReleaseNotesInProcess(
        QByteArray::fromRawData(page.data(), int(page.size())), model);
    // The model goes back only after a successful parse, as the && stops there otherwise. Building
    // the string from pointer and size keeps zero bytes inside the model.
    succeed(reply, parsed && zelFsPutBytes(std::string(model.constData(), std::size_t(model.size())), reply,
                                           replyFds, why));
    return true;
}

} // namespace

void zelFsWarmUp()
{
    // One voxel of each common kind, read as a request would read it: the pages the
    // readers write on their way are copied now, while no request waits.
    static const char meta[] = "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                               "DimSize = 1 1 1\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    // The empty line at the end closes the NRRD header; the voxel's bytes must follow directly
    // after it.
    static const char nrrd[] = "NRRD0004\ntype: short\ndimension: 3\nsizes: 1 1 1\nendian: little\n"
                               "encoding: raw\n\n";
    // Plain names, so the files land in the process's current folder and are removed again after
    // each read.
    const std::pair<const char *, const char *> files[] = {{"warm-up.mha", meta}, {"warm-up.nrrd", nrrd}};
    for (const auto &[name, header] : files) {
        {
            // The inner block closes the stream, which flushes it, before the reader opens the
            // same file.
            std::ofstream out(name, std::ios::binary);
            out << header;
            // Two zero bytes are the one 16-bit voxel both headers announce. They need write with
            // a length, because << would stop at the first zero.
            out.write("\0\0", 2);
        }
        std::string note;
        // A failed read is passed over: neither the note nor a null image has any effect on later
        // requests.
        if (vtkImageData *image = readVolumeFileImage(name, note))
            image->Delete();
        ::unlink(name);
    }
}

bool zelFsRunRoad(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply,
                  std::vector<int> &replyFds)
{
    // The read roads get no request descriptors, as they open their files by path. The write roads
    // get no reply descriptors, since they answer with Status and lines only.
    switch (request.kind) {
    case zelFsRoad::ReadVolumeFile: return readVolumeFile(request, reply, replyFds);
    case zelFsRoad::ReadImageSeries: return readSeries(request, reply, replyFds);
    case zelFsRoad::ReadRawVolume: return readRaw(request, reply, replyFds);
    case zelFsRoad::ReadMesh: return readMesh(request, reply, replyFds);
    case zelFsRoad::WriteVolumeFile:
    case zelFsRoad::ExportSlices:
    case zelFsRoad::ExportImageSeries: return writeVolume(request, requestFds, reply);
    case zelFsRoad::WriteMesh: return writeMesh(request, requestFds, reply);
    case zelFsRoad::WritePng: return writePng(request, requestFds, reply);
    case zelFsRoad::ParseReleaseNotes: return parseReleaseNotes(request, requestFds, reply, replyFds);
    default: return false;
    }
}

} // namespace TVX
