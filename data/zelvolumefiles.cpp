// Single-file volume formats: reading a record's image by extension, writing it.
#include "data/zelvolumedata.h"

#include "data/zelfilecheck.h"
#include "data/zelitkbridge.h"
#include "data/zellsmreader.h"
#include "data/zelguardformats.h"
#include "data/zelvolumeguard.h"
#include "data/zelvolumeorientation.h"
#include "data/zelvoxelcontainer.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageIOFactory.h>

#include <vtkDataObject.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkMatrix3x3.h>
#include <vtkMetaImageReader.h>
#include <vtkMetaImageWriter.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkXMLImageDataReader.h>
#include <vtkXMLImageDataWriter.h>
#include <vtkmetaio/metaImage.h>


#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <exception>
#include <memory>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace TVX {

namespace {

void readFailure(const std::string &reason)
{
    std::cerr << "Error in file reading: " << reason << std::endl;
}

// The Information line of the read under way on this thread: the first refusal
// whose reason the user can act on; readVolumeFileImage hands it out as its note.
thread_local std::string t_refusalLine;

void refusalLine(const std::string &line)
{
    if (t_refusalLine.empty())
        t_refusalLine = line;
}

// A header's sizes the voxel budget refused, on stderr and, where they explain it, in the line.
void budgetFailure(const std::string &path, const zelVoxelBudget &budget, const std::string &reason)
{
    readFailure(path + ": " + reason);
    refusalLine(zelVoxelBudgetLine(zelFileNameOf(path), budget));
}

// Runs one step of an ITK read; false, with the exception logged, when it throws.
template <class Step>
bool runItkRead(const std::string &path, Step &&step)
{
    try {
        step();
        return true;
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in file reading: " << e << std::endl;
    } catch (const std::exception &e) {
        readFailure(path + ": " + e.what());
    }
    return false;
}

void missingDataFile(const std::string &path, const std::string &where)
{
    readFailure(path + ": the data file " + where + " is missing");
}

// The size check of a header's data part: false, with the shortfall logged, when
// `present` bytes of `where` are fewer than the `needed` ones `header` gives.
bool voxelBytesPresent(const std::string &header, const std::string &where, std::int64_t needed,
                       std::int64_t present)
{
    if (present < needed) {
        readFailure(where + ": the voxel data need " + std::to_string(needed) + " bytes, "
                    + std::to_string(std::max<std::int64_t>(present, 0)) + " bytes are present");
        refusalLine("the voxel data of " + zelFileNameOf(header) + " is shorter than its header says");
        return false;
    }
    return true;
}

std::string figures(const double *values, int count)
{
    std::ostringstream text;
    for (int i = 0; i < count; ++i)
        text << (i ? " " : "") << values[i];
    return text.str();
}

// The placement a header gives its voxels, judged before any reader sees it: ITK
// inverts direction x spacing and aborts on a value that is not finite, and no
// view can place a voxel of zero, negative or unbounded size. "" when usable;
// `direction` is row-major with the voxel axes as its columns.
std::string unusableGeometry(const double spacing[3], const double origin[3], const double direction[9])
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(spacing[i]) || !(spacing[i] > 0))
            return "the voxel spacing " + figures(spacing, 3) + " is not finite and positive";
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(origin[i]))
            return "the origin " + figures(origin, 3) + " is not finite";
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(direction[i]) || !std::isfinite(direction[i] * spacing[i % 3]))
            return "the direction " + figures(direction, 9) + " is not finite";
    return {};
}

// Judges what a VTK reader produced: a full grid of scalars matching the header.
bool completeImage(vtkImageData *image, const int wholeExtent[6], int components)
{
    if (!image || !image->GetPointData() || !image->GetPointData()->GetScalars())
        return false;
    int ext[6];
    image->GetExtent(ext);
    for (int i = 0; i < 6; ++i)
        if (ext[i] != wholeExtent[i])
            return false;
    vtkDataArray *scalars = image->GetPointData()->GetScalars();
    return image->GetNumberOfPoints() > 0 && scalars->GetNumberOfTuples() == image->GetNumberOfPoints()
        && scalars->GetNumberOfComponents() == components;
}

// Probes a MetaImage header without reading voxels; metaio's own chatter on
// unparsable headers is kept off stderr, the caller prints one line.
struct MetaHeader : vtkmetaio::MetaImage
{
    std::streamoff compressedSize() const { return m_CompressedDataSize; }
};

// Runs one of metaio's header reads with its chatter kept off stdout and stderr;
// false when it fails or throws.
template <class Read>
bool quietMetaRead(Read &&read)
{
    std::stringstream sink;
    std::streambuf *saved = std::cerr.rdbuf(sink.rdbuf());
    std::streambuf *savedOut = std::cout.rdbuf(sink.rdbuf());
    bool parsed = false;
    try {
        parsed = read();
    } catch (...) {
        parsed = false;
    }
    std::cerr.rdbuf(saved);
    std::cout.rdbuf(savedOut);
    return parsed;
}

