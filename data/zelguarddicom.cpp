// The DICOM guard: the few checks, made on a file's bytes before GDCM sees it,
// without which GDCM returns a wrong image or reads or writes past its buffers.
// Everything else a damaged file does to GDCM (aborts, asserts, hangs, leaks,
// huge allocations) happens in the file service's worker, which contains it;
// the fuzz build switches each rule off (QV_GUARD_OFF) to show what it protects.
#include "data/zelguarddicom.h"

#include "data/zelguardtable.h"
#include "data/zelvolumeguard.h"

#include <gdcmPhotometricInterpretation.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace TVX {

namespace {

// The rows of zelDicomGuardRules(), in its order.
enum Rule { PixelDataCut, PixelDataShort, Bits24, RleUnframed, Jpeg2000Size, Jpeg2000LosslessTest };

} // namespace

const std::vector<zelGuardRule> &zelDicomGuardRules()
{
    static const std::vector<zelGuardRule> rules = {
        {"dicom.pixel-data-cut", "pixel data cut: ", "fuzz_dicom_file/wrong-image-pixel-data-cut",
         "GDCM reads pixel data the file's end cuts as whole (\"Incomplete Pixel Data found\"): the last voxels "
         "of the image are made up, a wrong image"},
        {"dicom.pixel-data-short", "pixel data of ", "fuzz_dicom_file/crash-columns-of-several-values-past-pixel-data",
         "GDCM reads native pixel data shorter than the image and leaves the rest undefined: a wrong image"},
        {"dicom.bits-24", "24 bits allocated per sample", "fuzz_dicom_file/crash-24-bit-samples-no-photometric",
         "GDCM's raw decoder copies 24-bit samples past its buffer (heap-buffer-overflow)"},
        {"dicom.rle-unframed", "an RLE frame whose header does not frame its segments",
         "fuzz_dicom_file/crash-rle-segment-outside-the-frame",
         "GDCM's RLE decoder reads by the header's segment offsets, past its buffer"},
        {"dicom.jpeg2000-size", "a JPEG 2000 codestream of ",
         "fuzz_dicom_file/crash-jpeg2000-codestream-taller-than-the-image",
         "GDCM copies the decoded codestream into a buffer of the header's image size, past its end"},
        {"dicom.jpeg2000-lossless-test", "a JPEG 2000 header whose lengths take GDCM's lossless test past its data",
         "fuzz_dicom_file/crash-jpeg2000-start-of-data-lost-lossless-test-past-its-data",
         "GDCM's lossless test walks the marker segments by their lengths past the codestream's buffer"},
    };
    return rules;
}

