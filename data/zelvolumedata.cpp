/*
 * Turns an input image into a volume record and keeps the values derived from it in step.
 * setImageData clears the record, stretches the input to 16 bits, applies the stored resample
 * factors, then refreshes the statistics before the histogram, whose bins rest on the scalar
 * range. resample and applyTransform replace the voxels inside the same image object, and only
 * after the filter's output has been checked. Both renew the voxel views but leave the statistics
 * stale until updateInformation runs. rotateImageData does a similar reslice on images outside any
 * record.
 */
#include "data/zelvolumedata.h"

#include "data/zelimageaccumulate.h"
#include "data/zelrescale.h"
#include "platform/zelmemory.h"

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkImageResample.h>
#include <vtkImageShiftScale.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace TVX {

namespace {

// A filter that ran out of memory leaves its output short instead of throwing.
bool hasAllScalars(vtkImageData *image)
{
    if (!image || !image->GetPointData())
        return false;
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    // An image without points counts as failed too, so callers never keep an empty result.
    return scalars && image->GetNumberOfPoints() > 0
        && scalars->GetNumberOfTuples() == image->GetNumberOfPoints();
}

// Voxels of a vtkImageResample output for these factors, or -1 when a factor is
// unusable or the count does not fit 64 bits.
double resampledVoxels(vtkImageData *image, const double factors[3])
{
    int dims[3];
    image->GetDimensions(dims);
    double voxels = 1.0;
    for (int i = 0; i < 3; ++i) {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // factors.
        if (!(factors[i] > 0.0) || !std::isfinite(factors[i]))
            return -1.0;
        // Counted in double, so large sizes cannot overflow an integer. 512 voxels at factor 0.5
        // give floor(511 * 0.5) + 2 = 257.
        voxels *= std::floor((dims[i] - 1) * factors[i]) + 2.0;
    }
    return voxels;
}

// Why a resample by these factors must not run, or "" when it may.
std::string resampleRefusal(vtkImageData *image, const double factors[3])
{
    const double voxels = resampledVoxels(image, factors);
    if (voxels < 0)
        return "resample factors must be greater than 0";
    // Two bytes per voxel, as the stored image is unsigned 16-bit. A 512-cube at factor 2 counts
    // 1024 per axis, which makes 2147483648 bytes.
    const double bytes = voxels * 2.0;
    const qint64 physical = physicalMemoryBytes();
    // The 9.0e18 limit keeps the casts to qint64 below within range. When the physical size is
    // reported as 0 or less, it is the only limit left.
    if (bytes >= 9.0e18 || (physical > 0 && bytes > double(physical)))
        return "the resampled volume (" + std::to_string(qint64(std::min(bytes, 9.0e18)))
            + " bytes) exceeds the physical memory (" + std::to_string(physical) + " bytes)";
    return {};
}

// Only sets the filter up; the caller runs Update inside its own try block and checks the output.
vtkSmartPointer<vtkImageResample> makeResampler(vtkImageData *input, const double factors[3])
{
    auto resampler = vtkSmartPointer<vtkImageResample>::New();
    for (int i = 0; i < 3; ++i)
        resampler->SetAxisMagnificationFactor(i, factors[i]);
    resampler->SetInputData(input);
    return resampler;
}

} // namespace

zelVolumeData::zelVolumeData(int id_, const std::string &name_, const std::string &path_)
    : id(id_), name(name_), path(path_)
{
}

zelVolumeData::~zelVolumeData()
{
    reset();
}

// Also run by the destructor and at the start of setImageData, so it must work on a record that is
// already empty.
void zelVolumeData::reset()
{
    scalarMinimum = scalarMaximum = 0.0;
    for (int i = 0; i < 3; ++i) {
        dimensions[i] = currentSlice[i] = 0;
        spacing[i] = origin[i] = 0.0;
    }
    for (int i = 0; i < 6; ++i) {
        bounds[i] = 0.0;
        extent[i] = 0;
    }
    spacingRatioXY = spacingRatioYZ = spacingRatioXZ = 1.0f;
    window = level = 0.0;
    voxelCount = 0;
    scalarType = 0;
    // These point into the image's array and must not outlive it.
    ucharVoxels = nullptr;
    shortVoxels = nullptr;
    ushortVoxels = nullptr;
    if (histogram) {
        histogram->Delete();
        histogram = nullptr;
    }
    if (image) {
        // Drops the voxels at once, even if another holder still keeps a reference to the image
        // object; Delete gives up only this record's reference.
        image->ReleaseData();
        image->Delete();
        image = nullptr;
    }
}

