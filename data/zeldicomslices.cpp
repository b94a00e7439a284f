#include "data/zeldicomslices.h"
#include "data/zelvolumeguard.h"

#include <gdcmImage.h>
#include <gdcmImageHelper.h>
#include <gdcmBoxRegion.h>
#include <gdcmImageReader.h>
#include <gdcmImageRegionReader.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmPixelFormat.h>
#include <gdcmReader.h>
#include <gdcmRescaler.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmSerieHelper.h>

#include <dcmtk/dcmdata/dcrledec.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace TVX {

namespace {

using Scalar = gdcm::PixelFormat::ScalarType;

// The stored formats ITK's DICOM IO reads as plain scalars (12-bit packed and
// single-bit data take its own unpacking road).
bool coveredScalar(Scalar s)
{
    switch (s) {
    case gdcm::PixelFormat::INT8:
    case gdcm::PixelFormat::UINT8:
    case gdcm::PixelFormat::INT16:
    case gdcm::PixelFormat::UINT16:
    case gdcm::PixelFormat::INT32:
    case gdcm::PixelFormat::UINT32:
        return true;
    default:
        return false;
    }
}

// The scalar format of a grey single-frame image, or -1.
int coveredFormat(const gdcm::Image &image)
{
    const gdcm::PixelFormat &pf = image.GetPixelFormat();
    if (pf.GetSamplesPerPixel() != 1 || !coveredScalar(pf.GetScalarType()))
        return -1;
    if (image.GetNumberOfDimensions() == 3 && image.GetDimension(2) != 1)
        return -1;
    const auto pi = image.GetPhotometricInterpretation();
    if (pi != gdcm::PhotometricInterpretation::MONOCHROME1 && pi != gdcm::PhotometricInterpretation::MONOCHROME2)
        return -1;
    return int(pf.GetScalarType());
}

template <class From, class T>
void castInto(const char *in, std::size_t count, T *out)
{
    const From *from = reinterpret_cast<const From *>(in);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<T>(from[i]);
}

template <class T>
bool castScalars(Scalar s, const char *in, std::size_t count, T *out)
{
    switch (s) {
    case gdcm::PixelFormat::INT8: castInto<std::int8_t>(in, count, out); return true;
    case gdcm::PixelFormat::UINT8: castInto<std::uint8_t>(in, count, out); return true;
    case gdcm::PixelFormat::INT16: castInto<std::int16_t>(in, count, out); return true;
    case gdcm::PixelFormat::UINT16: castInto<std::uint16_t>(in, count, out); return true;
    case gdcm::PixelFormat::INT32: castInto<std::int32_t>(in, count, out); return true;
    case gdcm::PixelFormat::UINT32: castInto<std::uint32_t>(in, count, out); return true;
    case gdcm::PixelFormat::FLOAT32: castInto<float>(in, count, out); return true;
    case gdcm::PixelFormat::FLOAT64: castInto<double>(in, count, out); return true;
    default: return false;
    }
}

template <class T>
Scalar scalarOf();
template <>
Scalar scalarOf<short>() { return gdcm::PixelFormat::INT16; }
template <>
Scalar scalarOf<unsigned short>() { return gdcm::PixelFormat::UINT16; }
template <>
Scalar scalarOf<float>() { return gdcm::PixelFormat::FLOAT32; }

// One worker's buffers, reused from slice to slice.
struct Scratch
{
    std::vector<char> stored, rescaled;
};

// DICOM RLE: each frame is one fragment, a 64-byte header of little-endian
// words (segment count, then up to 15 offsets), then one PackBits segment per
// byte of a sample, the most significant byte first. GDCM's codec decodes through
// string streams, several times slower than reading the file; DCMTK's decoder
// unpacks each segment straight into a plane. A layout it does not expect sends
// the series to the series reader, which reads it as before; a segment that does
// not unpack to one plane is damaged.
enum class RleFrame { Decoded, Unexpected, Damaged };

// Word i of an RLE frame's header (at least 64 bytes): the segment count, then
// the segments' offsets.
std::uint32_t rleHeaderWord(const unsigned char *frame, std::size_t i)
{
    const unsigned char *w = frame + 4 * i;
    return std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24;
}

// Unpacks segment s of an RLE frame of `size` bytes into the decoder: Unexpected
// when the header's offsets do not frame the segment, Damaged when it does not
// unpack to `plane` bytes.
RleFrame unpackRleSegment(DcmRLEDecoder &decoder, const unsigned char *frame, std::size_t size, std::size_t segments,
                          std::size_t s, std::size_t plane)
{
    const std::size_t begin = rleHeaderWord(frame, 1 + s);
    const std::size_t end = s + 1 < segments ? std::size_t(rleHeaderWord(frame, 2 + s)) : size;
    if (begin < 64 || begin > end || end > size)
        return RleFrame::Unexpected;
    decoder.clear();
    // The decoder only reads its input; its interface is not const.
    decoder.decompress(const_cast<unsigned char *>(frame + begin), end - begin);
    return decoder.fail() || decoder.size() != plane ? RleFrame::Damaged : RleFrame::Decoded;
}

// The segment count in an RLE frame's header (at least 64 bytes).
std::uint32_t rleSegmentCount(const unsigned char *frame)
{
    return rleHeaderWord(frame, 0);
}

RleFrame decodeRleFrame(const std::string &file, std::size_t count, unsigned bytesPerPixel, char *out)
{
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    const gdcm::Tag pixelData(0x7fe0, 0x0010);
    if (!reader.ReadSelectedTags({pixelData}))
        return RleFrame::Unexpected;
    const gdcm::DataSet &ds = reader.GetFile().GetDataSet();
    if (!ds.FindDataElement(pixelData))
        return RleFrame::Unexpected;
    const gdcm::SequenceOfFragments *fragments = ds.GetDataElement(pixelData).GetSequenceOfFragments();
    if (!fragments || fragments->GetNumberOfFragments() != 1)
        return RleFrame::Unexpected;
    const gdcm::ByteValue *bv = fragments->GetFragment(0).GetByteValue();
    if (!bv)
        return RleFrame::Unexpected;
    const auto *data = reinterpret_cast<const unsigned char *>(bv->GetPointer());
    const std::size_t size = bv->GetLength();
    if (size < 64)
        return RleFrame::Unexpected;
    if (rleSegmentCount(data) != bytesPerPixel)
        return RleFrame::Unexpected;
    DcmRLEDecoder decoder(count);
    for (unsigned s = 0; s < bytesPerPixel; ++s) {
        if (const RleFrame unpacked = unpackRleSegment(decoder, data, size, bytesPerPixel, s, count);
            unpacked != RleFrame::Decoded)
            return unpacked;
        const auto *bytes = static_cast<const char *>(decoder.getOutputBuffer());
        // Segment s holds byte (bytesPerPixel - 1 - s) of each little-endian sample.
        const unsigned at = bytesPerPixel - 1 - s;
        if (bytesPerPixel == 1) {
            std::memcpy(out, bytes, count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                out[i * bytesPerPixel + at] = bytes[i];
        }
    }
    return RleFrame::Decoded;
}

// Whether every segment of every frame of an RLE file unpacks to one plane, read by
// DCMTK's decoder (the header of each frame framing its segments: the guard's
// check, made again here on what GDCM read). GDCM's decode keeps its buffers when a
// damaged segment fails it (about a frame's bytes each time). A frame over several
// fragments is GDCM's to judge.
enum class RleSegments { Whole, Damaged, Unknown };

RleSegments checkRleSegments(const std::string &file)
{
    // The data set alone (the region reader refuses SOP classes GDCM does not
    // know; GDCM's image reader, which reads them, decodes).
    gdcm::Reader reader;
    reader.SetFileName(file.c_str());
    const gdcm::Tag pixelData(0x7fe0, 0x0010);
    if (!reader.Read() || !reader.GetFile().GetDataSet().FindDataElement(pixelData))
        return RleSegments::Unknown;
    const gdcm::PixelFormat pf = gdcm::ImageHelper::GetPixelFormatValue(reader.GetFile());
    const std::vector<unsigned> dims = gdcm::ImageHelper::GetDimensionsValue(reader.GetFile());
    const unsigned bits = pf.GetBitsAllocated();
    if (bits == 0 || bits % 8 != 0 || dims.size() < 3)
        return RleSegments::Unknown;
    const std::size_t segments = std::size_t(pf.GetSamplesPerPixel()) * (bits / 8);
    const std::size_t plane = std::size_t(dims[0]) * dims[1];
    const std::size_t frames = std::max(1u, dims[2]);
    const gdcm::SequenceOfFragments *fragments
        = reader.GetFile().GetDataSet().GetDataElement(pixelData).GetSequenceOfFragments();
    if (!fragments || fragments->GetNumberOfFragments() != frames)
        return RleSegments::Unknown;
    // More segments than an RLE header holds: the guard refuses such files.
    if (segments > 15)
        return RleSegments::Unknown;
    DcmRLEDecoder decoder(plane);
    for (std::size_t f = 0; f < frames; ++f) {
        const gdcm::ByteValue *bv = fragments->GetFragment(unsigned(f)).GetByteValue();
        if (!bv || bv->GetLength() < 64)
            return RleSegments::Damaged;
        const auto *data = reinterpret_cast<const unsigned char *>(bv->GetPointer());
        const std::size_t size = bv->GetLength();
        if (rleSegmentCount(data) != segments)
            return RleSegments::Damaged;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t begin = rleHeaderWord(data, 1 + s);
            const std::size_t end = s + 1 < segments ? std::size_t(rleHeaderWord(data, 2 + s)) : size;
            if (begin < 64 || begin >= end || end > size)
                return RleSegments::Damaged;
            if (unpackRleSegment(decoder, data, size, segments, s, plane) != RleFrame::Decoded)
                return RleSegments::Damaged;
        }
    }
    return RleSegments::Whole;
}

// The region reader's pixel read takes the photometric interpretation from the
// tag again and asserts inside GDCM on a value it does not know, where the
// header reader falls back to MONOCHROME2: such files take the series reader.
bool photometricKnown(const gdcm::File &file)
{
    const gdcm::Tag tag(0x0028, 0x0004);
    const gdcm::DataSet &ds = file.GetDataSet();
    if (!ds.FindDataElement(tag))
        return false;
    const gdcm::ByteValue *value = ds.GetDataElement(tag).GetByteValue();
    if (!value)
        return false;
    const std::string text(value->GetPointer(), value->GetLength());
    const auto type = gdcm::PhotometricInterpretation::GetPIType(text.c_str());
    return type != gdcm::PhotometricInterpretation::UNKNOWN && type != gdcm::PhotometricInterpretation::PI_END;
}

// Reads one file into its slice: decode, then (as GDCMImageIO::Read does) the
// rescale into the format gdcm::Rescaler picks, then the cast to T. The region
// reader reads the header, then decodes the pixel data once: ImageReader::Read
// decodes an encapsulated image a first time only to tell whether it is lossy.
template <class T>
zelSliceReadOutcome::Kind readSlice(const std::string &file, unsigned columns, unsigned rows, int format, T *slice,
                                    Scratch &scratch)
{
    gdcm::ImageRegionReader reader;
    reader.SetFileName(file.c_str());
    if (!reader.ReadInformation())
        return zelSliceReadOutcome::Unreadable;
    const gdcm::Image &image = reader.GetImage();
    // A stored format GDCM has no scalar type for fails ITK's DICOM IO as well.
    if (image.GetPixelFormat().GetScalarType() == gdcm::PixelFormat::UNKNOWN)
        return zelSliceReadOutcome::Unreadable;
    if (coveredFormat(image) != format || image.GetDimension(0) != columns || image.GetDimension(1) != rows ||
        !photometricKnown(reader.GetFile()))
        return zelSliceReadOutcome::NotCovered;
    const gdcm::PixelFormat &pf = image.GetPixelFormat();
    const std::size_t count = std::size_t(columns) * rows;
    gdcm::BoxRegion whole;
    whole.SetDomain(0, columns - 1, 0, rows - 1, 0, 0);
    reader.SetRegion(whole);
    const std::size_t length = reader.ComputeBufferLength();
    if (length != count * pf.GetPixelSize())
        return zelSliceReadOutcome::NotCovered;

    // The same values ImageReader gives its image (forced for every modality).
    const std::vector<double> is = gdcm::ImageHelper::GetRescaleInterceptSlopeValue(reader.GetFile());
    const double intercept = is.size() == 2 ? is[0] : 0.0, slope = is.size() == 2 ? is[1] : 1.0;
    const bool rescale = slope != 1.0 || intercept != 0.0;
    const bool rle = reader.GetFile().GetHeader().GetDataSetTransferSyntax() == gdcm::TransferSyntax::RLELossless;
    auto decode = [&](char *into) {
        if (rle) {
            switch (decodeRleFrame(file, count, pf.GetPixelSize(), into)) {
            case RleFrame::Decoded: return zelSliceReadOutcome::Read;
            case RleFrame::Unexpected: return zelSliceReadOutcome::NotCovered;
            case RleFrame::Damaged: return zelSliceReadOutcome::Unreadable;
            }
        }
        return reader.ReadIntoBuffer(into, length) ? zelSliceReadOutcome::Read : zelSliceReadOutcome::Unreadable;
    };
    if (!rescale && pf.GetScalarType() == scalarOf<T>())
        return decode(reinterpret_cast<char *>(slice));
    scratch.stored.resize(length);
    if (const auto kind = decode(scratch.stored.data()); kind != zelSliceReadOutcome::Read)
        return kind;
    if (!rescale)
        return castScalars(pf.GetScalarType(), scratch.stored.data(), count, slice) ? zelSliceReadOutcome::Read
                                                                                    : zelSliceReadOutcome::NotCovered;
    gdcm::Rescaler rescaler;
    rescaler.SetIntercept(intercept);
    rescaler.SetSlope(slope);
    rescaler.SetPixelFormat(pf);
    const Scalar out = rescaler.ComputeInterceptSlopePixelType();
    const std::size_t outBytes = gdcm::PixelFormat(out).GetPixelSize();
    if (outBytes == 0)
        return zelSliceReadOutcome::NotCovered;
    scratch.rescaled.resize(length * outBytes / pf.GetPixelSize());
    if (!rescaler.Rescale(scratch.rescaled.data(), scratch.stored.data(), length))
        return zelSliceReadOutcome::Unreadable;
    return castScalars(out, scratch.rescaled.data(), count, slice) ? zelSliceReadOutcome::Read
                                                                   : zelSliceReadOutcome::NotCovered;
}

std::size_t workerCount(std::size_t n, int threads)
{
    return std::max<std::size_t>(1, std::min<std::size_t>(n, std::size_t(std::max(1, threads))));
}

// GDCM's series helper, given headers read elsewhere: its own grouping (series
// UID plus the series details) and its own slice order.
class SeriesGrouping : public gdcm::SerieHelper
{
public:
    SeriesGrouping()
    {
        SetUseSeriesDetails(true);
        CreateDefaultUniqueSeriesIdentifier();
    }
    using gdcm::SerieHelper::AddFile;
};

} // namespace

