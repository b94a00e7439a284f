#include "data/zelrescale.h"

// The precompiled Qt headers define `emit`, which TBB's headers use as a name.
#undef emit

#include <vtkAOSDataArrayTemplate.h>
#include <vtkArrayDispatch.h>
#include <vtkBuffer.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationDoubleVectorKey.h>
#include <vtkInformationInformationVectorKey.h>
#include <vtkInformationVector.h>
#include <vtkPointData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkUnsignedShortArray.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace TVX {

namespace {

constexpr vtkIdType grain = 1 << 16;
constexpr size_t outputValues = 65536;

// vtkImageShiftScale's pixel operation for an unsigned short output with clamping.
// A NaN voxel becomes 0, as the library's scalar conversion gives on this platform.
inline unsigned short shiftScale(double v, double shift, double scale)
{
    double val = (v + shift) * scale;
    if (val > 65535.0)
        val = 65535.0;
    if (!(val >= 0.0))
        val = 0.0;
    return static_cast<unsigned short>(val);
}

template <class T>
constexpr bool tabulated()
{
    return std::is_integral<T>::value && sizeof(T) <= 2;
}

// The lowest and highest table entries a pass has added to.
struct SeenRange
{
    int lo = std::numeric_limits<int>::max();
    int hi = std::numeric_limits<int>::min();

    void add(int v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void add(const SeenRange &other)
    {
        lo = std::min(lo, other.lo);
        hi = std::max(hi, other.hi);
    }
    bool empty() const { return lo > hi; }
};

// Counts equal neighbours as one run: air and other flat regions would otherwise
// chain every increment on the same table entry. 16-bit runs are checked eight
// voxels at a time; an eight that is not one run is counted voxel by voxel without
// a branch each (in tissue, noise makes the run test a coin toss), its range kept
// in two vectors.
template <class T>
inline void countRuns(const T *data, vtkIdType begin, vtkIdType end, vtkIdType *table, SeenRange &seen)
{
    T prev = data[begin];
    vtkIdType run = 0;
    const auto endRun = [&] {
        table[int(prev)] += run;
        seen.add(int(prev));
    };
    vtkIdType i = begin;
#if defined(__SSE2__)
    // Unsigned values compare as signed ones once their top bit is flipped.
    const __m128i flip = _mm_set1_epi16(std::is_signed<T>::value ? 0 : static_cast<short>(0x8000));
    __m128i low = _mm_set1_epi16(std::numeric_limits<short>::max());
    __m128i high = _mm_set1_epi16(std::numeric_limits<short>::min());
    bool mixed = false;
#endif
    while (i < end) {
#if defined(__SSE2__)
        if constexpr (sizeof(T) == 2) {
            if (i + 8 <= end) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
                const __m128i same = _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(prev)));
                if (_mm_movemask_epi8(same) == 0xFFFF) {
                    run += 8;
                    i += 8;
                    continue;
                }
                endRun();
                for (int k = 0; k < 8; ++k)
                    ++table[int(data[i + k])];
                const __m128i ordered = _mm_xor_si128(v, flip);
                low = _mm_min_epi16(low, ordered);
                high = _mm_max_epi16(high, ordered);
                mixed = true;
                prev = data[i + 7];
                run = 0;
                i += 8;
                continue;
            }
        }
#endif
        const vtkIdType stop = std::min(end, i + 8);
        for (; i < stop; ++i) {
            const T v = data[i];
            if (v == prev) {
                ++run;
            } else {
                endRun();
                prev = v;
                run = 1;
            }
        }
    }
    endRun();
#if defined(__SSE2__)
    if (mixed) {
        alignas(16) short lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i *>(highs), high);
        const short bias = std::is_signed<T>::value ? 0 : static_cast<short>(0x8000);
        for (int k = 0; k < 8; ++k) {
            seen.add(int(T(static_cast<unsigned short>(lows[k] ^ bias))));
            seen.add(int(T(static_cast<unsigned short>(highs[k] ^ bias))));
        }
    }
#endif
}

