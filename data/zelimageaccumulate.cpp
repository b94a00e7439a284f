/*
 * Computes the histogram, voxel count, minimum, maximum, mean and standard deviation of a
 * one-component image in parallel, and apart from that a quick scalar range for 8- and 16-bit
 * images. RequestData sends the inputs it can't take to the superclass and the rest to accumulate,
 * which bins from known value counts, from a table it counts itself, or voxel by voxel. Threads
 * write only to their own slots, and the calling thread merges these after the loop, so nothing is
 * locked. Counts given through SetKnownValueCounts are used only while the image, its scalars and
 * their modification times still match.
 */
#include "data/zelimageaccumulate.h"

#include "data/zelrescale.h"

// The precompiled Qt headers define `emit`, which TBB's headers use as a name.
#undef emit

#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace TVX {

vtkStandardNewMacro(zelImageAccumulate);

namespace {

// Running totals of one thread, and also of the merged result. The start values are neutral, so
// merging a slot that saw no voxels changes nothing.
struct Partial
{
    std::vector<vtkIdType> bins;
    double sum = 0.0;
    double sumSquares = 0.0;
    // VTK_DOUBLE_MIN is VTK's large negative limit, not the smallest positive double as DBL_MIN
    // is, so a negative voxel still raises the maximum.
    double min = VTK_DOUBLE_MAX;
    double max = VTK_DOUBLE_MIN;
    vtkIdType count = 0;
};

// Bins voxels one at a time, for types too wide to count by value and for small images. Work is
// split by rows numbered through all slices, so a volume of few slices still spreads over the
// threads.
template <class T>
struct Binner
{
    const T *base = nullptr;
    vtkIdType incY = 0, incZ = 0; // in elements
    int nx = 0, ny = 0;
    double origin = 0.0, spacing = 1.0;
    // Both ends are inclusive bin numbers, and bins[0] stands for binLow, which need not be 0.
    int binLow = 0, binHigh = 0;
    bool ignoreZero = false;
    vtkSMPThreadLocal<Partial> partials;

    // vtkSMPTools calls this once per thread before that thread's first range; operator() relies
    // on the bins having their full size by then.
    void Initialize()
    {
        Partial &p = partials.Local();
        p.bins.assign(size_t(binHigh - binLow + 1), 0);
    }

    void operator()(vtkIdType rowBegin, vtkIdType rowEnd)
    {
        Partial &p = partials.Local();
        // One thread may get several ranges, so the totals go on from its slot and are written
        // back at the end. Locals keep the inner loop from writing to the slot for each voxel.
        vtkIdType *bins = p.bins.data();
        double sum = p.sum, sumSquares = p.sumSquares, mn = p.min, mx = p.max;
        vtkIdType count = p.count;
        for (vtkIdType row = rowBegin; row < rowEnd; ++row) {
            const T *ptr = base + (row / ny) * incZ + (row % ny) * incY;
            for (int x = 0; x < nx; ++x) {
                const double v = double(ptr[x]);
                if (!ignoreZero || v != 0) {
                    sum += v;
                    sumSquares += v * v;
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                    ++count;
                    // Same expression as the stock filter, so every voxel lands in
                    // the same bin.
                    const int bin = vtkMath::Floor((v - origin) / spacing);
                    // Values outside the bins are dropped here but have already entered the sum,
                    // minimum, maximum and count. With origin 0 and spacing 10, -5 floors to bin
                    // -1 and is dropped; truncation would put it in bin 0.
                    if (bin >= binLow && bin <= binHigh)
                        ++bins[bin - binLow];
                }
            }
        }
        p.sum = sum;
        p.sumSquares = sumSquares;
        p.min = mn;
        p.max = mx;
        p.count = count;
    }

