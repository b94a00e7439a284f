#pragma once
// Reads the slice files of a DICOM series on worker threads, each file once,
// straight into its place in the caller's volume buffer. Pixels come out as ITK's
// DICOM image IO gives them (rescale slope and intercept applied the same way)
// and are then cast to the volume's voxel type as ITK's series reader casts them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace TVX {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Runs step(i, worker) for i = 0..n-1 on min(n, threads) workers numbered from 0
// (the calling thread is worker 0); indices are handed out in order. A step that
// returns false or throws stops the workers from taking later indices; earlier
// ones still run, so the result is the first failing index a serial loop would
// find (kNone: none). Every worker has ended when the call returns.
std::size_t zelRunOnWorkers(std::size_t n, int threads, const std::function<bool(std::size_t, std::size_t)> &step);

struct zelSliceReadOutcome
{
    enum Kind
    {
        Read,       // every slice is in the buffer
        Unreadable, // GDCM cannot read or decode file `index`
        NotCovered  // file `index` is multi-frame, colour, another size or pixel format
    };
    Kind kind = Read;
    std::size_t index = 0; // the first failing file in series order
};

// Slice k of `files` goes to volume + k * columns * rows. `pixelFormat` is the
// first file's (see zelDicomPixelFormatOf); a file of another stored pixel format
// is not covered. Errors stop the workers that would read later files; the files
// before the first failing one are always read, so `index` is the same as a serial
// read would find. Every worker has ended when the call returns.
template <class T>
zelSliceReadOutcome zelReadDicomSlices(const std::vector<std::string> &files, unsigned columns, unsigned rows,
                                       int pixelFormat, T *volume, int threads);

// The files of the first series among `files`, grouped and ordered by GDCM's
// series helper with series details on (as itk::GDCMSeriesFileNames does), from
// headers read up to the pixel data on `threads` workers. Files GDCM cannot read
// are left out; ties keep the order of `files`.
std::vector<std::string> zelFirstDicomSeries(const std::vector<std::string> &files, int threads);

// The text of (group,element) inside the functional groups of a multi-frame
// DICOM file (trailing blanks and NULs removed): in a macro of the first
// per-frame item (5200,9230), else of the shared item (5200,9229), as GDCM writes
// a slice's position (0020,0032) and orientation (0020,0037) there. "" when
// absent or unreadable; the header is read up to the pixel data.
std::string zelDicomFunctionalGroupText(const std::string &file, std::uint16_t group, std::uint16_t element);

// True for an RLE-compressed DICOM image whose header GDCM reads. GDCM's own
// probe decodes the whole image only to tell whether it is lossy; the slice read
// decodes it once, and refuses a damaged one naming the file.
bool zelDicomRleHeaderReadable(const std::string &file);

// True for an RLE-compressed DICOM file one of whose segments does not unpack to
// one plane of its frame, as DCMTK's decoder reads it: GDCM's decode of such a
// segment fails and keeps its buffers, so no GDCM decode may see it. False for
// every other file, and where frames span several fragments.
bool zelDicomRleSegmentsDamaged(const std::string &file);

// What is damaged in a compressed DICOM file's pixel data, or empty: a damaged
// RLE segment (as above, found without GDCM), or an image GDCM's codecs fail to
// decode. GDCM's transfer syntax change, which ITK's reader runs, keeps its
// buffers when that decode fails, so such a file must not reach it.
std::string zelDicomCompressedPixelDamage(const std::string &file);

// The stored pixel format of a single-frame grey DICOM file the reader above
// covers (a GDCM scalar type), or -1.
int zelDicomPixelFormatOf(const std::string &file);

} // namespace TVX