std::size_t zelRunOnWorkers(std::size_t n, int threads, const std::function<bool(std::size_t, std::size_t)> &step)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> firstBad{kNone};
    auto work = [&](std::size_t worker) {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= n || i > firstBad.load())
                return;
            bool ok = false;
            try {
                ok = step(i, worker);
            } catch (...) {
                ok = false;
            }
            if (ok)
                continue;
            std::size_t seen = firstBad.load();
            while (i < seen && !firstBad.compare_exchange_weak(seen, i)) {
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workerCount(n, threads));
    try {
        for (std::size_t w = 1; w < workerCount(n, threads); ++w)
            pool.emplace_back(work, w);
    } catch (const std::system_error &) {
        // Fewer threads than asked for: the ones started and this one do the work.
    }
    work(0);
    for (std::thread &t : pool)
        t.join();
    return firstBad.load();
}

std::vector<std::string> zelFirstDicomSeries(const std::vector<std::string> &files, int threads)
{
    // Only the header is needed to group and sort: stop at the pixel data.
    std::vector<gdcm::SmartPointer<gdcm::FileWithName>> headers(files.size());
    zelRunOnWorkers(files.size(), threads, [&](std::size_t i, std::size_t) {
        gdcm::Reader reader;
        reader.SetFileName(files[i].c_str());
        const gdcm::Tag pixelData(0x7fe0, 0x0010);
        if (reader.ReadUpToTag(pixelData, {pixelData})) {
            headers[i] = new gdcm::FileWithName(reader.GetFile());
            headers[i]->filename = files[i];
        }
        return true;
    });
    std::vector<std::string> names;
    SeriesGrouping grouping;
    for (const auto &header : headers)
        if (header)
            grouping.AddFile(*header);
    gdcm::FileList *first = grouping.GetFirstSingleSerieUIDFileSet();
    if (!first || first->empty())
        return names;
    grouping.OrderFileList(first);
    for (const auto &file : *first)
        names.push_back(file->filename);
    return names;
}