void zelVolumeData::setImageData(vtkImageData *input, const zelAxisFlips &flips)
{
    if (!input)
        return;
    // The old volume goes before the new one is built, so both need not fit in memory. The price
    // is that any failure below leaves the record empty.
    reset();
    // The fused pass gives the voxels of the shift/scale below, with the output's
    // range and value counts on top; other inputs take the library filter.
    zelRescaleResult fused;
    vtkSmartPointer<vtkImageShiftScale> shiftScale;
    // Borrowed from fused or shiftScale, whichever made it, and valid only while that owner keeps
    // the image.
    vtkImageData *rescaled = nullptr;
    try {
        if (zelRescaleToUnsignedShort(input, fused, zelRescaleCountsFrom, flips)) {
            rescaled = fused.image;
        } else {
            double range[2];
            if (!zelFastScalarRange(input, range))
                input->GetScalarRange(range);
            // A constant image has no range to stretch: every voxel maps to 0.
            const double scale = range[1] > range[0] ? 65535.0 / (range[1] - range[0]) : 1.0;
            // The filter adds the shift first and then multiplies. For a range of -1000 to 3000
            // the shift is 1000 and the scale 16.38375, so -1000 becomes 0, 1000 becomes 32767.5
            // before conversion, and 3000 becomes 65535.
            const double shift = -range[0];
            shiftScale = vtkSmartPointer<vtkImageShiftScale>::New();
            shiftScale->SetOutputScalarTypeToUnsignedShort();
            shiftScale->ClampOverflowOn();
            shiftScale->SetShift(shift);
            shiftScale->SetScale(scale);
            shiftScale->SetInputData(input);
            shiftScale->Update();
            rescaled = shiftScale->GetOutput();
            // The shift/scale filter knows nothing of flips, so they are done here in place. A
            // refusal is thrown, so that a mirrored volume is never kept.
            if (flips.any() && !zelFlipVoxels(rescaled, flips))
                throw std::runtime_error("the voxels could not be brought to the identity direction");
        }
        if (!hasAllScalars(rescaled))
            throw std::runtime_error("the 16-bit copy could not be allocated");
    } catch (const std::exception &e) {
        std::cerr << "Exception in casting volume data." << std::endl << e.what() << std::endl;
        return;
    }
    // Reached only once the 16-bit copy is complete, and done before resampling so that the
    // input's voxels do not add to that step's memory.
    input->ReleaseData();

    vtkImageData *result = vtkImageData::New();
    const bool unitFactors
        = resampleFactors[0] == 1.0 && resampleFactors[1] == 1.0 && resampleFactors[2] == 1.0;
    if (unitFactors) {
        // Shares the voxel array instead of copying it; the lines below then drop the other
        // references, leaving the array to the result.
        result->ShallowCopy(rescaled);
        rescaled = nullptr;
        shiftScale = nullptr;
        fused.image = nullptr;
    } else {
        try {
            const std::string refusal = resampleRefusal(rescaled, resampleFactors);
            if (!refusal.empty())
                throw std::runtime_error(refusal);
            auto resampler = makeResampler(rescaled, resampleFactors);
            resampler->Update();
            if (!hasAllScalars(resampler->GetOutput()))
                throw std::runtime_error("the resampled volume could not be allocated");
            rescaled = nullptr;
            shiftScale = nullptr;
            fused = zelRescaleResult();
            result->ShallowCopy(resampler->GetOutput());
        } catch (const std::exception &e) {
            std::cerr << "Exception in resampling volume data." << std::endl << e.what() << std::endl;
            // The record was reset above and the input has already given up its data, so after
            // this return no image is left in either.
            result->Delete();
            return;
        }
    }
    result->Modified();
    image = result;

    // Range and counts of the fused pass hold for the image as kept, not resampled.
    const bool known = unitFactors && !fused.valueCounts.empty();
    // Must come before computeHistogram, which takes its bin origin and width from the scalar
    // range set here.
    updateInformation(known ? fused.outputRange : nullptr);
    auto *accumulate = zelImageAccumulate::New();
    if (known)
        accumulate->SetKnownValueCounts(image, std::move(fused.valueCounts));
    histogram = accumulate;
    histogram->SetInputData(image);
    computeHistogram(histogramBins);
    autoWindowLevel(&window, &level);
}