    // vtkSMPTools wants a Reduce beside Initialize; accumulate does the merging itself.
    void Reduce() {}
};

// 8- and 16-bit voxels: count every value once per thread, then bin the table.
// Each voxel's bin depends on its value alone, so the bins are the same.
template <class T>
struct ValueCounter
{
    const T *base = nullptr;
    vtkIdType incY = 0, incZ = 0;
    int nx = 0, ny = 0;
    vtkSMPThreadLocal<std::vector<vtkIdType>> tables;
    // Shifts the lowest value to slot 0: for short it is 32768, so -5 is counted in slot 32763;
    // for unsigned types it is 0.
    static constexpr int offset = -int(std::numeric_limits<T>::lowest());
    static constexpr size_t size = size_t(1) << (8 * sizeof(T));

    void Initialize() { tables.Local().assign(size, 0); }

    void operator()(vtkIdType rowBegin, vtkIdType rowEnd)
    {
        vtkIdType *table = tables.Local().data();
        for (vtkIdType row = rowBegin; row < rowEnd; ++row) {
            const T *ptr = base + (row / ny) * incZ + (row % ny) * incY;
            for (int x = 0; x < nx; ++x)
                ++table[int(ptr[x]) + offset];
        }
    }

    void Reduce() {}
};

// Keeps the tables to at most 65536 entries. Used with if constexpr, it also keeps ValueCounter
// from being instantiated for floating-point and wider types.
template <class T>
constexpr bool countable()
{
    return std::is_integral<T>::value && sizeof(T) <= 2;
}

// Turns a table of value counts into the totals the voxel loop would give, weighting each value by
// its count. Zero is left out here, not while counting, so one table serves both settings of
// ignoreZero.
template <class T>
void binValues(const std::vector<vtkIdType> &table, int offset, const Binner<T> &b, Partial &total)
{
    for (size_t i = 0; i < table.size(); ++i) {
        const vtkIdType n = table[i];
        if (n == 0)
            continue;
        const double v = double(int(i) - offset);
        if (b.ignoreZero && v == 0)
            continue;
        total.sum += v * double(n);
        total.sumSquares += v * v * double(n);
        total.min = std::min(total.min, v);
        total.max = std::max(total.max, v);
        total.count += n;
        const int bin = vtkMath::Floor((v - b.origin) / b.spacing);
        if (bin >= b.binLow && bin <= b.binHigh)
            total.bins[size_t(bin - b.binLow)] += n;
    }
}

template <class T>
void accumulate(Binner<T> &binner, vtkIdType rows, Partial &total, const std::vector<vtkIdType> *known)
{
    // About 65536 voxels per piece of work: 128 rows at nx = 512. Wider rows than that would give
    // 0, hence the floor of 1; nx is above 0 because empty extents don't get here.
    const vtkIdType grain = std::max<vtkIdType>(1, 65536 / binner.nx);
    if constexpr (countable<T>()) {
        if (known && known->size() == ValueCounter<T>::size) {
            binValues<T>(*known, ValueCounter<T>::offset, binner, total);
            return;
        }
        // A table of every value only pays once the image outnumbers it, as in the
        // rescale's count.
        if (rows * binner.nx >= zelRescaleCountsFrom) {
            ValueCounter<T> counter;
            counter.base = binner.base;
            counter.incY = binner.incY;
            counter.incZ = binner.incZ;
            counter.nx = binner.nx;
            counter.ny = binner.ny;
            vtkSMPTools::For(0, rows, grain, counter);
            std::vector<vtkIdType> table(ValueCounter<T>::size, 0);
            for (const auto &local : counter.tables) {
                if (local.empty())
                    continue;
                for (size_t i = 0; i < table.size(); ++i)
                    table[i] += local[i];
            }
            binValues<T>(table, ValueCounter<T>::offset, binner, total);
            return;
        }
    }
    vtkSMPTools::For(0, rows, grain, binner);
    for (const Partial &p : binner.partials) {
        // A slot without bins was never initialized, and the loop below would read past its end.
        if (p.bins.empty())
            continue;
        for (size_t i = 0; i < total.bins.size(); ++i)
            total.bins[i] += p.bins[i];
        total.sum += p.sum;
        total.sumSquares += p.sumSquares;
        total.min = std::min(total.min, p.min);
        total.max = std::max(total.max, p.max);
        total.count += p.count;
    }
}

template <class T>
struct MinMax
{
    const T *data = nullptr;
    vtkSMPThreadLocal<std::pair<T, T>> local;
    // Starts with the range reversed, so the first voxel replaces both ends and an unused slot
    // doesn't affect the merge.
    void Initialize() { local.Local() = {std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest()}; }
    void operator()(vtkIdType begin, vtkIdType end)
    {
        auto &mm = local.Local();
        T mn = mm.first, mx = mm.second;
        for (vtkIdType i = begin; i < end; ++i) {
            mn = std::min(mn, data[i]);
            mx = std::max(mx, data[i]);
        }
        mm = {mn, mx};
    }
    void Reduce() {}
};

template <class T>
bool parallelRange(vtkDataArray *scalars, double range[2])
{
    MinMax<T> mm;
    mm.data = static_cast<const T *>(scalars->GetVoidPointer(0));
    vtkSMPTools::For(0, scalars->GetNumberOfTuples(), 1 << 16, mm);
    T mn = std::numeric_limits<T>::max(), mx = std::numeric_limits<T>::lowest();
    for (const auto &p : mm.local) {
        mn = std::min(mn, p.first);
        mx = std::max(mx, p.second);
    }
    range[0] = double(mn);
    range[1] = double(mx);
    return true;
}

} // namespace