// Why metaio's header read would overflow one of its fixed buffers (it copies a
// field name into 255 bytes, and the values of Comment, Name, ObjectType and
// ObjectSubType into 255 more), "" when it would not. Names are read as metaio
// reads them: from the first non-blank byte up to '=', ':' or the line end,
// trailing blanks dropped; the value from after the separator and any white space
// to the line end. The header ends with the ElementDataFile line.
// metaio reads typed values across lines, so where its next name starts may differ
// from this line walk: no run of the header between separators, line ends and
// NULs may reach 255 bytes either, whichever part of it metaio takes for a name.
std::string metaioHeaderProblem(const std::string &path)
{
    constexpr size_t metaioBuffer = 255;
    std::ifstream in(path, std::ios::binary);
    // The header's first MiB at most, sized to the file: a zeroed MiB per read
    // costs more than the parse of a small header.
    const std::int64_t fileSize = zelRegularFileSize(path);
    std::string text(size_t(std::clamp<std::int64_t>(fileSize, 0, std::int64_t(1) << 20)), '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto trimmedEnd = [&](size_t from, size_t to) {
        while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
            --to;
        return to - from;
    };
    const auto shortRuns = [&](size_t end) {
        size_t run = 0;
        for (size_t i = 0; i < end; ++i) {
            const char c = text[i];
            run = (c == '=' || c == ':' || c == '\r' || c == '\n' || c == '\0') ? 0 : run + 1;
            if (run >= metaioBuffer && zelGuardRuleOn("meta.long-run"))
                return std::string("a run of 255 bytes or more");
        }
        return std::string();
    };
    size_t at = 0;
    while (true) {
        while (at < text.size() && blank(text[at]))
            ++at;
        if (at >= text.size())
            return shortRuns(text.size());
        const size_t nameEnd = text.find_first_of("=:\r\n", at);
        const std::string name = text.substr(at, trimmedEnd(at, std::min(nameEnd, text.size())));
        if (name.size() >= metaioBuffer && zelGuardRuleOn("meta.field-name-overflow"))
            return "a field name of 255 bytes or more";
        if (nameEnd == std::string::npos)
            return shortRuns(text.size());
        if (name == "ElementDataFile")
            return shortRuns(at);
        // The value: past the next separator (maybe on a later line) and white space.
        at = text.find_first_of("=:", nameEnd);
        if (at == std::string::npos)
            return shortRuns(text.size());
        while (at < text.size() && (text[at] == '=' || text[at] == ':' || std::isspace(static_cast<unsigned char>(text[at]))))
            ++at;
        const size_t valueEnd = std::min(text.find_first_of("\r\n", at), text.size());
        const bool buffered = name == "Comment" || name == "Name" || name == "ObjectType" || name == "ObjectSubType";
        if (buffered && trimmedEnd(at, valueEnd) >= metaioBuffer && zelGuardRuleOn("meta.value-overflow"))
            return "a text value of 255 bytes or more";
        at = valueEnd;
    }
}

// Offset of the first byte after the ElementDataFile field, as metaio finds it
// (names and values as metaioHeaderProblem reads them: "ElementDataFile := LOCAL"
// is that field too), or -1. The header is at the file's start: its first 16 MiB
// at most are read in growing chunks, until the walk reaches that field's line end.
std::int64_t localDataOffset(const std::string &path)
{
    constexpr std::int64_t notYet = -2;
    const std::int64_t readable = std::clamp<std::int64_t>(zelRegularFileSize(path), 0, std::int64_t(1) << 24);
    std::ifstream in(path, std::ios::binary);
    std::string text;
    // notYet when the answer lies past the bytes read so far.
    const auto walk = [&text](bool whole) -> std::int64_t {
        const std::int64_t cut = whole ? -1 : notYet;
        size_t at = 0;
        while (true) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                ++at;
            const size_t nameEnd = text.find_first_of("=:\r\n", at);
            if (at >= text.size() || nameEnd == std::string::npos)
                return cut;
            size_t end = nameEnd;
            while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\t'))
                --end;
            // The value: past the next separator and blanks, up to its line end.
            size_t value = text.find_first_of("=:", nameEnd);
            if (value == std::string::npos)
                return cut;
            while (value < text.size() && (text[value] == '=' || text[value] == ':' || text[value] == ' ' || text[value] == '\t'))
                ++value;
            const size_t lineEnd = text.find('\n', value);
            if (text.compare(at, end - at, "ElementDataFile") == 0) {
                if (lineEnd != std::string::npos)
                    return std::int64_t(lineEnd + 1);
                return whole ? std::int64_t(text.size()) : notYet;
            }
            if (lineEnd == std::string::npos)
                return cut;
            at = lineEnd;
        }
    };
    for (std::int64_t chunk = std::int64_t(1) << 16;; chunk *= 2) {
        const size_t want = size_t(std::min(chunk, readable));
        const size_t had = text.size();
        text.resize(want);
        in.read(&text[0] + had, std::streamsize(want - had));
        text.resize(had + size_t(std::max<std::streamsize>(in.gcount(), 0)));
        const std::int64_t offset = walk(text.size() < want || want == size_t(readable));
        if (offset != notYet)
            return offset;
    }
}

