#pragma once
// Reads the slice files of a DICOM series on worker threads, each file once,
// straight into its place in the caller's volume buffer. Pixels come out as ITK's
// DICOM image IO gives them (rescale slope and intercept applied the same way)
// and are then cast to the volume's voxel type as ITK's series reader casts them.
#include <cstddef>
#include <string>
#include <vector>

namespace TVX {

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

// The stored pixel format of a single-frame grey DICOM file the reader above
// covers (a GDCM scalar type), or -1.
int zelDicomPixelFormatOf(const std::string &file);

} // namespace TVX
