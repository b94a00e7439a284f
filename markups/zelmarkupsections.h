#pragma once
// The markups file as plain data: one record per markup of each kind, the
// writer and reader of each kind's section, the metadata element, and the two
// document helpers (to text, from bytes) that the main window, the managers and
// the fuzz target share. No widgets and no VTK here: the managers convert their
// widgets to and from these records.
//
// Writing: attributes in the file's fixed order; doubles through pugixml's
// set_value(double) ("%.17g"), the line widths as float ("%.9g"), ints decimal.
// Reading: the first top-level element of the section's exact name; one record
// per child node of any name, in document order (a text or CDATA child is a
// markup without attributes); attributes by exact name, the first occurrence;
// missing numbers 0, a missing label ""; pugixml's conversions. A record with a
// non-finite world coordinate (a position or a node) is left out and reported;
// any other non-finite number reads as 0. Both need LC_NUMERIC "C"
// (configureApplication sets it).
#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace TVX {

// Ids: the writer writes `id` (not for fiducials, whose element has none). The
// reader never reads the file's id: it sets id to the markup's position in the
// section (0, 1, 2 ...), which is the id a manager's next-id gives the markups it
// creates in that order after deleteAll.

struct FiducialRecord
{
    static constexpr const char *section = "Fiducials";
    static constexpr const char *element = "fiducial";
    int id = 0; // not written
    std::string label;
    double posx = 0, posy = 0, posz = 0;
    double pred = 0, pgreen = 0, pblue = 0, palpha = 0;
    double tred = 0, tgreen = 0, tblue = 0, talpha = 0;
    double psize = 0;
    double tscalex = 0, tscaley = 0, tscalez = 0;
};

// Rulers and lines hold the same values under their own names.
struct TwoPointRecord
{
    std::string label;
    int id = 0;
    double pos1x = 0, pos1y = 0, pos1z = 0;
    double pos2x = 0, pos2y = 0, pos2z = 0;
    double pred = 0, pgreen = 0, pblue = 0, palpha = 0;
    double lred = 0, lgreen = 0, lblue = 0, lalpha = 0;
    double tred = 0, tgreen = 0, tblue = 0, talpha = 0;
    double tscalex = 0, tscaley = 0, tscalez = 0;
};

struct RulerRecord : TwoPointRecord
{
    static constexpr const char *section = "Rulers";
    static constexpr const char *element = "ruler";
};

struct AngleRecord
{
    static constexpr const char *section = "Angles";
    static constexpr const char *element = "angle";
    std::string label;
    int id = 0;
    double pos1x = 0, pos1y = 0, pos1z = 0; // end of the first ray
    double pos2x = 0, pos2y = 0, pos2z = 0; // end of the second ray
    double poscx = 0, poscy = 0, poscz = 0; // the vertex
    double pred = 0, pgreen = 0, pblue = 0, palpha = 0;
    double lred = 0, lgreen = 0, lblue = 0, lalpha = 0;
    double tred = 0, tgreen = 0, tblue = 0, talpha = 0;
    double tscalex = 0, tscaley = 0, tscalez = 0;
};

struct LineRecord : TwoPointRecord
{
    static constexpr const char *section = "Lines";
    static constexpr const char *element = "line";
};

struct ContourNode
{
    double x = 0, y = 0, z = 0;
};

// A polyline. `npoints` is not a field: the writer writes nodes.size(), the
// reader builds npoints nodes (negative 0, at most kMaxContourNodes), node j
// from the j-th child of any name of the first `points` child, a missing
// coordinate 0. Nodes no child supplies lie at (0, 0, 0); a few bytes of npoints
// must not become gigabytes of them, so a section's polylines get at most
// kMaxUnsuppliedNodes of those together, and past that budget a polyline ends
// after its supplied nodes. Files we write supply every node.
struct ContourRecord
{
    static constexpr const char *section = "Contours";
    static constexpr const char *element = "contour";
    std::string label;
    int id = 0;
    int continuousdraw = 0;
    int closed = 0;
    double psize = 0;
    float lwidth = 0;
    double pred = 0, pgreen = 0, pblue = 0, palpha = 0;
    double lred = 0, lgreen = 0, lblue = 0, lalpha = 0;
    // Written only when set (a Bézier interpolator); read as set exactly when the
    // attribute is there. A loader applies an unset value as 0.
    std::optional<int> curvesegments;
    std::vector<ContourNode> nodes;
};
inline constexpr int kMaxContourNodes = 10000;
inline constexpr int kMaxUnsuppliedNodes = 10000;