// Where metaio opens a data file the header names: a name starting with '/' or
// '~' as it is, any other beside the header.
std::string metaDataPath(const std::string &header, const std::string &name)
{
    return !name.empty() && (name[0] == '/' || name[0] == '~') ? name : zelFolderOf(header) + "/" + name;
}

// The words metaio splits a data-file value into: it cuts at single spaces into
// fixed 80-byte buffers and miscounts runs of spaces, so anything else is refused.
bool metaWords(const std::string &value, std::vector<std::string> &words)
{
    words.clear();
    if (value.empty() || value.front() == ' ' || value.back() == ' ' || value.find("  ") != std::string::npos)
        return false;
    for (size_t start = 0;;) {
        const size_t end = value.find(' ', start);
        words.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (words.back().size() >= 80)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// A plain integer of at most seven digits, optionally signed; `suffix` may follow.
bool metaInteger(const std::string &word, std::int64_t &value, const char *suffix = "")
{
    size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    const size_t digitsStart = i;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])))
        ++i;
    const size_t digits = i - digitsStart;
    if (digits < 1 || digits > 7 || word.compare(i, std::string::npos, suffix) != 0)
        return false;
    value = std::atoll(word.c_str());
    return true;
}

// The numbered data-file name metaio fills in with printf: one integer
// conversion of a small width, "%%" aside.
bool safeSliceFormat(const std::string &format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (++i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '#'
                                     || format[i] == '0'))
            ++i;
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (i >= format.size() || format[i] != '.')
                    break;
                ++i;
            }
            size_t digits = 0;
            for (; i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])); ++i)
                ++digits;
            if (digits > 2)
                return false;
        }
        if (i >= format.size() || std::strchr("diouxX", format[i]) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// One data file of a list or numbered series: there, and with the bytes its
// slices need (for compressed data the compressed size, or any byte without it).
bool metaSliceFilePresent(const std::string &header, const std::string &where, std::int64_t needed, bool compressed,
                          std::int64_t compressedSize, int headerSize)
{
    std::int64_t present = zelRegularFileSize(where);
    if (present < 0) {
        missingDataFile(header, where);
        return false;
    }
    if (headerSize > 0)
        present -= headerSize;
    if (compressed)
        needed = compressedSize > 0 ? compressedSize : 1;
    return voxelBytesPresent(header, where, needed, present);
}

// The data-file forms metaio reads slice by slice: "LIST [n[D]]" with one file
// name a line after the header, or a printf pattern "name%03d.raw [min [max
// [step]]]". Every file the form names must hold its slices. metaio fills the
// pattern in with printf into 255 bytes, so a pattern of other conversions or of
// 80 bytes or more is refused, and so are a list of a negative dimension or of
// one file for the whole volume and a step below 1, which metaio reads as a
// success of another image; a form this walk cannot follow goes to metaio (an
// empty line or a division by zero ends only the worker).
bool checkMetaSliceFiles(const std::string &path, const MetaHeader &header, const std::string &dataName,
                         const zelVoxelBudget &budget)
{
    const auto badPattern = [&] {
        readFailure(path + ": not a readable MetaImage header: a data file pattern metaio cannot fill in");
        return false;
    };
    std::vector<std::string> words;
    if (!metaWords(dataName, words)) {
        // Which words metaio takes for the pattern is not this walk's to guess.
        if (dataName.find('%') != std::string::npos && zelGuardRuleOn("meta.pattern-format"))
            return badPattern();
        return true;
    }
    const int nd = header.NDims();
    const bool compressed = header.CompressedData();
    const std::int64_t compressedSize = header.compressedSize();
    const int headerSize = header.HeaderSize();
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();

    if (dataName.rfind("LIST", 0) == 0) {
        std::int64_t fileDims = nd - 1;
        if (words.size() > 2
            || (words.size() == 2 && !metaInteger(words[1], fileDims) && !metaInteger(words[1], fileDims, "D")
                && !metaInteger(words[1], fileDims, "d")))
            return true;
        if (fileDims == 0 || fileDims > nd)
            fileDims = nd - 1;
        // One file of the whole volume metaio leaves unread: a success of no voxels.
        if (fileDims == nd && zelGuardRuleOn("meta.list-whole-volume")) {
            readFailure(path + ": not a readable MetaImage header: a list of one file for the whole volume");
            return false;
        }
        // A negative one indexes before metaio's array: a success of another image.
        if (fileDims < 0 && zelGuardRuleOn("meta.list-dimension")) {
            readFailure(path + ": not a readable MetaImage header: a list of a negative dimension");
            return false;
        }
        std::int64_t files = 1;
        for (int i = nd; i > fileDims; --i) {
            files *= header.DimSize(i - 1);
            if (files > intMax)
                return true;
        }
        // The names follow the header; read them from where metaio's own header
        // read leaves the stream, the way it reads them.
        MetaHeader again;
        std::ifstream in(path, std::ios::in | std::ios::binary);
        again.FileName(path.c_str());
        if (!in.is_open() || !quietMetaRead([&] { return again.ReadStream(0, &in, false); }))
            return true;
        std::string line;
        std::int64_t named = 0;
        for (std::int64_t i = 0; i < files && !in.eof(); ++i) {
            std::getline(in, line);
            if (in.eof())
                continue;
            if (line.empty())
                return true;
            for (size_t j = line.size() - 1; j > 0; --j) {
                const unsigned char c = static_cast<unsigned char>(line[j]);
                if (!std::isspace(c) && std::isprint(c))
                    break;
                line[j] = '\0';
            }
            const std::string name(line.c_str());
            if (!metaSliceFilePresent(path, metaDataPath(path, name), budget.fileBytes / files, compressed,
                                      compressedSize, headerSize))
                return false;
            ++named;
        }
        if (named < files) {
            readFailure(path + ": the list names " + std::to_string(named) + " of " + std::to_string(files)
                        + " data files");
            return false;
        }
        return true;
    }

    // A numbered series, one file per slice of the last dimension.
    const std::int64_t slices = header.DimSize(nd - 1);
    const size_t n = words.size();
    std::string format = words[0];
    std::int64_t numbers[3] = {0, 0, 0};
    const size_t given = std::min<size_t>(n - 1, 3);
    for (size_t k = 0; k < given; ++k)
        if (!metaInteger(words[n >= 5 ? n - 3 + k : 1 + k], numbers[k]))
            return !std::strchr(format.c_str(), '%') || safeSliceFormat(format) || !zelGuardRuleOn("meta.pattern-format")
                || badPattern();
    for (size_t k = 1; n >= 5 && k + 3 < n; ++k)
        format += " " + words[k];
    if ((format.size() >= 80 || !safeSliceFormat(format)) && zelGuardRuleOn("meta.pattern-format"))
        return badPattern();
    std::int64_t first = 1, last = slices, step = 1;
    if (n >= 2) {
        first = numbers[0];
        last = first + slices - 1;
    }
    if (n >= 3) {
        last = numbers[1];
        step = (last - first) / slices;
    }
    if (n >= 4)
        step = numbers[2];
    // metaio reads a negative step as a success of another image.
    if (step < 1 && zelGuardRuleOn("meta.pattern-step")) {
        readFailure(path + ": not a readable MetaImage header: a data file step below 1");
        return false;
    }
    if (step < 1 || last > intMax)
        return true;
    if ((last - first) / step >= slices)
        last = first + (slices - 1) * step;
    if (last + step > intMax)
        return true;
    const std::int64_t count = last < first ? 0 : (last - first) / step + 1;
    if (count != slices) {
        readFailure(path + ": the numbered data files hold " + std::to_string(count) + " of "
                    + std::to_string(slices) + " slices");
        return false;
    }
    for (std::int64_t i = first; i <= last; i += step) {
        char name[256];
        std::snprintf(name, sizeof name, format.c_str(), int(i));
        if (!metaSliceFilePresent(path, metaDataPath(path, name), budget.fileBytes / slices, compressed,
                                  compressedSize, headerSize))
            return false;
    }
    return true;
}

bool checkMetaImageHeader(const std::string &path, int wholeExtent[6], int &components, double direction[9])
{
    if (const std::string problem = metaioHeaderProblem(path); !problem.empty()) {
        readFailure(path + ": not a readable MetaImage header: " + problem);
        return false;
    }
    MetaHeader header;
    const bool parsed = quietMetaRead([&] { return header.Read(path.c_str(), false); });
    if (!parsed || header.NDims() < 1 || header.NDims() > 3) {
        readFailure(path + ": not a readable MetaImage header");
        return false;
    }
    std::int64_t dims[3] = {1, 1, 1};
    for (int i = 0; i < header.NDims(); ++i)
        dims[i] = header.DimSize(i);
    int elementBytes = 0;
    vtkmetaio::MET_SizeOfType(header.ElementType(), &elementBytes);
    components = header.ElementNumberOfChannels();
    if (elementBytes <= 0 || components < 1) {
        readFailure(path + ": unsupported MetaImage element type");
        return false;
    }
    zelVoxelBudget budget;
    std::string reason;
    if (!zelCheckVoxelBudget(dims, components, elementBytes, budget, reason)) {
        budgetFailure(path, budget, reason);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        wholeExtent[2 * i] = 0;
        wholeExtent[2 * i + 1] = int(dims[i] - 1);
    }
    // Its groups of NDims values are the directions of the voxel axes, as ITK reads them.
    const int nd = header.NDims();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            direction[3 * r + c] = r < nd && c < nd ? header.TransformMatrix(c, r) : (r == c ? 1.0 : 0.0);

    double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    for (int i = 0; i < nd; ++i) {
        spacing[i] = header.ElementSpacing(i);
        origin[i] = header.Position(i);
    }
    const std::string geometry = unusableGeometry(spacing, origin, direction);
    if (!geometry.empty()) {
        readFailure(path + ": " + geometry);
        return false;
    }

    const std::string dataName = header.ElementDataFileName();
    const bool compressed = header.CompressedData();
    const std::int64_t needed = compressed ? std::int64_t(header.compressedSize()) : budget.fileBytes;
    std::int64_t present = -1, offset = std::max(header.HeaderSize(), 0);
    std::string where;
    if (dataName == "LOCAL" || dataName == "Local" || dataName == "local") {
        offset = localDataOffset(path);
        const std::int64_t size = zelRegularFileSize(path);
        present = offset >= 0 && size >= offset ? size - offset : 0;
        where = path;
    } else if (dataName.rfind("LIST", 0) == 0 || dataName.find('%') != std::string::npos) {
        return checkMetaSliceFiles(path, header, dataName, budget);
    } else {
        where = dataName.empty() ? dataName : metaDataPath(path, dataName);
        present = zelRegularFileSize(where);
        if (present < 0) {
            missingDataFile(path, where);
            return false;
        }
        if (header.HeaderSize() > 0)
            present -= header.HeaderSize();
    }
    if (compressed && needed <= 0) {
        // No CompressedDataSize in the header: only an empty data part is known bad.
        if (present > 0)
            return true;
        readFailure(where + ": no compressed data");
        refusalLine("the voxel data of " + zelFileNameOf(path) + " is shorter than its header says");
        return false;
    }
    return voxelBytesPresent(path, where, needed, present);
}

// Runs a VTK reader road after checking its header information.
template <class Reader>
vtkImageData *readWithVtk(Reader *reader, const std::string &path, bool headerChecked,
                          const int headerExtent[6], int headerComponents)
{
    reader->SetFileName(path.c_str());
    int wholeExtent[6];
    int components = headerComponents;
    try {
        reader->UpdateInformation();
        vtkInformation *outInfo = reader->GetOutputInformation(0);
        if (!outInfo || !outInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT())) {
            readFailure(path + ": no image information");
            return nullptr;
        }
        outInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), wholeExtent);
        vtkInformation *scalarInfo = vtkDataObject::GetActiveFieldInformation(
            outInfo, vtkDataObject::FIELD_ASSOCIATION_POINTS, vtkDataSetAttributes::SCALARS);
        int scalarType = 0;
        if (scalarInfo) {
            if (scalarInfo->Has(vtkDataObject::FIELD_NUMBER_OF_COMPONENTS()))
                components = scalarInfo->Get(vtkDataObject::FIELD_NUMBER_OF_COMPONENTS());
            if (scalarInfo->Has(vtkDataObject::FIELD_ARRAY_TYPE()))
                scalarType = scalarInfo->Get(vtkDataObject::FIELD_ARRAY_TYPE());
        }
        if (!headerChecked) {
            if (!scalarInfo || scalarType == 0) {
                readFailure(path + ": no point scalars");
                return nullptr;
            }
            std::int64_t dims[3];
            for (int i = 0; i < 3; ++i)
                dims[i] = std::int64_t(wholeExtent[2 * i + 1]) - wholeExtent[2 * i] + 1;
            zelVoxelBudget budget;
            std::string reason;
            if (!zelCheckVoxelBudget(dims, components, zelVtkScalarSize(scalarType), budget, reason)) {
                budgetFailure(path, budget, reason);
                return nullptr;
            }
        } else {
            for (int i = 0; i < 6; ++i) {
                if (wholeExtent[i] != headerExtent[i]) {
                    readFailure(path + ": the reader's grid does not match the header");
                    return nullptr;
                }
            }
        }
        reader->Update();
    } catch (const std::exception &e) {
        std::cerr << "Exception in reading volume data." << std::endl << e.what() << std::endl;
        return nullptr;
    }
    vtkImageData *output = reader->GetOutput();
    if (reader->GetErrorCode() != 0 || !completeImage(output, wholeExtent, components)) {
        readFailure(path + ": the reader gave no complete image");
        return nullptr;
    }
    output->Register(nullptr);
    return output;
}

