// Writes the seed corpora of the fuzz targets into <root>/<target>/: small valid
// files from our own writers, and broken ones made from them (cut at each section
// boundary, sizes that overflow, negative sizes, huge counts, wrong byte orders).
// Run through scripts/fuzz --seeds; the files are committed.
#include "fuzzsupport.h"

#include "bench/dicomseriesgen.h"
#include "data/zelmeshfiles.h"
#include "data/zelvolumedata.h"
#include "markupsfuzz.h"
#include "testsupport.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each seed is built in memory as a byte array and stored by seed() below g_root, which main sets
// before the generators run. The volume and DICOM generators have the real writers put files into
// the scratch folder, read them back with readAll and derive broken copies from them. The mesh and
// raw generators assemble their bytes by hand, and the markups generator mixes written records,
// fixtures and hand-made XML. A broken seed mostly differs from a good one in a single place, so
// that a reader gets as far as that place. The inputs to the generators are fixed, with no clock
// or random source here.
QString g_root;

// A file our writers wrote. ITK's NRRD writer follows the magic line with stock
// comment lines naming the format's web page; the seeds carry one short comment instead.
QByteArray readAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened yields an empty array, not an error, so callers that need
    // content must check it themselves.
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (!bytes.startsWith("NRRD"))
        return bytes;
    // Without a line end indexOf gives -1, so start becomes 0 and the loop below is skipped.
    const int start = bytes.indexOf('\n') + 1;
    int end = start;
    // Moves end past consecutive '#' lines. A last comment line with no line end stops the loop
    // and stays in place.
    while (start > 0 && end < bytes.size() && bytes[end] == '#') {
        const int eol = bytes.indexOf('\n', end);
        if (eol < 0)
            break;
        end = eol + 1;
    }
    // Changing the header's length is harmless in NRRD: attached voxels are found after the blank
    // line, not by a stored offset.
    if (end > start)
        bytes.replace(start, end - start, "# seed header\n");
    return bytes;
}

// Creates the target's folder as needed and overwrites a seed of the same name, so names must be
// unique within a target. Seeds from earlier runs whose names are no longer used stay on disk.
void seed(const char *target, const std::string &name, const QByteArray &bytes)
{
    const QString dir = g_root + "/" + target;
    QDir().mkpath(dir);
    QFile f(dir + "/seed-" + QString::fromStdString(name));
    // A failed open or a write of fewer bytes ends the run with status 1, so an incomplete corpus
    // is not taken for a finished one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// Builds the layout that splitAtDataMarker takes apart. The array made from kDataMarker stops
// before its terminating zero, so the data begins right after the marker's line end.
QByteArray withData(const QByteArray &header, const QByteArray &data)
{
    return header + QByteArray(qvfuzz::kDataMarker) + data;
}

// Works on its own copy and replaces each occurrence. If `from` does not occur, the bytes come
// back unchanged and the seed silently equals its source, so the search texts must match the
// templates below exactly.
QByteArray replaced(QByteArray bytes, const char *from, const char *to)
{
    return bytes.replace(from, to);
}

// ---- volumes ----

vtkSmartPointer<vtkImageData> volume(int type)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(4, 3, 2);
    image->SetSpacing(0.5, 0.5, 2.0);
    image->AllocateScalars(type, 1);
    // 24 is 4 * 3 * 2, the dimensions above. The values span 0 to 22 (i = 4 gives 28 % 23 = 5);
    // for short they are shifted to -5 to 17, so that signed voxels are covered too.
    for (vtkIdType i = 0; i < 24; ++i)
        image->GetPointData()->GetScalars()->SetComponent(i, 0, double(i * 7 % 23) - (type == VTK_SHORT ? 5 : 0));
    return image;
}

// Writes a small volume into the scratch folder and returns its path. The extension picks the
// writer: .vti goes through a zelVolumeData record, the others through writeVolumeFile. A failure
// ends the process.
std::string writeVolume(const std::string &name, int type)
{
    const std::string path = qvfuzz::scratchDir() + "/" + name;
    bool ok = false;
    // The length test comes first because size() is unsigned: for a shorter name, size() - 4 would
    // wrap around and compare would throw.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vti") == 0) {
        TVX::zelVolumeData record(1, "seed", path);
        record.setImageData(volume(type));
        ok = record.writeFile(path);
    } else {
        ok = TVX::writeVolumeFile(path, volume(type));
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the seed volume %s\n", name.c_str());
        std::exit(1);
    }
    return path;
}

// Offset of the voxels in a text header file: after its "ElementDataFile" line
// (MetaImage) or its blank line (NRRD).
int textHeaderEnd(const QByteArray &bytes)
{
    // MetaImage is tried first; its data follows the ElementDataFile line. With neither mark the
    // whole size is returned, and a cut "at the data" then keeps the complete file.
    const int meta = bytes.indexOf("ElementDataFile");
    if (meta >= 0)
        return bytes.indexOf('\n', meta) + 1;
    const int blank = bytes.indexOf("\n\n");
    return blank >= 0 ? blank + 2 : bytes.size();
}

