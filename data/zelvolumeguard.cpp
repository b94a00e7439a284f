#include "data/zelvolumeguard.h"

#include "data/zeldicomslices.h"

#include "platform/zelmemory.h"

#include <QFile>
#include <gdcmMediaStorage.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmPixelFormat.h>
#include <gdcmRescaler.h>

#include <vtkDataArray.h>

// The header reader GDCM calls, deprecated in CharLS 2.4: the same verdict as GDCM's.
#define CHARLS_NO_DEPRECATED_WARNING
#include <charls/charls.h>
// ITK carries an OpenJPEG of its own under the same name.
#include <openjpeg-2.5/openjpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace TVX {

bool zelCheckVoxelBudget(const std::int64_t dims[3], int components, int componentBytes,
                         zelVoxelBudget &budget, std::string &reason)
{
    constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < 3; ++i) {
        if (dims[i] < 1) {
            reason = "dimension " + std::to_string(i) + " is " + std::to_string(dims[i]);
            return false;
        }
    }
    if (components < 1 || componentBytes < 1) {
        reason = "no voxel type";
        return false;
    }
    std::int64_t voxels = 1;
    for (int i = 0; i < 3; ++i) {
        if (voxels > maxCount / dims[i]) {
            reason = "the voxel count " + std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " x "
                + std::to_string(dims[2]) + " overflows";
            return false;
        }
        voxels *= dims[i];
    }
    const std::int64_t perVoxel = std::int64_t(components) * componentBytes;
    if (voxels > maxCount / (perVoxel + 2)) {
        reason = "the voxel bytes of " + std::to_string(voxels) + " voxels overflow";
        return false;
    }
    budget.voxels = voxels;
    budget.fileBytes = voxels * perVoxel;
    budget.totalBytes = budget.fileBytes + voxels * 2;
    const qint64 physical = physicalMemoryBytes();
    if (physical > 0 && budget.totalBytes > physical) {
        reason = "the volume needs " + std::to_string(budget.totalBytes)
            + " bytes with its 16-bit copy, more than the physical memory of " + std::to_string(physical)
            + " bytes";
        return false;
    }
    return true;
}

int zelVtkScalarSize(int vtkScalarType)
{
    return vtkScalarType > 0 ? vtkDataArray::GetDataTypeSize(vtkScalarType) : 0;
}

std::int64_t zelAnalyzeVoxelOffset(const std::string &headerPath)
{
    unsigned char header[348];
    std::ifstream in(headerPath, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(header), sizeof header))
        return 0;
    std::uint32_t sizeLe = 0;
    std::memcpy(&sizeLe, header, 4);
    const bool swap = sizeLe != 348;
    unsigned char raw[4];
    std::memcpy(raw, header + 108, 4);
    if (swap)
        std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
    float offset = 0.0f;
    std::memcpy(&offset, raw, 4);
    if (!(offset > 0.0f) || offset > 1.0e12f)
        return 0;
    return std::int64_t(offset);
}

