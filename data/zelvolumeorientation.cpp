/*
 * Rewrites an image whose voxel axes run along the physical axes, in any order and sign, so that
 * its direction matrix becomes the identity and its voxels keep their physical places.
 * zelOrientToIdentity uses axisMap to tell such directions from oblique ones. If only signs
 * differ, the voxels are mirrored in place or the flips are handed to the caller for
 * zelFlipVoxels; if axes are swapped, permuteInto fills a new array. The geometry is written last,
 * once no step can still fail. Voxels are moved as blocks of bytes, whatever their scalar type.
 */
#include "data/zelvolumeorientation.h"

// The precompiled Qt headers define `emit`, which TBB's headers use as a name.
#undef emit

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkMatrix3x3.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace TVX {

namespace {

constexpr double kTolerance = 1e-6;

// For each voxel axis j: the physical axis it runs along and its sign. False
// when some column is not plus or minus one unit axis.
bool axisMap(const double d[9], int axis[3], int sign[3])
{
    bool used[3] = {false, false, false};
    for (int j = 0; j < 3; ++j) {
        int found = -1;
        for (int r = 0; r < 3; ++r) {
            // Column j holds the direction of voxel axis j. Rows (0, -1, 0), (1, 0, 0), (0, 0, 1)
            // give axis = {1, 0, 2} and sign = {1, -1, 1}.
            const double v = d[3 * r + j];
            // Written as a negated comparison so that NaN enters the branch and is refused by the
            // next test.
            if (!(std::abs(v) <= kTolerance)) {
                if (found >= 0 || !(std::abs(std::abs(v) - 1.0) <= kTolerance))
                    return false;
                found = r;
                sign[j] = v > 0 ? 1 : -1;
            }
        }
        // Refuses an all-zero column and two columns on one physical axis. The result is therefore
        // a permutation, which the caller needs to fill every entry of its reordered arrays.
        if (found < 0 || used[found])
            return false;
        used[found] = true;
        axis[j] = found;
    }
    return true;
}

// Element of `N` bytes that std::reverse and std::swap_ranges can move.
template <size_t N>
struct Element
{
    unsigned char bytes[N];
};

#if defined(__SSE2__)
// Eight 16-bit values in reverse order.
inline __m128i reversed8(__m128i v)
{
    // Reverses the four 32-bit pairs, then swaps the two values in each pair: 01234567 becomes
    // 67452301, then 76543210.
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
#endif

// std::reverse, sixteen bytes from each end at a time for 2-byte elements (the
// flipped CT slices): the element-wise swap is the larger part of a flip.
template <class T>
void reverseElements(T *first, T *last)
{
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2) {
        // At least 16 elements must remain so that the two blocks of eight do not overlap. Of 40
        // elements, two rounds place 32 and std::reverse below turns the middle 8.
        while (last - first >= 16) {
            last -= 8;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(last));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(first), reversed8(b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(last), reversed8(a));
            first += 8;
        }
    }
#endif
    std::reverse(first, last);
}

// Mirrors the voxels along the flagged axes without a second buffer. Threads never share memory:
// the first pass gives each slice to one thread, the second each pair of mirrored slices.
template <class T>
void flipInPlace(T *data, const std::int64_t n[3], const bool flip[3])
{
    const std::int64_t nx = n[0], ny = n[1], nz = n[2], slice = nx * ny;
    if (flip[0] || flip[1]) {
        vtkSMPTools::For(0, nz, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t z = begin; z < end; ++z) {
                T *s = data + z * slice;
                // Element x + y * nx has to land at (nx - 1 - x) + (ny - 1 - y) * nx, which equals
                // slice - 1 - (x + y * nx), so a single reversal does both flips.
                if (flip[0] && flip[1]) {
                    // Both in-plane axes: the slice read backwards.
                    reverseElements(s, s + slice);
                    continue;
                }
                if (flip[0])
                    for (std::int64_t y = 0; y < ny; ++y)
                        reverseElements(s + y * nx, s + (y + 1) * nx);
                if (flip[1])
                    for (std::int64_t y = 0; y < ny / 2; ++y)
                        std::swap_ranges(s + y * nx, s + (y + 1) * nx, s + (ny - 1 - y) * nx);
            }
        });
    }
    if (flip[2]) {
        // Only the first half is walked, since each step exchanges two slices and a full walk
        // would swap them back. Of 5 slices, 0 trades with 4 and 1 with 3, while 2 stays.
        vtkSMPTools::For(0, nz / 2, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t z = begin; z < end; ++z)
                std::swap_ranges(data + z * slice, data + (z + 1) * slice, data + (nz - 1 - z) * slice);
        });
    }
}