void volumeSeeds()
{
    const char *t = "fuzz_volume_file";
    struct Type
    {
        int vtk;
        const char *name;
    };
    const Type types[] = {{VTK_SHORT, "short"}, {VTK_UNSIGNED_CHAR, "uchar"}, {VTK_FLOAT, "float"}};
    for (const Type &type : types) {
        for (const char *ext : {".mha", ".nrrd", ".gipl", ".vti", ".lsm"}) {
            const bool lsm = std::strcmp(ext, ".lsm") == 0;
            if (lsm && type.vtk != VTK_UNSIGNED_CHAR)
                continue; // the LSM writer takes 8-bit voxels
            // Empties the folder so that what is read back comes from this write and not from an
            // earlier type.
            qvfuzz::clearScratch();
            const QByteArray bytes = readAll(writeVolume(std::string("v") + ext, type.vtk));
            seed(t, std::string(type.name) + ext, bytes);
            // The names of the cut files carry no voxel type, so just one type may write them:
            // short, or unsigned char for .lsm, which has no short version.
            if (type.vtk != VTK_SHORT && !lsm)
                continue;
            // Cut inside the header, at its end and inside the voxels.
            const int headerEnd = std::strcmp(ext, ".gipl") == 0 ? 256
                : std::strcmp(ext, ".vti") == 0 || std::strcmp(ext, ".lsm") == 0 ? bytes.size() / 2
                                                                                   : textHeaderEnd(bytes);
            // With a header end of 300 in a 348-byte file, the three cuts keep 150, 300 and 324
            // bytes. For .vti and .lsm the "end" is half the file, so the cuts fall at a quarter,
            // a half and three quarters.
            seed(t, std::string("cut-header") + ext, bytes.left(headerEnd / 2));
            seed(t, std::string("cut-at-data") + ext, bytes.left(headerEnd));
            seed(t, std::string("cut-data") + ext, bytes.left(headerEnd + (bytes.size() - headerEnd) / 2));
        }
        // Header and data file pairs.
        for (const char *pair : {".mhd", ".nhdr", ".hdr"}) {
            // Both .mhd and .nhdr use volume.raw, so the folder is emptied to keep one pair's
            // voxels from being read as the other's.
            qvfuzz::clearScratch();
            // The base name must be "volume": the header names its data file, and the target
            // recreates that file as volume.raw or volume.img, as listed in kVolumeSuffixes.
            const std::string header = writeVolume(std::string("volume") + pair, type.vtk);
            const std::string data
                = qvfuzz::scratchDir() + (std::strcmp(pair, ".hdr") == 0 ? "/volume.img" : "/volume.raw");
            const QByteArray h = readAll(header), d = readAll(data);
            seed(t, std::string(type.name) + pair, withData(h, d));
            if (type.vtk != VTK_SHORT)
                continue;
            // Stored without the marker, so splitAtDataMarker reports hasData false; this differs
            // from a marker followed by no bytes.
            seed(t, std::string("no-data") + pair, h);
            seed(t, std::string("short-data") + pair, withData(h, d.left(d.size() / 2)));
            seed(t, std::string("cut-header") + pair, withData(h.left(h.size() / 2), d));
        }
    }

    // Hand-made MetaImage headers around a 4 x 3 x 2 short volume.
    const QByteArray voxels(48, '\x01');
    // ElementDataFile must stay last, since MetaImage readers end the header there and LOCAL
    // voxels start on the next byte. The 48 voxel bytes are 24 voxels of two bytes.
    const QByteArray mha = "ObjectType = Image\nNDims = 3\nDimSize = 4 3 2\nElementType = MET_SHORT\n"
                           "ElementSpacing = 1 1 1\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                           "ElementDataFile = LOCAL\n";
    // Each voxel is 0x0101, so both byte orders give 257 and the swap path can be taken without
    // changing the values.
    seed(t, "meta-msb.mha", replaced(mha, "MSB = False", "MSB = True") + voxels);
    // Each size is 2^32, so the product of just two of them is 2^64, which wraps to 0 in 64-bit
    // arithmetic and would pass a plain "fits the file" test.
    seed(t, "meta-overflow.mha", replaced(mha, "4 3 2", "4294967296 4294967296 4294967296") + voxels);
    // The first size is the largest signed 64-bit value, valid by itself; multiplying it by 2
    // already overflows.
    seed(t, "meta-int64.mha", replaced(mha, "4 3 2", "9223372036854775807 2 2") + voxels);
    seed(t, "meta-negative.mha", replaced(mha, "4 3 2", "-1 3 2") + voxels);
    seed(t, "meta-zero.mha", replaced(mha, "4 3 2", "0 3 2") + voxels);
    // 24 voxels of 1000000000 two-byte channels claim 48 GB, though the dimensions themselves are
    // harmless.
    seed(t, "meta-channels.mha", replaced(mha, "ElementType", "ElementNumberOfChannels = 1000000000\nElementType") + voxels);
    seed(t, "meta-ndims.mha", replaced(mha, "NDims = 3", "NDims = 1000") + voxels);
    // 4 x 6 keeps the count at 24, so this seed is a valid two-dimensional image whose voxels
    // match its header.
    seed(t, "meta-2d.mha", replaced(replaced(mha, "NDims = 3", "NDims = 2"), "4 3 2", "4 6") + voxels);
    seed(t, "meta-type.mha", replaced(mha, "MET_SHORT", "MET_DOUBLE_ARRAY") + voxels);
    // 1.6e9 voxels still fit a signed 32-bit count, but their 3.2e9 bytes do not, and they exceed
    // kMemoryBytes as well.
    seed(t, "meta-big.mha", replaced(mha, "4 3 2", "40000 40000 1") + voxels);
    const QByteArray zipped = qCompress(voxels).mid(4); // zlib stream without Qt's length prefix
    const QByteArray zip = replaced(mha, "BinaryData = True", "BinaryData = True\nCompressedData = True");
    seed(t, "zip.mha", replaced(zip, "ElementDataFile", "CompressedDataSize = " + QByteArray::number(zipped.size())
                                                             + "\nElementDataFile") + zipped);
    // Leaves out CompressedDataSize, so a reader has to work out the stream's length by itself.
    seed(t, "zip-nosize.mha", zip + zipped);
    // The header asks for 1.8e9 bytes, under the 2 GiB of kMemoryBytes, while the stream unpacks
    // to 48.
    seed(t, "zip-big.mha", replaced(zip, "4 3 2", "30000 30000 1") + zipped);
    // 0x78 is the usual first byte of a zlib stream, but 0x7878 is 30840, no multiple of 31, so
    // zlib's header check rejects it.
    seed(t, "zip-junk.mha", zip + QByteArray(20, '\x78'));
    const QByteArray mhd = replaced(mha, "LOCAL", "volume.raw");
    seed(t, "meta-headersize.mhd", withData(replaced(mhd, "ElementDataFile", "HeaderSize = -5\nElementDataFile"), voxels));
    // In MetaImage a HeaderSize of -1 has a meaning of its own, voxels at the end of the data
    // file, unlike the -5 above.
    seed(t, "meta-headerauto.mhd", withData(replaced(mhd, "ElementDataFile", "HeaderSize = -1\nElementDataFile"), voxels));
    // LIST is followed by one file per slice. The same file serves both slices, and its 48 bytes
    // are twice the 24 a slice needs.
    seed(t, "meta-list.mhd", withData(replaced(mhd, "volume.raw", "LIST\nvolume.raw\nvolume.raw"), voxels));
    // The pattern with 1 2 1 expands to volume1.raw and volume2.raw, while the scratch folder gets
    // volume.raw, so the named slices are missing.
    seed(t, "meta-pattern.mhd", withData(replaced(mhd, "volume.raw", "volume%d.raw 1 2 1"), voxels));

    // Hand-made NRRD headers.
    const QByteArray nrrd = "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nendian: little\n"
                            "encoding: raw\nspacings: 1 1 1\n\n";
    seed(t, "nrrd-big-endian.nrrd", replaced(nrrd, "little", "big") + voxels);
    seed(t, "nrrd-overflow.nrrd", replaced(nrrd, "4 3 2", "18446744073709551615 2 2") + voxels);
    seed(t, "nrrd-negative.nrrd", replaced(nrrd, "4 3 2", "-4 3 2") + voxels);
    // For raw data NRRD defines a byte skip of -1 as "the voxels are the last bytes of the file",
    // so this header is valid.
    seed(t, "nrrd-byteskip.nrrd", replaced(nrrd, "encoding", "byte skip: -1\nencoding") + voxels);
    // The 48 voxel bytes hold no line end, so skipping 1000 lines runs out of input.
    seed(t, "nrrd-lineskip.nrrd", replaced(nrrd, "encoding", "line skip: 1000\nencoding") + voxels);
    // 0x1f is the first byte of the gzip magic, but 0x8b must follow, so unpacking fails at the
    // start.
    seed(t, "nrrd-gzip.nrrd", replaced(nrrd, "raw", "gzip") + QByteArray(30, '\x1f'));
    // Five numbers stand where the sizes call for 24.
    seed(t, "nrrd-ascii.nrrd", replaced(nrrd, "raw", "ascii") + "1 2 3 4 5\n");
    // NRRD allows at most 16 dimensions. The sizes line still lists three, and no voxels follow.
    seed(t, "nrrd-dims.nrrd", replaced(nrrd, "dimension: 3", "dimension: 17"));
    seed(t, "nrrd-detached.nhdr", withData(replaced(nrrd, "encoding", "data file: volume.raw\nencoding"), voxels));
    seed(t, "nrrd-list.nhdr", withData(replaced(nrrd, "encoding", "data file: LIST\nencoding") + "volume.raw\n", voxels));

    // Analyze header with its sizes swapped and with an overflowing offset.
    qvfuzz::clearScratch();
    const QByteArray hdr = readAll(writeVolume("volume.hdr", VTK_SHORT));
    const QByteArray img = readAll(qvfuzz::scratchDir() + "/volume.img");
    QByteArray swapped = hdr;
    // An Analyze header starts with its own size, 348, from which readers tell the byte order.
    // Reversed it reads 1543569408, while the remaining fields keep their order, so the two
    // contradict each other.
    std::reverse(swapped.begin(), swapped.begin() + 4);
    seed(t, "analyze-swapped.hdr", withData(swapped, img));
    QByteArray offset = hdr;
    const float huge = 3.0e38f;
    // Byte 108 holds the voxel offset as a float. 3.0e38 is a finite float but far outside the
    // 64-bit integers, so converting it to a file position is the point under test.
    std::memcpy(offset.data() + 108, &huge, 4);
    seed(t, "analyze-offset.hdr", withData(offset, img));
    QByteArray dims = hdr;
    const short big[3] = {32767, 32767, 32767};
    // The sizes are shorts from byte 40 on, the first being the number of dimensions; writing at
    // 42 keeps that and sets the next three. 32767 cubed is about 3.5e13 voxels.
    std::memcpy(dims.data() + 42, big, sizeof big);
    seed(t, "analyze-dims.hdr", withData(dims, img));
    qvfuzz::clearScratch();
}