namespace {

bool ruleOn(Rule rule)
{
    return zelGuardRuleOn(zelDicomGuardRules()[rule].id);
}

// The rule's reason followed by `detail`; the fuzz build logs each refusal to
// the file QV_GUARD_TRACE names, to tell which rule refused a corpus file.
bool refuse(std::string *reason, Rule rule, const std::string &detail = {})
{
    const zelGuardRule &row = zelDicomGuardRules()[rule];
    const std::string text = row.reason + detail;
#ifdef QV_GUARD_SWITCHES
    if (const char *trace = std::getenv("QV_GUARD_TRACE"))
        if (FILE *f = std::fopen(trace, "a")) {
            std::fprintf(f, "%s\t%s\n", row.id, text.c_str());
            std::fclose(f);
        }
#endif
    if (reason)
        *reason = text;
    return false;
}

// Reads a file in windows of at least 64 KiB, so a walk never holds more than that
// and can jump over element values.
class HeadReader
{
public:
    explicit HeadReader(const std::string &path) : m_in(path, std::ios::binary)
    {
        m_in.seekg(0, std::ios::end);
        m_size = m_in ? std::int64_t(m_in.tellg()) : -1;
        m_in.seekg(0);
    }
    // Over bytes held in memory (every range inside them is available).
    explicit HeadReader(std::vector<unsigned char> bytes) : m_size(std::int64_t(bytes.size())), m_data(std::move(bytes)) {}
    std::int64_t size() const { return m_size; }
    // Makes bytes [begin, end) available; false when the file is shorter.
    bool ensure(std::int64_t begin, std::int64_t end)
    {
        if (begin < 0 || end > m_size)
            return false;
        if (begin >= m_base && end <= m_base + std::int64_t(m_data.size()))
            return true;
        const std::int64_t length = std::min(std::max<std::int64_t>(end - begin, 65536), m_size - begin);
        m_data.resize(size_t(length));
        m_in.clear();
        m_in.seekg(begin);
        m_base = begin;
        if (!m_in.read(reinterpret_cast<char *>(m_data.data()), length)) {
            m_data.clear();
            return false;
        }
        return true;
    }
    const unsigned char *at(std::int64_t pos) const { return m_data.data() + (pos - m_base); }
    std::uint16_t u16(std::int64_t pos, bool bigEndian) const
    {
        const unsigned char *p = at(pos);
        return bigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::int64_t pos, bool bigEndian) const
    {
        const unsigned char *p = at(pos);
        return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                         : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }

private:
    std::ifstream m_in;
    std::int64_t m_size = -1;
    std::int64_t m_base = 0;
    std::vector<unsigned char> m_data;
};

// A value representation as GDCM reads one: any two printable characters.
bool isVr(const unsigned char *vr)
{
    return vr[0] >= 0x20 && vr[0] <= 0x7E && vr[1] >= 0x20 && vr[1] <= 0x7E;
}

bool vrIn(const unsigned char *vr, const char *kinds)
{
    for (; *kinds; kinds += 2)
        if (vr[0] == kinds[0] && vr[1] == kinds[1])
            return true;
    return false;
}

// The representations whose length is coded on 16 bits.
bool shortLengthVr(const unsigned char *vr)
{
    return vrIn(vr, "AEASATCSDADSDTFDFLISLOLTPNSHSLSSSTTMUIULUS");
}

// Two capital letters: how the first element of a data set without a named
// transfer syntax shows an explicit VR.
bool looksLikeVr(const unsigned char *vr)
{
    return vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
}

constexpr std::int64_t kUndefined = 0xFFFFFFFFll;

// Where a file's data set starts, after the file-meta group (always explicit VR
// little endian), the transfer syntax that group names, and the data set's
// encoding: the named one or, without a name, the one its first element shows.
struct MetaGroup
{
    bool looksDicom = false;
    bool hasGroup = false; // at least one (0002,xxxx) element
    std::int64_t pos = 0;
    std::string transferSyntax;
    bool error = false; // the group cannot be walked: where the data set starts is unknown
    bool deflated = false;
    bool native = true; // uncompressed pixel data
    bool explicitVr = true;
    bool bigEndian = false;
};

MetaGroup walkMetaGroup(HeadReader &head)
{
    MetaGroup meta;
    const std::int64_t size = head.size();
    std::int64_t &pos = meta.pos;
    if (head.ensure(0, 132) && std::memcmp(head.at(128), "DICM", 4) == 0) {
        meta.looksDicom = true;
        pos = 132;
    } else if (head.ensure(0, 4)) {
        const std::uint16_t le = head.u16(0, false), be = head.u16(0, true);
        meta.looksDicom = le == 0x0002 || le == 0x0008 || be == 0x0002 || be == 0x0008;
    }
    if (!meta.looksDicom)
        return meta;
    bool syntaxSeen = false;
    while (head.ensure(pos, pos + 8) && head.u16(pos, false) == 0x0002) {
        meta.hasGroup = true;
        const std::uint16_t element = head.u16(pos + 2, false);
        const unsigned char *vr = head.at(pos + 4);
        std::int64_t headerBytes = 8;
        std::int64_t length = head.u16(pos + 6, false);
        if (!isVr(vr)) {
            meta.error = true;
            return meta;
        }
        if (!shortLengthVr(vr)) {
            if (!head.ensure(pos, pos + 12)) {
                meta.error = true;
                return meta;
            }
            headerBytes = 12;
            length = head.u32(pos + 8, false);
        }
        if (length == kUndefined || pos + headerBytes + length > size) {
            meta.error = true;
            return meta;
        }
        const std::int64_t head256 = std::min<std::int64_t>(length, 256);
        // GDCM keeps the first of duplicate elements.
        if (element == 0x0010 && !syntaxSeen && head.ensure(pos, pos + headerBytes + head256)) {
            syntaxSeen = true;
            // Read as GDCM does, up to the first NUL whatever the length.
            const char *text = reinterpret_cast<const char *>(head.at(pos + headerBytes));
            meta.transferSyntax.assign(text, std::find(text, text + head256, '\0'));
            while (!meta.transferSyntax.empty() && meta.transferSyntax.back() == ' ')
                meta.transferSyntax.pop_back();
        }
        pos += headerBytes + length;
    }
    if (pos >= size) {
        meta.error = true;
        return meta;
    }
    const std::string &ts = meta.transferSyntax;
    const bool implicitLe = ts == "1.2.840.10008.1.2";
    meta.deflated = ts == "1.2.840.10008.1.2.1.99";
    meta.bigEndian = ts == "1.2.840.10008.1.2.2";
    meta.native = ts.empty() || implicitLe || meta.bigEndian || ts == "1.2.840.10008.1.2.1";
    meta.explicitVr = !implicitLe;
    if (ts.empty() && head.ensure(pos, pos + 8)) {
        // No transfer syntax named: the first element tells the encoding.
        meta.bigEndian = head.u16(pos, false) > 0x00FF && head.u16(pos, true) <= 0x00FF;
        meta.explicitVr = looksLikeVr(head.at(pos + 4));
    } else if (meta.explicitVr && head.ensure(pos, pos + 8) && !isVr(head.at(pos + 4))) {
        // An explicit syntax named, an implicit data set written: GDCM reads it so.
        meta.explicitVr = false;
    }
    return meta;
}

// One element header of the data set: where it starts, its tag, header bytes and
// value length.
struct Element
{
    std::int64_t pos = 0;
    std::uint16_t group = 0, element = 0;
    std::int64_t headerBytes = 8, length = 0;
    bool sequence = false; // of VR SQ, in an explicit VR data set
    std::uint32_t tag() const { return std::uint32_t(group) << 16 | element; }
    std::int64_t valuePos() const { return pos + headerBytes; }
};

// A walk of a data set's top-level elements in file order, in the encoding the
// file-meta group gives; a value of undefined length (a sequence, encapsulated
// pixel data) is skipped through its items to a bounded depth. It stops where
// the file ends or an element cannot be told.
class DataSetWalk
{
public:
    DataSetWalk(HeadReader &head, const MetaGroup &meta) : m_head(head), m_meta(meta) {}