bool zelVolumeData::resample(double fx, double fy, double fz)
{
    if (!image)
        return false;
    const double factors[3] = {fx, fy, fz};
    // Checked before any filter is built, so a refused request costs no memory and changes
    // nothing.
    if (!resampleRefusal(image, factors).empty())
        return false;
    vtkSmartPointer<vtkImageResample> resampler;
    try {
        resampler = makeResampler(image, factors);
        resampler->Update();
        if (!hasAllScalars(resampler->GetOutput()))
            throw std::runtime_error("the resampled volume could not be allocated");
    } catch (const std::exception &e) {
        std::cerr << "Exception in resampling volume data." << std::endl << e.what() << std::endl;
        return false;
    }
    // The image object itself stays and only its contents change, so the histogram's input and
    // other holders of the pointer still refer to the right image.
    image->ReleaseData();
    image->ShallowCopy(resampler->GetOutput());
    image->Modified();
    resampler = nullptr;
    // Stored only after success. The next setImageData applies these factors to its new image.
    for (int i = 0; i < 3; ++i)
        resampleFactors[i] = factors[i];
    // The voxel views point into the released array.
    scalarType = image->GetScalarType();
    ucharVoxels = scalarType == VTK_UNSIGNED_CHAR ? static_cast<unsigned char *>(image->GetScalarPointer()) : nullptr;
    shortVoxels = scalarType == VTK_SHORT ? static_cast<short *>(image->GetScalarPointer()) : nullptr;
    ushortVoxels = scalarType == VTK_UNSIGNED_SHORT ? static_cast<unsigned short *>(image->GetScalarPointer()) : nullptr;
    return true;
}

void zelVolumeData::updateInformation()
{
    updateInformation(nullptr);
}

void zelVolumeData::updateInformationKeepingView()
{
    // Saved first because updateInformation overwrites all of them.
    const double keptWindow = window;
    const double keptLevel = level;
    int keptSlice[3];
    std::copy(currentSlice, currentSlice + 3, keptSlice);
    updateInformation(nullptr);
    if (!image)
        return;
    window = keptWindow;
    level = keptLevel;
    // If an axis shrinks from 400 to 200 voxels, slice 300 becomes 199. The inner max keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    for (int i = 0; i < 3; ++i)
        currentSlice[i] = std::clamp(keptSlice[i], 0, std::max(0, dimensions[i] - 1));
}

// Rereads everything from the image, so it can be called after any change to the voxels or the
// grid. Without an image the old values stay.
void zelVolumeData::updateInformation(const double *knownRange)
{
    if (!image)
        return;
    image->GetDimensions(dimensions);
    for (int i = 0; i < 3; ++i)
        currentSlice[i] = dimensions[i] / 2;
    // Widened before multiplying: 2048 voxels on each axis make 8589934592, too many for 32 bits.
    voxelCount = std::int64_t(dimensions[0]) * dimensions[1] * dimensions[2];
    image->GetSpacing(spacing);
    image->GetOrigin(origin);
    image->GetBounds(bounds);
    image->GetExtent(extent);

    const double sx = spacing[0], sy = spacing[1], sz = spacing[2];
    // Equal spacings give exactly 1, which also avoids 0 / 0. Spacings of 0.5, 0.5 and 2.0 give XY
    // 1, YZ 0.25 and XZ 0.25.
    spacingRatioXY = sx == sy ? 1.0f : float(sx / sy);
    spacingRatioYZ = sy == sz ? 1.0f : float(sy / sz);
    spacingRatioXZ = sz == sx ? 1.0f : float(sx / sz);

    double range[2] = {0.0, 0.0};
    if (knownRange) {
        range[0] = knownRange[0];
        range[1] = knownRange[1];
    } else if (image->GetPointData() && image->GetPointData()->GetScalars() && !zelFastScalarRange(image, range)) {
        image->GetScalarRange(range);
    }
    if (range[0] > range[1])
        std::swap(range[0], range[1]);
    // Keeps the range at least 1 wide for a constant image, so the window and the bin width stay
    // above 0. All voxels 0 gives -1 to 0, hence window 1 and level -0.5.
    if (range[0] == range[1])
        range[0] = range[1] - 1.0;
    scalarMinimum = range[0];
    scalarMaximum = range[1];
    autoWindowLevel(&window, &level);

    scalarType = image->GetScalarType();
    void *first = image->GetPointData() && image->GetPointData()->GetScalars() ? image->GetScalarPointer() : nullptr;
    ucharVoxels = scalarType == VTK_UNSIGNED_CHAR ? static_cast<unsigned char *>(first) : nullptr;
    shortVoxels = scalarType == VTK_SHORT ? static_cast<short *>(first) : nullptr;
    ushortVoxels = scalarType == VTK_UNSIGNED_SHORT ? static_cast<unsigned short *>(first) : nullptr;
}

void zelVolumeData::computeHistogram(int bins)
{
    if (!histogram || bins < 1)
        return;
    // The extent is inclusive, so 1000 bins make indices 0 to 1000. Over 0 to 65535 each is 65.535
    // wide, and the extra last one starts at the maximum.
    histogram->SetComponentExtent(0, bins, 0, 0, 0, 0);
    histogram->SetComponentSpacing((scalarMaximum - scalarMinimum) / bins, 0, 0);
    histogram->SetComponentOrigin(scalarMinimum, 0, 0);
    histogram->IgnoreZeroOn();
    try {
        histogram->Update();
    } catch (const std::exception &e) {
        std::cerr << "Exception in computing histogram." << std::endl << e.what() << std::endl;
    }
}