// ---- meshes ----

const float kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Zero-based corners, ordered so that the face normals point out of the tetrahedron: 0, 2, 1 gives
// (0, 0, -1). The OBJ text further down lists the same faces counted from 1.
const int kFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// The argument's type sets how many bytes are appended, so callers cast: std::uint16_t(0) adds two
// bytes, a plain 0 would add four. Without bigEndian the bytes keep the machine's order, and the
// formats written with it expect little-endian.
template <class T>
void put(QByteArray &out, T value, bool bigEndian = false)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof raw);
    if (bigEndian)
        std::reverse(raw, raw + sizeof raw);
    out.append(raw, int(sizeof raw));
}

// The claimed count is independent of the body, which holds four facets of 50 bytes (normal 12,
// corners 36, attribute 2), 284 bytes in all. The 80 header bytes are spaces, so the file cannot
// be mistaken for text starting with "solid".
QByteArray binaryStl(std::uint32_t claimed)
{
    QByteArray out(80, ' ');
    put(out, claimed);
    for (const auto &face : kFaces) {
        for (int i = 0; i < 3; ++i)
            put(out, 0.0f);
        for (int corner : face)
            for (float c : kCorners[corner])
                put(out, c);
        put(out, std::uint16_t(0));
    }
    return out;
}

// Counts are passed as text so that negative values and ones beyond 64 bits can be written. They
// change the declaration alone; the caller supplies the body.
QByteArray plyHeader(const char *format, const char *vertices = "4", const char *faces = "4",
                     const char *list = "uchar int")
{
    return QByteArray("ply\nformat ") + format + " 1.0\ncomment seed\nelement vertex " + vertices
        + "\nproperty float x\nproperty float y\nproperty float z\nelement face " + faces
        + "\nproperty list " + list + " vertex_indices\nend_header\n";
}