    // Calls visit(element) for each top-level element until it returns false.
    template <class Visit>
    void run(Visit &&visit)
    {
        std::int64_t pos = m_meta.pos;
        Element e;
        while (m_head.ensure(pos, pos + 8) && readHeader(pos, e)) {
            if (!visit(static_cast<const Element &>(e)))
                return;
            if (e.length != kUndefined) {
                pos = e.valuePos() + e.length;
                continue;
            }
            if (encapsulated(e))
                m_fragments.clear();
            pos = skipNested(e.valuePos(), 0xE0DD, 0, encapsulated(e));
            if (pos < 0)
                return;
        }
    }

    // The items (value position, length) of the top-level encapsulated pixel data,
    // its basic offset table first.
    const std::vector<std::pair<std::int64_t, std::int64_t>> &fragments() const { return m_fragments; }

    // A 16-bit value in the data set's byte order.
    std::uint16_t u16(std::int64_t pos) const { return m_head.u16(pos, m_meta.bigEndian); }

private:
    bool readHeader(std::int64_t pos, Element &e)
    {
        const bool big = m_meta.bigEndian;
        e.pos = pos;
        e.group = m_head.u16(pos, big);
        e.element = m_head.u16(pos + 2, big);
        e.headerBytes = 8;
        const unsigned char *vr = m_head.at(pos + 4);
        e.sequence = false;
        if (e.group == 0xFFFE || !m_meta.explicitVr || !isVr(vr)) {
            e.length = m_head.u32(pos + 4, big);
            return true;
        }
        e.sequence = vr[0] == 'S' && vr[1] == 'Q';
        if (shortLengthVr(vr)) {
            e.length = m_head.u16(pos + 6, big);
            return true;
        }
        if (!m_head.ensure(pos, pos + 12))
            return false;
        e.headerBytes = 12;
        e.length = m_head.u32(pos + 8, big);
        return true;
    }

    // Pixel data of undefined length hold fragments (an icon's too, inside a sequence).
    static bool encapsulated(const Element &e) { return e.tag() == 0x7FE00010 && e.length == kUndefined && !e.sequence; }

    // Position after the delimiter (FFFE,delimiter) that closes the value starting
    // at pos; -1 when the file ends first or the nesting is too deep.
    std::int64_t skipNested(std::int64_t pos, std::uint16_t delimiter, int depth, bool fragments)
    {
        if (depth > 32)
            return -1;
        Element e;
        while (m_head.ensure(pos, pos + 8)) {
            if (!readHeader(pos, e))
                return -1;
            if (e.group == 0xFFFE && e.element == delimiter)
                return pos + 8;
            const bool item = e.group == 0xFFFE && e.element == 0xE000;
            if (fragments && depth == 0 && e.length != kUndefined)
                m_fragments.emplace_back(e.valuePos(), e.length);
            if (e.length == kUndefined) {
                pos = skipNested(e.valuePos(), item ? 0xE00D : 0xE0DD, depth + 1, encapsulated(e));
                if (pos < 0)
                    return -1;
            } else {
                pos = e.valuePos() + e.length;
            }
        }
        return -1;
    }