std::string zelDicomFunctionalGroupText(const std::string &file, std::uint16_t group, std::uint16_t element)
{
    try {
        gdcm::Reader reader;
        reader.SetFileName(file.c_str());
        const gdcm::Tag pixelData(0x7fe0, 0x0010);
        if (!reader.ReadUpToTag(pixelData, {pixelData}))
            return {};
        const gdcm::DataSet &top = reader.GetFile().GetDataSet();
        const gdcm::Tag wanted(group, element);
        // The sequences stay held while their items are looked at.
        for (const gdcm::Tag &groups : {gdcm::Tag(0x5200, 0x9230), gdcm::Tag(0x5200, 0x9229)}) {
            if (!top.FindDataElement(groups))
                continue;
            const gdcm::SmartPointer<gdcm::SequenceOfItems> frames = top.GetDataElement(groups).GetValueAsSQ();
            if (!frames || frames->GetNumberOfItems() < 1)
                continue;
            const gdcm::DataSet &frame = frames->GetItem(1).GetNestedDataSet();
            for (const gdcm::DataElement &macro : frame.GetDES()) {
                const gdcm::VR vr = macro.GetVR();
                if (vr != gdcm::VR::SQ && vr != gdcm::VR::UN && vr != gdcm::VR::INVALID)
                    continue; // a macro is a sequence (of unknown VR in implicit files)
                const gdcm::SmartPointer<gdcm::SequenceOfItems> items = macro.GetValueAsSQ();
                if (!items || items->GetNumberOfItems() < 1)
                    continue;
                const gdcm::DataSet &attributes = items->GetItem(1).GetNestedDataSet();
                if (!attributes.FindDataElement(wanted))
                    continue;
                const gdcm::ByteValue *value = attributes.GetDataElement(wanted).GetByteValue();
                if (!value || !value->GetPointer())
                    continue;
                std::string text(value->GetPointer(), value->GetLength());
                while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
                    text.pop_back();
                return text;
            }
        }
    } catch (const std::exception &) {
    }
    return {};
}