struct IndicatorRecord
{
    static constexpr const char *section = "Indicators";
    static constexpr const char *element = "indicator";
    std::string label;
    int id = 0;
    double posx = 0, posy = 0, posz = 0; // the anchor
    double cx = 0, cy = 0;               // caption position coordinate's value
    double c2x = 0, c2y = 0;             // second position coordinate's value (the far corner)
    double lred = 0, lgreen = 0, lblue = 0, lalpha = 0;
    float lwidth = 0;
    double tred = 0, tgreen = 0, tblue = 0, talpha = 0;
    double tsize = 0;
};

// Exact equality of every field (ids included).
bool operator==(const FiducialRecord &a, const FiducialRecord &b);
bool operator==(const RulerRecord &a, const RulerRecord &b);
bool operator==(const AngleRecord &a, const AngleRecord &b);
bool operator==(const LineRecord &a, const LineRecord &b);
bool operator==(const ContourNode &a, const ContourNode &b);
bool operator==(const ContourRecord &a, const ContourRecord &b);
bool operator==(const IndicatorRecord &a, const IndicatorRecord &b);

// Appends the kind's section as the last child of `document` (the document or
// an element) with one element per record in order. Nothing for no records.
void writeSection(pugi::xml_node document, const std::vector<FiducialRecord> &records);
void writeSection(pugi::xml_node document, const std::vector<RulerRecord> &records);
void writeSection(pugi::xml_node document, const std::vector<AngleRecord> &records);
void writeSection(pugi::xml_node document, const std::vector<LineRecord> &records);
void writeSection(pugi::xml_node document, const std::vector<ContourRecord> &records);
void writeSection(pugi::xml_node document, const std::vector<IndicatorRecord> &records);

// A child of a section that gave no record: a coordinate of it is not finite.
struct SkippedRecord
{
    std::size_t child = 0; // its place among the section's children, from 0
    std::string label;
};

// The kind's section of `document`, or nullopt when the document has no
// top-level element of that name. R is one of the six records above. Children
// with a non-finite coordinate give no record (and take no id); `skipped`, when
// given, receives them in order.
template <class R>
std::optional<std::vector<R>> readSection(const pugi::xml_document &document,
                                          std::vector<SkippedRecord> *skipped = nullptr);
extern template std::optional<std::vector<FiducialRecord>> readSection(const pugi::xml_document &,
                                                                       std::vector<SkippedRecord> *);
extern template std::optional<std::vector<RulerRecord>> readSection(const pugi::xml_document &,
                                                                    std::vector<SkippedRecord> *);
extern template std::optional<std::vector<AngleRecord>> readSection(const pugi::xml_document &,
                                                                    std::vector<SkippedRecord> *);
extern template std::optional<std::vector<LineRecord>> readSection(const pugi::xml_document &,
                                                                   std::vector<SkippedRecord> *);
extern template std::optional<std::vector<ContourRecord>> readSection(const pugi::xml_document &,
                                                                      std::vector<SkippedRecord> *);
extern template std::optional<std::vector<IndicatorRecord>> readSection(const pugi::xml_document &,
                                                                        std::vector<SkippedRecord> *);

// The most markups a file may hold, all kinds together.
inline constexpr std::size_t kMaxMarkupsInFile = 10000;
// The markups the document's six sections hold, one per child as the readers
// take them, counted without building a record; the count stops at limit + 1,
// so a runaway file costs no more than a file just over the limit.
std::size_t countMarkups(const pugi::xml_document &document, std::size_t limit = kMaxMarkupsInFile);

// Appends the metadata element, named after the author (the organisation), with
// Application, Version, Author, Website and Time in that order.
void writeMetadata(pugi::xml_node document, const std::string &application, const std::string &version,
                   const std::string &author, const std::string &website, const std::string &time);
// The local time now as "yyyy-MM-dd HH:mm:ss", the Time attribute's format.
std::string markupsTimeNow();

// The document as pugixml's default output: declaration, one tab per level,
// UTF-8 without byte-order mark.
std::string serializeDocument(const pugi::xml_document &document);
// What the parser found in a file it could not load.
struct ParseFailure
{
    std::string description; // pugixml's
    std::ptrdiff_t offset = 0; // in bytes from the start of the input
};

// Parses the bytes with pugixml's default options (no DTD, no entity expansion,
// several top-level elements allowed). Any parse error is a failure: false,
// `document` is left empty, never holding a partial tree, and `failure` (when
// given) says what and where.
bool parseDocument(pugi::xml_document &document, const void *data, std::size_t size,
                   ParseFailure *failure = nullptr);

} // namespace TVX