    HeadReader &m_head;
    const MetaGroup &m_meta;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_fragments;
};

std::string valueText(HeadReader &head, const Element &e)
{
    if (e.length == kUndefined || e.length > 4096 || !head.ensure(e.valuePos(), e.valuePos() + e.length))
        return {};
    std::string text(reinterpret_cast<const char *>(head.at(e.valuePos())), size_t(e.length));
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

// What GDCM's raw decoder sizes an image by: it reads rows x columns x frames x
// samples x bits allocated from the pixel data whatever its length. Each value is
// taken from its first top-level element (GDCM keeps the first of duplicates),
// the pixel data's length likewise.
class ImageElements
{
public:
    void take(HeadReader &head, const DataSetWalk &walk, const Element &e)
    {
        if (e.group == 0x7FE0 && e.element == 0x0010) {
            if (m_pixelBytes < 0)
                m_pixelBytes = e.length;
            // A file may hold more than one (an icon's first): none may be cut.
            const std::int64_t present = std::max<std::int64_t>(0, std::min(e.length, head.size() - e.valuePos()));
            if (e.length != kUndefined && present < e.length && m_cutBytes < 0) {
                m_cutBytes = e.length;
                m_cutPresent = present;
            }
            return;
        }
        if (e.group != 0x0028)
            return;
        if (e.element == 0x0004 && !m_photometricSeen) {
            m_photometricSeen = true;
            // GDCM treats an empty value as none; it reads the rest up to a NUL and
            // matches prefixes.
            if (e.length == 0)
                return;
            m_photometricGiven = true;
            std::string text;
            if (e.length != kUndefined && e.length <= 4096 && head.ensure(e.valuePos(), e.valuePos() + e.length))
                text.assign(reinterpret_cast<const char *>(head.at(e.valuePos())), size_t(e.length));
            m_photometric = gdcm::PhotometricInterpretation::GetPIType(text.c_str());
            return;
        }
        Slot slot;
        switch (e.element) {
        case 0x0002: slot = Samples; break;
        case 0x0008: slot = Frames; break;
        case 0x0010: slot = Rows; break;
        case 0x0011: slot = Columns; break;
        case 0x0100: slot = BitsAllocated; break;
        default: return;
        }
        if (m_seen & (1u << slot))
            return;
        m_seen |= 1u << slot;
        if (slot == Frames) {
            const std::string text = valueText(head, e);
            char *end = nullptr;
            const long long frames = std::strtoll(text.c_str(), &end, 10);
            m_frames = end == text.c_str() ? 1 : std::max(1ll, frames); // out of range: the limit
            return;
        }
        // GDCM takes the first value of a longer one, and the single byte of a
        // one-byte value as its low byte.
        std::int64_t *const fields[] = {&m_samples, nullptr, &m_rows, &m_columns, &m_bitsAllocated};
        if (e.length == 1 && head.ensure(e.valuePos(), e.valuePos() + 1)) {
            *fields[slot] = *head.at(e.valuePos());
            return;
        }
        if (e.length < 2 || e.length == kUndefined || !head.ensure(e.valuePos(), e.valuePos() + 2))
            return;
        *fields[slot] = walk.u16(e.valuePos());
    }

    // -1 when the data set has no top-level pixel data; kUndefined when encapsulated.
    std::int64_t pixelBytes() const { return m_pixelBytes; }
    // Pixel data of a defined length that the file's end cuts: its length and the
    // bytes of it the file holds.
    bool pixelDataCut() const { return m_cutBytes >= 0; }
    std::int64_t cutBytes() const { return m_cutBytes; }
    std::int64_t cutBytesPresent() const { return m_cutPresent; }
    std::int64_t bitsAllocated() const { return m_bitsAllocated; }
    std::int64_t samples() const { return m_samples; }
    std::int64_t frames() const { return m_frames; }
    std::int64_t rows() const { return m_rows; }
    std::int64_t columns() const { return m_columns; }

    // Samples per pixel to size the image by: GDCM takes the count of a photometric
    // interpretation it knows over the element's; the larger of the two.
    std::int64_t sizingSamples() const
    {
        using PI = gdcm::PhotometricInterpretation;
        const std::int64_t samples = std::max<std::int64_t>(m_samples, 1);
        if (m_photometricGiven && m_photometric != PI::UNKNOWN && m_photometric != PI::PI_END)
            return std::max<std::int64_t>(samples, PI(m_photometric).GetSamplesPerPixel());
        return samples;
    }

    // Bytes the stored image needs, -1 when rows, columns or bits allocated are
    // missing. GDCM's raw decoder turns YBR_FULL_422 data (two samples a pixel) into
    // full samples, 6 bytes from each 4, before copying the image out; it copies the
    // image's size whatever it made.
    double neededBytes() const
    {
        if (m_rows < 0 || m_columns < 0 || m_bitsAllocated < 0)
            return -1.0;
        const double image = std::ceil(double(m_rows) * double(m_columns) * double(m_frames) * double(sizingSamples())
                                       * double(m_bitsAllocated) / 8.0);
        if (m_photometricGiven && m_photometric == gdcm::PhotometricInterpretation::YBR_FULL_422)
            return 4.0 * std::ceil(image / 6.0);
        return image;
    }

    // Native pixel data of a defined length that cannot hold the image.
    bool pixelDataShort() const
    {
        const double needed = neededBytes();
        return m_pixelBytes >= 0 && m_pixelBytes != kUndefined && needed > 0 && double(m_pixelBytes) < needed;
    }

private:
    enum Slot : unsigned { Samples, Frames, Rows, Columns, BitsAllocated };
    unsigned m_seen = 0;
    bool m_photometricSeen = false, m_photometricGiven = false;
    std::int64_t m_rows = -1, m_columns = -1, m_bitsAllocated = -1, m_samples = 1, m_frames = 1;
    std::int64_t m_pixelBytes = -1, m_cutBytes = -1, m_cutPresent = 0;
    // MONOCHROME2 stands for an absent or empty value, which GDCM reads as such.
    gdcm::PhotometricInterpretation::PIType m_photometric = gdcm::PhotometricInterpretation::MONOCHROME2;
};

// The image elements of a file's data set up to its pixel data, for the files
// our walk reads (not deflated, not big endian); false for others.
bool readImageElements(const std::string &path, ImageElements &image)
{
    HeadReader head(path);
    if (head.size() <= 0)
        return false;
    const MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom || meta.error || meta.deflated || meta.bigEndian)
        return false;
    DataSetWalk walk(head, meta);
    walk.run([&](const Element &e) {
        image.take(head, walk, e);
        return e.tag() < 0x7FE00010;
    });
    return true;
}

} // namespace

