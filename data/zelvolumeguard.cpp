#include "data/zelvolumeguard.h"

#include "platform/zelmemory.h"

#include <vtkDataArray.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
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

bool longLengthVr(const unsigned char *vr)
{
    static const char *const kinds[] = {"OB", "OW", "OF", "SQ", "UT", "UN", "OD", "OL", "OV", "UC", "UR", "SV", "UV"};
    for (const char *k : kinds)
        if (vr[0] == k[0] && vr[1] == k[1])
            return true;
    return false;
}

bool isVr(const unsigned char *vr)
{
    return vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
}

bool fail(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
    return false;
}

// Where a file's data set starts, after the file-meta group (always explicit VR
// little endian), and the transfer syntax that group names.
struct MetaGroup
{
    bool looksDicom = false;
    std::int64_t pos = 0;
    std::string transferSyntax;
    const char *error = nullptr; // set when the group itself is damaged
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
    while (head.ensure(pos, pos + 8) && head.u16(pos, false) == 0x0002) {
        const std::uint16_t element = head.u16(pos + 2, false);
        const unsigned char *vr = head.at(pos + 4);
        if (!isVr(vr)) {
            meta.error = "file-meta element without a value representation";
            return meta;
        }
        std::int64_t headerBytes = 8;
        std::int64_t length = head.u16(pos + 6, false);
        if (longLengthVr(vr)) {
            if (!head.ensure(pos, pos + 12)) {
                meta.error = "file-meta element header cut";
                return meta;
            }
            headerBytes = 12;
            length = head.u32(pos + 8, false);
            if (length == 0xFFFFFFFFll) {
                meta.error = "file-meta element of undefined length";
                return meta;
            }
        }
        if (pos + headerBytes + length > size) {
            meta.error = "file-meta element runs past the end of the file";
            return meta;
        }
        if (element == 0x0010 && length < 256 && head.ensure(pos, pos + headerBytes + length)) {
            meta.transferSyntax.assign(reinterpret_cast<const char *>(head.at(pos + headerBytes)), size_t(length));
            while (!meta.transferSyntax.empty()
                   && (meta.transferSyntax.back() == '\0' || meta.transferSyntax.back() == ' '))
                meta.transferSyntax.pop_back();
        }
        pos += headerBytes + length;
    }
    if (pos >= size)
        meta.error = "no data set after the file-meta group";
    return meta;
}

constexpr std::int64_t kUndefined = 0xFFFFFFFFll;

// One element header of the data set: tag, header bytes and value length.
struct ElementHeader
{
    std::uint16_t group = 0, element = 0;
    std::int64_t headerBytes = 8, length = 0;
};

bool readElementHeader(HeadReader &head, std::int64_t pos, bool explicitVr, ElementHeader &out)
{
    if (!head.ensure(pos, pos + 8))
        return false;
    out.group = head.u16(pos, false);
    out.element = head.u16(pos + 2, false);
    out.headerBytes = 8;
    if (out.group == 0xFFFE || !explicitVr || !isVr(head.at(pos + 4))) {
        out.length = head.u32(pos + 4, false);
        return true;
    }
    if (longLengthVr(head.at(pos + 4))) {
        if (!head.ensure(pos, pos + 12))
            return false;
        out.headerBytes = 12;
        out.length = head.u32(pos + 8, false);
    } else {
        out.length = head.u16(pos + 6, false);
    }
    return true;
}

std::int64_t skipUndefinedValue(HeadReader &head, std::int64_t pos, bool explicitVr, int depth);

// Skips the elements of an item of undefined length up to its delimiter; the
// position after it, or -1.
std::int64_t skipItemBody(HeadReader &head, std::int64_t pos, bool explicitVr, int depth)
{
    ElementHeader e;
    while (readElementHeader(head, pos, explicitVr, e)) {
        if (e.group == 0xFFFE && e.element == 0xE00D)
            return pos + 8;
        if (e.length == kUndefined) {
            pos = skipUndefinedValue(head, pos + e.headerBytes, explicitVr, depth + 1);
            if (pos < 0)
                return -1;
        } else {
            pos += e.headerBytes + e.length;
        }
    }
    return -1;
}