template <class T>
vtkImageData *readItkAs(itk::ImageIOBase *io, const std::string &path, double direction[9])
{
    using ImageType = zelItkVolume<T>;
    typename ImageType::Pointer itkImage;
    const bool read = runItkRead(path, [&] {
        auto reader = zelVoxelSourceReader<ImageType>::New();
        reader->SetImageIO(io);
        reader->SetFileName(path);
        reader->Update();
        itkImage = reader->GetOutput();
        itkImage->DisconnectPipeline();
    });
    if (!read)
        return nullptr;
    const auto &d = itkImage->GetDirection();
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            direction[3 * r + c] = d[r][c];
    // The bridge takes the ITK buffer over (or copies it and frees the original).
    return itkImageToVtk<T>(std::move(itkImage));
}

// Where the voxels of a raw-encoded NRRD lie: the file after the header's blank
// line, or the detached data file. False when the header names no checkable
// single raw data part (other encodings, lists, skipped lines).
bool nrrdRawDataPart(const std::string &path, std::string &dataPath, std::int64_t &offset)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, encoding, dataFile;
    std::int64_t headerEnd = 0;
    std::int64_t byteSkip = 0;
    bool lineSkip = false;
    bool ended = false;
    while (headerEnd < (std::int64_t(1) << 20) && std::getline(in, line)) {
        headerEnd += std::int64_t(line.size()) + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            ended = true;
            break;
        }
        const auto colon = line.find(':');
        if (line[0] == '#' || colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == '=')
            continue; // key/value pair, not a field
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        if (key == "encoding")
            encoding = value;
        else if (key == "data file" || key == "datafile")
            dataFile = value;
        else if (key == "byte skip" || key == "byteskip")
            byteSkip = std::atoll(value.c_str());
        else if (key == "line skip" || key == "lineskip")
            lineSkip = std::atoll(value.c_str()) != 0;
    }
    if (encoding != "raw" || lineSkip || byteSkip < 0 || dataFile.rfind("LIST", 0) == 0
        || dataFile.find(' ') != std::string::npos || dataFile.find('%') != std::string::npos)
        return false;
    if (dataFile.empty()) {
        if (!ended)
            return false;
        dataPath = path;
        offset = headerEnd + byteSkip;
    } else {
        dataPath = dataFile[0] == '/' ? dataFile : zelFolderOf(path) + "/" + dataFile;
        offset = byteSkip;
    }
    return true;
}