// Fresh zero-filled pages, none of them touched yet; null when there is no memory.
void *zeroPages(size_t bytes)
{
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Zero-filled tables in one mapping made before a pass: a mapping made in each
// thread takes the address space's lock while the other threads fault their
// pages in, which cost milliseconds. Pages are touched only where values fall: an
// image's values mostly span a small part of the 16-bit range, and every fresh
// page costs a fault (sixteen threads' 512 KB tables, written in full, cost more
// than the counting itself).
class CountSlab
{
public:
    CountSlab(size_t entries, int tables)
        : m_stride((entries * sizeof(vtkIdType) + 4095) / 4096 * 4096), m_tables(std::max(tables, 0))
    {
        if (m_tables > 0)
            m_base = static_cast<char *>(zeroPages(m_stride * size_t(m_tables)));
    }
    CountSlab(const CountSlab &) = delete;
    CountSlab &operator=(const CountSlab &) = delete;
    ~CountSlab()
    {
        if (m_base)
            ::munmap(m_base, m_stride * size_t(m_tables));
    }
    // A table of its own for each caller; null once all are taken.
    vtkIdType *take()
    {
        const int i = m_next.fetch_add(1);
        return m_base && i < m_tables ? reinterpret_cast<vtkIdType *>(m_base + m_stride * size_t(i)) : nullptr;
    }

private:
    size_t m_stride;
    int m_tables;
    char *m_base = nullptr;
    std::atomic<int> m_next{0};
};

// One thread's count table: from the slab, or a zero-filled mapping of its own when
// the slab has none left. A copy is a fresh empty table, as the thread-local
// storage makes each thread's from an empty exemplar.
struct CountTable
{
    vtkIdType *counts = nullptr;
    SeenRange seen; // the values added, in the caller's index space

    CountTable() = default;
    CountTable(const CountTable &) {}
    CountTable &operator=(const CountTable &)
    {
        release();
        return *this;
    }
    ~CountTable() { release(); }
    void open(CountSlab *slab, size_t entries)
    {
        if (counts)
            return;
        counts = slab ? slab->take() : nullptr;
        if (counts)
            return;
        counts = static_cast<vtkIdType *>(zeroPages(entries * sizeof(vtkIdType)));
        if (!counts)
            throw std::bad_alloc();
        ownedBytes = entries * sizeof(vtkIdType);
    }
    void release()
    {
        if (counts && ownedBytes)
            ::munmap(counts, ownedBytes);
        counts = nullptr;
        ownedBytes = 0;
        seen = SeenRange();
    }

private:
    size_t ownedBytes = 0;
};

// Tables for a pass's threads and the few its caller needs besides.
int tablesForPass(int besides) { return vtkSMPTools::GetEstimatedNumberOfThreads() + besides; }

// Adds every table's counts into `into` (entries of the tables' index space), over
// the entries they have seen only; gives the range seen.
SeenRange addCounts(vtkSMPThreadLocal<CountTable> &tables, vtkIdType *into, int offset)
{
    SeenRange all;
    for (const CountTable &local : tables) {
        if (!local.counts || local.seen.empty())
            continue;
        for (int v = local.seen.lo; v <= local.seen.hi; ++v)
            into[v + offset] += local.counts[v + offset];
        all.add(local.seen);
    }
    return all;
}

// Voxels per input value of an 8- or 16-bit integer image; gives its range too.
template <class T>
struct ValueCounter
{
    static constexpr int offset = -int(std::numeric_limits<T>::lowest());
    static constexpr size_t size = size_t(1) << (8 * sizeof(T));
    const T *data = nullptr;
    CountSlab *slab = nullptr;
    vtkSMPThreadLocal<CountTable> tables;

    void Initialize() { tables.Local().open(slab, size); }
    void operator()(vtkIdType begin, vtkIdType end)
    {
        CountTable &local = tables.Local();
        countRuns(data, begin, end, local.counts + offset, local.seen);
    }
    void Reduce() {}
};

// dst[x] = lut[src[x]], or lut[src[n - 1 - x]] when reversed.
template <class T>
void mapRow(const T *src, unsigned short *dst, std::int64_t n, const unsigned short *lut, bool reversed)
{
    std::int64_t x = 0;
    while (x < n) {
#if defined(__SSE2__)
        // Eight equal voxels (air) map to eight equal values, either way round.
        if constexpr (sizeof(T) == 2) {
            if (x + 8 <= n) {
                const T *at = reversed ? src + (n - 8 - x) : src + x;
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
                const __m128i same = _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(at[0])));
                if (_mm_movemask_epi8(same) == 0xFFFF) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x),
                                     _mm_set1_epi16(static_cast<short>(lut[int(at[0])])));
                    x += 8;
                    continue;
                }
            }
        }
