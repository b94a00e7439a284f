// Slice-image stacks: three 8-bit stacks of a volume and the description file
// of the axial one.
#include "data/zelvolumedata.h"

#include "data/zelfilecheck.h"
#include "data/zelimagecodecs.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vtkImageData.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace TVX {

// Returns one plane as an 8-bit grey image: 0 is XY, 1 is YZ and 2 is XZ, with grey running
// linearly from scalarMinimum to scalarMaximum. An empty Mat stands for every failure: no image,
// an unknown orientation, an index outside the stack or an OpenCV exception. Callers have to test
// for it.
cv::Mat zelVolumeData::sliceImage(int orientation, int index) const
{
    if (!image)
        return cv::Mat();
    const int nx = dimensions[0], ny = dimensions[1], nz = dimensions[2];
    int width = 0, height = 0, count = 0;
    float ratio = 1.0f;
    switch (orientation) {
    case 0: width = nx, height = ny, count = nz, ratio = spacingRatioXY; break;
    case 1: width = ny, height = nz, count = nx, ratio = spacingRatioYZ; break;
    case 2: width = nx, height = nz, count = ny, ratio = spacingRatioXZ; break;
    default: return cv::Mat();
    }
    if (width <= 0 || height <= 0) {
        if (orientation == 1)
            std::cout << "Unable to create YZ image.\n";
        else if (orientation == 2)
            std::cout << "Unable to create ZX image.\n";
        return cv::Mat();
    }
    if (index < 0 || index >= count)
        return cv::Mat();

    // Serves only as the null test. It tries the pointers in the same order as the lambda below,
    // so ucharVoxels cannot be null when the lambda falls through to it.
    const void *voxels = ushortVoxels ? static_cast<const void *>(ushortVoxels)
        : shortVoxels                 ? static_cast<const void *>(shortVoxels)
                                      : static_cast<const void *>(ucharVoxels);
    if (!voxels)
        return cv::Mat();
    // The offset is 64-bit because nx * ny * nz can pass the range of int in a large volume.
    auto value = [&](std::int64_t at) -> double {
        if (ushortVoxels)
            return ushortVoxels[at];
        if (shortVoxels)
            return shortVoxels[at];
        return ucharVoxels[at];
    };
    const double minimum = scalarMinimum;
    const double range = scalarMaximum - scalarMinimum;
    cv::Mat slice;
    try {
        slice.create(height, width, CV_8UC1);
    } catch (const cv::Exception &e) {
        std::cerr << "Error in creating a slice: " << e.what() << std::endl;
        return cv::Mat();
    }
    // Row 0 of an XZ slice shows the highest z: with nz = 100, r = 0 reads z = 99. YZ slices keep
    // z rising with the row.
    for (int r = 0; r < height; ++r) {
        unsigned char *row = slice.ptr<unsigned char>(r);
        for (int c = 0; c < width; ++c) {
            std::int64_t x = 0, y = 0, z = 0;
            if (orientation == 0)
                x = c, y = r, z = index;
            else if (orientation == 1)
                x = index, y = c, z = r;
            else
                x = c, y = index, z = nz - 1 - r;
            const double v = value(x + std::int64_t(nx) * (y + std::int64_t(ny) * z));
            // The fraction is cut off, not rounded: with a range of 0 to 65535, voxel 32768 gives
            // 127.5 and is stored as 127.
            row[c] = (unsigned char)(std::int64_t((v - minimum) * 255.0 / range) & 0xff);
        }
    }
    // Square pixels: the height follows the spacing ratio, never below one row
    // (a zero height makes cv::resize throw).
    const float scaled = float(height) / ratio;
    // A ratio of 0 makes the quotient infinite, which has no int value, so the height then stays
    // as it is. Otherwise 100 rows at a ratio of 0.5 become 200.
    int newHeight = std::isfinite(scaled) ? int(scaled) : height;
    newHeight = std::max(1, std::min(newHeight, 1 << 20));
    if (newHeight != height) {
        try {
            cv::resize(slice, slice, cv::Size(width, newHeight), 0, 0, cv::INTER_LINEAR);
        } catch (const cv::Exception &e) {
            std::cerr << "Error in resizing a slice: " << e.what() << std::endl;
            return cv::Mat();
        }
    }
    return slice;
}