bool zelDicomRleHeaderReadable(const std::string &file)
{
    // Our own walk first: other files never reach the region reader.
    if (zelDicomTransferSyntax(file) != gdcm::TransferSyntax::GetTSString(gdcm::TransferSyntax::RLELossless))
        return false;
    try {
        gdcm::ImageRegionReader reader;
        reader.SetFileName(file.c_str());
        return reader.ReadInformation()
            && reader.GetFile().GetHeader().GetDataSetTransferSyntax() == gdcm::TransferSyntax::RLELossless;
    } catch (const std::exception &) {
        return false;
    }
}

bool zelDicomRleSegmentsDamaged(const std::string &file)
{
    if (zelDicomTransferSyntax(file) != gdcm::TransferSyntax::GetTSString(gdcm::TransferSyntax::RLELossless))
        return false;
    try {
        return checkRleSegments(file) == RleSegments::Damaged;
    } catch (const std::exception &) {
        return false;
    }
}

std::string zelDicomCompressedPixelDamage(const std::string &file)
{
    if (zelDicomRleSegmentsDamaged(file))
        return "a damaged RLE segment";
    try {
        gdcm::ImageReader reader;
        reader.SetFileName(file.c_str());
        if (!reader.Read())
            return {};
        const gdcm::Image &image = reader.GetImage();
        const gdcm::TransferSyntax &syntax = image.GetTransferSyntax();
        if (!syntax.IsEncapsulated())
            return {};
        // The decode below is the one ITK's reader would make; a header that asks for
        // more than the import could hold fails the budget check there.
        const unsigned long length = image.GetBufferLength();
        if (length == 0 || length > (1ul << 31))
            return {};
        std::vector<char> buffer(length);
        return image.GetBuffer(buffer.data()) ? std::string() : std::string("compressed pixel data that does not decode");
    } catch (const std::exception &) {
        return {};
    }
}