namespace {

// Reads a file in windows of at least 64 KiB, so the scan for the pixel-data tag
// never holds more than that and can jump over element values.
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

// A value representation in the data set as GDCM reads one: any two printable
// characters, an unknown pair counting as UN (a 32-bit length after two reserved
// bytes); anything else is none, and the element is read as implicit.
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

// The file-meta group takes only the standard representations: GDCM asserts on
// any other there.
bool knownVr(const unsigned char *vr)
{
    return shortLengthVr(vr) || vrIn(vr, "OBODOFOLOVOWSQSVUCUNURUTUV");
}

// Two capital letters: how the first element of a data set without a named
// transfer syntax shows an explicit VR.
bool looksLikeVr(const unsigned char *vr)
{
    return vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
}

bool fail(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
    return false;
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
    std::string mediaStorage; // its SOP class (0002,0002), up to 256 bytes as written
    const char *error = nullptr; // set when the group itself is damaged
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
    bool syntaxSeen = false, classSeen = false;
    while (head.ensure(pos, pos + 8) && head.u16(pos, false) == 0x0002) {
        meta.hasGroup = true;
        const std::uint16_t element = head.u16(pos + 2, false);
        const unsigned char *vr = head.at(pos + 4);
        if (!isVr(vr)) {
            meta.error = "file-meta element without a value representation";
            return meta;
        }
        if (!knownVr(vr)) {
            meta.error = "file-meta element of an unknown value representation";
            return meta;
        }
        // The group holds no sequences; GDCM asserts on one.
        if (vrIn(vr, "SQ")) {
            meta.error = "file-meta element of VR SQ";
            return meta;
        }
        std::int64_t headerBytes = 8;
        std::int64_t length = head.u16(pos + 6, false);
        if (!shortLengthVr(vr)) {
            if (!head.ensure(pos, pos + 12)) {
                meta.error = "file-meta element header cut";
                return meta;
            }
            headerBytes = 12;
            length = head.u32(pos + 8, false);
            if (length == kUndefined) {
                meta.error = "file-meta element of undefined length";
                return meta;
            }
        }
        if (pos + headerBytes + length > size) {
            meta.error = "file-meta element runs past the end of the file";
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
        if (element == 0x0002 && !classSeen && head.ensure(pos, pos + headerBytes + head256)) {
            classSeen = true;
            meta.mediaStorage.assign(reinterpret_cast<const char *>(head.at(pos + headerBytes)), size_t(head256));
        }
        pos += headerBytes + length;
    }
    if (pos >= size) {
        meta.error = "no data set after the file-meta group";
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
    bool noVr = false; // in an explicit VR data set, two bytes that are no VR
    char vr[3] = {};   // as written, in an explicit VR data set; else empty
    std::uint32_t tag() const { return std::uint32_t(group) << 16 | element; }
    std::int64_t valuePos() const { return pos + headerBytes; }
};

// The one walk of a data set: its top-level elements in file order, in the
// encoding the file-meta group gives. A value of undefined length (sequence,
// encapsulated pixel data) is skipped through its items to a bounded depth, each
// nested element checked to lie inside the file.
class DataSetWalk
{
public:
    enum class End { Complete, Stopped, PastEnd, NoVr, Undecided, Asserts, NotAnItem };

    // `strict`: stop at an element without a VR (NoVr); else read its length as implicit.
    DataSetWalk(HeadReader &head, const MetaGroup &meta, bool strict = false)
        : m_head(head), m_meta(meta), m_strict(strict)
    {
    }

    // Calls visit(element) for each top-level element until it returns false.
    // PastEnd when an element, or one nested in it, runs past the end of the file
    // (GDCM allocates by the length it reads); NoVr when an element of an explicit
    // VR data set has none (GDCM then reads the file again in other encodings, by
    // lengths no walk can foresee); Undecided when the next element cannot be told;
    // Asserts (strict walks) when GDCM asserts on reading an element's value;
    // NotAnItem (strict walks) when a sequence or encapsulated pixel data holds
    // something other than items (GDCM then reads the file again in other
    // encodings, allocating by whatever lengths that finds).
    template <class Visit>
    End run(Visit &&visit)
    {
        std::int64_t pos = m_meta.pos;
        Element e;
        while (m_head.ensure(pos, pos + 8)) {
            if (!readHeader(pos, e)) {
                // A long header cut by the end of the file.
                m_trailingBytes = m_head.size() - pos;
                return End::Complete;
            }
            if (e.noVr && m_strict)
                return End::NoVr;
            if (m_strict && gdcmAssertsOnValue(e))
                return End::Asserts;
            if (!visit(static_cast<const Element &>(e)))
                return End::Stopped;
            if (e.length == kUndefined || (m_strict && sequence(e))) {
                const std::int64_t end = e.length == kUndefined ? -1 : e.valuePos() + e.length;
                if (end > m_head.size()) {
                    m_pastEndLength = e.length;
                    return End::PastEnd;
                }
                if (encapsulated(e))
                    m_fragments.clear();
                pos = m_strict && e.length == kUndefined && readAsUn(e) ? skipUndefinedUn(e, 0)
                                                                         : skipNested(e.valuePos(), 0xE0DD, 0, end, encapsulated(e));
                if (pos == kPastEnd) {
                    m_pastEndLength = -1;
                    return End::PastEnd;
                }
                if (pos == kNoVr)
                    return End::NoVr;
                if (pos == kAsserts)
                    return End::Asserts;
                if (pos == kNotAnItem)
                    return End::NotAnItem;
                if (pos < 0)
                    return End::Undecided;
                if (end >= 0)
                    pos = end;
                continue;
            }
            pos = e.valuePos() + e.length;
            if (pos > m_head.size()) {
                m_pastEndLength = e.length;
                return End::PastEnd;
            }
        }
        m_trailingBytes = std::max<std::int64_t>(0, m_head.size() - pos);
        return End::Complete;
    }

    // After End::Complete: the bytes after the last whole element (fewer than a header).
    std::int64_t trailingBytes() const { return m_trailingBytes; }

    // After End::PastEnd: the top-level element's length, -1 for a nested one.
    std::int64_t pastEndLength() const { return m_pastEndLength; }

    // The items (value position, length) of the top-level encapsulated pixel data,
    // its basic offset table first.
    const std::vector<std::pair<std::int64_t, std::int64_t>> &fragments() const { return m_fragments; }

    // After End::Asserts: the element, as "(gggg,eeee) of VR XX and undefined length".
    const std::string &assertingElement() const { return m_asserting; }

    // A 16-bit value in the data set's byte order.
    std::uint16_t u16(std::int64_t pos) const { return m_head.u16(pos, m_meta.bigEndian); }

    // After a strict walk: whether a UN sequence reads only as implicit VR in a file
    // GDCM reads a second time as explicit VR throughout (because another UN
    // sequence's items do not read as implicit VR): that second read takes the
    // first apart by other lengths.
    bool unSequencesDisagree() const { return m_implicitOnlyUn && m_explicitRetry; }

private:
    static constexpr std::int64_t kPastEnd = -2;
    static constexpr std::int64_t kNoVr = -3;
    static constexpr std::int64_t kAsserts = -4;
    static constexpr std::int64_t kNotAnItem = -5;
    static constexpr std::int64_t kStops = -6;

    // An element GDCM reads as UN: of VR UN or of one it does not know, but pixel
    // data (whose undefined length means fragments).
    static bool readAsUn(const Element &e)
    {
        const auto *vr = reinterpret_cast<const unsigned char *>(e.vr);
        return e.vr[0] && (vrIn(vr, "UN") || !knownVr(vr)) && !encapsulated(e);
    }

    // GDCM reads the items of a UN element of undefined length as implicit VR
    // first (their standard encoding), allocating each value by the length it reads
    // so; when that read gives up it reads the whole file again as explicit VR. The
    // position after the element's value, or an error.
    std::int64_t skipUndefinedUn(const Element &e, int depth)
    {
        const std::int64_t implicitEnd = implicitItems(e.valuePos(), depth + 1);
        if (implicitEnd == kAsserts) {
            char text[96];
            std::snprintf(text, sizeof text, "(%04X,%04X) of VR %s whose implicit VR items the file ends inside",
                          unsigned(e.group), unsigned(e.element), e.vr);
            m_asserting = text;
        }
        if (implicitEnd == kPastEnd || implicitEnd == kAsserts)
            return implicitEnd;
        if (implicitEnd == kStops) {
            m_explicitRetry = true;
            return skipNested(e.valuePos(), 0xE0DD, depth + 1);
        }
        if (skipNested(e.valuePos(), 0xE0DD, depth + 1) != implicitEnd)
            m_implicitOnlyUn = true;
        return implicitEnd;
    }

    // The items of a sequence read as implicit VR, as GDCM reads a UN sequence's:
    // the position after its delimiter; kStops where GDCM gives up (anything but an
    // item, the end of the file), kPastEnd at a value past the end of the file,
    // kAsserts at an item of undefined length the file ends inside.
    std::int64_t implicitItems(std::int64_t pos, int depth)
    {
        if (depth > 32)
            return kPastEnd;
        const bool big = m_meta.bigEndian;
        for (;;) {
            if (!m_head.ensure(pos, pos + 8))
                return kStops;
            const std::uint16_t group = m_head.u16(pos, big), element = m_head.u16(pos + 2, big);
            const std::int64_t length = m_head.u32(pos + 4, big);
            if (group == 0xFFFE && element == 0xE0DD)
                return pos + 8;
            if (group != 0xFFFE || element != 0xE000)
                return kStops;
            pos = implicitElements(pos + 8, length == kUndefined ? -1 : pos + 8 + length, depth + 1);
            if (pos < 0)
                return pos;
        }
    }

    // The elements of an item read as implicit VR, up to `end` or, for an item of
    // undefined length (end < 0), its delimiter.
    std::int64_t implicitElements(std::int64_t pos, std::int64_t end, int depth)
    {
        if (depth > 32)
            return kPastEnd;
        const bool big = m_meta.bigEndian;
        while (end < 0 || pos < end) {
            if (!m_head.ensure(pos, pos + 8))
                return end < 0 ? kAsserts : kStops;
            const std::uint16_t group = m_head.u16(pos, big), element = m_head.u16(pos + 2, big);
            const std::int64_t length = m_head.u32(pos + 4, big);
            if (group == 0xFFFE)
                return end < 0 && element == 0xE00D ? pos + 8 : kStops;
            if (length == kUndefined) {
                pos = implicitItems(pos + 8, depth + 1);
                if (pos < 0)
                    return pos;
                continue;
            }
            if (pos + 8 + length > m_head.size())
                return kPastEnd;
            pos += 8 + length;
        }
        return pos == end ? pos : kStops;
    }

    // GDCM's explicit VR element read (ExplicitDataElement::ReadValue) asserts on a
    // value that is not empty and is a sequence under the Pixel Data tag, or of
    // undefined length with a VR other than SQ and UN (OB and OW too under the Pixel
    // Data tag, for its fragments). GDCM reads a pair of printable characters it
    // does not know as UN.
    bool gdcmAssertsOnValue(const Element &e)
    {
        if (!e.vr[0] || e.length == 0)
            return false;
        const auto *vr = reinterpret_cast<const unsigned char *>(e.vr);
        const bool pixelData = e.tag() == 0x7FE00010;
        const bool sequence = vrIn(vr, "SQ");
        const bool unknown = vrIn(vr, "UN") || !knownVr(vr);
        bool asserts = false;
        if (sequence)
            asserts = pixelData;
        else if (e.length == kUndefined)
            asserts = !unknown && !(pixelData && vrIn(vr, "OBOW"));
        if (asserts) {
            char text[80];
            std::snprintf(text, sizeof text, "(%04X,%04X) of VR %s and %s length", unsigned(e.group),
                          unsigned(e.element), e.vr, e.length == kUndefined ? "undefined" : "defined");
            m_asserting = text;
        }
        return asserts;
    }

    bool readHeader(std::int64_t pos, Element &e)
    {
        const bool big = m_meta.bigEndian;
        e.pos = pos;
        e.group = m_head.u16(pos, big);
        e.element = m_head.u16(pos + 2, big);
        e.headerBytes = 8;
        const unsigned char *vr = m_head.at(pos + 4);
        e.noVr = m_meta.explicitVr && e.group != 0xFFFE && !isVr(vr);
        e.vr[0] = e.vr[1] = '\0';
        if (e.group == 0xFFFE || !m_meta.explicitVr || !isVr(vr)) {
            e.length = m_head.u32(pos + 4, big);
            return true;
        }
        e.vr[0] = char(vr[0]);
        e.vr[1] = char(vr[1]);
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

    static bool sequence(const Element &e) { return e.vr[0] == 'S' && e.vr[1] == 'Q'; }
    // Pixel data of undefined length hold fragments (an icon's too, inside a sequence).
    static bool encapsulated(const Element &e) { return e.tag() == 0x7FE00010 && e.length == kUndefined && !sequence(e); }

    // Position after the delimiter (FFFE,delimiter) that closes the value starting
    // at pos, or, for a value of defined length, after its last element before
    // `end`; kPastEnd when an element in it runs past the end of the file, kNoVr
    // when one has no VR, kNotAnItem when a sequence or fragments hold something
    // other than items, or -1. Strict walks look into items and sequences of
    // defined length too (GDCM parses them), but never into fragments.
    std::int64_t skipNested(std::int64_t pos, std::uint16_t delimiter, int depth, std::int64_t end = -1,
                            bool fragments = false)
    {
        if (depth > 32)
            return -1;
        Element e;
        while ((end < 0 || pos < end) && m_head.ensure(pos, pos + 8)) {
            if (!readHeader(pos, e))
                return -1;
            if (e.group == 0xFFFE && e.element == delimiter) {
                // GDCM reads a length on the delimiter of fragments as a value to
                // allocate (past the end it is gigabytes from a small file), then
                // asserts that it was none.
                if (m_strict && e.length != 0 && e.valuePos() + e.length > m_head.size())
                    return kPastEnd;
                if (m_strict && e.length != 0 && fragments) {
                    m_asserting = "(FFFE,E0DD) of length " + std::to_string(e.length) + " closing encapsulated pixel data";
                    return kAsserts;
                }
                return pos + 8;
            }
            const bool item = e.group == 0xFFFE && e.element == 0xE000;
            if (m_strict && delimiter == 0xE0DD && !item)
                return kNotAnItem;
            if (fragments && depth == 0 && e.length != kUndefined)
                m_fragments.emplace_back(e.valuePos(), e.length);
            if (e.noVr && m_strict)
                return kNoVr;
            if (m_strict && gdcmAssertsOnValue(e))
                return kAsserts;
            if (m_strict && e.length == kUndefined && readAsUn(e)) {
                pos = skipUndefinedUn(e, depth);
                if (pos < 0)
                    return pos;
            } else if (e.length == kUndefined) {
                pos = skipNested(e.valuePos(), item ? 0xE00D : 0xE0DD, depth + 1, -1, encapsulated(e));
                if (pos < 0)
                    return pos;
            } else {
                const std::int64_t next = e.valuePos() + e.length;
                if (next > m_head.size())
                    return kPastEnd;
                if (m_strict && e.length > 0 && ((item && !fragments) || sequence(e))) {
                    const std::int64_t inner = skipNested(e.valuePos(), item ? 0xE00D : 0xE0DD, depth + 1, next);
                    if (inner < 0)
                        return inner;
                }
                pos = next;
            }
        }
        if (end >= 0 && pos >= end)
            return pos;
        // GDCM asserts on an item of undefined length, or fragments, that the file
        // ends inside.
        if (m_strict && (delimiter == 0xE00D || fragments))
            return kPastEnd;
        return -1;
    }

    HeadReader &m_head;
    const MetaGroup &m_meta;
    bool m_strict;
    std::int64_t m_pastEndLength = 0;
    std::int64_t m_trailingBytes = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_fragments;
    std::string m_asserting;
    bool m_implicitOnlyUn = false, m_explicitRetry = false;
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

// A decimal string's value as a number: optional spaces and sign, digits with an
// optional decimal point (or a point and digits), an optional exponent.
bool decimalNumber(std::string_view text)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i > from;
    };
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i == text.size();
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
        checkVr(e);
        if (e.group == 0x0008 && e.element == 0x0010) {
            if (m_recognitionSeen)
                return;
            m_recognitionSeen = true;
            const std::int64_t length = std::min<std::int64_t>(e.length, 64);
            if (e.length != kUndefined && length > 0 && head.ensure(e.valuePos(), e.valuePos() + length))
                m_recognition.assign(reinterpret_cast<const char *>(head.at(e.valuePos())), size_t(length));
            m_recognitionLength = e.length;
            return;
        }
        if (e.group == 0x0008 && e.element == 0x0016) {
            if (m_sopClassSeen)
                return;
            m_sopClassSeen = true;
            m_sopClassSequence = e.length == kUndefined || std::strcmp(e.vr, "SQ") == 0;
            const std::int64_t length = std::min<std::int64_t>(e.length, 256);
            if (!m_sopClassSequence && length > 0 && head.ensure(e.valuePos(), e.valuePos() + length))
                m_sopClass.assign(reinterpret_cast<const char *>(head.at(e.valuePos())), size_t(length));
            return;
        }
        if (e.group == 0x7FE0 && e.element == 0x0010) {
            if (m_pixelBytes < 0)
                m_pixelBytes = e.length;
            return;
        }
        if (e.group == 0x3004 && e.element == 0x000C) {
            // GDCM keeps the first of repeated elements.
            if (m_gridFrameOffsets)
                return;
            m_gridFrameOffsets = true;
            // Its values as GDCM counts them: one more than its backslashes, as long
            // as each is a number (GDCM's parse counts others its own way, stopping
            // at some, and then reads fewer offsets than the frames need).
            m_gridFrameOffsetValues = 0;
            if (e.length != kUndefined && e.length > 0) {
                std::string token;
                bool tokenTooLong = false;
                const auto endValue = [&] {
                    if (tokenTooLong || !decimalNumber(token))
                        m_gridFrameOffsetsNumbers = false;
                    ++m_gridFrameOffsetValues;
                    token.clear();
                    tokenTooLong = false;
                };
                for (std::int64_t at = e.valuePos(), end = e.valuePos() + e.length; at < end;) {
                    const std::int64_t to = std::min<std::int64_t>(end, at + 65536);
                    if (!head.ensure(at, to))
                        break;
                    for (const unsigned char *c = head.at(at), *stop = head.at(at) + (to - at); c != stop; ++c) {
                        if (*c == '\\')
                            endValue();
                        else if (token.size() < 64)
                            token += char(*c);
                        else
                            tokenTooLong = true;
                    }
                    at = to;
                }
                // The last value without the padding of the element.
                while (!token.empty() && (token.back() == ' ' || token.back() == '\0'))
                    token.pop_back();
                endValue();
            }
        }
        if (e.group != 0x0028)
            return;
        if (e.element == 0x1101)
            m_paletteDescriptor = true;
        if ((e.element == 0x1052 || e.element == 0x1053) && firstOf(e.element == 0x1052 ? Intercept : Slope)) {
            const std::string text = valueText(head, e);
            char *end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str())
                (e.element == 0x1052 ? m_intercept : m_slope) = value;
            return;
        }
        if (e.element == 0x1201 || e.element == 0x1221)
            m_paletteData = true;
        if (e.element == 0x0004 && !m_photometricSeen) {
            m_photometricSeen = true;
            // GDCM treats an empty value as none; it reads the rest up to a NUL and
            // matches prefixes ("PAL" is a palette colour image).
            if (e.length == 0)
                return;
            m_photometricGiven = true;
            std::string text;
            if (e.length != kUndefined && e.length <= 4096 && head.ensure(e.valuePos(), e.valuePos() + e.length))
                text.assign(reinterpret_cast<const char *>(head.at(e.valuePos())), size_t(e.length));
            m_photometric = gdcm::PhotometricInterpretation::GetPIType(text.c_str());
            m_palette = m_photometric == gdcm::PhotometricInterpretation::PALETTE_COLOR;
            return;
        }
        Slot slot;
        switch (e.element) {
        case 0x0002: slot = Samples; break;
        case 0x0008: slot = Frames; break;
        case 0x0010: slot = Rows; break;
        case 0x0011: slot = Columns; break;
        case 0x0100: slot = BitsAllocated; break;
        case 0x0103: slot = PixelRepresentation; break;
        case 0x0101: slot = BitsStored; break;
        case 0x0006: slot = Planar; break;
        default: return;
        }
        if (!firstOf(slot))
            return;
        if (slot == Frames) {
            const std::string text = valueText(head, e);
            char *end = nullptr;
            const long long frames = std::strtoll(text.c_str(), &end, 10);
            m_frames = end == text.c_str() ? 1 : std::max(1ll, frames); // out of range: the limit
            return;
        }
        // GDCM takes the first value of a longer one, and the single byte of a
        // one-byte value as its low byte.
        std::int64_t *const fields[] = {&m_samples, nullptr, &m_rows, &m_columns, &m_bitsAllocated,
                                       &m_pixelRepresentation, &m_bitsStored, &m_planar};
        if (e.length == 1 && head.ensure(e.valuePos(), e.valuePos() + 1)) {
            *fields[slot] = *head.at(e.valuePos());
            return;
        }
        if (e.length < 2 || e.length == kUndefined)
            return;
        if (!head.ensure(e.valuePos(), e.valuePos() + 2))
            return;
        *fields[slot] = walk.u16(e.valuePos());
    }

    // -1 when the data set has no top-level pixel data; kUndefined when encapsulated.
    std::int64_t pixelBytes() const { return m_pixelBytes; }
    std::int64_t bitsAllocated() const { return m_bitsAllocated; }
    std::int64_t samples() const { return m_samples; }
    std::int64_t frames() const { return m_frames; }
    std::int64_t rows() const { return m_rows; }
    std::int64_t columns() const { return m_columns; }
    std::int64_t pixelRepresentation() const { return m_pixelRepresentation; }
    std::int64_t planarConfiguration() const { return m_planar; }
    // GDCM's raw decoder clears unused high bits through a path that fails, and
    // asserts, under a photometric interpretation it does not know or cannot convert.
    bool undecodableUnderPhotometric() const
    {
        using PI = gdcm::PhotometricInterpretation;
        const bool undecodable = m_photometric == PI::UNKNOWN || m_photometric == PI::PI_END
            || m_photometric == PI::HSV || m_photometric == PI::CMYK;
        const gdcm::PixelFormat pf = pixelFormat();
        const bool unusedBits = m_bitsAllocated >= 1 && pf.GetBitsStored() != pf.GetBitsAllocated();
        return undecodable && unusedBits;
    }
    // More than one sample per pixel as GDCM counts them: it takes the count of a
    // photometric interpretation it knows over the element's.
    bool manySamples() const
    {
        using PI = gdcm::PhotometricInterpretation;
        const bool known = m_photometric != PI::UNKNOWN && m_photometric != PI::PI_END;
        return m_samples != 1 || (known && PI(m_photometric).GetSamplesPerPixel() != 1);
    }
    // GDCM sizes one-bit pixel data of a single sample only, and asserts on more.
    bool oneBitOfManySamples() const { return m_bitsAllocated == 1 && manySamples(); }
    bool rescaled() const { return m_slope != 1.0 || m_intercept != 0.0; }
    // GDCM's raw copy of 24-bit samples overruns its buffer.
    bool samples24() const { return m_bitsAllocated == 24; }

    // The stored format as GDCM's reader sets it up (it maps bit-mask counts such
    // as 0xff to 8 and ignores more bits stored than allocated); unknown without
    // bits allocated. Samples per pixel are left out: they do not change the type.
    gdcm::PixelFormat pixelFormat() const
    {
        gdcm::PixelFormat pf;
        if (m_bitsAllocated < 1)
            return gdcm::PixelFormat(gdcm::PixelFormat::UNKNOWN);
        pf.SetBitsAllocated(static_cast<unsigned short>(m_bitsAllocated));
        if (m_bitsStored >= 0)
            pf.SetBitsStored(static_cast<unsigned short>(m_bitsStored));
        pf.SetPixelRepresentation(static_cast<unsigned short>(m_pixelRepresentation));
        return pf;
    }

    // ITK's DICOM reader asserts when the type gdcm::Rescaler fits the rescaled
    // values into is smaller than the stored one (a few stored bits, an integer
    // rescale).
    bool rescaleNarrowsType() const
    {
        if (!rescaled())
            return false;
        // Rescaled to doubles; the range test keeps GDCM's int cast defined.
        const auto integral = [](double v) { return std::fabs(v) < 2147483648.0 && v == std::trunc(v); };
        if (!integral(m_slope) || !integral(m_intercept))
            return false;
        const gdcm::PixelFormat pf = pixelFormat();
        // The integer types GDCM fits rescales for; it asserts on asking others their type.
        const unsigned bits = pf.GetBitsAllocated();
        if ((bits != 8 && bits != 12 && bits != 16 && bits != 32 && bits != 64) || pf.GetBitsStored() > 32)
            return false;
        const gdcm::PixelFormat::ScalarType stored = pf.GetScalarType();
        gdcm::Rescaler rescaler;
        rescaler.SetIntercept(m_intercept);
        rescaler.SetSlope(m_slope);
        rescaler.SetPixelFormat(pf);
        return rescaler.ComputeInterceptSlopePixelType() < stored;
    }
    bool cmyk() const { return m_photometric == gdcm::PhotometricInterpretation::CMYK; }
    bool compressedOnlyPhotometric() const
    {
        using PI = gdcm::PhotometricInterpretation;
        return m_photometric == PI::YBR_PARTIAL_422 || m_photometric == PI::YBR_PARTIAL_420
            || m_photometric == PI::YBR_ICT;
    }
    // GDCM reads the slice spacing of a grid frame offset vector (RT dose) from
    // the number of frames without looking for it, and asserts when it is missing.
    bool gridFrameOffsetsWithoutFrames() const { return m_gridFrameOffsets && !(m_seen & (1u << Frames)); }
    // ... and reads one offset for each frame, asserting when there are fewer.
    bool gridFrameOffsetsTooFew() const { return m_gridFrameOffsets && m_gridFrameOffsetValues < m_frames; }
    bool gridFrameOffsetsNotNumbers() const { return m_gridFrameOffsets && !m_gridFrameOffsetsNumbers; }
    std::int64_t gridFrameOffsetValues() const { return m_gridFrameOffsetValues; }
    // A palette colour image holds its red palette's descriptor and data.
    bool paletteComplete() const { return !m_palette || (m_paletteDescriptor && m_paletteData); }

    // False when the data set's Recognition Code (0008,0010) is one GDCM asserts
    // on. Reading a file as DICOM it wants the code to start with "ACR-NEMA",
    // "ACRNEMA" or "MIPS 2.0"; reading it as ACR-NEMA (a file without a file-meta
    // group, when GDCM does not know its SOP class) it wants "ACR-NEMA 1.0",
    // "ACR-NEMA 2.0" or a LIBIDO code. A file without the group must suit both.
    bool recognitionReadable(bool hasMetaGroup) const
    {
        if (!m_recognitionSeen || m_recognitionLength == 0)
            return true;
        if (m_recognitionLength == kUndefined)
            return false;
        const std::string &code = m_recognition;
        const auto startsWith = [&](const char *prefix) { return code.compare(0, std::strlen(prefix), prefix) == 0; };
        if (hasMetaGroup)
            return startsWith("ACR-NEMA") || startsWith("ACRNEMA") || startsWith("MIPS 2.0");
        const std::string upToNul = code.substr(0, code.find('\0'));
        return code == "ACR-NEMA 1.0" || code == "ACR-NEMA 2.0" || upToNul == "ACRNEMA_LIBIDO_1.0"
            || upToNul == "ACRNEMA_LIBIDO_1.1";
    }

    // The data set's SOP class (0008,0016): GDCM asserts that it holds bytes when it
    // looks it up, and a sequence holds none.
    bool sopClassSequence() const { return m_sopClassSequence; }
    const std::string &sopClass() const { return m_sopClass; }

    // The first element GDCM reads through a fixed VR but the file writes with
    // another (GDCM asserts on it), as "(gggg,eeee) of VR XX instead of YY"; "" if none.
    const std::string &mistypedElement() const { return m_mistyped; }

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

    // False with a reason when native pixel data of a defined length cannot hold
    // the image, or hold packed 12-bit data of another size (GDCM's decoder asserts).
    bool covered(std::string *reason) const
    {
        const double needed = neededBytes();
        if (m_pixelBytes < 0 || m_pixelBytes == kUndefined || needed < 0)
            return true;
        const double length = double(m_pixelBytes);
        if (length < needed)
            return fail(reason, "pixel data of " + std::to_string(m_pixelBytes) + " bytes for an image of "
                                    + std::to_string(std::int64_t(std::min(needed, 9.0e18))) + " bytes");
        if (m_bitsAllocated == 12 && length > needed + 1)
            return fail(reason, "packed 12-bit pixel data of " + std::to_string(m_pixelBytes) + " bytes for "
                                    + std::to_string(std::int64_t(needed)));
        return true;
    }

private:
    void checkVr(const Element &e)
    {
        // The elements the import reads through GDCM's typed attributes, which
        // accept their own VR or UN only.
        static const struct
        {
            std::uint32_t tag;
            const char *vr;
        } kTyped[] = {
            {0x00200013, "IS"}, {0x00200032, "DS"}, {0x00200037, "DS"}, {0x00280002, "US"}, {0x00280006, "US"},
            {0x00280008, "IS"}, {0x00280009, "AT"}, {0x00280010, "US"}, {0x00280011, "US"}, {0x00280030, "DS"},
            {0x00280100, "US"}, {0x00280101, "US"}, {0x00280102, "US"}, {0x00280103, "US"}, {0x00281052, "DS"},
            {0x00281053, "DS"}, {0x00282110, "CS"},
        };
        if (!e.vr[0] || !m_mistyped.empty() || (e.vr[0] == 'U' && e.vr[1] == 'N'))
            return;
        for (const auto &t : kTyped) {
            if (t.tag != e.tag())
                continue;
            if (e.vr[0] != t.vr[0] || e.vr[1] != t.vr[1]) {
                char text[64];
                std::snprintf(text, sizeof text, "(%04X,%04X) of VR %s instead of %s", unsigned(e.group),
                              unsigned(e.element), e.vr, t.vr);
                m_mistyped = text;
            }
            return;
        }
    }

    // GDCM keeps the first of repeated elements.
    enum Slot : unsigned { Samples, Frames, Rows, Columns, BitsAllocated, PixelRepresentation, BitsStored, Planar, Intercept, Slope };
    bool firstOf(Slot slot)
    {
        const bool first = !(m_seen & (1u << slot));
        m_seen |= 1u << slot;
        return first;
    }

    std::string m_mistyped;
    bool m_gridFrameOffsets = false;
    std::int64_t m_gridFrameOffsetValues = 0;
    bool m_gridFrameOffsetsNumbers = true;
    bool m_photometricSeen = false, m_photometricGiven = false, m_palette = false, m_paletteDescriptor = false, m_paletteData = false;
    unsigned m_seen = 0;
    bool m_recognitionSeen = false;
    std::int64_t m_recognitionLength = 0;
    bool m_sopClassSeen = false, m_sopClassSequence = false;
    std::string m_sopClass;
    std::string m_recognition;
    std::int64_t m_rows = -1, m_columns = -1, m_bitsAllocated = -1, m_samples = 1, m_frames = 1;
    std::int64_t m_pixelRepresentation = 0, m_bitsStored = -1, m_planar = 0;
    double m_slope = 1.0, m_intercept = 0.0;
    std::int64_t m_pixelBytes = -1;
    // MONOCHROME2 stands for an absent or empty value, which GDCM reads as such.
    gdcm::PhotometricInterpretation::PIType m_photometric = gdcm::PhotometricInterpretation::MONOCHROME2;
};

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
    HeadReader head(path);
    if (head.size() <= 0)
        return false;
    const MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom || meta.error || meta.deflated || meta.bigEndian)
        return false;
    ImageElements image;
    DataSetWalk walk(head, meta);
    walk.run([&](const Element &e) {
        image.take(head, walk, e);
        return e.tag() < 0x7FE00010;
    });
    // Encapsulated (undefined length) or not described: nothing to compare.
    const double needed = image.neededBytes();
    return image.pixelBytes() >= 0 && image.pixelBytes() != kUndefined && needed > 0
        && double(image.pixelBytes()) < needed;
}