// The body is 100 bytes: 12 floats, then four faces of 13 bytes each. A negative badIndex means no
// bad face, so -1 cannot be planted through it.
QByteArray plyBinaryBody(bool bigEndian, int badIndex = -1)
{
    QByteArray body;
    for (const auto &corner : kCorners)
        for (float c : corner)
            put(body, c, bigEndian);
    for (const auto &face : kFaces) {
        // The corner count is a single byte, as "uchar" in the default header says, so byte order
        // does not touch it.
        body.append(char(3));
        // The face is a reference into kFaces, so comparing addresses finds the last one; all
        // three of its corners then take badIndex.
        for (int corner : face)
            put(body, std::int32_t(badIndex >= 0 && &face == &kFaces[3] ? badIndex : corner), bigEndian);
    }
    return body;
}

void meshSeeds()
{
    const char *t = "fuzz_mesh_file";
    const QByteArray stl(qvtest::kTetrahedronStl);
    seed(t, "tetra-ascii.stl", stl);
    seed(t, "tetra-ascii-cut.stl", stl.left(stl.size() / 2));
    seed(t, "stl-no-facets", "solid empty\nendsolid empty\n");
    seed(t, "stl-nan", replaced(stl, "vertex 1 0 0", "vertex nan inf -inf"));
    const QByteArray binary = binaryStl(4);
    seed(t, "tetra-binary.stl", binary);
    // Keeps the 84 leading bytes, two whole facets and half of the third, 209 bytes in all.
    seed(t, "stl-binary-cut", binary.left(84 + 50 * 2 + 25));
    // 4294967295 facets of 50 bytes overflow a 32-bit size, and the count reads as -1 if taken as
    // signed.
    seed(t, "stl-binary-count-huge", binaryStl(0xFFFFFFFFu));
    seed(t, "stl-binary-count-zero", binaryStl(0));
    // The count still says four facets, but none follows.
    seed(t, "stl-header-only", binary.left(84));

    QByteArray ascii = plyHeader("ascii");
    for (const auto &corner : kCorners)
        ascii += QByteArray::number(corner[0]) + " " + QByteArray::number(corner[1]) + " "
            + QByteArray::number(corner[2]) + "\n";
    for (const auto &face : kFaces)
        ascii += "3 " + QByteArray::number(face[0]) + " " + QByteArray::number(face[1]) + " "
            + QByteArray::number(face[2]) + "\n";
    seed(t, "tetra-ascii.ply", ascii);
    // The last face line "3 1 2 3\n" is eight characters long, so the cut removes exactly that
    // line and leaves three of four declared faces.
    seed(t, "ply-ascii-cut", ascii.left(ascii.size() - 8));
    seed(t, "ply-ascii-index", replaced(ascii, "3 1 2 3\n", "3 1 2 99\n"));
    seed(t, "ply-ascii-negative", replaced(ascii, "3 1 2 3\n", "3 1 2 -1\n"));
    const QByteArray le = plyHeader("binary_little_endian") + plyBinaryBody(false);
    const QByteArray be = plyHeader("binary_big_endian") + plyBinaryBody(true);
    seed(t, "tetra-le.ply", le);
    seed(t, "tetra-be.ply", be);
    // The header promises big-endian but the body is little-endian: corner index 1 then reads as
    // 16777216.
    seed(t, "ply-le-as-be", plyHeader("binary_big_endian") + plyBinaryBody(false));
    // Of the last face's 13 bytes six remain: the count, the first index and one byte of the
    // second.
    seed(t, "ply-cut-body", le.left(le.size() - 7));
    seed(t, "ply-cut-header", le.left(plyHeader("binary_little_endian").size() / 2));
    // 0x7FFFFFFF is the largest signed 32-bit index, so adding 1 or multiplying by 3 overflows in
    // 32 bits.
    seed(t, "ply-index", plyHeader("binary_little_endian") + plyBinaryBody(false, 0x7FFFFFFF));
    seed(t, "ply-count-huge", plyHeader("binary_little_endian", "4294967295", "4") + plyBinaryBody(false));
    seed(t, "ply-count-int64", plyHeader("binary_little_endian", "4", "18446744073709551615") + plyBinaryBody(false));
    seed(t, "ply-count-negative", plyHeader("binary_little_endian", "-4", "4") + plyBinaryBody(false));
    // The count now takes four bytes where the body has one. The first face still reads 3, since
    // zeros follow, but its first index becomes 512 and later fields are shifted.
    seed(t, "ply-list-wide", plyHeader("binary_little_endian", "4", "4", "uint int") + plyBinaryBody(false));
    // Three doubles need 24 bytes a face where the body has 12, so reading runs into the next face
    // and then off the end.
    seed(t, "ply-list-double", plyHeader("binary_little_endian", "4", "4", "uchar double") + plyBinaryBody(false));

    const QByteArray obj = "# seed\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvn 0 0 1\nvt 0 0\n"
                           "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    seed(t, "tetra.obj", obj);
    // Negative OBJ indices count back from the latest vertex: with four vertices, -3 -2 -1 is 2 3
    // 4, so the mesh stays valid.
    seed(t, "obj-relative", replaced(obj, "f 2 3 4", "f -3 -2 -1"));
    seed(t, "obj-index", replaced(obj, "f 2 3 4", "f 2 3 99"));
    seed(t, "obj-negative", replaced(obj, "f 2 3 4", "f 2 3 -99"));
    // OBJ counts from 1, so 0 names no vertex; subtracting 1 from it gives -1.
    seed(t, "obj-zero", replaced(obj, "f 2 3 4", "f 0 3 4"));
    seed(t, "obj-huge", replaced(obj, "f 2 3 4", "f 2 3 99999999999999999999"));
    // Corners are vertex/texture/normal. The first is valid, the second asks for texture 9 and the
    // third for normal 7, with one of each defined.
    seed(t, "obj-slashes", replaced(obj, "f 2 3 4", "f 2/1/1 3/9/1 4//7"));
    seed(t, "obj-line", obj + "l 1 2 3 9\np 8\n");
    // Drops the last index and the line end, leaving a face of two corners, "f 2 3".
    seed(t, "obj-cut", obj.left(obj.size() - 3));
}

