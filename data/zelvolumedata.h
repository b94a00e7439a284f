#pragma once
// One loaded volume: its image (always unsigned 16-bit, 0..65535), the statistics
// derived from it, a 1000-bin histogram, the import resample factors, DICOM
// metadata, and its id, name and source path.
#include "data/zelvolumeorientation.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class vtkImageAccumulate;
class vtkImageData;
class vtkTransform;

namespace cv {
class Mat;
}

namespace TVX {

class zelVolumeData
{
public:
    zelVolumeData(int id, const std::string &name, const std::string &path);
    virtual ~zelVolumeData();

    // Back to the empty state; factors, metadata, id, name and path stay.
    void reset();

    // The only way an image enters the record: rescaled to unsigned 16-bit over its
    // full range, resampled by the record's factors, kept, statistics, histogram and
    // full-range window/level. The input's data are released; the caller still owns
    // the object. Null leaves the record untouched. `flips`: axes whose voxels still
    // run backwards in the input's identity grid (zelOrientToIdentity's flipsLeft),
    // reversed in the rescale's own pass.
    void setImageData(vtkImageData *input, const zelAxisFlips &flips = zelAxisFlips());

    // Resamples the stored image by magnification factors and stores them. False,
    // with image and factors unchanged, without an image, for a factor <= 0, when the
    // result would exceed physical memory, or when the filter fails. Statistics are
    // left to the caller (updateInformation).
    bool resample(double fx, double fy, double fz);

    void updateInformation();
    // The same refresh for an edit the user watches happen (a reorientation): the
    // window, the level and the slice indices (kept within the dimensions) stay as
    // the user set them, where updateInformation() starts them afresh.
    void updateInformationKeepingView();
    void computeHistogram(int bins);
    void autoWindowLevel(double *window, double *level) const;
    void resetSliceIndices();
    void physicalSize(double out[3]) const;
    std::string metaData(const std::string &key) const;

    // Reslices (cubic) through the transform onto the record's own grid. Statistics
    // are left to the caller.
    void applyTransform(vtkTransform *transform);

    // Reads the source path by its lower-cased last extension (.vti, .mhd, .mha,
    // .hdr, .gipl, .lsm, .nrrd, .nhdr). False leaves the record without an image.
    // A file direction along the axes is brought to identity; an oblique one is
    // ignored and said so in readNote.
    bool readFile();
    // The one line the last readFile() has for the Information panel, or "".
    std::string readNote;

    // Writes the image by the lower-cased last extension (.vol, .vti, .mhd, .mha,
    // .nrrd, .nhdr, .gipl, .lsm, .hdr). True only when the files were written.
    bool writeFile(const std::string &path);

    // One slice as an 8-bit image with square pixels: orientation 0 axial (XY, by
    // z), 1 sagittal (YZ, by x), 2 coronal (XZ, by y, top row = last z). Empty
    // when no slice can be made. Callers include OpenCV's core header.
    cv::Mat sliceImage(int orientation, int index) const;

    // Writes every slice of the three orientations as 8-bit images named
    // <stem>_YZ_/_XZ_/_XY_<index %05d><ext> beside `path`, then <stem>.txt
    // describing the axial stack. True only when every file was written.
    bool exportSlices(const std::string &path);
    bool writeSliceStackDescription(const std::string &textPath, const std::string &prefix, int lastIndex);

    // Writes the axial slices as one numbered series <stem>00001<ext>, ... (.bmp,
    // .jpg, .jpeg 8-bit rescaled; .tif, .tiff, .png, .dcm 16-bit).
    bool exportImageSeries(const std::string &path);

    // Statistics of the stored image.
    double scalarMinimum = 0.0;
    double scalarMaximum = 0.0;
    int dimensions[3] = {0, 0, 0};
    int currentSlice[3] = {0, 0, 0};
    double spacing[3] = {0.0, 0.0, 0.0};
    double origin[3] = {0.0, 0.0, 0.0};
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int extent[6] = {0, 0, 0, 0, 0, 0};
    float spacingRatioXY = 1.0f;
    float spacingRatioYZ = 1.0f;
    float spacingRatioXZ = 1.0f;
    double window = 0.0;
    double level = 0.0;
    std::int64_t voxelCount = 0;
    int scalarType = 0;
    // Views of the image's voxels; only the one matching scalarType (3, 4, 5) is set.
    unsigned char *ucharVoxels = nullptr;
    short *shortVoxels = nullptr;
    unsigned short *ushortVoxels = nullptr;

    // DICOM attributes of a series import: "Vendor", "ImageType", "Modality",
    // "SliceThickness", "Spacing", "ImageNumber".
    std::map<std::string, std::string> metaDataMap;

    vtkImageData *image = nullptr;          // owned
    vtkImageAccumulate *histogram = nullptr; // owned; input is the image
    int histogramBins = 1000;
    double resampleFactors[3] = {1.0, 1.0, 1.0};

    int id = 0;
    std::string name;
    std::string path;

private:
    // With a known scalar range of the image, no pass over the voxels.
    void updateInformation(const double *knownRange);

    zelVolumeData(const zelVolumeData &) = delete;
    zelVolumeData &operator=(const zelVolumeData &) = delete;
};

// Rotates input by angle degrees about (axisX, axisY, axisZ) through the centre of
// its bounds (cubic) and deep-copies the result into target. Null input: nothing.
void rotateImageData(vtkImageData *input, vtkImageData *target, double angle, double axisX,
                     double axisY, double axisZ);

// The image of a single-file volume (see readFile) in the file's own voxel type,
// brought to the identity direction, before any rescale: a new object owned by the
// caller, or null. `note` gets readFile's Information line (an oblique orientation
// ignored, an LSM time series' first time point) or, for a refused file, the line
// that says why when the refusal has one (voxel data shorter than the header,
// sizes that overflow or exceed memory, an LSM page count). With `flipsLeft`,
// flips the grid needs are left undone and named there (zelOrientToIdentity).
vtkImageData *readVolumeFileImage(const std::string &path, std::string &note, zelAxisFlips *flipsLeft = nullptr);

// Writes a vtkImageData of char, unsigned char, short, unsigned short or float through
// the registered ITK IO for the path, compression off. Any other type gives false.
bool writeVolumeFile(const std::string &path, vtkImageData *image);

// The files zelVolumeData::writeFile makes for `path`: for .vol (any case) the
// text header (the path with its last suffix replaced by .mhd) and the voxels
// (<name before the first dot>.vol in the same folder), else the path itself.
std::vector<std::string> zelVolumeFilesWritten(const std::string &path);

} // namespace TVX