#endif
        const std::int64_t stop = std::min(n, x + 8);
        if (reversed)
            for (; x < stop; ++x)
                dst[x] = lut[int(src[n - 1 - x])];
        else
            for (; x < stop; ++x)
                dst[x] = lut[int(src[x])];
    }
}

// Rescales through a table of every possible input value; may run in place.
template <class T>
struct TableMapper
{
    const T *in = nullptr;
    unsigned short *out = nullptr;
    const unsigned short *table = nullptr; // indexed by the value itself

    void operator()(vtkIdType begin, vtkIdType end) { mapRow(in + begin, out + begin, end - begin, table, false); }
};

// The table's rescale with the flipped axes reversed in the same pass, in place or
// not. Rows go in pairs, each with the row it trades places with; the first one's
// voxels are kept aside so that both can be written over. Runs over slices (or
// pairs of slices when z is flipped).
template <class T>
struct FlippingTableMapper
{
    const T *in = nullptr;
    unsigned short *out = nullptr;
    const unsigned short *table = nullptr; // indexed by the value itself
    std::int64_t nx = 0, ny = 0, nz = 0;
    zelAxisFlips flips;
    vtkSMPThreadLocal<std::vector<T>> kept;

    void Initialize() { kept.Local().resize(size_t(nx)); }
    void operator()(vtkIdType zBegin, vtkIdType zEnd)
    {
        T *row = kept.Local().data();
        const bool fx = flips.axis[0], fy = flips.axis[1], fz = flips.axis[2];
        for (std::int64_t z = zBegin; z < zEnd; ++z) {
            const std::int64_t z2 = fz ? nz - 1 - z : z;
            for (std::int64_t y = 0; y < ny; ++y) {
                const std::int64_t y2 = fy ? ny - 1 - y : y;
                if (z == z2 && y > y2)
                    continue; // done with the row it pairs with
                const std::int64_t a = (z * ny + y) * nx, b = (z2 * ny + y2) * nx;
                if (a == b && !fx) {
                    mapRow(in + a, out + a, nx, table, false);
                    continue;
                }
                std::copy(in + a, in + a + nx, row);
                if (a != b)
                    mapRow(in + b, out + a, nx, table, fx);
                mapRow(row, out + b, nx, table, fx);
            }
        }
    }
    void Reduce() {}
};

// Rescales wider and floating types voxel by voxel, counting the output values.
template <class T>
struct ExpressionMapper
{
    const T *in = nullptr;
    unsigned short *out = nullptr;
    double shift = 0.0, scale = 1.0;
    CountSlab *slab = nullptr;
    vtkSMPThreadLocal<CountTable> tables;

    void Initialize() { tables.Local().open(slab, outputValues); }
    void operator()(vtkIdType begin, vtkIdType end)
    {
        const T *src = in;
        unsigned short *dst = out;
        const double sh = shift, sc = scale;
        for (vtkIdType i = begin; i < end; ++i)
            dst[i] = shiftScale(double(src[i]), sh, sc);
        CountTable &local = tables.Local();
        countRuns(dst, begin, end, local.counts, local.seen);
    }
    void Reduce() {}
};

// Reaches the protected buffer of an array and its free function, to hand the
// memory on to the output without a copy.
template <class T>
struct ArrayAccess : vtkAOSDataArrayTemplate<T>
{
    static vtkBuffer<T> *buffer(vtkAOSDataArrayTemplate<T> *a) { return a->*(&ArrayAccess::Buffer); }
};
template <class T>
struct BufferAccess : vtkBuffer<T>
{
    static vtkFreeingFunction freeFunction(vtkBuffer<T> *b) { return b->*(&BufferAccess::DeleteFunction); }
};