// Writes the YZ, XZ and XY stacks in turn, then the text file for XY. The first failed write ends
// the export with false, so later slices and the description are not written.
bool zelVolumeData::exportSlices(const std::string &target)
{
    if (target.empty() || !image)
        return false;
    const std::string folder = zelFolderOf(target);
    std::string stem = zelNameBeforeFirstDot(target);
    if (stem.empty())
        stem = name;
    std::string ext = zelLastExtension(target);
    if (ext.empty())
        ext = ".jpg";

    struct Stack
    {
        int orientation;
        const char *infix;
        int count;
    };
    // Each count is the size of the axis the slices step along, matching the index limit in
    // sliceImage.
    const Stack stacks[] = {{1, "_YZ_", dimensions[0]}, {2, "_XZ_", dimensions[1]}, {0, "_XY_", dimensions[2]}};
    for (const Stack &stack : stacks) {
        for (int i = 0; i < stack.count; ++i) {
            cv::Mat slice = sliceImage(stack.orientation, i);
            // A skipped slice is no failure, and later files keep their own index in the name.
            if (slice.empty() || slice.total() == 0 || slice.dims == 0)
                continue;
            char number[16];
            // Five digits, as the description's Digits entry states: index 7 becomes 00007.
            std::snprintf(number, sizeof number, "%05d", i);
            const std::string file = folder + "/" + stem + stack.infix + number + ext;
            zelWriteTarget written(file);
            try {
                // Stretches each slice by its own extremes, so equal greys in two files need not
                // mean equal voxel values. In a slice spanning 50 to 100, grey 60 becomes 51.
                cv::normalize(slice, slice, 0, 255, cv::NORM_MINMAX, -1);
                std::string why;
                if (!zelImwrite(file, slice, why) || !written.verify()) {
                    if (!why.empty())
                        std::cerr << "Error in file writing: " << file << ": " << why << std::endl;
                    return false;
                }
            } catch (const cv::Exception &e) {
                std::cerr << "Error in file writing: " << file << ": " << e.what() << std::endl;
                return false;
            }
        }
    }
    // The prefix has to repeat the XY infix used above. Numbering starts at 0, so 120 slices give
    // a last index of 119.
    return writeSliceStackDescription(folder + "/" + stem + ".txt", stem + "_XY_", dimensions[2] - 1);
}

bool zelVolumeData::writeSliceStackDescription(const std::string &textPath, const std::string &prefix,
                                               int lastIndex)
{
    if (textPath.empty() || !image)
        return false;
    int dims[3];
    double sp[3], org[3];
    image->GetDimensions(dims);
    image->GetSpacing(sp);
    image->GetOrigin(org);
    zelWriteTarget written(textPath);
    // The deleter closes the file on any early exit.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(textPath.c_str(), "w"), &std::fclose);
    if (!file)
        return false;
    FILE *f = file.get();
    std::fprintf(f, "[General]\nApplication=Tavrel Marvesta\n\n");
    std::fprintf(f, "[Axial]\nPrefix=%s\nDigits=%d\nStartIndex=%d\nLastIndex=%d\n\n", prefix.c_str(), 5, 0, lastIndex);
    std::fprintf(f, "[Dimensions]\nX=%d\nY=%d\nZ=%d\n\n", dims[0], dims[1], dims[2]);
    std::fprintf(f, "[Spacing]\nX=%f\nY=%f\nZ=%f\n\n", sp[0], sp[1], sp[2]);
    const bool printed = std::fprintf(f, "[Origin]\nX=%f\nY=%f\nZ=%f\n", org[0], org[1], org[2]) > 0;
    // The stream's error flag stays set after a failed write, so this also covers the earlier
    // prints whose results are not looked at.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    // release() gives up ownership first, so the file is closed just once and the result of
    // closing can be tested. The check of the written file comes after that, when no data is left
    // in the stream's buffer.
    const bool closed = std::fclose(file.release()) == 0;
    return printed && flushed && closed && written.verify();
}

} // namespace TVX