// Skips a sequence (or encapsulated value) of undefined length, from its first item.
std::int64_t skipUndefinedValue(HeadReader &head, std::int64_t pos, bool explicitVr, int depth)
{
    if (depth > 16)
        return -1;
    ElementHeader e;
    while (readElementHeader(head, pos, explicitVr, e)) {
        if (e.group != 0xFFFE)
            return -1;
        if (e.element == 0xE0DD)
            return pos + 8;
        if (e.length == kUndefined) {
            pos = skipItemBody(head, pos + 8, explicitVr, depth);
            if (pos < 0)
                return -1;
        } else {
            pos += 8 + e.length;
        }
    }
    return -1;
}

// Calls visit(tag, header, pos) for each top-level element of the data set, in
// file order, until it returns false or the walk cannot go on. False when the
// file is no DICOM or has a transfer syntax we do not walk.
template <class Visit>
bool walkDataSet(HeadReader &head, Visit &&visit)
{
    if (head.size() <= 0)
        return false;
    const MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom || meta.error)
        return false;
    const std::string &ts = meta.transferSyntax;
    if (ts == "1.2.840.10008.1.2.1.99" || ts == "1.2.840.10008.1.2.2")
        return false; // deflated or big endian
    bool explicitVr = ts != "1.2.840.10008.1.2";
    if (ts.empty() && head.ensure(meta.pos, meta.pos + 6))
        explicitVr = isVr(head.at(meta.pos + 4));
    std::int64_t pos = meta.pos;
    ElementHeader e;
    while (readElementHeader(head, pos, explicitVr, e)) {
        if (!visit(std::uint32_t(e.group) << 16 | e.element, e, pos))
            return true;
        if (e.length == kUndefined) {
            pos = skipUndefinedValue(head, pos + e.headerBytes, explicitVr, 0);
            if (pos < 0)
                return true;
        } else {
            pos += e.headerBytes + e.length;
        }
    }
    return true;
}