int zelDicomPixelFormatOf(const std::string &file)
{
    try {
        gdcm::ImageReader reader;
        reader.SetFileName(file.c_str());
        if (!reader.Read())
            return -1;
        return coveredFormat(reader.GetImage());
    } catch (const std::exception &) {
        return -1;
    }
}

template <class T>
zelSliceReadOutcome zelReadDicomSlices(const std::vector<std::string> &files, unsigned columns, unsigned rows,
                                       int pixelFormat, T *volume, int threads)
{
    // ITK's DICOM IO reads slope and intercept of every modality; it sets this
    // process-wide switch on each read. Set here, before any worker runs.
    gdcm::ImageHelper::SetForceRescaleInterceptSlope(true);

    const std::size_t n = files.size();
    const std::size_t sliceVoxels = std::size_t(columns) * rows;
    std::vector<zelSliceReadOutcome::Kind> kinds(n, zelSliceReadOutcome::Read);
    // Each worker's buffers, needed only for slices that are rescaled or cast.
    std::vector<Scratch> scratch(workerCount(n, threads));
    const std::size_t bad = zelRunOnWorkers(n, threads, [&](std::size_t i, std::size_t worker) {
        kinds[i] = zelSliceReadOutcome::Unreadable; // should the read throw
        kinds[i] = readSlice(files[i], columns, rows, pixelFormat, volume + i * sliceVoxels, scratch[worker]);
        return kinds[i] == zelSliceReadOutcome::Read;
    });
    zelSliceReadOutcome outcome;
    if (bad != kNone) {
        outcome.index = bad;
        outcome.kind = kinds[bad];
    }
    return outcome;
}

template zelSliceReadOutcome zelReadDicomSlices<short>(const std::vector<std::string> &, unsigned, unsigned, int,
                                                       short *, int);
template zelSliceReadOutcome zelReadDicomSlices<unsigned short>(const std::vector<std::string> &, unsigned, unsigned,
                                                                int, unsigned short *, int);
template zelSliceReadOutcome zelReadDicomSlices<float>(const std::vector<std::string> &, unsigned, unsigned, int,
                                                       float *, int);

} // namespace TVX