// ---- DICOM ----

// Offsets of the element boundaries of an explicit-VR little-endian file after its
// preamble, up to the first element of undefined length.
std::vector<int> elementBoundaries(const QByteArray &file)
{
    std::vector<int> at;
    // The 128-byte preamble and "DICM" take the first 132 bytes.
    int pos = 132;
    auto u16 = [&](int p) { return int(std::uint8_t(file[p])) | int(std::uint8_t(file[p + 1])) << 8; };
    // An element needs eight readable bytes: tag, VR and either a short length or the two reserved
    // bytes of the long form.
    while (pos + 8 <= file.size()) {
        at.push_back(pos);
        const QByteArray vr = file.mid(pos + 4, 2);
        std::int64_t length = u16(pos + 6);
        int head = 8;
        // These VRs have two reserved bytes and then a 32-bit length, so their value starts at
        // byte 12; the others have a 16-bit length and start at 8.
        if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT" || vr == "OF") {
            std::uint32_t l32;
            std::memcpy(&l32, file.constData() + pos + 8, 4);
            // An undefined length gives no distance to the next element, so the walk ends here;
            // this element's own offset has already been recorded.
            if (l32 == 0xFFFFFFFFu)
                break;
            length = l32;
            head = 12;
        }
        // A US element at 300 with a two-byte value leads to 300 + 8 + 2 = 310.
        pos += head + int(length);
    }
    return at;
}

// Searches for the tag's bytes rather than walking the elements: 7FE0,0010 is looked up as E0 7F
// 10 00 on a little-endian machine. Returns the offset of the first match, or -1.
int findTag(const QByteArray &file, std::uint16_t group, std::uint16_t element)
{
    char tag[4];
    std::memcpy(tag, &group, 2);
    std::memcpy(tag + 2, &element, 2);
    return file.indexOf(QByteArray(tag, 4));
}

// Overwrites four bytes in a copy and inserts nothing, so offsets found in the original stay
// valid. All four bytes from `at` must lie inside the file.
QByteArray setU32(QByteArray file, int at, std::uint32_t value)
{
    std::memcpy(file.data() + at, &value, 4);
    return file;
}

QByteArray setU16(QByteArray file, int at, std::uint16_t value)
{
    std::memcpy(file.data() + at, &value, 2);
    return file;
}

// Implicit VR stores no type: tag, 32-bit length, value. The length therefore sits at byte 4 and
// the value at byte 8. Nothing is padded here; the caller passes the value as it is to be stored.
QByteArray implicitElement(std::uint16_t group, std::uint16_t element, const QByteArray &value)
{
    QByteArray out;
    put(out, group);
    put(out, element);
    put(out, std::uint32_t(value.size()));
    return out + value;
}

QByteArray us(std::uint16_t v)
{
    QByteArray out;
    put(out, v);
    return out;
}

