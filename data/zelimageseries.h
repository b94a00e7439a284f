#pragma once
// Folder import (the first DICOM series of a folder, or its 2D images stacked in
// natural name order) and numbered image-series export.
#include <map>
#include <string>
#include <vector>

class vtkImageData;

namespace TVX {

// New image (owned by the caller) or null. On success the metadata map holds
// exactly "Vendor", "ImageType", "Modality", "SliceThickness", "Spacing" and
// "ImageNumber" from the first slice, and the tag dump went to stdout. DICOM
// files that would make GDCM abort are refused before GDCM sees them. A DICOM
// series with a slice file that cannot be read or with uneven slice steps (one
// more than 10 % off the median) is refused; `problem` then names the file.
// A DICOM series' slices are read by one parallel pass straight into the volume
// (ITK's series reader takes what that pass does not cover: multi-frame, colour,
// mixed pixel formats); `ItkSeriesReader` reads every series the old way, the
// reference the tests hold the parallel pass to.
enum class zelSeriesReader
{
    Parallel,
    ItkSeriesReader
};
// Files named in `leftOut` are treated as unreadable without any library seeing
// them (the file service's worker names those that ended a reader's process).
vtkImageData *readImageSeries(std::map<std::string, std::string> &metaData, const std::string &folder,
                              std::string *problem = nullptr, zelSeriesReader reader = zelSeriesReader::Parallel,
                              const std::vector<std::string> &leftOut = {});

// The plain files of a folder the import looks at, in natural name order.
std::vector<std::string> zelSeriesFolderFiles(const std::string &folder);

// Does with one file on its own what the folder import does with it (the guards,
// the IOs' questions, the series scan, the slice's read) and returns; run in a
// child process, whose survival tells whether the file can take part.
void zelTrySeriesFile(const std::string &file);

// The folder's plain files (not recursive) in natural name order, without those
// no registered IO can read ("Ignoring file: <name>" on stderr each). A non-empty
// expression keeps only full names it matches (ECMAScript regex, searched).
std::vector<std::string> readableSeriesFileNames(const std::string &folder, const std::string &expression);

// Files of the folder's first DICOM series in GDCM's order; empty when none.
std::vector<std::string> gdcmSeriesFileNames(const std::string &folder);

// One file per z slice, folder/<stem>%05d<ext> from 1; see exportImageSeries.
bool writeImageSeries(const std::string &path, vtkImageData *image);

// Natural order: digit runs compare as numbers (slice2 < slice10), ties plainly.
bool zelNaturalLess(const std::string &a, const std::string &b);

} // namespace TVX