// Covers the full scalar range: 0 to 65535 gives window 65535 and level 32767.5. Either pointer
// may be null.
void zelVolumeData::autoWindowLevel(double *w, double *l) const
{
    if (w)
        *w = scalarMaximum - scalarMinimum;
    if (l)
        *l = (scalarMinimum + scalarMaximum) * 0.5;
}

void zelVolumeData::resetSliceIndices()
{
    if (!image)
        return;
    image->GetDimensions(dimensions);
    for (int i = 0; i < 3; ++i)
        currentSlice[i] = dimensions[i] / 2;
}

void zelVolumeData::physicalSize(double out[3]) const
{
    if (!image) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    double b[6];
    image->GetBounds(b);
    // VTK bounds run between the centres of the outer voxels, so 512 voxels at spacing 0.5 measure
    // 255.5.
    out[0] = b[1] - b[0];
    out[1] = b[3] - b[2];
    out[2] = b[5] - b[4];
}

std::string zelVolumeData::metaData(const std::string &key) const
{
    // Uses find because operator[] would insert a missing key; an absent key therefore reads the
    // same as an empty value.
    const auto it = metaDataMap.find(key);
    return it == metaDataMap.end() ? std::string() : it->second;
}

void zelVolumeData::applyTransform(vtkTransform *transform)
{
    if (!image || !transform)
        return;
    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    reslice->SetInputData(image);
    // vtkImageReslice sends output points through the transform to find where to sample the input,
    // so the content appears moved by the inverse.
    reslice->SetResliceTransform(transform);
    reslice->SetInterpolationModeToCubic();
    // The output grid comes from the record's cached fields, so updateInformation must have run
    // since the image's grid last changed, for example after resample.
    reslice->SetOutputSpacing(spacing);
    reslice->SetOutputOrigin(origin);
    reslice->SetOutputExtent(extent);
    try {
        reslice->Update();
        if (!hasAllScalars(reslice->GetOutput()))
            throw std::runtime_error("the transformed volume could not be allocated");
    } catch (const std::exception &e) {
        std::cerr << "Exception in resampling volume data." << std::endl << e.what() << std::endl;
        return;
    }
    // Holds the output alive while the filter, which still references the stored image as its
    // input, is let go.
    vtkSmartPointer<vtkImageData> result = reslice->GetOutput();
    reslice = nullptr;
    image->ReleaseData();
    image->DeepCopy(result);
    image->Modified();
    void *first = image->GetScalarPointer();
    ucharVoxels = scalarType == VTK_UNSIGNED_CHAR ? static_cast<unsigned char *>(first) : nullptr;
    shortVoxels = scalarType == VTK_SHORT ? static_cast<short *>(first) : nullptr;
    ushortVoxels = scalarType == VTK_UNSIGNED_SHORT ? static_cast<unsigned short *>(first) : nullptr;
}

void rotateImageData(vtkImageData *input, vtkImageData *target, double angle, double axisX,
                     double axisY, double axisZ)
{
    if (!input || !target)
        return;
    double b[6];
    input->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // With PreMultiply the last call acts on a point first: the centre moves to the origin, the
    // rotation follows, then the move back. For bounds 0 to 100 on an axis the centre 50 stays
    // where it is.
    transform->PreMultiply();
    transform->Translate(c[0], c[1], c[2]);
    transform->RotateWXYZ(angle, axisX, axisY, axisZ);
    transform->Translate(-c[0], -c[1], -c[2]);

    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    reslice->SetInputData(input);
    reslice->SetResliceTransform(transform);
    reslice->SetInterpolationModeToCubic();
    // The input's own grid is kept, so corners that turn beyond it are cut off.
    reslice->SetOutputSpacing(input->GetSpacing());
    reslice->SetOutputOrigin(input->GetOrigin());
    reslice->SetOutputExtent(input->GetExtent());
    try {
        reslice->Update();
        // Returns before the target is touched, so a failed rotation leaves its old contents in
        // place.
        if (!hasAllScalars(reslice->GetOutput()))
            return;
    } catch (const std::exception &e) {
        std::cerr << "Exception in resampling volume data." << std::endl << e.what() << std::endl;
        return;
    }
    // The reslice's output is this call's own: the target takes its voxels over
    // rather than copying them once more.
    target->ReleaseData();
    target->ShallowCopy(reslice->GetOutput());
}

} // namespace TVX