void dicomSeeds()
{
    const char *t = "fuzz_dicom_file";
    qvfuzz::clearScratch();
    const auto names = qvdicom::writeDicomSeries(qvfuzz::scratchDir(), "s", 4, 4, 1, "1.2.826.0.1.3680043.2.1143.7",
                                                 [](short *slice, int) {
                                                     // Sixteen pixels from -1024 to 476, so negative
                                                     // values occur.
                                                     for (int i = 0; i < 16; ++i)
                                                         slice[i] = short(i * 100 - 1024);
                                                 });
    const QByteArray file = readAll(names.front());
    // The edits below count on the Part-10 layout, with "DICM" at byte 128; with any other file
    // they would hit arbitrary bytes.
    if (file.size() < 200 || file.mid(128, 4) != "DICM") {
        std::fprintf(stderr, "the DICOM writer gave no Part-10 file\n");
        std::exit(1);
    }
    seed(t, "ct-4x4.dcm", file);
    // Ends halfway through "DICM".
    seed(t, "cut-preamble.dcm", file.left(130));
    for (int at : elementBoundaries(file)) {
        char name[64];
        std::snprintf(name, sizeof name, "cut-%05d.dcm", at);
        seed(t, name, file.left(at));
        std::snprintf(name, sizeof name, "cut-%05d-inside.dcm", at);
        // Six bytes take in the tag and the VR but not the length.
        seed(t, name, file.left(at + 6));
    }
    const int pixels = findTag(file, 0x7FE0, 0x0010);
    // The length is at byte 8 because pixel data uses the long explicit form. 0xFFFFFFF0 stays
    // just below 0xFFFFFFFF, which would mean undefined.
    seed(t, "pixels-length-huge.dcm", setU32(file, pixels + 8, 0xFFFFFFF0u));
    // Undefined length announces a sequence of fragments, but plain pixels follow where the first
    // item tag is expected.
    seed(t, "pixels-undefined.dcm", setU32(file, pixels + 8, 0xFFFFFFFFu));
    // Keeps the 12-byte element header, then adds an empty offset table and a fragment claiming
    // 0x7FFFFFF0 bytes with 16 present. No closing delimiter follows.
    seed(t, "pixels-items.dcm",
         setU32(file, pixels + 8, 0xFFFFFFFFu).left(pixels + 12) + QByteArray("\xFE\xFF\x00\xE0\x00\x00\x00\x00", 8)
             + QByteArray("\xFE\xFF\x00\xE0\xF0\xFF\xFF\x7F", 8) + QByteArray(16, '\0'));
    const int rows = findTag(file, 0x0028, 0x0010);
    if (rows >= 0) {
        // US has the short form, so its value starts at byte 8. 65535 rows of four 16-bit columns
        // need 524280 bytes; the file has 32.
        seed(t, "rows-65535.dcm", setU16(file, rows + 8, 0xFFFF));
        seed(t, "rows-zero.dcm", setU16(file, rows + 8, 0));
    }
    const int bits = findTag(file, 0x0028, 0x0100);
    if (bits >= 0) {
        seed(t, "bits-0.dcm", setU16(file, bits + 8, 0));
        seed(t, "bits-64.dcm", setU16(file, bits + 8, 64));
        seed(t, "bits-12.dcm", setU16(file, bits + 8, 12));
    }
    const int frames = findTag(file, 0x0028, 0x0008);
    if (frames < 0) {
        // A frame count far beyond the pixel data, inserted before the rows.
        QByteArray element;
        put(element, std::uint16_t(0x0028));
        put(element, std::uint16_t(0x0008));
        element += "IS";
        // Must equal the ten characters of the value, or the elements after it would be misread.
        // 2000000000 still fits a signed 32-bit integer, so parsing succeeds and the size
        // computation is what gets tested.
        put(element, std::uint16_t(10));
        element += "2000000000";
        seed(t, "frames-huge.dcm", QByteArray(file).insert(rows, element));
    }
    // Both UIDs are 19 characters long, so the stored lengths stay right. The data itself remains
    // little-endian.
    seed(t, "big-endian.dcm", replaced(file, "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2"));
    const int meta = findTag(file, 0x0002, 0x0001);
    if (meta >= 0)
        seed(t, "meta-length-huge.dcm", setU32(file, meta + 8, 0xFFFFFFF0u));
    // Keeps the elements before the seventh boundary, that is six of them; with fewer boundaries
    // it keeps 140 bytes. Pixel data is cut off first in either case.
    seed(t, "meta-group-only.dcm", file.left(pixels).left(elementBoundaries(file).size() > 6 ? elementBoundaries(file)[6] : 140));

    // Implicit VR without preamble, as old scanners wrote them.
    QByteArray implicit;
    // The UID has 25 characters; a size of 26 takes in the terminating zero, the padding DICOM
    // uses to make UIDs even.
    implicit += implicitElement(0x0008, 0x0016, QByteArray("1.2.840.10008.5.1.4.1.1.2", 26));
    implicit += implicitElement(0x0008, 0x0060, "CT");
    implicit += implicitElement(0x0020, 0x000E, "1.2.3.4");
    implicit += implicitElement(0x0020, 0x0013, "1 ");
    implicit += implicitElement(0x0020, 0x0032, "0\\0\\0 ");
    implicit += implicitElement(0x0028, 0x0002, us(1));
    implicit += implicitElement(0x0028, 0x0004, "MONOCHROME2 ");
    implicit += implicitElement(0x0028, 0x0010, us(4));
    implicit += implicitElement(0x0028, 0x0011, us(4));
    implicit += implicitElement(0x0028, 0x0100, us(16));
    implicit += implicitElement(0x0028, 0x0101, us(16));
    implicit += implicitElement(0x0028, 0x0102, us(15));
    implicit += implicitElement(0x0028, 0x0103, us(1));
    const QByteArray body = implicitElement(0x7FE0, 0x0010, QByteArray(32, '\x02'));
    seed(t, "implicit.dcm", implicit + body);
    // Eight header bytes and 12 of the 32 pixel bytes.
    seed(t, "implicit-cut.dcm", implicit + body.left(20));
    // Offset 4, not 8 as above, because implicit VR has its length right after the tag.
    seed(t, "implicit-length-huge.dcm", implicit + setU32(body, 4, 0x7FFFFFF0u));
    seed(t, "not-dicom", "hello, this is not an image\n");
    qvfuzz::clearScratch();
}

// ---- raw parameters ----

QByteArray rawParameters(int type, bool little, int components, int nx, int ny, int nz, int header,
                         float spacing = 1.0f)
{
    // Produces a 30-byte block: two single bytes, four 32-bit integers and three floats. The raw
    // file's bytes are appended by the caller.
    QByteArray out;
    put(out, std::uint8_t(type));
    // Bit 0 is the byte order and the component count starts at bit 2: little-endian with three
    // components gives 1 + 12 = 13.
    put(out, std::uint8_t((little ? 1 : 0) | components << 2));
    for (int d : {nx, ny, nz})
        put(out, std::int32_t(d));
    put(out, std::int32_t(header));
    for (int i = 0; i < 3; ++i)
        put(out, spacing);
    return out;
}

