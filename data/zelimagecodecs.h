#pragma once
// OpenCV's image writer, loaded on its first use. Debian's codecs library brings
// GDAL and about a hundred other libraries with it; linked, they would be mapped
// in every process, and the file service forks one for every request. Only a
// slice-image export writes through them, in its worker.
#include <opencv2/core.hpp>

#include <string>

namespace TVX {

// cv::imwrite(file, image) without parameters: its result, or false with the
// reason when the codecs cannot be loaded. OpenCV's errors pass as cv::Exception.
bool zelImwrite(const std::string &file, const cv::Mat &image, std::string &why);

} // namespace TVX