// Takes over the input array's memory as an unsigned short array when nobody else
// holds it; null otherwise. The input array is left empty and owns nothing.
template <class T>
vtkSmartPointer<vtkUnsignedShortArray> takeOver(vtkAOSDataArrayTemplate<T> *array, vtkIdType n)
{
    if constexpr (sizeof(T) != sizeof(unsigned short) || !std::is_integral<T>::value) {
        return nullptr;
    } else {
        if (array->GetReferenceCount() != 1)
            return nullptr;
        vtkBuffer<T> *buffer = ArrayAccess<T>::buffer(array);
        if (!buffer || buffer->GetReferenceCount() != 1 || buffer->GetBuffer() != array->GetPointer(0)
            || buffer->GetSize() < n)
            return nullptr;
        const vtkFreeingFunction release = BufferAccess<T>::freeFunction(buffer);
        if (!release)
            return nullptr; // memory the array does not own
        auto out = vtkSmartPointer<vtkUnsignedShortArray>::New();
        void *memory = buffer->GetBuffer();
        buffer->SetFreeFunction(true);
        array->SetArray(nullptr, 0, 1);
        out->SetArray(static_cast<unsigned short *>(memory), n, 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
        out->SetArrayFreeFunction(release);
        return out;
    }
}

vtkSmartPointer<vtkUnsignedShortArray> newOutputArray(vtkIdType n)
{
    auto out = vtkSmartPointer<vtkUnsignedShortArray>::New();
    // Allocate returns false instead of throwing when malloc fails.
    if (!out->Allocate(n) || !out->GetPointer(0))
        throw std::runtime_error("the 16-bit copy could not be allocated");
    out->SetNumberOfValues(n);
    return out;
}

// Stores the range the pass has just found in the array's own range cache, so the
// first GetRange (the plane widgets', the mappers') does not scan every voxel again.
// Any later change to the array clears it.
void seedRange(vtkDataArray *array, const double range[2])
{
    vtkInformation *info = array->GetInformation();
    vtkInformationInformationVectorKey *keys[] = {vtkAbstractArray::PER_COMPONENT(),
                                                  vtkAbstractArray::PER_FINITE_COMPONENT()};
    for (vtkInformationInformationVectorKey *key : keys) {
        auto component = vtkSmartPointer<vtkInformation>::New();
        component->Set(vtkDataArray::COMPONENT_RANGE(), range, 2);
        auto perComponent = vtkSmartPointer<vtkInformationVector>::New();
        perComponent->Append(component);
        info->Set(key, perComponent);
    }
}

void scaleFor(const double range[2], double &shift, double &scale)
{
    // A constant image has no range to stretch: every voxel maps to 0.
    scale = range[1] > range[0] ? 65535.0 / (range[1] - range[0]) : 1.0;
    shift = -range[0];
}

// A small image voxel by voxel, with the same shift, scale and conversion.
template <class T>
vtkSmartPointer<vtkUnsignedShortArray> rescaleSmall(vtkImageData *input, vtkAOSDataArrayTemplate<T> *array,
                                                    zelRescaleResult &result)
{
    const vtkIdType n = array->GetNumberOfValues();
    const T *in = array->GetPointer(0);
    if constexpr (tabulated<T>()) {
        T lo = in[0], hi = in[0];
        for (vtkIdType i = 1; i < n; ++i) {
            lo = std::min(lo, in[i]);
            hi = std::max(hi, in[i]);
        }
        result.inputRange[0] = double(lo);
        result.inputRange[1] = double(hi);
    } else {
        input->GetScalarRange(result.inputRange);
    }
    double shift, scale;
    scaleFor(result.inputRange, shift, scale);
    vtkSmartPointer<vtkUnsignedShortArray> out = takeOver<T>(array, n);
    result.reusedInputBuffer = out != nullptr;
    if (!out)
        out = newOutputArray(n);
    unsigned short *dst = out->GetPointer(0);
    unsigned short lo = 65535, hi = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        dst[i] = shiftScale(double(in[i]), shift, scale); // in place: each voxel read before written
        lo = std::min(lo, dst[i]);
        hi = std::max(hi, dst[i]);
    }
    result.outputRange[0] = lo;
    result.outputRange[1] = hi;
    return out;
}