// Expected data-part sizes of the uncompressed formats ITK reads without checking.
bool checkItkDataSize(const std::string &path, const std::string &ext, const zelVoxelBudget &budget)
{
    std::string where;
    std::int64_t present = 0;
    std::int64_t needed = budget.fileBytes;
    if (ext == ".gipl") {
        where = path;
        present = zelRegularFileSize(path) - 256;
    } else if (ext == ".hdr") {
        const std::string base = path.substr(0, path.size() - ext.size());
        where = base + ".img";
        if (zelRegularFileSize(where) < 0) {
            if (zelRegularFileSize(base + ".img.gz") >= 0)
                return true;
            missingDataFile(path, where);
            return false;
        }
        present = zelRegularFileSize(where) - zelAnalyzeVoxelOffset(path);
    } else if (ext == ".nrrd" || ext == ".nhdr") {
        // ITK's NRRD reader notices short data itself, but leaks on that path.
        std::int64_t offset = 0;
        if (!nrrdRawDataPart(path, where, offset))
            return true;
        const std::int64_t size = zelRegularFileSize(where);
        if (size < 0) {
            missingDataFile(path, where);
            return false;
        }
        present = size - offset;
    } else {
        return true;
    }
    return voxelBytesPresent(path, where, needed, present);
}

// Reads through ITK in the file's own component type (signed CT stays signed).
vtkImageData *readItkRoad(const std::string &path, const std::string &ext, double direction[9])
{
    if (zelRegularFileSize(path) < 0)
        return nullptr;
    if (std::string dicomWhy; !zelDicomGuardPasses(path, &dicomWhy)) {
        readFailure(path + ": damaged DICOM file: " + dicomWhy);
        return nullptr;
    }
    // ITK picks the reader by the bytes: a file of any suffix may reach its TIFF reader.
    std::string why;
    if (!zelTiffGuardPasses(path, &why)) {
        readFailure(path + ": damaged TIFF file: " + why);
        return nullptr;
    }
    if (!zelNiftiGuardPasses(path, &why)) {
        readFailure(path + ": damaged NIfTI header: " + why);
        return nullptr;
    }
    // Every question to the IO may throw (an unknown component type has no size).
    itk::ImageIOBase::Pointer io;
    unsigned ndims = 0;
    std::int64_t dims[3] = {1, 1, 1};
    int components = 0, componentBytes = 0;
    double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    itk::IOComponentEnum componentType = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
    const bool read = runItkRead(path, [&] {
        io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
        if (!io)
            return;
        io->SetFileName(path);
        io->ReadImageInformation();
        ndims = io->GetNumberOfDimensions();
        for (unsigned i = 0; i < ndims && i < 3; ++i) {
            dims[i] = std::int64_t(io->GetDimensions(i));
            // ITK's reader turns a negative spacing into a flipped axis.
            spacing[i] = std::fabs(io->GetSpacing(i));
            origin[i] = io->GetOrigin(i);
            const std::vector<double> axis = io->GetDirection(i);
            for (unsigned j = 0; j < 3; ++j)
                axes[3 * j + i] = j < ndims && j < axis.size() ? axis[j] : (i == j ? 1.0 : 0.0);
        }
        componentType = io->GetComponentType();
        components = int(io->GetNumberOfComponents());
        if (componentType != itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE)
            componentBytes = int(io->GetComponentSize());
    });
    if (!read || !io)
        return nullptr;
    if (ndims < 1 || ndims > 3) {
        readFailure(path + ": " + std::to_string(ndims) + " dimensions are not a volume");
        return nullptr;
    }
    zelVoxelBudget budget;
    std::string reason;
    if (!zelCheckVoxelBudget(dims, components, componentBytes, budget, reason)) {
        budgetFailure(path, budget, reason);
        return nullptr;
    }
    if (!checkItkDataSize(path, ext, budget))
        return nullptr;
    const std::string geometry = unusableGeometry(spacing, origin, axes);
    if (!geometry.empty()) {
        readFailure(path + ": " + geometry);
        return nullptr;
    }

    using C = itk::IOComponentEnum;
    switch (componentType) {
    case C::CHAR: return readItkAs<char>(io, path, direction);
    case C::UCHAR: return readItkAs<unsigned char>(io, path, direction);
    case C::SHORT: return readItkAs<short>(io, path, direction);
    case C::USHORT: return readItkAs<unsigned short>(io, path, direction);
    case C::INT: return readItkAs<int>(io, path, direction);
    case C::UINT: return readItkAs<unsigned int>(io, path, direction);
    case C::FLOAT: return readItkAs<float>(io, path, direction);
    case C::DOUBLE:
    case C::LONG:
    case C::ULONG:
    case C::LONGLONG:
    case C::ULONGLONG: return readItkAs<double>(io, path, direction);
    default:
        readFailure(path + ": unsupported voxel type");
        return nullptr;
    }
}