// On false, range is left untouched and the caller needs another way to get it. An image without
// tuples is refused because the reversed start values would come out as its range, and one with a
// ghost array because the loop reads all tuples, ghosts included.
bool zelFastScalarRange(vtkImageData *image, double range[2])
{
    if (!image || !image->GetPointData())
        return false;
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    if (!scalars || scalars->GetNumberOfComponents() != 1 || scalars->GetNumberOfTuples() < 1
        || image->GetPointData()->GetArray(vtkDataSetAttributes::GhostArrayName()))
        return false;
    switch (scalars->GetDataType()) {
    case VTK_CHAR: return parallelRange<char>(scalars, range);
    case VTK_SIGNED_CHAR: return parallelRange<signed char>(scalars, range);
    case VTK_UNSIGNED_CHAR: return parallelRange<unsigned char>(scalars, range);
    case VTK_SHORT: return parallelRange<short>(scalars, range);
    case VTK_UNSIGNED_SHORT: return parallelRange<unsigned short>(scalars, range);
    default: return false;
    }
}

// The counts are indexed by voxel value and must describe the voxels as they are at this call,
// since the modification times are taken now. Without scalars the stored image is null, so the
// counts match no input. Modified makes the filter run again.
void zelImageAccumulate::SetKnownValueCounts(vtkImageData *image, std::vector<vtkIdType> counts)
{
    vtkDataArray *scalars = image && image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
    KnownCountsImage = scalars ? image : nullptr;
    KnownCountsArray = scalars;
    KnownImageTime = scalars ? image->GetMTime() : 0;
    KnownArrayTime = scalars ? scalars->GetMTime() : 0;
    KnownCounts = std::move(counts);
    this->Modified();
}

const std::vector<vtkIdType> *zelImageAccumulate::knownCountsFor(vtkImageData *input, const int extent[6]) const
{
    vtkDataArray *scalars = input->GetPointData()->GetScalars();
    // The type is checked as well as the size, because a table for signed short also has 65536
    // entries but is shifted by 32768.
    if (!scalars || input != KnownCountsImage.GetPointer() || input->GetMTime() != KnownImageTime
        || scalars != KnownCountsArray.GetPointer() || scalars->GetMTime() != KnownArrayTime
        || scalars->GetDataType() != VTK_UNSIGNED_SHORT || KnownCounts.size() != 65536)
        return nullptr;
    // The counts cover the whole image, so they can't serve a request for a part of it.
    const int *whole = input->GetExtent();
    for (int i = 0; i < 6; ++i)
        if (extent[i] != whole[i])
            return nullptr;
    return &KnownCounts;
}