std::string zelDicomTransferSyntax(const std::string &path)
{
    HeadReader head(path);
    if (head.size() <= 0)
        return {};
    const MetaGroup meta = walkMetaGroup(head);
    return meta.looksDicom && !meta.error ? meta.transferSyntax : std::string();
}

std::string zelDicomTagText(const std::string &path, std::uint16_t group, std::uint16_t element)
{
    HeadReader head(path);
    if (head.size() <= 0)
        return {};
    const MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom || meta.error || meta.deflated || meta.bigEndian)
        return {};
    const std::uint32_t wanted = std::uint32_t(group) << 16 | element;
    std::string text;
    DataSetWalk walk(head, meta);
    walk.run([&](const Element &e) {
        if (e.tag() == wanted)
            text = valueText(head, e);
        return e.tag() < wanted;
    });
    return text;
}

bool zelDicomPixelDataShort(const std::string &path)
{
    ImageElements image;
    return ruleOn(PixelDataShort) && readImageElements(path, image) && image.pixelDataShort();
}

namespace {

// Whether every frame of RLE pixel data is one fragment whose 64-byte header
// frames the segments the image needs (one per byte of a sample), in order, each
// of at least one byte. GDCM decodes every RLE image while reading its header and
// trusts these offsets and reads past its buffer by them.
bool rleFramesFramed(HeadReader &head, const ImageElements &image,
                     const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    if (items.empty() || std::int64_t(items.size()) - 1 != image.frames())
        return false;
    const std::uint64_t segments = std::uint64_t(image.samples()) * std::uint64_t(image.bitsAllocated() / 8);
    if (segments > 15)
        return false; // more than a header holds
    for (size_t i = 1; i < items.size(); ++i) {
        const auto [at, length] = items[i];
        if (length < 64 || !head.ensure(at, at + 64))
            return false;
        if (head.u32(at, false) != segments)
            return false;
        for (std::uint64_t k = 0; k < segments; ++k) {
            const std::int64_t begin = head.u32(at + 4 * std::int64_t(k + 1), false);
            const std::int64_t end = k + 1 < segments ? std::int64_t(head.u32(at + 4 * std::int64_t(k + 2), false)) : length;
            if (begin < 64 || begin >= end || end > length)
                return false;
        }
    }
    return true;
}


// Fragments read as one run of bytes, as GDCM joins them for a decode.
class JoinedFragments
{
public:
    JoinedFragments(HeadReader &head, std::vector<std::pair<std::int64_t, std::int64_t>> parts)
        : m_head(head), m_parts(std::move(parts))
    {
        for (const auto &part : m_parts) {
            m_starts.push_back(m_size);
            m_size += part.second;
        }
    }
    std::int64_t size() const { return m_size; }
    // Bytes [at, at + n) of the run (n <= 8) into `out`; false outside it or the file.
    bool read(std::int64_t at, int n, unsigned char *out)
    {
        if (at < 0 || n > m_size - at)
            return false;
        for (int i = 0; i < n; ++i) {
            const std::int64_t k = at + i;
            const size_t part = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), k) - m_starts.begin()) - 1;
            const std::int64_t pos = m_parts[part].first + (k - m_starts[part]);
            if (!m_head.ensure(pos, pos + 1))
                return false;
            out[i] = *m_head.at(pos);
        }
        return true;
    }
    std::uint64_t big(std::int64_t at, int n, bool &ok)
    {
        unsigned char b[8] = {};
        ok = ok && read(at, n, b);
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[i];
        return v;
    }