namespace {

// Whether every frame of RLE pixel data is one fragment whose 64-byte header
// frames the segments the image needs (one per byte of a sample), in order, each
// of at least one byte. GDCM decodes every RLE image while reading its header and
// trusts these offsets (it reads past them and asserts on empty segments).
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

// Whether the marker segments of the codestream at `at` lie in [at, end), walked as
// GDCM walks them to tell a lossless stream (by each segment's length, a tile-part
// by its length, up to the end of the codestream): GDCM trusts those lengths.
bool jpeg2000MarkersInside(HeadReader &head, std::int64_t at, std::int64_t end)
{
    for (int n = 0; n < 65536 && at < end; ++n) {
        if (at + 2 > end || !head.ensure(at, at + 2))
            return false;
        const unsigned marker = head.u16(at, true);
        if (marker == 0xFFD9) // end of codestream
            return true;
        if ((marker >= 0xFF30 && marker <= 0xFF3F) || marker == 0xFF4F || marker == 0xFF93 || marker == 0xFF92) {
            at += 2;
            continue;
        }
        if (at + 4 > end || !head.ensure(at, at + 4))
            return false;
        std::int64_t length = 2 + std::int64_t(head.u16(at + 2, true));
        if (marker == 0xFF90) { // start of tile-part: its whole length
            if (at + 10 > end || !head.ensure(at, at + 10))
                return false;
            length = head.u32(at + 6, true);
            if (length == 0)
                return true; // the last tile-part, to the end of the data
            if (length < 14)
                return false;
        } else if (length < 4) {
            return false;
        }
        if (length > end - at)
            return false;
        at += length;
    }
    return at == end;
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

// The bytes of fragments first..last joined, from `at` inside the first.
std::vector<unsigned char> joinedBytes(HeadReader &head, const std::vector<std::pair<std::int64_t, std::int64_t>> &items,
                                       size_t first, size_t last, std::int64_t at)
{
    std::vector<unsigned char> joined;
    for (size_t k = first; k <= last; ++k) {
        const std::int64_t from = k == first ? at : items[k].first, to = items[k].first + items[k].second;
        if (!head.ensure(from, to))
            break;
        joined.insert(joined.end(), head.at(from), head.at(from) + (to - from));
    }
    return joined;
}

// Whether a fragment starts a JPEG image (SOI).
bool startsJpeg(HeadReader &head, const std::pair<std::int64_t, std::int64_t> &item)
{
    return item.second >= 2 && head.ensure(item.first, item.first + 2) && head.at(item.first)[0] == 0xFF
        && head.at(item.first)[1] == 0xD8;
}

// Why the JPEG-LS data of the pixel data would fail GDCM's read, "" when they
// would not: GDCM reads the header of the first fragment with CharLS and keeps
// that fragment's copy when CharLS refuses it (a leak per file), and copies a
// decoded frame into a buffer of the header's size. Checked for every fragment
// that starts an image (SOI), over the fragments that continue it.
std::string jpegLsMismatch(HeadReader &head, const ImageElements &image,
                           const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    for (size_t i = 1; i < items.size(); ++i) {
        if (i > 1 && !startsJpeg(head, items[i]))
            continue;
        size_t last = i;
        while (last + 1 < items.size() && !startsJpeg(head, items[last + 1]))
            ++last;
        const std::vector<unsigned char> bytes = joinedBytes(head, items, i, last, items[i].first);
        JlsParameters params{};
        if (bytes.empty()
            || JpegLsReadHeader(bytes.data(), bytes.size(), &params, nullptr) != CharlsApiResultType::OK)
            return "a JPEG-LS header CharLS cannot read";
        if (params.width != image.columns() || params.height != image.rows() || params.components != image.samples())
            return "a JPEG-LS image of " + std::to_string(params.width) + " x " + std::to_string(params.height)
                + " pixels of " + std::to_string(params.components) + " components for an image of "
                + std::to_string(image.columns()) + " x " + std::to_string(image.rows()) + " pixels of "
                + std::to_string(image.samples()) + " samples";
        if (params.bitsPerSample > image.bitsAllocated())
            return "JPEG-LS samples of " + std::to_string(params.bitsPerSample) + " bits for "
                + std::to_string(image.bitsAllocated()) + " bits allocated";
        i = last;
    }
    return {};
}

// The signature box a JP2 file starts with.
constexpr unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// Whether a fragment starts a JPEG 2000 codestream, bare or as a JP2 file.
bool startsCodestream(HeadReader &head, const std::pair<std::int64_t, std::int64_t> &item)
{
    if (item.second < 4 || !head.ensure(item.first, item.first + 4))
        return false;
    const unsigned char *q = head.at(item.first);
    return (q[0] == 0xFF && q[1] == 0x4F) || (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 12);
}

// Why a JPEG 2000 codestream of the pixel data does not describe the image of the
// header, "" when each does: GDCM copies the decoded image into a buffer of the
// header's size (a larger one runs past it), and walks the codestream's marker
// segments by their lengths. Checked for every fragment that starts a codestream,
// bare or in a JP2 file's contiguous-codestream box.
std::string jpeg2000Mismatch(HeadReader &head, const ImageElements &image,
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
        // SOC, SIZ: Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz Csiz, then
        // per component Ssiz XRsiz YRsiz.
        if (at + 42 > end || !head.ensure(at, at + 42))
            continue;
        const unsigned char *p = head.at(at);
        if (!(p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51))
            continue;
        const std::int64_t width = std::int64_t(head.u32(at + 8, true)) - head.u32(at + 16, true);
        const std::int64_t height = std::int64_t(head.u32(at + 12, true)) - head.u32(at + 20, true);
        const std::int64_t components = head.u16(at + 40, true);
        // A frame's codestream may go on in the fragments after it (those that
        // start no codestream of their own): walked over their bytes joined.
        size_t last = i;
        while (last + 1 < items.size() && !startsCodestream(head, items[last + 1]))
            ++last;
        bool inside = false;
        if (last == i) {
            inside = jpeg2000MarkersInside(head, at, end);
        } else {
            HeadReader frame(joinedBytes(head, items, i, last, at));
            inside = jpeg2000MarkersInside(frame, 0, frame.size());
        }
        if (!inside)
            return "a JPEG 2000 marker segment that runs past its fragment";
        if (width != image.columns() || height != image.rows() || components != image.samples())
            return "a JPEG 2000 codestream of " + std::to_string(width) + " x " + std::to_string(height) + " pixels of "
                + std::to_string(components) + " components for an image of " + std::to_string(image.columns())
                + " x " + std::to_string(image.rows()) + " pixels of " + std::to_string(image.samples()) + " samples";
        if (at + 42 + 3 * components > end || !head.ensure(at, at + 42 + 3 * components))
            continue;
        for (std::int64_t c = 0; c < components; ++c) {
            const int precision = (head.at(at + 42 + 3 * c)[0] & 0x7F) + 1;
            if (precision > image.bitsAllocated())
                return "a JPEG 2000 component of " + std::to_string(precision) + " bits for "
                    + std::to_string(image.bitsAllocated()) + " bits allocated";
        }
    }
    return {};
}

// The bytes of a frame's fragments joined, read through the guard's reader.
class FrameBytes
{
public:
    FrameBytes(HeadReader &head, const std::vector<std::pair<std::int64_t, std::int64_t>> &items, size_t first,
               size_t last)
        : m_head(head)
    {
        for (size_t k = first; k <= last && k < items.size(); ++k)
            if (items[k].second > 0) {
                m_parts.push_back(items[k]);
                m_starts.push_back(m_size);
                m_size += items[k].second;
            }
    }
    std::int64_t size() const { return m_size; }
    // The byte at `i`, -1 past the end or where the file is shorter.
    int at(std::int64_t i)
    {
        if (i < 0 || i >= m_size)
            return -1;
        if (i < m_starts[m_part] || i >= m_starts[m_part] + m_parts[m_part].second)
            m_part = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
        const std::int64_t pos = m_parts[m_part].first + (i - m_starts[m_part]);
        return m_head.ensure(pos, pos + 1) ? int(*m_head.at(pos)) : -1;
    }
    // Copies up to `n` bytes from `i` into `out`; the count copied.
    std::int64_t copy(std::int64_t i, std::int64_t n, unsigned char *out)
    {
        std::int64_t done = 0;
        while (done < n && i + done < m_size) {
            if (at(i + done) < 0)
                break;
            const std::pair<std::int64_t, std::int64_t> &part = m_parts[m_part];
            const std::int64_t from = i + done - m_starts[m_part];
            const std::int64_t take = std::min(n - done, part.second - from);
            if (!m_head.ensure(part.first + from, part.first + from + take))
                break;
            std::memcpy(out + done, m_head.at(part.first + from), size_t(take));
            done += take;
        }
        return done;
    }
    int u16(std::int64_t i)
    {
        const int high = at(i), low = at(i + 1);
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }

private:
    HeadReader &m_head;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_parts;
    std::vector<std::int64_t> m_starts;
    std::int64_t m_size = 0;
    size_t m_part = 0;
};
// OpenJPEG reading a frame's fragments through the guard's reader, as GDCM's
// memory stream reads their copy: a read or skip past the end stops at it.
struct OpjFrame
{
    FrameBytes bytes;
    std::int64_t pos = 0;
};

OPJ_SIZE_T opjRead(void *buffer, OPJ_SIZE_T n, void *data)
{
    auto *f = static_cast<OpjFrame *>(data);
    const std::int64_t done = f->bytes.copy(f->pos, std::int64_t(n), static_cast<unsigned char *>(buffer));
    f->pos += done;
    return done > 0 ? OPJ_SIZE_T(done) : OPJ_SIZE_T(-1);
}

OPJ_OFF_T opjSkip(OPJ_OFF_T n, void *data)
{
    auto *f = static_cast<OpjFrame *>(data);
    if (n >= 0 && n <= f->bytes.size() - f->pos) {
        f->pos += n;
        return n;
    }
    f->pos = f->bytes.size();
    return -1;
}

OPJ_BOOL opjSeek(OPJ_OFF_T n, void *data)
{
    auto *f = static_cast<OpjFrame *>(data);
    if (n >= 0 && n <= f->bytes.size()) {
        f->pos = n;
        return OPJ_TRUE;
    }
    f->pos = f->bytes.size();
    return OPJ_FALSE;
}

void opjQuiet(const char *, void *) {}

// Why the first frame's JPEG 2000 header cannot be read, "" when it can. GDCM
// reads the header of the first fragment with OpenJPEG on every read of the file
// and never frees the decoder when that fails: a leak of the decoder and of the
// threads it started (one per core) per file. A frame whose header OpenJPEG
// cannot read never decodes: refused, read here over the frame's fragments (a
// header may go on past the first), without threads, and freed. (A header that
// does go on past the first fragment still costs GDCM's leak; such a file is
// whole and loads.)
std::string jpeg2000HeaderUnreadable(HeadReader &head, const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    if (items.size() < 2 || items[1].second <= 0)
        return {};
    size_t last = 1;
    while (last + 1 < items.size() && !startsCodestream(head, items[last + 1]))
        ++last;
    OpjFrame f{FrameBytes(head, items, 1, last)};
    const std::int64_t begin = items[1].first;
    const bool isJp2 = items[1].second >= 12 && head.ensure(begin, begin + 12) && std::memcmp(head.at(begin), kJp2Signature, 12) == 0;
    opj_codec_t *codec = opj_create_decompress(isJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!codec)
        return {};
    opj_set_error_handler(codec, opjQuiet, nullptr);
    opj_set_warning_handler(codec, opjQuiet, nullptr);
    opj_set_info_handler(codec, opjQuiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_stream_t *stream = opj_stream_create(65536, OPJ_TRUE);
    std::string why;
    opj_image_t *image = nullptr;
    if (stream && opj_setup_decoder(codec, &parameters)) {
        opj_stream_set_user_data(stream, &f, nullptr);
        opj_stream_set_user_data_length(stream, OPJ_UINT64(f.bytes.size()));
        opj_stream_set_read_function(stream, opjRead);
        opj_stream_set_skip_function(stream, opjSkip);
        opj_stream_set_seek_function(stream, opjSeek);
        if (!opj_read_header(stream, codec, &image) || !image || image->numcomps < 1) {
            why = "a JPEG 2000 header OpenJPEG cannot read";
        } else {
            // GDCM's further tests of the header, each failing the same way.
            const opj_image_comp_t *c = image->comps;
            if (image->numcomps != 1 && image->numcomps != 3)
                why = "a JPEG 2000 codestream of " + std::to_string(image->numcomps) + " components";
            else if (c[0].prec > 32)
                why = "a JPEG 2000 component of " + std::to_string(c[0].prec) + " bits";
            else if (image->numcomps == 3)
                for (int k = 1; k < 3; ++k)
                    if (c[k].prec != c[0].prec || c[k].sgnd != c[0].sgnd || c[k].w != c[0].w || c[k].h != c[0].h)
                        why = "JPEG 2000 components of different sizes or sample types";
        }
    }
    if (image)
        opj_image_destroy(image);
    if (stream)
        opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return why;
}


// Why GDCM's reading of a frame's JPEG header would abort, "" when it would not.
// GDCM reads the first fragment's header with its IJG library (the build of the
// bits allocated: 8, 12 or 16) on every read of the file, and each frame's header
// when it decodes, and asserts when the library warned while reading it (but for
// a lossless precision above the build's, when it retries with another build), on
// a lossy precision it has no build for, on a progressive 16-bit image, on a
// component count the library has no colour space for, and when decoding, on a
// CMYK frame of an image that is not CMYK and on a YCCK one. Errors of the
// library fail the read cleanly: those are left to it. Walked as the library
// walks it, up to the first scan, over the frame's fragments joined; `walk` says
// where its first scan's data start (-1 when the library stops before) and
// whether the data ran out first, the library then waiting for more.
struct JpegHeaderWalk
{
    std::int64_t scanData = -1;
    bool ranOut = false;
    bool sawFrame = false;
    int components = 0;
};

std::string jpegFrameHeaderAborts(FrameBytes &frame, const ImageElements &image, JpegHeaderWalk &walk)
{
    walk = JpegHeaderWalk();
    std::int64_t &scanData = walk.scanData;
    const std::int64_t begin = 0, end = frame.size();
    const auto byte = [&](std::int64_t p) { return frame.at(p); };
    const auto u16 = [&](std::int64_t p) { return frame.u16(p); };
    if (byte(begin) != 0xFF || byte(begin + 1) != 0xD8)
        return {};
    const int build = image.bitsAllocated() <= 8 ? 8 : image.bitsAllocated() <= 12 ? 12 : 16;
    bool jfif = false, adobe = false, lossless = false, progressive = false, sawFrame = false;
    int transform = 0, precision = 0, components = 0;
    int ids[3] = {0, 0, 0};
    std::int64_t p = begin + 2;
    for (int markers = 0; markers < 100000; ++markers) {
        // The next marker: bytes other than 0xFF before it, or a stuffed zero,
        // are skipped with a warning; the end of the data ends the header.
        std::int64_t discarded = 0;
        int c = 0;
        for (;;) {
            c = byte(p++);
            while (c >= 0 && c != 0xFF) {
                ++discarded;
                c = byte(p++);
            }
            do
                c = byte(p++);
            while (c == 0xFF);
            if (c < 0) {
                walk.ranOut = true;
                return {};
            }
            if (c != 0)
                break;
            discarded += 2;
        }
        if (discarded > 0)
            return "bytes between the markers of a JPEG header";
        // Frame types the library lacks: GDCM then hands the file to its outside
        // decoder (pvrg-jpeg), which does not come back on them.
        if (c == 0xC5 || c == 0xC6 || c == 0xC7 || c == 0xC8 || c == 0xCD || c == 0xCE || c == 0xCF)
            return "a JPEG frame of a process GDCM's decoder lacks";
        if (c == 0xD8 || c == 0xD9)
            return {};
        if ((c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue;
        const int length = u16(p);
        if (length < 0) {
            walk.ranOut = true;
            return {};
        }
        const bool known = (c >= 0xC0 && c <= 0xCF) || (c >= 0xDA && c <= 0xDD) || (c >= 0xE0 && c <= 0xEF)
            || c == 0xFE || c == 0xCC;
        if (!known)
            return {};
        if (c == 0xC0 || c == 0xC1 || c == 0xC2 || c == 0xC3 || c == 0xC9 || c == 0xCA || c == 0xCB) {
            if (sawFrame)
                return {};
            if (p + length > end) {
                walk.ranOut = true;
                return {};
            }
            sawFrame = walk.sawFrame = true;
            lossless = c == 0xC3 || c == 0xCB;
            progressive = c == 0xC2 || c == 0xCA;
            precision = byte(p + 2);
            components = walk.components = byte(p + 7);
            for (int k = 0; k < 3 && k < components; ++k)
                ids[k] = byte(p + 8 + 3 * k);
        } else if (c == 0xDA) {
            if (!sawFrame)
                return {};
            // Cut, the scan header takes the bytes the library makes up past the
            // end (each with a warning) and the header is read to its end.
            if (p + length > end)
                return "a JPEG scan header cut at the end of its frame";
            scanData = p + length;
            break;
        } else if (c == 0xE0 || c == 0xEE) {
            // The first 14 bytes after the length are examined.
            const int data = std::max(0, std::min(length - 2, 14));
            const auto at = [&](int k) { return byte(p + 2 + k); };
            if (c == 0xE0 && data >= 14 && at(0) == 'J' && at(1) == 'F' && at(2) == 'I' && at(3) == 'F'
                && at(4) == 0) {
                jfif = true;
                if (at(5) != 1)
                    return "a JFIF header of version " + std::to_string(at(5));
            }
            if (c == 0xEE && data >= 12 && at(0) == 'A' && at(1) == 'd' && at(2) == 'o' && at(3) == 'b'
                && at(4) == 'e') {
                adobe = true;
                transform = at(11);
            }
        }
        p += std::max(length, 2);
    }
    if (!sawFrame || scanData < 0) {
        scanData = -1;
        return {};
    }
    if (components != 1 && components != 3 && components != 4)
        return "a JPEG image of " + std::to_string(components) + " components";
    if (adobe && ((components == 3 && !jfif && transform != 0 && transform != 1)
                  || (components == 4 && transform != 0 && transform != 2)))
        return "a JPEG colour transform code " + std::to_string(transform);
    if (components == 4 && adobe && transform == 2)
        return "a JPEG image in YCCK";
    if (components == 4 && !image.cmyk())
        return "a CMYK JPEG image of an image that is not CMYK";
    // Its pixel format asserts on a precision of 0, lossless too.
    if (precision < 1)
        return "a JPEG image of " + std::to_string(precision) + "-bit samples";
    if (!lossless && precision != 1 && precision != 8 && precision != 12 && precision != 16)
        return "a lossy JPEG image of " + std::to_string(precision) + "-bit samples";
    if (!lossless && progressive && precision == 16)
        return "a progressive JPEG image of 16-bit samples";
    // Above the build's precision the library warns, and the guess at the colour
    // space of three unnamed components then replaces that warning's code.
    const bool namedComponents = (ids[0] == 1 && ids[1] == 2 && ids[2] == 3) || (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B');
    if (lossless && precision > build && components == 3 && !jfif && !adobe && !namedComponents)
        return "a lossless JPEG image of three unnamed components of " + std::to_string(precision) + "-bit samples";
    return {};
}


// Why the library would wait for more data at the end of the frame, "" when it
// would not: past the first scan's data it reads the markers between scans (each
// segment by its length), and the frame's end-of-image marker ends the decoding. GDCM's decoder waits at the
// end of a frame it has not finished and is never freed (the image it gave is cut).
std::string jpegFrameEnds(FrameBytes &frame, std::int64_t p)
{
    for (;;) {
        int c = frame.at(p++);
        if (c < 0)
            return "a JPEG frame without its end-of-image marker";
        if (c != 0xFF)
            continue;
        do
            c = frame.at(p++);
        while (c == 0xFF);
        if (c < 0)
            return "a JPEG frame without its end-of-image marker";
        // Stuffed zeros, restart markers and TEM carry no length.
        if (c == 0 || (c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue;
        // The end; or a marker the library refuses here itself (a second start of
        // image or frame header, a frame type it lacks, a reserved one).
        const bool segment = (c >= 0xDA && c <= 0xDD) || c == 0xC4 || c == 0xCC || (c >= 0xE0 && c <= 0xEF)
            || c == 0xFE;
        if (!segment)
            return {};
        const int length = frame.u16(p);
        if (length < 0 || p + length > frame.size())
            return "a JPEG marker segment that runs past its frame";
        p += std::max(length, 2);
    }
}


// Why GDCM's reading of the JPEG pixel data would abort or leak, "" when it would
// not: each frame (the first fragment, and every fragment that starts an image,
// with the fragments after it that start none) walked from its header to its end.
std::string jpegHeaderAborts(HeadReader &head, const ImageElements &image,
                             const std::vector<std::pair<std::int64_t, std::int64_t>> &items)
{
    // GDCM has no build for more bits and asserts.
    if (image.bitsAllocated() > 16)
        return "JPEG pixel data of " + std::to_string(image.bitsAllocated()) + " bits allocated";
    for (size_t i = 1; i < items.size(); ++i) {
        if (i > 1 && !startsJpeg(head, items[i]))
            continue;
        size_t last = i;
        while (last + 1 < items.size() && !startsJpeg(head, items[last + 1]))
            ++last;
        FrameBytes frame(head, items, i, last);
        JpegHeaderWalk walk;
        std::string why = jpegFrameHeaderAborts(frame, image, walk);
        // The decoder would wait for the rest of a frame that ends before its
        // first scan, and is never freed.
        if (why.empty() && walk.ranOut)
            why = "a JPEG frame that ends before its first scan";
        if (why.empty() && walk.scanData >= 0)
            why = jpegFrameEnds(frame, walk.scanData);
        if (!why.empty())
            return why;
        // GDCM reads the image's header from the first fragment alone and goes on
        // when it runs out there: it asserts on the precision and the colour
        // space it has not read yet.
        if (i == 1 && last > 1) {
            FrameBytes first(head, items, 1, 1);
            jpegFrameHeaderAborts(first, image, walk);
            if (walk.ranOut && (!walk.sawFrame || (walk.components != 1 && walk.components != 3)))
                return "a JPEG header whose frame segment or colour space is not in the first fragment";
        }
        i = last;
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

// A SOP class UID as GDCM reads it: up to its first NUL, a last space taken for one.
gdcm::MediaStorage::MSType gdcmClass(std::string uid)
{
    if (!uid.empty() && uid.back() == ' ')
        uid.back() = '\0';
    return uid.empty() ? gdcm::MediaStorage::MS_END : gdcm::MediaStorage::GetMSType(uid.c_str());
}

// GDCM's image reader goes by the file-meta group's SOP class and, when that is no
// image's, by the data set's: it asserts when the group names a known class of no
// image nor directory and the data set none it knows, unless it takes the file for
// ACR-NEMA (implicit big endian without a named syntax).
bool gdcmClassAsserts(const MetaGroup &meta, const ImageElements &image)
{
    using MS = gdcm::MediaStorage;
    const MS::MSType group = gdcmClass(meta.mediaStorage);
    if (group == MS::MS_END || MS::IsImage(group) || group == MS::MediaStorageDirectoryStorage)
        return false;
    if (gdcmClass(image.sopClass()) != MS::MS_END)
        return false;
    return !(meta.transferSyntax.empty() && meta.bigEndian && !meta.explicitVr);
}

bool dataSetPasses(HeadReader &head, const MetaGroup &meta, std::string *reason);

} // namespace

bool zelDicomGuardPasses(const std::string &path, std::string *reason)
{
    HeadReader head(path);
    if (head.size() <= 0)
        return true;
    MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom)
        return true;
    if (meta.error)
        return fail(reason, meta.error);
    if (!meta.deflated)
        return dataSetPasses(head, meta, reason);
    // GDCM inflates the data set and reads it as any explicit little-endian one.
    std::string why;
    HeadReader inflated(inflatedFile(head, meta.pos, why));
    if (!why.empty())
        return fail(reason, why);
    meta.deflated = false;
    meta.native = true;
    meta.bigEndian = false;
    meta.explicitVr = !inflated.ensure(meta.pos, meta.pos + 8) || isVr(inflated.at(meta.pos + 4));
    return dataSetPasses(inflated, meta, reason);
}

namespace {

bool dataSetPasses(HeadReader &head, const MetaGroup &meta, std::string *reason)
{
    const std::int64_t size = head.size();
    const std::int64_t pos = meta.pos;

    // Find the pixel-data element in either byte order. A complete one may be an
    // icon's inside a sequence: jump over its value and keep looking, so the last
    // pixel data of the file is the one that has to be whole.
    static const unsigned char tagLe[4] = {0xE0, 0x7F, 0x10, 0x00};
    static const unsigned char tagBe[4] = {0x7F, 0xE0, 0x00, 0x10};
    bool found = false, encapsulated = false;
    std::int64_t scan = pos;
    while (scan + 4 <= size && !encapsulated) {
        const std::int64_t want = std::min<std::int64_t>(size, scan + 65536 + 4);
        if (!head.ensure(scan, want))
            return fail(reason, "unreadable file");
        std::int64_t next = -1;
        for (; scan + 4 <= want; ++scan) {
            const unsigned char *p = head.at(scan);
            const bool le = std::memcmp(p, tagLe, 4) == 0;
            const bool be = !le && std::memcmp(p, tagBe, 4) == 0;
            if (!le && !be)
                continue;
            if (!head.ensure(scan, scan + 12) && !head.ensure(scan, scan + 8))
                return fail(reason, "pixel-data element header cut");
            std::int64_t headerBytes = 8;
            std::int64_t length = head.u32(scan + 4, be);
            if (looksLikeVr(head.at(scan + 4))) {
                if (!shortLengthVr(head.at(scan + 4))) {
                    if (!head.ensure(scan, scan + 12))
                        return fail(reason, "pixel-data element header cut");
                    headerBytes = 12;
                    length = head.u32(scan + 8, be);
                } else {
                    length = head.u16(scan + 6, be);
                }
            }
            found = true;
            if (length == kUndefined) {
                encapsulated = true; // its fragments are the walk's to check
                break;
            }
            if (scan + headerBytes + length > size)
                return fail(reason, "pixel data cut: " + std::to_string(length) + " bytes needed, "
                                        + std::to_string(std::max<std::int64_t>(0, size - scan - headerBytes))
                                        + " present");
            next = scan + headerBytes + length;
            break;
        }
        if (encapsulated)
            break;
        if (next >= 0)
            scan = next;
        else if (want >= size)
            break;
        else
            scan = want - 3;
    }
    if (!found)
        return fail(reason, "no pixel data");

    // Every element of the data set inside the file, the pixel data's image
    // described, and for native syntaxes the pixel data holding that image.
    ImageElements image;
    DataSetWalk walk(head, meta, true);
    bool strayItem = false;
    const DataSetWalk::End end = walk.run([&](const Element &e) {
        // Items and their delimiters belong inside a sequence; at the top level
        // GDCM asserts on an item and reads on for ever after a delimiter.
        if (e.group == 0xFFFE) {
            strayItem = true;
            return false;
        }
        image.take(head, walk, e);
        return true;
    });
    if (strayItem)
        return fail(reason, "an item or delimiter outside a sequence");
    if (end == DataSetWalk::End::NoVr)
        return fail(reason, "an element without a value representation in an explicit VR data set");
    if (end == DataSetWalk::End::NotAnItem)
        return fail(reason, "a sequence or encapsulated pixel data holding something other than items");
    if (end == DataSetWalk::End::Asserts)
        return fail(reason, "an element " + walk.assertingElement() + ", which GDCM cannot read");
    if (end == DataSetWalk::End::Complete && walk.unSequencesDisagree())
        return fail(reason, "a UN sequence that reads only as implicit VR in a file GDCM reads again as explicit VR");
    if (end == DataSetWalk::End::PastEnd)
        return fail(reason, walk.pastEndLength() < 0
                        ? std::string("an element inside a sequence runs past the end of the file")
                        : "an element of " + std::to_string(walk.pastEndLength())
                            + " bytes runs past the end of the file");
    // A tag without the rest of its header: GDCM's retry of a broken data set
    // with 16-bit lengths asserts on it.
    if (end == DataSetWalk::End::Complete && walk.trailingBytes() >= 4)
        return fail(reason, "an element header cut at the end of the file");
    // GDCM asserts on any number of samples per pixel but 1, 3 and 4.
    if (image.samples() != 1 && image.samples() != 3 && image.samples() != 4)
        return fail(reason, std::to_string(image.samples()) + " samples per pixel");
    // GDCM and ITK assert on a pixel representation but 0 and 1, on a palette
    // colour image without its palette and on encapsulated pixel data under an
    // uncompressed syntax.
    if (image.pixelRepresentation() != 0 && image.pixelRepresentation() != 1)
        return fail(reason, "pixel representation " + std::to_string(image.pixelRepresentation()));
    // GDCM asserts on a planar configuration but 0 and 1 (it keeps it for three samples).
    if (image.planarConfiguration() != 0 && image.planarConfiguration() != 1)
        return fail(reason, "planar configuration " + std::to_string(image.planarConfiguration()));
    if (!image.paletteComplete())
        return fail(reason, "a palette colour image without its palette");
    if (image.gridFrameOffsetsWithoutFrames())
        return fail(reason, "a grid frame offset vector (3004,000C) without a number of frames (0028,0008)");
    if (image.gridFrameOffsetsNotNumbers())
        return fail(reason, "a grid frame offset vector (3004,000C) holding a value that is not a decimal number");
    if (image.gridFrameOffsetsTooFew())
        return fail(reason, "a grid frame offset vector (3004,000C) of " + std::to_string(image.gridFrameOffsetValues())
                                + " values for " + std::to_string(image.frames()) + " frames");
    // GDCM's raw decoder asserts on the colour spaces that only compressed syntaxes carry.
    if (meta.native && image.compressedOnlyPhotometric())
        return fail(reason, "a photometric interpretation of compressed data under an uncompressed syntax");
    if (image.undecodableUnderPhotometric())
        return fail(reason, "bits stored other than bits allocated under a photometric interpretation GDCM cannot decode");
    if (image.samples24())
        return fail(reason, "24 bits allocated per sample");
    // ITK's DICOM reader sizes a rescaled image for one sample and asserts on more.
    if (image.rescaled() && image.manySamples())
        return fail(reason, "a rescale of an image of more than one sample per pixel");
    if (image.rescaleNarrowsType())
        return fail(reason, "a rescale into a type narrower than the stored pixels");
    if (meta.native && image.pixelBytes() == kUndefined)
        return fail(reason, "encapsulated pixel data under an uncompressed transfer syntax");
    // Its pixel format has no signed one-bit type and asserts.
    if (image.bitsAllocated() == 1 && image.pixelRepresentation() != 0)
        return fail(reason, "one-bit pixel data of pixel representation "
                                + std::to_string(image.pixelRepresentation()));
    if (image.oneBitOfManySamples())
        return fail(reason, "one-bit pixel data of more than one sample per pixel");
    if (!image.mistypedElement().empty())
        return fail(reason, "an element " + image.mistypedElement());
    if (image.sopClassSequence())
        return fail(reason, "a SOP class UID (0008,0016) written as a sequence");
    if (gdcmClassAsserts(meta, image))
        return fail(reason, "a file-meta SOP class of no image and no SOP class GDCM knows in the data set");
    if (!image.recognitionReadable(meta.hasGroup))
        return fail(reason, "a recognition code (0008,0010) GDCM cannot read");
    // Without a file-meta group GDCM takes the image for ACR-NEMA and asserts when
    // it has no bits allocated.
    if (!meta.hasGroup && image.pixelBytes() >= 0 && image.bitsAllocated() < 1)
        return fail(reason, "pixel data without bits allocated in a file without a file-meta group");
    // GDCM's RLE decoder, run on every RLE image while reading its header, asserts
    // on any bits allocated but 8, 16 and 32 and on an empty image.
    if (meta.transferSyntax == "1.2.840.10008.1.2.5" && image.pixelBytes() == kUndefined) {
        if (image.bitsAllocated() != 8 && image.bitsAllocated() != 16 && image.bitsAllocated() != 32)
            return fail(reason, std::to_string(image.bitsAllocated()) + " bits allocated in RLE pixel data");
        if (!(image.neededBytes() > 0))
            return fail(reason, "RLE pixel data of an empty image");
    }
    if (meta.transferSyntax == "1.2.840.10008.1.2.5" && !rleFramesFramed(head, image, walk.fragments()))
        return fail(reason, "an RLE frame whose header does not frame its segments");
    // GDCM's codecs take the first fragment after the offset table without asking.
    if (!meta.native && image.pixelBytes() == kUndefined && walk.fragments().size() < 2)
        return fail(reason, "encapsulated pixel data without a fragment");
    if (meta.transferSyntax == "1.2.840.10008.1.2.4.80" || meta.transferSyntax == "1.2.840.10008.1.2.4.81") {
        const std::string mismatch = jpegLsMismatch(head, image, walk.fragments());
        if (!mismatch.empty())
            return fail(reason, mismatch);
    }
    static const char *const jpeg2000Syntaxes[] = {"1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91",
                                                   "1.2.840.10008.1.2.4.92", "1.2.840.10008.1.2.4.93"};
    if (std::find(std::begin(jpeg2000Syntaxes), std::end(jpeg2000Syntaxes), meta.transferSyntax)
        != std::end(jpeg2000Syntaxes)) {
        const std::string mismatch = jpeg2000Mismatch(head, image, walk.fragments());
        if (!mismatch.empty())
            return fail(reason, mismatch);
        if (!gdcmJpeg2000TestsInside(head, image, walk.fragments()))
            return fail(reason, "a JPEG 2000 header whose lengths take GDCM's lossless test past its data");
        const std::string unreadable = jpeg2000HeaderUnreadable(head, walk.fragments());
        if (!unreadable.empty())
            return fail(reason, unreadable);
    }
    static const char *const jpegSyntaxes[] = {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                                               "1.2.840.10008.1.2.4.52", "1.2.840.10008.1.2.4.53",
                                               "1.2.840.10008.1.2.4.55", "1.2.840.10008.1.2.4.57",
                                               "1.2.840.10008.1.2.4.70"};
    if (image.pixelBytes() == kUndefined
        && std::find(std::begin(jpegSyntaxes), std::end(jpegSyntaxes), meta.transferSyntax) != std::end(jpegSyntaxes)) {
        // Without them GDCM takes the size from the JPEG header and asserts unless
        // the frame's process is the one the syntax names.
        if (image.rows() <= 0 || image.columns() <= 0)
            return fail(reason, "JPEG pixel data of an image without rows or columns");
        const std::string aborts = jpegHeaderAborts(head, image, walk.fragments());
        if (!aborts.empty())
            return fail(reason, aborts);
    }
    return !meta.native || image.covered(reason);
}

} // namespace

} // namespace TVX