void rawSeeds()
{
    const char *t = "fuzz_raw_parameters";
    // Bytes per voxel, indexed by the type code of the loop below.
    const int bytes[] = {1, 1, 2, 2, 4, 4, 4, 8};
    QByteArray ramp;
    // 576 bytes, enough for 24 voxels of three 8-byte components. The step 37 is odd, so all 256
    // byte values occur and a misplaced read shows in the voxels.
    for (int i = 0; i < 4 * 3 * 2 * 8 * 3; ++i)
        ramp.append(char(i * 37));
    for (int type = 0; type < 8; ++type) {
        const int n = 24 * bytes[type];
        char name[64];
        std::snprintf(name, sizeof name, "type%d-le", type);
        seed(t, name, rawParameters(type, true, 1, 4, 3, 2, 0) + ramp.left(n));
        std::snprintf(name, sizeof name, "type%d-be-header", type);
        // The 16 filler bytes match the header size in the parameters; if they were skipped
        // wrongly, 'H' would turn up among the voxels.
        seed(t, name, rawParameters(type, false, 1, 4, 3, 2, 16) + QByteArray(16, 'H') + ramp.left(n));
    }
    seed(t, "rgb", rawParameters(1, true, 3, 4, 3, 2, 0) + ramp.left(72));
    seed(t, "components-0", rawParameters(1, true, 0, 4, 3, 2, 0) + ramp.left(24));
    seed(t, "unknown-type", rawParameters(9, true, 1, 4, 3, 2, 0) + ramp.left(24));
    // Type 3 has two bytes a voxel, so 48 are needed and 30 given.
    seed(t, "short-file", rawParameters(3, true, 1, 4, 3, 2, 0) + ramp.left(30));
    seed(t, "header-past-end", rawParameters(1, true, 1, 4, 3, 2, 1000) + ramp.left(24));
    seed(t, "header-negative", rawParameters(1, true, 1, 4, 3, 2, -8) + ramp.left(24));
    seed(t, "dims-negative", rawParameters(1, true, 1, -4, 3, 2, 0) + ramp.left(24));
    seed(t, "dims-zero", rawParameters(1, true, 1, 4, 0, 2, 0) + ramp.left(24));
    // Three sizes of 2^31 - 1 are each valid, but their product is near 2^93, before the factors
    // for components and voxel width.
    seed(t, "dims-overflow", rawParameters(7, true, 7, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0) + ramp.left(24));
    // 1.6e9 one-byte voxels stay under kMemoryBytes, so the memory limit alone does not reject
    // them; the file has 24 bytes.
    seed(t, "dims-big", rawParameters(1, true, 1, 40000, 40000, 1, 0) + ramp.left(24));
    seed(t, "spacing-zero", rawParameters(6, true, 1, 4, 3, 2, 0, 0.0f) + ramp.left(96));
    seed(t, "spacing-nan", rawParameters(6, true, 1, 4, 3, 2, 0, std::numeric_limits<float>::quiet_NaN()) + ramp.left(96));
    QByteArray nan;
    for (int i = 0; i < 24; ++i)
        put(nan, i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN());
    seed(t, "voxels-nan", rawParameters(6, true, 1, 4, 3, 2, 0) + nan);
    // Shorter than the 30-byte parameter block itself.
    seed(t, "too-short", QByteArray(12, '\x01'));
}

// ---- markups files ----

// Two markups of each kind with varied values.
MarkupRecords markupSet()
{
    MarkupRecords m;
    for (int i = 0; i < 2; ++i) {
        // 0.36 and 1.36 have no exact binary form, so the writer's number formatting matters.
        const double v = 0.36 + i;
        TVX::FiducialRecord f;
        // The second label holds characters that XML must escape, and a tab, which an attribute
        // keeps only as a character reference.
        f.label = i ? "F & <1> \"q\"\ttab" : "F-0";
        f.posx = v, f.posy = -v, f.posz = 1e-5, f.pred = 0.924, f.palpha = 1, f.talpha = 0.5, f.psize = 2.5;
        f.tscalex = f.tscaley = f.tscalez = 1;
        m.fiducials.push_back(f);
        TVX::RulerRecord r;
        r.label = "R\n" + std::to_string(i), r.id = 2 * i, r.pos1x = v, r.pos2z = -0.0, r.lalpha = 1, r.tscaley = 5;
        m.rulers.push_back(r);
        TVX::AngleRecord a;
        a.label = u8"\u00e9", a.id = i, a.pos1x = 10, a.pos2y = 10, a.poscz = v, a.lred = 72 / 255.0f, a.tscalex = 3;
        m.angles.push_back(a);
        TVX::LineRecord l;
        // 1e300 lies far beyond float, and 4.9e-324 is the smallest positive double.
        l.label = "L", l.id = i, l.pos1x = 1e300, l.pos2x = 4.9e-324, l.palpha = 0.25, l.tscalez = 20;
        m.lines.push_back(l);
        TVX::ContourRecord c;
        c.label = "C", c.id = i, c.continuousdraw = i, c.closed = 1 - i, c.psize = 0.01, c.lwidth = 2.5f;
        // The first contour has the optional value and no nodes, the second lacks it and has three
        // nodes, so both states of each are covered.
        c.curvesegments = i ? std::optional<int>() : std::optional<int>(20);
        for (int n = 0; n < 3 * i; ++n)
            c.nodes.push_back({double(n), v * n, -1.0});
        m.contours.push_back(c);
        TVX::IndicatorRecord ind;
        ind.label = "I", ind.id = i, ind.posx = v, ind.cx = 0.25, ind.cy = 0.5, ind.c2x = 300, ind.c2y = 200.5;
        ind.lwidth = 1.1f, ind.lalpha = 1.5, ind.tsize = 2;
        m.indicators.push_back(ind);
    }
    return m;
}

QByteArray markupsText(const MarkupRecords &m, unsigned kinds)
{
    return QByteArray::fromStdString(writtenMarkups(m, kinds));
}