template <class T>
bool writeItkImageFile(const std::string &path, itk::SmartPointer<zelItkVolume<T>> &&image)
{
    itk::SmartPointer<zelItkVolume<T>> held = std::move(image);
    if (!held)
        return false;
    const auto size = held->GetBufferedRegion().GetSize();
    const std::int64_t dataBytes = std::int64_t(size[0]) * size[1] * size[2] * std::int64_t(sizeof(T));
    itk::ImageIOBase::Pointer io;
    try {
        io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::WriteMode);
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in file writing: " << e << std::endl;
        return false;
    }
    if (!io)
        return false;
    // Formats that keep their voxels beside the header.
    const std::string ext = zelAsciiLower(zelLastExtension(path));
    const std::string base = path.substr(0, path.size() - ext.size());
    std::string companion;
    if (ext == ".hdr")
        companion = base + ".img";
    else if (ext == ".mhd" || ext == ".nhdr")
        companion = base + ".raw";
    zelWriteTarget target(path);
    std::unique_ptr<zelWriteTarget> companionTarget;
    if (!companion.empty())
        companionTarget = std::make_unique<zelWriteTarget>(companion);
    try {
        auto writer = itk::ImageFileWriter<zelItkVolume<T>>::New();
        writer->SetImageIO(io);
        writer->UseCompressionOff();
        writer->SetFileName(path);
        writer->SetInput(held);
        writer->Update();
    } catch (const itk::ExceptionObject &e) {
        std::cerr << "Error in file writing: " << e << std::endl;
        return false;
    } catch (const std::exception &e) {
        std::cerr << "Error in file writing: " << e.what() << std::endl;
        return false;
    }
    if (ext == ".lsm") {
        const auto itkSpacing = held->GetSpacing();
        const double spacing[3] = {itkSpacing[0], itkSpacing[1], itkSpacing[2]};
        std::string why;
        if (!zelLsmStoreVoxelSizes(path, spacing, why)) {
            std::cerr << "Error in file writing: " << path << ": " << why << std::endl;
            return false;
        }
    }
    held = nullptr;
    // Writers that hit a full disk or a file-size limit may still report success:
    // the voxels must all be there.
    if (!companionTarget)
        return target.verify(dataBytes);
    if (!target.check() || !companionTarget->check(dataBytes))
        return false; // both targets restore their old files
    target.commit();
    companionTarget->commit();
    return true;
}