std::string valueText(HeadReader &head, const ElementHeader &e, std::int64_t pos)
{
    if (e.length == kUndefined || e.length > 4096 || !head.ensure(pos + e.headerBytes, pos + e.headerBytes + e.length))
        return {};
    std::string text(reinterpret_cast<const char *>(head.at(pos + e.headerBytes)), size_t(e.length));
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The top-level walk of a native (uncompressed) data set up to its pixel data:
// GDCM's raw decoder reads rows x columns x frames x samples x bits allocated
// from the pixel data whatever its length, and asserts on packed 12-bit data of
// another size. Sequences of undefined length are walked through their items.
class DataSetWalk
{
public:
    DataSetWalk(HeadReader &head, std::int64_t size, bool explicitVr, bool bigEndian)
        : m_head(head), m_size(size), m_explicit(explicitVr), m_big(bigEndian)
    {
    }

    // False with a reason when an element runs past the end of the file (GDCM
    // allocates by the length it reads) or, for a native syntax, when the pixel
    // data cannot hold the image the header describes; true when they can or when
    // the walk cannot decide.
    bool pixelDataCovered(std::int64_t pos, bool native, std::string *reason)
    {
        while (m_head.ensure(pos, pos + 8)) {
            const std::uint16_t group = m_head.u16(pos, m_big), element = m_head.u16(pos + 2, m_big);
            std::int64_t headerBytes = 0, length = 0;
            if (!elementHeader(pos, headerBytes, length))
                return true;
            if (group == 0x7FE0 && element == 0x0010) {
                if (length == kUndefined || !native)
                    return true; // encapsulated
                return covered(length, reason);
            }
            if (length == kUndefined) {
                pos = skipNested(pos + headerBytes, 0xE0DD, 0);
                if (pos == kPastEnd)
                    return fail(reason, "an element inside a sequence runs past the end of the file");
                if (pos < 0)
                    return true;
                continue;
            }
            if (pos + headerBytes + length > m_size)
                return fail(reason, "an element of " + std::to_string(length) + " bytes runs past the end of the file");
            if (group == 0x0028)
                readImageValue(element, pos + headerBytes, length);
            pos += headerBytes + length;
        }
        return true;
    }

private:
    static constexpr std::int64_t kUndefined = 0xFFFFFFFFll;
    static constexpr std::int64_t kPastEnd = -2;

    bool elementHeader(std::int64_t pos, std::int64_t &headerBytes, std::int64_t &length)
    {
        const std::uint16_t group = m_head.u16(pos, m_big);
        if (group == 0xFFFE || !m_explicit || !isVr(m_head.at(pos + 4))) {
            headerBytes = 8;
            length = m_head.u32(pos + 4, m_big);
            return true;
        }
        if (longLengthVr(m_head.at(pos + 4))) {
            if (!m_head.ensure(pos, pos + 12))
                return false;
            headerBytes = 12;
            length = m_head.u32(pos + 8, m_big);
            return true;
        }
        headerBytes = 8;
        length = m_head.u16(pos + 6, m_big);
        return true;
    }

    // Position after the delimiter (FFFE,delimiter) that closes the value starting
    // at pos, kPastEnd when an element in it runs past the end of the file, or -1.
    std::int64_t skipNested(std::int64_t pos, std::uint16_t delimiter, int depth)
    {
        if (depth > 32)
            return -1;
        while (pos >= 0 && m_head.ensure(pos, pos + 8)) {
            const std::uint16_t group = m_head.u16(pos, m_big), element = m_head.u16(pos + 2, m_big);
            if (group == 0xFFFE && element == delimiter)
                return pos + 8;
            std::int64_t headerBytes = 0, length = 0;
            if (!elementHeader(pos, headerBytes, length))
                return -1;
            if (length == kUndefined) {
                const bool item = group == 0xFFFE && element == 0xE000;
                pos = skipNested(pos + headerBytes, item ? 0xE00D : 0xE0DD, depth + 1);
                if (pos == kPastEnd)
                    return kPastEnd;
            } else {
                pos += headerBytes + length;
                if (pos > m_size)
                    return kPastEnd;
            }
        }
        return -1;
    }

    void readImageValue(std::uint16_t element, std::int64_t pos, std::int64_t length)
    {
        if (length == 2 && m_head.ensure(pos, pos + 2)) {
            const std::int64_t value = m_head.u16(pos, m_big);
            if (element == 0x0010)
                m_rows = value;
            else if (element == 0x0011)
                m_columns = value;
            else if (element == 0x0100)
                m_bitsAllocated = value;
            else if (element == 0x0002)
                m_samples = value;
        } else if (element == 0x0008 && length > 0 && length <= 16 && m_head.ensure(pos, pos + length)) {
            const std::string text(reinterpret_cast<const char *>(m_head.at(pos)), size_t(length));
            try {
                m_frames = std::max(1ll, std::stoll(text));
            } catch (const std::exception &) {
                m_frames = 1;
            }
        }
    }

    bool covered(std::int64_t length, std::string *reason)
    {
        if (m_rows < 0 || m_columns < 0 || m_bitsAllocated < 0)
            return true;
        const double needed = std::ceil(double(m_rows) * double(m_columns) * double(m_frames)
                                        * double(std::max<std::int64_t>(m_samples, 1)) * double(m_bitsAllocated) / 8.0);
        if (double(length) < needed)
            return fail(reason, "pixel data of " + std::to_string(length) + " bytes for an image of "
                                    + std::to_string(std::int64_t(std::min(needed, 9.0e18))) + " bytes");
        // Packed 12-bit pixel data of any other size make GDCM's decoder assert.
        if (m_bitsAllocated == 12 && double(length) > needed + 1)
            return fail(reason, "packed 12-bit pixel data of " + std::to_string(length) + " bytes for "
                                    + std::to_string(std::int64_t(needed)));
        return true;
    }

    HeadReader &m_head;
    std::int64_t m_size;
    bool m_explicit;
    bool m_big;
    std::int64_t m_rows = -1, m_columns = -1, m_bitsAllocated = -1, m_samples = 1, m_frames = 1;
};

} // namespace

std::string zelDicomTagText(const std::string &path, std::uint16_t group, std::uint16_t element)
{
    HeadReader head(path);
    const std::uint32_t wanted = std::uint32_t(group) << 16 | element;
    std::string text;
    walkDataSet(head, [&](std::uint32_t tag, const ElementHeader &e, std::int64_t pos) {
        if (tag == wanted)
            text = valueText(head, e, pos);
        return tag < wanted;
    });
    return text;
}

