#include "data/zelmeshcheck.h"

#include "data/zelguardtable.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

namespace TVX {

namespace {

enum class Format { Ascii, BinaryLittle, BinaryBig };

// Size in bytes of a PLY scalar type; 0 when unknown.
int typeSize(const std::string &t)
{
    if (t == "char" || t == "uchar" || t == "int8" || t == "uint8")
        return 1;
    if (t == "short" || t == "ushort" || t == "int16" || t == "uint16")
        return 2;
    if (t == "int" || t == "uint" || t == "int32" || t == "uint32" || t == "float" || t == "float32")
        return 4;
    if (t == "double" || t == "float64")
        return 8;
    return 0;
}

bool isFloatType(const std::string &t)
{
    return t == "float" || t == "float32" || t == "double" || t == "float64";
}

bool isSignedType(const std::string &t)
{
    return t == "char" || t == "int8" || t == "short" || t == "int16" || t == "int" || t == "int32";
}

struct Property
{
    bool list = false;
    std::string countType, itemType; // itemType is the scalar type for non-lists
    std::string name;
};

struct Element
{
    std::string name;
    long long count = 0;
    std::vector<Property> properties;
};

bool isFaceIndexList(const Element &e, const Property &p)
{
    return e.name == "face" && p.list && (p.name == "vertex_indices" || p.name == "vertex_index");
}

// Reads one binary scalar of type `t` as a double (integers exactly up to 2^53).
bool readBinary(std::istream &in, const std::string &t, bool bigEndian, double &value)
{
    unsigned char buf[8];
    const int size = typeSize(t);
    if (!in.read(reinterpret_cast<char *>(buf), size))
        return false;
    if (bigEndian)
        for (int i = 0; i < size / 2; ++i)
            std::swap(buf[i], buf[size - 1 - i]);
    if (t == "float" || t == "float32") {
        float f;
        std::memcpy(&f, buf, 4);
        value = f;
    } else if (t == "double" || t == "float64") {
        std::memcpy(&value, buf, 8);
    } else if (size == 1) {
        value = isSignedType(t) ? static_cast<double>(static_cast<int8_t>(buf[0])) : buf[0];
    } else if (size == 2) {
        uint16_t u;
        std::memcpy(&u, buf, 2);
        value = isSignedType(t) ? static_cast<double>(static_cast<int16_t>(u)) : u;
    } else {
        uint32_t u;
        std::memcpy(&u, buf, 4);
        value = isSignedType(t) ? static_cast<double>(static_cast<int32_t>(u)) : u;
    }
    return true;
}

bool parseNumber(const std::string &word, double &value)
{
    std::istringstream s(word);
    s >> value;
    return !s.fail() && s.eof();
}

// VTK's reader reads lines of fewer than 4096 characters and splits them at spaces
// and tabs, ending them at a carriage return: a line with other control bytes or
// a longer one would show it other words than this walk sees. The trailing
// carriage return of a CRLF file is dropped here.
bool plainLine(std::string &line)
{
    if (line.size() >= 4000)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return std::none_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

std::vector<std::string> splitWords(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The header as VTK's reader takes it, but only in its well-formed shape: VTK
// reads the words of a line without counting them and leaves an element without
// properties half made, which it later frees.
bool readHeader(std::istream &in, Format &format, std::vector<Element> &elements)
{
    std::string line;
    if (!std::getline(in, line) || !plainLine(line) || line != "ply")
        return false;
    bool haveFormat = false;
    for (int lines = 0; lines < 100000 && std::getline(in, line); ++lines) {
        if (!plainLine(line))
            return false;
        const std::vector<std::string> words = splitWords(line);
        if (words.empty())
            return false;
        const std::string &key = words[0];
        if (key == "end_header") {
            const bool everyElementHasProperties = std::all_of(
                elements.begin(), elements.end(), [](const Element &e) { return !e.properties.empty(); });
            return haveFormat && everyElementHasProperties;
        }
        if (key == "format") {
            if (words.size() != 3 || haveFormat)
                return false;
            if (words[1] == "ascii")
                format = Format::Ascii;
            else if (words[1] == "binary_little_endian")
                format = Format::BinaryLittle;
            else if (words[1] == "binary_big_endian")
                format = Format::BinaryBig;
            else
                return false;
            haveFormat = true;
        } else if (key == "element") {
            // VTK takes the count with atoi, and the first element of a name.
            if (words.size() != 3 || words[2].size() > 9
                || !std::all_of(words[2].begin(), words[2].end(), [](char c) { return c >= '0' && c <= '9'; })
                || std::any_of(elements.begin(), elements.end(), [&](const Element &e) { return e.name == words[1]; }))
                return false;
            Element e;
            e.name = words[1];
            e.count = std::stoll(words[2]);
            elements.push_back(e);
        } else if (key == "property") {
            if (elements.empty())
                return false;
            Property p;
            if (words.size() == 5 && words[1] == "list") {
                p.list = true;
                p.countType = words[2];
                p.itemType = words[3];
                p.name = words[4];
                if (typeSize(p.countType) == 0 || isFloatType(p.countType) || typeSize(p.itemType) == 0)
                    return false;
            } else if (words.size() == 3 && words[1] != "list") {
                p.itemType = words[1];
                p.name = words[2];
                if (typeSize(p.itemType) == 0)
                    return false;
            } else {
                return false;
            }
            std::vector<Property> &properties = elements.back().properties;
            if (std::any_of(properties.begin(), properties.end(), [&](const Property &q) { return q.name == p.name; }))
                return false;
            properties.push_back(p);
        }
        // comment, obj_info and lines of other words (Blender writes some) VTK skips
    }
    return false;
}

bool checkIndex(double value, long long vertices)
{
    return value >= 0 && value < static_cast<double>(vertices) && value == static_cast<double>(
                                                                               static_cast<long long>(value));
}

bool walkAscii(std::istream &in, const std::vector<Element> &elements, long long vertices)
{
    // VTK's reader takes one line per record.
    std::string line;
    for (const Element &e : elements) {
        for (long long r = 0; r < e.count; ++r) {
            if (!std::getline(in, line) || !plainLine(line))
                return false;
            std::istringstream words(line);
            std::string word;
            double value;
            for (const Property &p : e.properties) {
                long long items = 1;
                if (p.list) {
                    if (!(words >> word) || !parseNumber(word, value) || value < 0 ||
                        value != static_cast<double>(static_cast<long long>(value)))
                        return false;
                    items = static_cast<long long>(value);
                }
                for (long long i = 0; i < items; ++i) {
                    if (!(words >> word) || !parseNumber(word, value))
                        return false;
                    if (isFaceIndexList(e, p) && !checkIndex(value, vertices))
                        return false;
                }
            }
        }
    }
    return true;
}

bool walkBinary(std::istream &in, const std::vector<Element> &elements, long long vertices, bool bigEndian,
                long long bodyBytes)
{
    long long used = 0;
    for (const Element &e : elements) {
        bool fixed = true;
        long long recordSize = 0;
        for (const Property &p : e.properties) {
            if (p.list)
                fixed = false;
            else
                recordSize += typeSize(p.itemType);
        }
        if (fixed) {
            // Fixed-size records: the sizes alone say whether the body holds them.
            if (recordSize > 0 && e.count > (bodyBytes - used) / recordSize)
                return false;
            used += recordSize * e.count;
            in.seekg(recordSize * e.count, std::ios::cur);
            if (!in)
                return false;
            continue;
        }
        for (long long r = 0; r < e.count; ++r) {
            for (const Property &p : e.properties) {
                double value;
                if (!p.list) {
                    const int size = typeSize(p.itemType);
                    if (used + size > bodyBytes)
                        return false;
                    in.seekg(size, std::ios::cur);
                    used += size;
                    continue;
                }
                if (!readBinary(in, p.countType, bigEndian, value) || value < 0)
                    return false;
                used += typeSize(p.countType);
                const long long items = static_cast<long long>(value);
                const int itemSize = typeSize(p.itemType);
                if (items > (bodyBytes - used) / itemSize)
                    return false;
                if (isFaceIndexList(e, p)) {
                    for (long long i = 0; i < items; ++i) {
                        if (!readBinary(in, p.itemType, bigEndian, value) || !checkIndex(value, vertices))
                            return false;
                    }
                } else {
                    in.seekg(items * itemSize, std::ios::cur);
                }
                used += items * itemSize;
                if (!in)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool plyFileIsSound(const std::string &path, std::string *reason)
{
    const auto fail = [&](const char *text) {
        if (reason)
            *reason = text;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("the file cannot be read");
    in.seekg(0, std::ios::end);
    const long long fileSize = static_cast<long long>(in.tellg());
    in.seekg(0, std::ios::beg);
    if (fileSize <= 0)
        return fail("the file is empty");

    Format format = Format::Ascii;
    std::vector<Element> elements;
    if (!readHeader(in, format, elements))
        return !zelGuardRuleOn("ply.header") || fail("a PLY header VTK cannot take");
    long long vertices = 0;
    bool haveVertices = false;
    for (const Element &e : elements) {
        if (e.name == "vertex") {
            // vtkPLYReader frees a wild pointer on vertices without all three coordinates.
            for (const char *axis : {"x", "y", "z"})
                if (std::none_of(e.properties.begin(), e.properties.end(),
                                 [&](const Property &p) { return !p.list && p.name == axis; })
                    && zelGuardRuleOn("ply.vertex-coordinates"))
                    return fail("PLY vertices without x, y and z");
            vertices = e.count;
            haveVertices = true;
        }
        // Faces without their index list make vtkPLYReader free memory it never
        // allocated.
        if (e.name == "face"
            && std::none_of(e.properties.begin(), e.properties.end(),
                            [&](const Property &p) { return isFaceIndexList(e, p); })
            && zelGuardRuleOn("ply.face-without-indices"))
            return fail("PLY faces without their index list");
    }
    // vtkPLYReader reads through a wild pointer when it finds no vertex element.
    if (!haveVertices && zelGuardRuleOn("ply.no-vertices"))
        return fail("a PLY file without vertices");
    const char *const body = "a PLY body that does not hold what its header says";
    if (format == Format::Ascii) {
        // VTK's text reader writes a list it does not keep (any but the faces' indices
        // and texture coordinates) through a record it never allocated.
        for (const Element &e : elements)
            for (const Property &p : e.properties)
                if (p.list && !isFaceIndexList(e, p) && !(e.name == "face" && p.name == "texcoord")
                    && zelGuardRuleOn("ply.ascii-unkept-list"))
                    return fail("a PLY text list VTK does not keep");
        return !zelGuardRuleOn("ply.body") || walkAscii(in, elements, vertices) || fail(body);
    }
    const long long bodyBytes = fileSize - static_cast<long long>(in.tellg());
    return !zelGuardRuleOn("ply.body") || walkBinary(in, elements, vertices, format == Format::BinaryBig, bodyBytes)
        || fail(body);
}

bool stlFileIsSound(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[256];
    in.read(reinterpret_cast<char *>(head), sizeof head);
    const std::streamsize got = in.gcount();
    if (got < 84)
        return true;
    // Text or binary as VTK's reader decides: 5 % or more of the first bytes outside
    // printable ASCII, tab, line feed and carriage return make a binary file.
    std::streamsize binary = 0;
    for (std::streamsize i = 0; i < got; ++i) {
        const unsigned char c = head[i];
        if (!((c >= 0x20 && c <= 0x7F) || c == '\n' || c == '\r' || c == '\t'))
            ++binary;
    }
    if (double(binary) / double(got) < 0.05)
        return true;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::int64_t size = std::int64_t(in.tellg());
    const std::uint32_t count = std::uint32_t(head[80]) | std::uint32_t(head[81]) << 8
        | std::uint32_t(head[82]) << 16 | std::uint32_t(head[83]) << 24;
    return 84 + 50 * std::int64_t(count) <= size;
}

namespace {

bool objSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// sscanf's %d at `p`: white space skipped, a sign, digits. False without digits;
// a value out of int's range comes back as 0, which no list holds.
bool scanInt(const char *&p, const char *end, long long &value)
{
    while (p < end && objSpace(*p))
        ++p;
    const char *q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-'))
        negative = *q++ == '-';
    if (q >= end || !std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    long long v = 0;
    bool overflow = false;
    while (q < end && std::isdigit(static_cast<unsigned char>(*q))) {
        v = v * 10 + (*q++ - '0');
        overflow = overflow || v > std::numeric_limits<int>::max();
        if (overflow)
            v = 0;
    }
    value = overflow ? 0 : (negative ? -v : v);
    p = q;
    return true;
}

// One face, line or point vertex as VTK's OBJ reader scans it from `p` (the rest
// of the line): "%d/%d/%d", "%d//%d", "%d/%d", then "%d". `index` holds the
// 1-based vertex, texture and normal indices the form has, `present` which.
// False when no form matches.
bool scanObjVertex(const char *p, const char *end, long long index[3], bool present[3])
{
    const auto slash = [&](const char *&q) { return q < end && *q == '/' ? (++q, true) : false; };
    const auto take = [&](bool t, bool n) {
        present[0] = true, present[1] = t, present[2] = n;
        return true;
    };
    const char *q = p;
    if (scanInt(q, end, index[0]) && slash(q) && scanInt(q, end, index[1]) && slash(q) && scanInt(q, end, index[2]))
        return take(true, true);
    q = p;
    if (scanInt(q, end, index[0]) && slash(q) && slash(q) && scanInt(q, end, index[2]))
        return take(false, true);
    q = p;
    if (scanInt(q, end, index[0]) && slash(q) && scanInt(q, end, index[1]))
        return take(true, false);
    q = p;
    return scanInt(q, end, index[0]) && take(false, false);
}

} // namespace

bool objFileIsSound(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // VTK's reader builds the mesh after the last line, copying points, texture
    // coordinates and normals by the faces' indices without a range check: every
    // index must name an entry of its list as the whole file fills it.
    long long counts[3] = {0, 0, 0}; // v, vt, vn
    long long highest[3] = {0, 0, 0};
    bool belowOne = false;
    bool inFace = false; // a face line, or one it continues with a trailing backslash
    std::string line;
    while (std::getline(in, line)) {
        const char *p = line.data();
        const char *end = p + line.size();
        while (p < end && objSpace(*p))
            ++p;
        if (p == end) {
            inFace = false;
            continue;
        }
        if (!inFace) {
            const char *wordEnd = p;
            while (wordEnd < end && !objSpace(*wordEnd))
                ++wordEnd;
            const std::string_view word(p, size_t(wordEnd - p));
            if (word == "v" || word == "vt" || word == "vn")
                ++counts[word == "v" ? 0 : word == "vt" ? 1 : 2];
            if (word != "f" && word != "l" && word != "p")
                continue;
            p = wordEnd;
        }
        inFace = false;
        while (p < end) {
            while (p < end && objSpace(*p))
                ++p;
            if (p >= end)
                break;
            if (*p == '\\' && p + 1 == end) {
                inFace = true; // the vertices go on in the next line
                break;
            }
            long long index[3] = {0, 0, 0};
            bool present[3] = {false, false, false};
            if (!scanObjVertex(p, end, index, present))
                break; // the reader stops at this line and builds nothing
            for (int i = 0; i < 3; ++i) {
                if (!present[i])
                    continue;
                belowOne = belowOne || index[i] < 1;
                highest[i] = std::max(highest[i], index[i]);
            }
            while (p < end && !objSpace(*p))
                ++p;
        }
    }
    return !belowOne && highest[0] <= counts[0] && highest[1] <= counts[1] && highest[2] <= counts[2];
}

bool meshPointIdsInRange(vtkPolyData *mesh)
{
    if (!mesh)
        return false;
    const vtkIdType points = mesh->GetNumberOfPoints();
    for (vtkCellArray *cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfConnectivityIds() == 0)
            continue;
        double range[2];
        cells->GetConnectivityArray()->GetRange(range, 0);
        if (range[0] < 0 || range[1] >= static_cast<double>(points))
            return false;
    }
    return true;
}

void dropMismatchedAttributes(vtkPolyData *mesh)
{
    if (!mesh)
        return;
    const auto drop = [](vtkDataSetAttributes *data, vtkIdType tuples) {
        for (int i = data ? data->GetNumberOfArrays() - 1 : -1; i >= 0; --i) {
            vtkAbstractArray *array = data->GetAbstractArray(i);
            if (array && array->GetNumberOfTuples() != tuples)
                data->RemoveArray(i);
        }
    };
    drop(mesh->GetPointData(), mesh->GetNumberOfPoints());
    drop(mesh->GetCellData(), mesh->GetNumberOfCells());
}

} // namespace TVX