private:
    HeadReader &m_head;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_parts;
    std::vector<std::int64_t> m_starts;
    std::int64_t m_size = 0;
};

// Whether GDCM's lossless test of a JPEG 2000 codestream (run when it reads the
// header and on each decode) stays inside [at, end). It walks the marker segments
// from the start by their 16-bit lengths, a tile-part's header as any other, up to
// the first start of data or a COD segment (of which it reads 14 bytes) that
// decides; it counts the bytes left without a sign, so a length past the end sends
// it reading on past its buffer.
bool gdcmJ2kTestInside(JoinedFragments &bytes, std::int64_t at, std::int64_t end)
{
    std::int64_t left = end - at;
    bool ok = true;
    for (int n = 0; n < 65536 && left > 1; ++n) {
        const std::uint64_t marker = bytes.big(at, 2, ok);
        if (!ok)
            return false;
        left -= 2;
        if (marker == 0xFF93) // start of data
            return true;
        if (marker == 0xFF4F || marker == 0xFF92 || marker == 0xFFD9 || (marker >= 0xFF30 && marker <= 0xFF3F)) {
            at += 2;
            continue;
        }
        if (left <= 1)
            return true;
        const std::int64_t length = std::int64_t(bytes.big(at + 2, 2, ok));
        if (!ok)
            return false;
        if (length <= 1)
            return true;
        if (marker == 0xFF52) { // COD: multiple component transform and wavelet
            if (end - at < 14)
                return false;
            const std::uint64_t mct = bytes.big(at + 8, 1, ok), wavelet = bytes.big(at + 13, 1, ok);
            if (!ok)
                return false;
            if (mct > 1 || wavelet != 1)
                return true;
        }
        if (length > left)
            return false;
        at += 2 + length;
        left -= length;
    }
    return left <= 1;
}

// The same for a JP2 file: GDCM walks its boxes by their lengths (8 bytes less of
// what it has left a box, whatever the length), asserts on an extended length
// without its 8 bytes and on a codestream box of fewer than 8, and tests the
// codestream box's content by the length the box gives.
bool gdcmJp2TestInside(JoinedFragments &bytes, std::int64_t begin, std::int64_t end)
{
    if (end - begin <= 7)
        return true;
    bool ok = true;
    std::int64_t left = end - begin - 4;
    std::uint64_t length = bytes.big(begin, 4, ok);
    std::int64_t type = begin + 4;
    for (int n = 0; n < 65536 && ok; ++n) {
        unsigned char name[4];
        if (!bytes.read(type, 4, name))
            return false;
        std::int64_t after = left - 4, body = type + 4;
        if (length == 1) {
            if (after <= 7)
                return false;
            length = bytes.big(body, 8, ok) - 8;
            body = type + 12;
            after = left - 12;
        }
        if (std::memcmp(name, "jp2c", 4) == 0) {
            if (length == 0)
                length = std::uint64_t(end - body) + 8;
            return ok && length > 7 && length - 8 <= std::uint64_t(end - body)
                && gdcmJ2kTestInside(bytes, body, body + std::int64_t(length - 8));
        }
        if (after <= 3)
            return ok;
        if (length >= 8 && length - 8 > std::uint64_t(end - body))
            return false;
        const std::int64_t next = body + std::int64_t(length) - 8;
        left = after - 4;
        length = bytes.big(next, 4, ok);
        type = next + 4;
        if (left <= 3)
            return ok;
    }
    return false;
}