template <class T>
bool writeAs(const std::string &path, vtkImageData *image)
{
    auto itkImage = vtkToItk<T>(image);
    if (!itkImage) {
        std::cerr << "Error in file writing: " << path << ": the image could not be copied for ITK"
                  << std::endl;
        return false;
    }
    return writeItkImageFile<T>(path, std::move(itkImage));
}

std::int64_t voxelBytes(vtkImageData *image)
{
    int dims[3];
    image->GetDimensions(dims);
    return std::int64_t(dims[0]) * dims[1] * dims[2] * image->GetNumberOfScalarComponents()
        * image->GetScalarSize();
}

} // namespace

namespace {

vtkImageData *readVolumeFileOnce(const std::string &path, std::string &note, zelAxisFlips *flipsLeft)
{
    const std::string ext = zelAsciiLower(zelLastExtension(path));
    vtkImageData *read = nullptr;
    double direction[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (ext == ".vti") {
        if (zelRegularFileSize(path) < 0) {
            readFailure(path + ": no such file");
            return nullptr;
        }
        auto reader = vtkSmartPointer<vtkXMLImageDataReader>::New();
        const int none[6] = {0, -1, 0, -1, 0, -1};
        read = readWithVtk(reader.Get(), path, false, none, 1);
        if (read) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    direction[3 * r + c] = read->GetDirectionMatrix()->GetElement(r, c);
            const std::string geometry = unusableGeometry(read->GetSpacing(), read->GetOrigin(), direction);
            if (!geometry.empty()) {
                readFailure(path + ": " + geometry);
                read->Delete();
                return nullptr;
            }
        }
    } else if (ext == ".mhd" || ext == ".mha") {
        if (zelRegularFileSize(path) < 0) {
            readFailure(path + ": no such file");
            return nullptr;
        }
        int headerExtent[6];
        int components = 1;
        if (!checkMetaImageHeader(path, headerExtent, components, direction))
            return nullptr;
        vtkSmartPointer<vtkMetaImageReader> reader = zelNewMetaImageReader();
        read = readWithVtk(reader.Get(), path, true, headerExtent, components);
    } else if (ext == ".lsm") {
        // libtiff itself: ITK's TIFF reader cannot leave out Zeiss's thumbnail pages.
        std::string why, line;
        read = zelReadLsmFile(path, why, nullptr, &line);
        if (!read) {
            readFailure(path + ": " + why);
            refusalLine(line);
            return nullptr;
        }
        note = line;
    } else if (ext == ".hdr" || ext == ".gipl" || ext == ".nrrd" || ext == ".nhdr") {
        read = readItkRoad(path, ext, direction);
    } else {
        return nullptr;
    }
    if (!read)
        return nullptr;
    switch (zelOrientToIdentity(read, direction, flipsLeft)) {
    case zelOrientation::Identity:
    case zelOrientation::Reoriented:
        break;
    case zelOrientation::Oblique:
        note = "The oblique orientation of the file " + zelFileNameOf(path) + " was ignored!";
        std::cerr << note << std::endl;
        break;
    case zelOrientation::Failed:
        readFailure(path + ": the voxels could not be brought to the identity direction");
        read->Delete();
        return nullptr;
    }
    return read;
}

} // namespace