void markupsSeeds()
{
    const char *t = "fuzz_markups_xml";
    const MarkupRecords m = markupSet();
    const char *kinds[] = {"fiducials", "rulers", "angles", "lines", "contours", "indicators"};
    // Bit k selects one kind of record, so the order of the names must match the bits
    // writtenMarkups uses.
    for (unsigned k = 0; k < 6; ++k)
        seed(t, std::string("writer-") + kinds[k] + ".xml", markupsText(m, 1u << k));
    // 63 sets all six bits.
    const QByteArray all = markupsText(m, 63);
    seed(t, "writer-all.xml", all);
    seed(t, "writer-metadata-only.xml", markupsText(m, 0));

    const QString fixtures = g_root + "/../../markups/data";
    // Sorted by name for a stable order. A missing folder lists nothing, so the fixture seeds are
    // then left out without an error.
    for (const QString &name : QDir(fixtures).entryList({"*.xml"}, QDir::Files, QDir::Name)) {
        QFile f(fixtures + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            seed(t, "fixture-" + name.toStdString(), f.readAll());
    }

    // Cut inside the declaration, a start tag, an attribute value, between
    // sections and before the last end tag.
    for (const char *at : {"version", "<Rulers", "pos1x=\"0.3", "</Angles>\n", "</Indicators>"})
        seed(t, std::string("cut-") + std::to_string(all.indexOf(at) + 4) + ".xml",
             all.left(all.indexOf(at) + 4));
    QByteArray binary(512, '\0');
    // A fixed start value makes the noise the same in each run, so the committed file does not
    // change.
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps by definition. The top byte is taken because the low bits of such
    // a generator repeat after short periods.
    for (char &b : binary)
        b = char((state = state * 1664525u + 1013904223u) >> 24);
    seed(t, "binary", binary);
    // 4 is bit 2, the angles: a complete document with 64 bytes of noise after its end.
    seed(t, "binary-after-section.xml", markupsText(m, 4) + binary.left(64));

    QByteArray deep = "<Angles>";
    for (int i = 0; i < 2000; ++i)
        deep += "<a>";
    for (int i = 0; i < 2000; ++i)
        deep += "</a>";
    // Well-formed but 2000 levels deep, which tests recursion; the next seed opens 5000 and closes
    // none.
    seed(t, "deep-nesting.xml", deep + "</Angles>");
    seed(t, "deep-nesting-open.xml", QByteArray("<Contours><contour npoints='2'><points>") + QByteArray("<p>").repeated(5000));
    // Under the fuzzer's 64 KiB input limit; the replay test adds a 1 MiB one.
    seed(t, "long-attribute.xml",
         "<Rulers><ruler label=\"" + QByteArray(60000, 'x') + "\" pos1x=\"" + QByteArray(2000, '7') + "\"/></Rulers>");
    // Repeating an attribute in one tag is not well-formed XML. The second Rulers section tests
    // what happens when a section appears twice.
    seed(t, "duplicate-attributes.xml",
         "<Rulers><ruler pos1x='1' pos1x='2' label='a' label='b' id='3' id='4'/></Rulers>"
         "<Rulers><ruler pos1x='9'/></Rulers>");

    // Sections inside and outside a wrapper, names differing just in case, a ruler among the
    // angles, and an angle in CDATA, which is text and not an element.
    seed(t, "names.xml",
         "<BRELLIK><Angles><angle/></Angles></BRELLIK><angles/><Angles><ruler pos1X='4' pos1x='5'/>text"
         "<![CDATA[<angle/>]]><!-- c --><?pi x?></Angles>");
    // 1e400 overflows double, 1e39 overflows float alone, and 3.4028235e38 is the largest float.
    // The others try forms that number parsers disagree on, such as hexadecimal or trailing
    // letters.
    seed(t, "numbers.xml",
         "<Indicators><indicator posx='nan' posy='inf' posz='1e400' cx=' 1.5abc' cy='0x1p3' c2x='-0' "
         "c2y='4.9e-324' lwidth='1e39' lalpha='3.4028235e38' tsize='+.5' id='0x7fffffff'/></Indicators>");
    // The claimed counts disagree with the content: three against five child elements, three
    // against one, then a negative and a hexadecimal count. The last contour has a foreign element
    // and two points blocks.
    seed(t, "npoints.xml",
         "<Contours><contour npoints='3'><points><point x='1' y='2' z='3'/><p x='4'/><point/><point z='9'/>"
         "<point/></points></contour><contour npoints='3'><points><point x='1'/></points></contour>"
         "<contour npoints='-1'/><contour npoints='0x10' curvesegments='99999999999'/>"
         "<contour npoints='2'><other/><points>t<point x='8'/></points><points/></contour></Contours>");
    QByteArray many = "<Contours>";
    // Each count is the largest signed 32-bit value, so about 3 KB of text claims some 2.6e11
    // nodes. A limit applied per contour would not bound the total.
    for (int i = 0; i < 120; ++i)
        many += "<c npoints='2147483647'/>";
    seed(t, "npoints-budget.xml", many + "</Contours>");
    // Entity b expands to 16 letters through a nested entity. The last four references name code
    // points that XML 1.0 forbids: 0, 1, a surrogate and one past 0x10FFFF.
    seed(t, "entities.xml",
         "<!DOCTYPE a [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
         "<Lines><line label='&b;&amp;&#x41;&#0;&#1;&#xD800;&#x110000;'/></Lines>");
    // Plain tabs and line ends in an attribute become spaces, while their character references
    // survive. The bytes after them are not valid UTF-8, and 0xC3 starts a two-byte character that
    // the quote cuts short.
    seed(t, "labels.xml",
         "<Fiducials><fiducial label='\t\r\n&#9;&#10;&#13;\xff\xfe\xc3' /><fiducial label=\"&lt;&gt;&quot;&apos;\"/>"
         "</Fiducials>");
    // Valid in the declared encoding but not as UTF-8, so the result depends on whether the
    // declaration is honoured.
    seed(t, "latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><Angles><angle label='\xe9\xff'/></Angles>");
    // The byte order mark of little-endian UTF-16; the loop below widens each ASCII character with
    // a zero byte.
    QByteArray utf16("\xff\xfe", 2);
    for (char c : QByteArray("<Lines><line label='x' pos1x='2'/></Lines>"))
        utf16 += c, utf16 += '\0';
    seed(t, "utf16.xml", utf16);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_ROOT\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // Must come before the generators, since the volume writers rely on the registered ITK
    // factories.
    qvfuzz::initLibraries();
    volumeSeeds();
    meshSeeds();
    dicomSeeds();
    rawSeeds();
    markupsSeeds();
    return 0;
}