// Whether GDCM's lossless test stays inside each run of fragments it gives it:
// the first fragment (the header read), all fragments joined (the decode of one
// frame) and, when there is one per frame, each fragment (the decode of several).
bool gdcmJpeg2000TestsInside(HeadReader &head, const ImageElements &image,
                             const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    if (items.size() < 2)
        return true;
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> runs{{items[1]}};
    if (image.frames() <= 1 && items.size() > 2)
        runs.emplace_back(items.begin() + 1, items.end());
    if (image.frames() > 1 && std::int64_t(items.size()) - 1 == image.frames())
        for (size_t k = 2; k < items.size(); ++k)
            runs.push_back({items[k]});
    static const unsigned char jp2[8] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    for (auto &run : runs) {
        JoinedFragments bytes(head, std::move(run));
        unsigned char start[8] = {};
        if (!bytes.read(0, int(std::min<std::int64_t>(8, bytes.size())), start))
            continue;
        if (bytes.size() >= 8 && std::memcmp(start, jp2, 8) == 0) {
            if (!gdcmJp2TestInside(bytes, 0, bytes.size()))
                return false;
        } else if (start[0] == 0xFF && start[1] == 0x4F && !gdcmJ2kTestInside(bytes, 0, bytes.size())) {
            return false;
        }
    }
    return true;
}


// The signature box a JP2 file starts with.
constexpr unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// The first codestream whose size (SIZ) differs from the image of the header, as
// "W x H pixels of C components for an image of ...", or "": GDCM copies each
// decoded frame into a buffer of the header's size. Read from every fragment that
// starts a codestream, bare or in a JP2 file's contiguous-codestream box.
std::string jpeg2000SizeMismatch(HeadReader &head, const ImageElements &image,
                                 const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    for (size_t i = 1; i < items.size(); ++i) {
        std::int64_t at = items[i].first;
        const std::int64_t end = at + items[i].second;
        if (!head.ensure(at, std::min(end, at + 12)))
            continue;
        if (end - at >= 12 && std::memcmp(head.at(at), kJp2Signature, 12) == 0) {
            // Boxes up to the codestream's: length, type (a length of 1: 64 bits follow).
            std::int64_t box = at;
            at = -1;
            for (int n = 0; n < 64 && box + 8 <= end && head.ensure(box, box + 16 <= end ? box + 16 : box + 8); ++n) {
                std::int64_t length = head.u32(box, true);
                std::int64_t header = 8;
                if (length == 1) {
                    if (box + 16 > end)
                        break;
                    const std::uint64_t high = head.u32(box + 8, true), low = head.u32(box + 12, true);
                    length = high > 0x7FFFFFFF ? end - box : std::int64_t(high << 32 | low);
                    header = 16;
                } else if (length == 0) {
                    length = end - box;
                }
                if (std::memcmp(head.at(box + 4), "jp2c", 4) == 0) {
                    at = box + header;
                    break;
                }
                if (length < header)
                    break;
                box += length;
            }
            if (at < 0)
                continue;
        }
        // SOC, SIZ: Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz ... Csiz.
        if (at + 42 > end || !head.ensure(at, at + 42))
            continue;
        const unsigned char *p = head.at(at);
        if (!(p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51))
            continue;
        const std::int64_t width = std::int64_t(head.u32(at + 8, true)) - head.u32(at + 16, true);
        const std::int64_t height = std::int64_t(head.u32(at + 12, true)) - head.u32(at + 20, true);
        const std::int64_t components = head.u16(at + 40, true);
        if (width != image.columns() || height != image.rows() || components != image.samples())
            return std::to_string(width) + " x " + std::to_string(height) + " pixels of " + std::to_string(components)
                + " components for an image of " + std::to_string(image.columns()) + " x "
                + std::to_string(image.rows()) + " pixels of " + std::to_string(image.samples()) + " samples";
    }
    return {};
}