int zelImageAccumulate::RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                                    vtkInformationVector *outputVector)
{
    vtkInformation *inInfo = inputVector[0]->GetInformationObject(0);
    vtkInformation *outInfo = outputVector->GetInformationObject(0);
    vtkImageData *inData = vtkImageData::SafeDownCast(inInfo->Get(vtkDataObject::DATA_OBJECT()));
    vtkImageData *outData = vtkImageData::SafeDownCast(outInfo->Get(vtkDataObject::DATA_OBJECT()));
    if (!inData || !outData || this->GetStencil() || inData->GetNumberOfScalarComponents() != 1
        || !inData->GetPointData()->GetScalars())
        return this->Superclass::RequestData(request, inputVector, outputVector);

    int *outExtent = outInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT());
    outData->SetExtent(outExtent);
    outData->AllocateScalars(outInfo);
    // The type is known only after allocation; the code below writes the output through a
    // vtkIdType pointer.
    if (outData->GetScalarType() != VTK_ID_TYPE)
        return this->Superclass::RequestData(request, inputVector, outputVector);

    int inExtent[6];
    inData->GetExtent(inExtent);
    if (inInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT()))
        inInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), inExtent);

    auto *outPtr = static_cast<vtkIdType *>(outData->GetScalarPointer());
    const vtkIdType outCount = vtkIdType(outExtent[1] - outExtent[0] + 1)
        * (outExtent[3] - outExtent[2] + 1) * (outExtent[5] - outExtent[4] + 1);
    // Only the first row is written later, so any further rows of the output must be zeroed here.
    std::fill(outPtr, outPtr + outCount, vtkIdType(0));

    // A single component bins along the output's x axis, in its first row.
    const double *origin = outData->GetOrigin();
    const double *spacing = outData->GetSpacing();

    Partial total;
    total.bins.assign(size_t(outExtent[1] - outExtent[0] + 1), 0);
    const bool empty = inExtent[1] < inExtent[0] || inExtent[3] < inExtent[2] || inExtent[5] < inExtent[4];
    if (!empty) {
        vtkIdType incX, incY, incZ;
        inData->GetIncrements(incX, incY, incZ);
        void *inPtr = inData->GetScalarPointerForExtent(inExtent);
        switch (inData->GetScalarType()) {
            vtkTemplateMacro({
                Binner<VTK_TT> binner;
                binner.base = static_cast<const VTK_TT *>(inPtr);
                binner.incY = incY;
                binner.incZ = incZ;
                binner.nx = inExtent[1] - inExtent[0] + 1;
                binner.ny = inExtent[3] - inExtent[2] + 1;
                binner.origin = origin[0];
                binner.spacing = spacing[0];
                binner.binLow = outExtent[0];
                binner.binHigh = outExtent[1];
                binner.ignoreZero = this->IgnoreZero != 0;
                const vtkIdType rows = vtkIdType(binner.ny) * (inExtent[5] - inExtent[4] + 1);
                accumulate<VTK_TT>(binner, rows, total, knownCountsFor(inData, inExtent));
            });
        default:
            return this->Superclass::RequestData(request, inputVector, outputVector);
        }
    }
    // total.bins has exactly the width of the output's x extent, so the copy fills the first row
    // and no more.
    std::copy(total.bins.begin(), total.bins.end(), outPtr);

    this->VoxelCount = total.count;
    for (int c = 0; c < 3; ++c) {
        this->Min[c] = VTK_DOUBLE_MAX;
        this->Max[c] = VTK_DOUBLE_MIN;
        this->Mean[c] = 0.0;
        this->StandardDeviation[c] = 0.0;
    }
    // With no voxels counted, these keep their start values, minimum above maximum, and the mean
    // and deviation stay 0.
    this->Min[0] = total.min;
    this->Max[0] = total.max;
    if (total.count > 0) {
        const double n = double(total.count);
        this->Mean[0] = total.sum / n;
        if (total.count > 1) {
            // Sample variance, dividing by n - 1. Voxels 2 and 4 give sum 6, squares 20 and mean
            // 3, so (20 - 18) / 1 = 2. For nearly constant images rounding can make it slightly
            // negative, which the square root would turn into NaN without the clamp.
            const double variance = (total.sumSquares - n * this->Mean[0] * this->Mean[0]) / (n - 1.0);
            this->StandardDeviation[0] = std::sqrt(std::max(0.0, variance));
        }
    }
    return 1;
}

} // namespace TVX