// `flipped` says whether the pass has reversed the flipped axes itself.
template <class T>
vtkSmartPointer<vtkUnsignedShortArray> rescale(vtkImageData *input, vtkAOSDataArrayTemplate<T> *array,
                                               zelRescaleResult &result, vtkIdType countFrom,
                                               const zelAxisFlips &flips, bool &flipped)
{
    flipped = false;
    const vtkIdType n = array->GetNumberOfValues();
    if (n < countFrom)
        return rescaleSmall<T>(input, array, result);
    const T *in = array->GetPointer(0);
    result.valueCounts.assign(outputValues, 0);
    if constexpr (tabulated<T>()) {
        using Counter = ValueCounter<T>;
        CountSlab slab(Counter::size, tablesForPass(2));
        Counter counter;
        counter.data = in;
        counter.slab = &slab;
        vtkSMPTools::For(0, n, grain, counter);
        // Only the entries between the lowest and highest value are touched, here and
        // in the map's table: the rest of both stay untouched pages.
        CountTable counts, tableMemory;
        counts.open(&slab, Counter::size);
        tableMemory.open(&slab, Counter::size); // holds the unsigned shorts many times over
        const SeenRange seen = addCounts(counter.tables, counts.counts, Counter::offset);
        const int lo = seen.lo + Counter::offset, hi = seen.hi + Counter::offset;
        result.inputRange[0] = double(seen.lo);
        result.inputRange[1] = double(seen.hi);
        double shift, scale;
        scaleFor(result.inputRange, shift, scale);
        unsigned short *table = reinterpret_cast<unsigned short *>(tableMemory.counts);
        for (int i = lo; i <= hi; ++i) {
            table[i] = shiftScale(double(i - Counter::offset), shift, scale);
            result.valueCounts[table[i]] += counts.counts[i];
        }
        result.outputRange[0] = table[lo];
        result.outputRange[1] = table[hi];

        vtkSmartPointer<vtkUnsignedShortArray> out = takeOver<T>(array, n);
        result.reusedInputBuffer = out != nullptr;
        if (!out)
            out = newOutputArray(n);
        if (flips.any()) {
            int dims[3];
            input->GetDimensions(dims);
            FlippingTableMapper<T> mapper;
            mapper.in = in;
            mapper.out = out->GetPointer(0);
            mapper.table = table + Counter::offset;
            mapper.nx = dims[0];
            mapper.ny = dims[1];
            mapper.nz = dims[2];
            mapper.flips = flips;
            vtkSMPTools::For(0, flips.axis[2] ? (mapper.nz + 1) / 2 : mapper.nz, 1, mapper);
            flipped = true;
            return out;
        }
        TableMapper<T> mapper;
        mapper.in = in;
        mapper.out = out->GetPointer(0);
        mapper.table = table + Counter::offset;
        vtkSMPTools::For(0, n, grain, mapper);
        return out;
    } else {
        input->GetScalarRange(result.inputRange);
        double shift, scale;
        scaleFor(result.inputRange, shift, scale);
        vtkSmartPointer<vtkUnsignedShortArray> out = newOutputArray(n);
        CountSlab slab(outputValues, tablesForPass(0));
        ExpressionMapper<T> mapper;
        mapper.slab = &slab;
        mapper.in = in;
        mapper.out = out->GetPointer(0);
        mapper.shift = shift;
        mapper.scale = scale;
        vtkSMPTools::For(0, n, grain, mapper);
        const SeenRange seen = addCounts(mapper.tables, result.valueCounts.data(), 0);
        result.outputRange[0] = double(seen.lo);
        result.outputRange[1] = double(seen.hi);
        return out;
    }
}

} // namespace

bool zelRescaleToUnsignedShort(vtkImageData *input, zelRescaleResult &result, vtkIdType countFrom,
                               const zelAxisFlips &flips)
{
    result = zelRescaleResult();
    if (!input || !input->GetPointData())
        return false;
    vtkPointData *pd = input->GetPointData();
    vtkDataArray *scalars = pd->GetScalars();
    // Anything vtkImageShiftScale would carry along besides the scalars goes its way.
    if (!scalars || scalars->GetNumberOfComponents() != 1 || pd->GetNumberOfArrays() != 1
        || (input->GetCellData() && input->GetCellData()->GetNumberOfArrays() != 0)
        || (input->GetFieldData() && input->GetFieldData()->GetNumberOfArrays() != 0))
        return false;
    const vtkIdType n = input->GetNumberOfPoints();
    if (n < 1 || scalars->GetNumberOfTuples() != n)
        return false;

    vtkSmartPointer<vtkUnsignedShortArray> out;
    bool flipped = false;
    switch (scalars->GetDataType()) {
        vtkTemplateMacro({
            auto *array = vtkAOSDataArrayTemplate<VTK_TT>::FastDownCast(scalars);
            if (!array)
                return false;
            out = rescale<VTK_TT>(input, array, result, countFrom, flips, flipped);
        });
    default:
        return false;
    }
    out->SetName(scalars->GetName());
    seedRange(out, result.outputRange);

    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(input->GetExtent());
    image->SetSpacing(input->GetSpacing());
    image->SetOrigin(input->GetOrigin());
    image->SetDirectionMatrix(input->GetDirectionMatrix());
    image->GetPointData()->SetScalars(out);
    // The roads that do not flip as they map: the output is ours, reversed after.
    if (flips.any() && !flipped)
        zelFlipVoxels(image, flips);
    result.image = image;
    return true;
}

} // namespace TVX