// Old voxel (i, j, k) goes to base + i step[0] + j step[1] + k step[2] of `out`.
template <class T>
void permuteInto(const T *in, T *out, const std::int64_t n[3], const std::int64_t step[3], std::int64_t base)
{
    // Threads split the old slices. As the mapping is one to one, they write to different elements
    // of `out`, which must not overlap `in`.
    vtkSMPTools::For(0, n[2], [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
            const T *src = in + k * n[0] * n[1];
            for (std::int64_t j = 0; j < n[1]; ++j) {
                std::int64_t at = base + j * step[1] + k * step[2];
                for (std::int64_t i = 0; i < n[0]; ++i, at += step[0])
                    out[at] = *src++;
            }
        }
    });
}

// Turns a byte count known only at run time into a type: op is called with an Element of that size
// and uses just its type. For a size not listed, such as 5, op is not called and the result is
// false.
template <class Op>
bool byElementSize(int bytes, Op &&op)
{
    switch (bytes) {
    case 1: op(Element<1>{}); return true;
    case 2: op(Element<2>{}); return true;
    case 3: op(Element<3>{}); return true;
    case 4: op(Element<4>{}); return true;
    case 6: op(Element<6>{}); return true;
    case 8: op(Element<8>{}); return true;
    case 12: op(Element<12>{}); return true;
    case 16: op(Element<16>{}); return true;
    case 24: op(Element<24>{}); return true;
    case 32: op(Element<32>{}); return true;
    default: return false;
    }
}

} // namespace

bool zelIsIdentityDirection(const double direction[9])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::abs(direction[3 * r + c] - (r == c ? 1.0 : 0.0)) <= kTolerance))
                return false;
    return true;
}

// Mirrors the scalars only and leaves origin, spacing and direction alone, so the caller must have
// set a geometry that matches. With no flip flagged it succeeds without touching the voxels.
bool zelFlipVoxels(vtkImageData *image, const zelAxisFlips &flips)
{
    vtkDataArray *scalars = image && image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
    if (!scalars)
        return false;
    if (!flips.any())
        return true;
    int dims[3];
    image->GetDimensions(dims);
    const std::int64_t n[3] = {dims[0], dims[1], dims[2]};
    // flipInPlace walks the full product of the dimensions without a bounds check, so the array
    // must hold exactly that many tuples.
    if (scalars->GetNumberOfTuples() != n[0] * n[1] * n[2])
        return false;
    void *data = scalars->GetVoidPointer(0);
    const bool done = byElementSize(scalars->GetDataTypeSize() * scalars->GetNumberOfComponents(), [&](auto element) {
        flipInPlace(static_cast<decltype(element) *>(data), n, flips.axis);
    });
    if (done)
        scalars->Modified();
    return done;
}