// The file up to its data set, then the data set inflated (raw deflate, as the
// deflated syntax writes it); "" in `why` when it inflates within the bound.
std::vector<unsigned char> inflatedFile(HeadReader &head, std::int64_t dataSet, std::string &why)
{
    constexpr std::size_t kMaxInflated = std::size_t(1) << 30;
    std::vector<unsigned char> out;
    if (!head.ensure(0, dataSet)) {
        why = "unreadable file";
        return out;
    }
    out.assign(head.at(0), head.at(0) + dataSet);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        why = "no inflater";
        return out;
    }
    unsigned char chunk[65536];
    int rc = Z_OK;
    for (std::int64_t at = dataSet; at < head.size() && rc != Z_STREAM_END;) {
        const std::int64_t end = std::min<std::int64_t>(head.size(), at + 65536);
        if (!head.ensure(at, end)) {
            why = "unreadable file";
            break;
        }
        z.next_in = const_cast<unsigned char *>(head.at(at));
        z.avail_in = unsigned(end - at);
        at = end;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                why = "a deflated data set that does not inflate";
                break;
            }
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
            if (out.size() - std::size_t(dataSet) > kMaxInflated) {
                why = "a deflated data set of more than 1 GiB";
                break;
            }
        } while (z.avail_out == 0 && rc != Z_STREAM_END);
        if (!why.empty())
            break;
    }
    inflateEnd(&z);
    return out;
}


bool isJpeg2000(const std::string &syntax)
{
    return syntax == "1.2.840.10008.1.2.4.90" || syntax == "1.2.840.10008.1.2.4.91"
        || syntax == "1.2.840.10008.1.2.4.92" || syntax == "1.2.840.10008.1.2.4.93";
}

bool dataSetPasses(HeadReader &head, const MetaGroup &meta, std::string *reason)
{
    ImageElements image;
    DataSetWalk walk(head, meta);
    walk.run([&](const Element &e) {
        image.take(head, walk, e);
        return true;
    });
    if (ruleOn(PixelDataCut) && image.pixelDataCut())
        return refuse(reason, PixelDataCut,
                      std::to_string(image.cutBytes()) + " bytes needed, " + std::to_string(image.cutBytesPresent())
                          + " present");
    if (ruleOn(Bits24) && image.bitsAllocated() == 24)
        return refuse(reason, Bits24);
    if (ruleOn(RleUnframed) && meta.transferSyntax == "1.2.840.10008.1.2.5"
        && !rleFramesFramed(head, image, walk.fragments()))
        return refuse(reason, RleUnframed);
    if (isJpeg2000(meta.transferSyntax)) {
        if (ruleOn(Jpeg2000Size))
            if (const std::string mismatch = jpeg2000SizeMismatch(head, image, walk.fragments()); !mismatch.empty())
                return refuse(reason, Jpeg2000Size, mismatch);
        if (ruleOn(Jpeg2000LosslessTest) && !gdcmJpeg2000TestsInside(head, image, walk.fragments()))
            return refuse(reason, Jpeg2000LosslessTest);
    }
    if (ruleOn(PixelDataShort) && meta.native && image.pixelDataShort())
        return refuse(reason, PixelDataShort,
                      std::to_string(image.pixelBytes()) + " bytes for an image of "
                          + std::to_string(std::int64_t(std::min(image.neededBytes(), 9.0e18))) + " bytes");
    return true;
}

} // namespace

bool zelDicomGuardPasses(const std::string &path, std::string *reason)
{
    HeadReader head(path);
    if (head.size() <= 0)
        return true;
    MetaGroup meta = walkMetaGroup(head);
    // A file-meta group our walk cannot follow is GDCM's to refuse.
    if (!meta.looksDicom || meta.error)
        return true;
    if (!meta.deflated)
        return dataSetPasses(head, meta, reason);
    // GDCM inflates the data set and reads it as any explicit little-endian one; one
    // that does not inflate is GDCM's to refuse.
    std::string why;
    HeadReader inflated(inflatedFile(head, meta.pos, why));
    if (!why.empty())
        return true;
    meta.deflated = false;
    meta.native = true;
    meta.bigEndian = false;
    meta.explicitVr = !inflated.ensure(meta.pos, meta.pos + 8) || isVr(inflated.at(meta.pos + 4));
    return dataSetPasses(inflated, meta, reason);
}

} // namespace TVX