bool zelDicomPixelDataShort(const std::string &path)
{
    HeadReader head(path);
    std::int64_t samples = 1, frames = 1, rows = -1, columns = -1, bits = -1, pixelBytes = -1;
    auto us = [&](const ElementHeader &e, std::int64_t pos) -> std::int64_t {
        if (e.length != 2 || !head.ensure(pos + e.headerBytes, pos + e.headerBytes + 2))
            return -1;
        return head.u16(pos + e.headerBytes, false);
    };
    walkDataSet(head, [&](std::uint32_t tag, const ElementHeader &e, std::int64_t pos) {
        switch (tag) {
        case 0x00280002: samples = us(e, pos); break;
        case 0x00280008: frames = std::atoll(valueText(head, e, pos).c_str()); break;
        case 0x00280010: rows = us(e, pos); break;
        case 0x00280011: columns = us(e, pos); break;
        case 0x00280100: bits = us(e, pos); break;
        case 0x7FE00010: pixelBytes = e.length; return false;
        default: break;
        }
        return tag < 0x7FE00010;
    });
    // Encapsulated (undefined length) or not described: nothing to compare.
    if (pixelBytes < 0 || pixelBytes == kUndefined || samples < 1 || frames < 1 || rows < 1 || columns < 1
        || bits < 1)
        return false;
    const std::int64_t needed = (rows * columns * samples * frames * bits + 7) / 8;
    return pixelBytes < needed;
}

bool zelDicomGuardPasses(const std::string &path, std::string *reason)
{
    HeadReader head(path);
    const std::int64_t size = head.size();
    if (size <= 0)
        return true;

    const MetaGroup meta = walkMetaGroup(head);
    if (!meta.looksDicom)
        return true;
    if (meta.error)
        return fail(reason, meta.error);
    const std::int64_t pos = meta.pos;
    const std::string &transferSyntax = meta.transferSyntax;
    if (transferSyntax == "1.2.840.10008.1.2.1.99")
        return true;

    // Find the pixel-data element in either byte order. A complete one may be an
    // icon's inside a sequence: jump over its value and keep looking, so the last
    // pixel data of the file is the one that has to be whole.
    static const unsigned char tagLe[4] = {0xE0, 0x7F, 0x10, 0x00};
    static const unsigned char tagBe[4] = {0x7F, 0xE0, 0x00, 0x10};
    bool found = false;
    std::int64_t scan = pos;
    while (scan + 4 <= size) {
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
            if (isVr(head.at(scan + 4))) {
                const bool longForm = longLengthVr(head.at(scan + 4));
                if (longForm) {
                    if (!head.ensure(scan, scan + 12))
                        return fail(reason, "pixel-data element header cut");
                    headerBytes = 12;
                    length = head.u32(scan + 8, be);
                } else {
                    length = head.u16(scan + 6, be);
                }
            }
            if (length == 0xFFFFFFFFll)
                return true; // encapsulated pixel data: the header is whole
            if (scan + headerBytes + length > size)
                return fail(reason, "pixel data cut: " + std::to_string(length) + " bytes needed, "
                                        + std::to_string(std::max<std::int64_t>(0, size - scan - headerBytes))
                                        + " present");
            found = true;
            next = scan + headerBytes + length;
            break;
        }
        if (next >= 0)
            scan = next;
        else if (want >= size)
            break;
        else
            scan = want - 3;
    }
    if (!found)
        return fail(reason, "no pixel data");

    // Every element inside the file; for native syntaxes the pixel data holding
    // the image the header describes. The other syntaxes are explicit little endian.
    const bool implicitLe = transferSyntax == "1.2.840.10008.1.2";
    const bool explicitBe = transferSyntax == "1.2.840.10008.1.2.2";
    const bool native = transferSyntax.empty() || implicitLe || explicitBe || transferSyntax == "1.2.840.10008.1.2.1";
    bool explicitVr = !implicitLe;
    bool bigEndian = explicitBe;
    if (transferSyntax.empty() && head.ensure(pos, pos + 8)) {
        // No file-meta group: the first element tells the encoding.
        bigEndian = head.u16(pos, false) > 0x00FF && head.u16(pos, true) <= 0x00FF;
        explicitVr = isVr(head.at(pos + 4));
    }
    DataSetWalk walk(head, size, explicitVr, bigEndian);
    return walk.pixelDataCovered(pos, native, reason);
}

} // namespace TVX