// Each return before the last one leaves the image unaltered. Identity is also the answer for a
// null image. flipsLeft is cleared at once, and stays clear for swapped axes, because permuteInto
// mirrors as it copies.
zelOrientation zelOrientToIdentity(vtkImageData *image, const double direction[9], zelAxisFlips *flipsLeft)
{
    if (flipsLeft)
        *flipsLeft = zelAxisFlips();
    if (!image || zelIsIdentityDirection(direction))
        return zelOrientation::Identity;
    int axis[3], sign[3];
    if (!axisMap(direction, axis, sign))
        return zelOrientation::Oblique;
    vtkDataArray *scalars = image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
    if (!scalars)
        return zelOrientation::Failed;

    int extent[6];
    image->GetExtent(extent);
    std::int64_t n[3];
    double spacing[3], origin[3];
    image->GetSpacing(spacing);
    image->GetOrigin(origin);
    for (int j = 0; j < 3; ++j)
        n[j] = std::int64_t(extent[2 * j + 1]) - extent[2 * j] + 1;
    const std::int64_t count = n[0] * n[1] * n[2];
    if (count <= 0 || scalars->GetNumberOfTuples() != count)
        return zelOrientation::Failed;
    const int elementBytes = scalars->GetDataTypeSize() * scalars->GetNumberOfComponents();

    // The first voxel of the new grid: where the old grid ends along each flipped axis.
    double first[3];
    for (int r = 0; r < 3; ++r) {
        first[r] = origin[r];
        for (int j = 0; j < 3; ++j) {
            // Counts from the extent's start, since the new extent begins at 0 and the origin must
            // absorb any shift. For direction -1, spacing 0.5, origin 0 and extent 0 to 99, the
            // index is 99 and the new origin -49.5.
            const std::int64_t index = extent[2 * j] + (sign[j] < 0 ? n[j] - 1 : 0);
            first[r] += direction[3 * r + j] * double(index) * spacing[j];
        }
    }
    std::int64_t m[3];
    double newSpacing[3];
    for (int j = 0; j < 3; ++j) {
        m[axis[j]] = n[j];
        newSpacing[axis[j]] = spacing[j];
    }

    const bool permuted = axis[0] != 0 || axis[1] != 1 || axis[2] != 2;
    if (!permuted) {
        zelAxisFlips flips;
        for (int j = 0; j < 3; ++j)
            flips.axis[j] = sign[j] < 0;
        // The geometry below is changed in this case too, while the voxels keep their old order.
        // Until the caller passes these flips to zelFlipVoxels, the image is mirrored against its
        // geometry.
        if (flipsLeft) {
            // Only element sizes the flip handles are left to the caller.
            if (!byElementSize(elementBytes, [](auto) {}))
                return zelOrientation::Failed;
            *flipsLeft = flips;
        } else if (!zelFlipVoxels(image, flips)) {
            return zelOrientation::Failed;
        }
    } else {
        // Both arrays exist at once here, so a failed allocation is a real case; it is reported
        // while the image still has its old scalars.
        vtkSmartPointer<vtkDataArray> out;
        try {
            out.TakeReference(scalars->NewInstance());
            out->SetNumberOfComponents(scalars->GetNumberOfComponents());
            out->SetName(scalars->GetName());
            out->SetNumberOfTuples(count);
        } catch (const std::bad_alloc &) {
            return zelOrientation::Failed;
        }
        if (!out->GetVoidPointer(0))
            return zelOrientation::Failed;
        const std::int64_t stride[3] = {1, m[0], m[0] * m[1]};
        std::int64_t step[3], base = 0;
        for (int j = 0; j < 3; ++j) {
            // With n = {4, 3, 2}, axis = {1, 0, 2} and sign = {1, -1, 1}, m is {3, 4, 2} and
            // stride {1, 3, 12}, giving step = {3, -1, 12} and base = 2. Old voxel (1, 2, 1) goes
            // to 2 + 3 - 2 + 12 = 15, which is (0, 1, 1) in the new grid.
            step[j] = sign[j] * stride[axis[j]];
            if (sign[j] < 0)
                base += (n[j] - 1) * stride[axis[j]];
        }
        const void *in = scalars->GetVoidPointer(0);
        void *dst = out->GetVoidPointer(0);
        const bool done = byElementSize(elementBytes, [&](auto element) {
            using T = decltype(element);
            permuteInto(static_cast<const T *>(in), static_cast<T *>(dst), n, step, base);
        });
        if (!done)
            return zelOrientation::Failed;
        // The image lets go of its old array here, so `scalars` may dangle from now on; the code
        // below asks the point data again.
        image->GetPointData()->SetScalars(out);
    }

    // Other point arrays would no longer match their voxels.
    vtkPointData *pd = image->GetPointData();
    // Names are gathered first because removing an array shifts the indices of those after it.
    std::vector<std::string> others;
    for (int i = 0; i < pd->GetNumberOfArrays(); ++i)
        if (pd->GetAbstractArray(i) != pd->GetScalars())
            others.push_back(pd->GetArrayName(i) ? pd->GetArrayName(i) : "");
    for (const std::string &name : others)
        pd->RemoveArray(name.c_str());

    // m is a reordering of n, so the voxel count is unchanged and the scalars fit the new extent.
    image->SetExtent(0, int(m[0] - 1), 0, int(m[1] - 1), 0, int(m[2] - 1));
    image->SetSpacing(newSpacing);
    image->SetOrigin(first);
    image->SetDirectionMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
    image->Modified();
    return zelOrientation::Reoriented;
}

} // namespace TVX