vtkImageData *readVolumeFileImage(const std::string &path, std::string &note, zelAxisFlips *flipsLeft)
{
    note.clear();
    if (flipsLeft)
        *flipsLeft = zelAxisFlips();
    t_refusalLine.clear();
    vtkImageData *read = readVolumeFileOnce(path, note, flipsLeft);
    if (!read)
        note = std::move(t_refusalLine);
    t_refusalLine.clear();
    return read;
}

bool zelVolumeData::readFile()
{
    if (image)
        reset();
    zelAxisFlips flips;
    vtkImageData *read = readVolumeFileImage(path, readNote, &flips);
    if (!read)
        return false;
    setImageData(read, flips);
    read->ReleaseData();
    read->Delete();
    return image != nullptr;
}

bool writeVolumeFile(const std::string &path, vtkImageData *image)
{
    if (!image)
        return false;
    switch (image->GetScalarType()) {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR: return writeAs<char>(path, image);
    case VTK_UNSIGNED_CHAR: return writeAs<unsigned char>(path, image);
    case VTK_SHORT: return writeAs<short>(path, image);
    case VTK_UNSIGNED_SHORT: return writeAs<unsigned short>(path, image);
    case VTK_FLOAT: return writeAs<float>(path, image);
    default: return false;
    }
}

std::vector<std::string> zelVolumeFilesWritten(const std::string &path)
{
    const std::string ext = zelLastExtension(path);
    if (zelAsciiLower(ext) != ".vol")
        return {path};
    // The voxels go to <name before the first dot>.vol, the text header to the
    // chosen name with its last suffix replaced by .mhd.
    return {path.substr(0, path.size() - ext.size()) + ".mhd",
            zelFolderOf(path) + "/" + zelNameBeforeFirstDot(path) + ".vol"};
}

bool zelVolumeData::writeFile(const std::string &target)
{
    if (target.empty() || !image)
        return false;
    const std::string ext = zelAsciiLower(zelLastExtension(target));
    const bool known = ext == ".vol" || ext == ".vti" || ext == ".mhd" || ext == ".mha" || ext == ".nrrd"
        || ext == ".nhdr" || ext == ".gipl" || ext == ".lsm" || ext == ".hdr";
    if (!known)
        return false;
    const std::string folder = zelFolderOf(target);
    if (!zelIsDirectory(folder)) {
        std::cerr << "Error in file writing: " << target << ": the folder " << folder
                  << " does not exist" << std::endl;
        return false;
    }

    if (ext == ".vol") {
        const std::vector<std::string> files = zelVolumeFilesWritten(target);
        const std::string &header = files[0];
        const std::string &dataPath = files[1];
        const std::string dataName = zelFileNameOf(dataPath);
        zelWriteTarget headerTarget(header);
        zelWriteTarget dataTarget(dataPath);
        auto writer = vtkSmartPointer<vtkMetaImageWriter>::New();
        writer->SetCompression(false);
        writer->SetFileName(header.c_str());
        writer->SetRAWFileName(dataName.c_str());
        writer->SetInputData(image);
        try {
            writer->Write();
        } catch (const std::exception &e) {
            std::cerr << "Error in file writing: " << e.what() << std::endl;
            return false;
        }
        if (writer->GetErrorCode() != 0 || !dataTarget.check(voxelBytes(image), true) || !headerTarget.check())
            return false;
        dataTarget.commit();
        headerTarget.commit();
        return true;
    }
    if (ext == ".vti") {
        zelWriteTarget file(target);
        auto writer = vtkSmartPointer<vtkXMLImageDataWriter>::New();
        writer->SetFileName(target.c_str());
        writer->SetInputData(image);
        int written = 0;
        try {
            written = writer->Write();
        } catch (const std::exception &e) {
            std::cerr << "Error in file writing: " << e.what() << std::endl;
            return false;
        }
        return written == 1 && writer->GetErrorCode() == 0 && file.verify();
    }
    return writeVolumeFile(target, image);
}

} // namespace TVX
