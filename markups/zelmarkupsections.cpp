/*
 * Converts markup records to and from XML sections with pugixml, compares records, and turns whole
 * documents into text and back. A fields() overload for a record kind names its plain attributes
 * once and hands them to a visitor; writeFields, readFields and sameFields pass different visitors
 * over that list. What a flat list cannot hold goes through writeExtra and readExtra, which do
 * work for polylines alone. readSection fills a record, then tests the coordinates in the element
 * itself, and numbers the records it keeps. The functions share no mutable state beyond the
 * document passed in.
 */
#include "markups/zelmarkupsections.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>

namespace TVX {

namespace {

// Each kind's attributes in writing order, as (name, member) pairs handed to a
// visitor; the writer, the reader and the equality share the one list. Fields
// outside the list: the fiducial's id, and the polyline's curvesegments and nodes.
template <class R, class V> void colour(V &&v, char prefix, double R::*r, double R::*g, double R::*b, double R::*a)
{
    static const char *const p[] = {"pred", "pgreen", "pblue", "palpha"};
    static const char *const l[] = {"lred", "lgreen", "lblue", "lalpha"};
    static const char *const t[] = {"tred", "tgreen", "tblue", "talpha"};
    // A prefix other than 'p' or 'l' selects the t names. Names and member pointers pair by
    // position, so the caller must pass red, green, blue, alpha in that order.
    const char *const *names = prefix == 'p' ? p : prefix == 'l' ? l : t;
    v(names[0], r), v(names[1], g), v(names[2], b), v(names[3], a);
}

// The pointer is only a tag that selects the overload: callers pass a typed null and it is never
// dereferenced. The order of the v calls is the attribute order in the file, while reading looks
// names up and does not depend on it. A field added here is written, read and compared with no
// further change, provided put and get take its type.
template <class V> void fields(const FiducialRecord *, V &&v)
{
    using R = FiducialRecord;
    v("label", &R::label);
    v("posx", &R::posx), v("posy", &R::posy), v("posz", &R::posz);
    colour(v, 'p', &R::pred, &R::pgreen, &R::pblue, &R::palpha);
    colour(v, 't', &R::tred, &R::tgreen, &R::tblue, &R::talpha);
    v("psize", &R::psize);
    v("tscalex", &R::tscalex), v("tscaley", &R::tscaley), v("tscalez", &R::tscalez);
}

// Rulers and lines share their 23 names.
template <class R, class V> void twoPointFields(V &&v)
{
    // The members belong to TwoPointRecord, so these are pointers into the base; they still apply
    // to a ruler or a line through record.*member.
    v("label", &R::label);
    v("id", &R::id);
    v("pos1x", &R::pos1x), v("pos1y", &R::pos1y), v("pos1z", &R::pos1z);
    v("pos2x", &R::pos2x), v("pos2y", &R::pos2y), v("pos2z", &R::pos2z);
    colour(v, 'p', &R::pred, &R::pgreen, &R::pblue, &R::palpha);
    colour(v, 'l', &R::lred, &R::lgreen, &R::lblue, &R::lalpha);
    colour(v, 't', &R::tred, &R::tgreen, &R::tblue, &R::talpha);
    v("tscalex", &R::tscalex), v("tscaley", &R::tscaley), v("tscalez", &R::tscalez);
}
// The record type is given explicitly because twoPointFields has no parameter to deduce it from.
template <class V> void fields(const RulerRecord *, V &&v) { twoPointFields<RulerRecord>(v); }
template <class V> void fields(const LineRecord *, V &&v) { twoPointFields<LineRecord>(v); }

template <class V> void fields(const AngleRecord *, V &&v)
{
    using R = AngleRecord;
    v("label", &R::label);
    v("id", &R::id);
    v("pos1x", &R::pos1x), v("pos1y", &R::pos1y), v("pos1z", &R::pos1z);
    v("pos2x", &R::pos2x), v("pos2y", &R::pos2y), v("pos2z", &R::pos2z);
    v("poscx", &R::poscx), v("poscy", &R::poscy), v("poscz", &R::poscz);
    colour(v, 'p', &R::pred, &R::pgreen, &R::pblue, &R::palpha);
    colour(v, 'l', &R::lred, &R::lgreen, &R::lblue, &R::lalpha);
    colour(v, 't', &R::tred, &R::tgreen, &R::tblue, &R::talpha);
    v("tscalex", &R::tscalex), v("tscaley", &R::tscaley), v("tscalez", &R::tscalez);
}

// The polyline's first 14; curvesegments and npoints follow.
template <class V> void fields(const ContourRecord *, V &&v)
{
    using R = ContourRecord;
    v("label", &R::label);
    v("id", &R::id);
    v("continuousdraw", &R::continuousdraw);
    v("closed", &R::closed);
    v("psize", &R::psize);
    // A float among doubles: the member's type alone makes the visitor pick the float overloads of
    // put and get.
    v("lwidth", &R::lwidth);
    colour(v, 'p', &R::pred, &R::pgreen, &R::pblue, &R::palpha);
    colour(v, 'l', &R::lred, &R::lgreen, &R::lblue, &R::lalpha);
}

template <class V> void fields(const IndicatorRecord *, V &&v)
{
    using R = IndicatorRecord;
    v("label", &R::label);
    v("id", &R::id);
    v("posx", &R::posx), v("posy", &R::posy), v("posz", &R::posz);
    v("cx", &R::cx), v("cy", &R::cy);
    v("c2x", &R::c2x), v("c2y", &R::c2y);
    colour(v, 'l', &R::lred, &R::lgreen, &R::lblue, &R::lalpha);
    // The width sits between the two colour groups here; moving it would change the bytes written,
    // though not what is read back.
    v("lwidth", &R::lwidth);
    colour(v, 't', &R::tred, &R::tgreen, &R::tblue, &R::talpha);
    v("tsize", &R::tsize);
}

// pugixml writes a double with 17 significant digits and a float with 9.
void put(pugi::xml_node element, const char *name, const std::string &value)
{
    // Being no template, this overload wins for strings. set_value takes a C string here, so text
    // after an embedded null byte is not written.
    element.append_attribute(name).set_value(value.c_str());
}
template <class T> void put(pugi::xml_node element, const char *name, T value)
{
    element.append_attribute(name).set_value(value);
}

// A null attribute is valid input for these overloads: it converts to "" or 0, so an absent name
// overwrites what the record held.
void get(pugi::xml_attribute a, std::string &value) { value = a.as_string(); }
void get(pugi::xml_attribute a, int &value) { value = a.as_int(); }
void get(pugi::xml_attribute a, double &value)
{
    value = a.as_double();
    // Text such as inf, or an overflowing 1e999, converts to a non-finite double and ends as 0.
    if (!std::isfinite(value))
        value = 0;
}
void get(pugi::xml_attribute a, float &value)
{
    // Beyond the float range (1e39) is non-finite once narrowed: 0 as well.
    const double wide = a.as_double();
    // The range is tested on the double before the cast, because converting an out-of-range double
    // to float is undefined behaviour.
    value = std::isfinite(wide) && std::fabs(wide) <= std::numeric_limits<float>::max() ? static_cast<float>(wide) : 0.f;
}

template <class R> void writeFields(pugi::xml_node element, const R &record)
{
    // The generic lambda is instantiated per member type, and overload resolution on
    // record.*member then finds the matching put.
    fields(static_cast<const R *>(nullptr),
           [&](const char *name, auto member) { put(element, name, record.*member); });
}

template <class R> void readFields(pugi::xml_node element, R &record)
{
    // The file's id lands in the record too where the kind lists one; readSection replaces it
    // afterwards. Non-finite numbers have become 0 once this returns, which is why
    // finiteCoordinates tests the element and not the record.
    fields(static_cast<const R *>(nullptr),
           [&](const char *name, auto member) { get(element.attribute(name), record.*member); });
}

template <class R> bool sameFields(const R &a, const R &b)
{
    // fields() cannot stop early, so this flag carries the outcome: after the first mismatch &&
    // skips the remaining comparisons. There is no tolerance; a NaN makes two records unequal,
    // even a record and itself.
    bool same = true;
    fields(static_cast<const R *>(nullptr), [&](const char *, auto member) { same = same && a.*member == b.*member; });
    return same;
}

// A missing attribute reads as 0, which is finite.
bool finiteAll(pugi::xml_node element, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (!std::isfinite(element.attribute(name).as_double()))
            return false;
    return true;
}

// The world coordinates of each kind (a polyline's are its nodes, see readExtra).
bool finiteCoordinates(pugi::xml_node e, const FiducialRecord *) { return finiteAll(e, {"posx", "posy", "posz"}); }
bool finiteCoordinates(pugi::xml_node e, const IndicatorRecord *) { return finiteAll(e, {"posx", "posy", "posz"}); }
// RulerRecord and LineRecord pointers convert to their base, so both kinds share this overload.
bool finiteCoordinates(pugi::xml_node e, const TwoPointRecord *)
{
    return finiteAll(e, {"pos1x", "pos1y", "pos1z", "pos2x", "pos2y", "pos2z"});
}
bool finiteCoordinates(pugi::xml_node e, const AngleRecord *)
{
    return finiteAll(e, {"pos1x", "pos1y", "pos1z", "pos2x", "pos2y", "pos2z", "poscx", "poscy", "poscz"});
}
bool finiteCoordinates(pugi::xml_node, const ContourRecord *) { return true; }

// The empty overloads let writeRecords treat the kinds alike. A new kind needs one here and one in
// readExtra, even with nothing to add.
void writeExtra(pugi::xml_node, const FiducialRecord &) {}
void writeExtra(pugi::xml_node, const RulerRecord &) {}
void writeExtra(pugi::xml_node, const AngleRecord &) {}
void writeExtra(pugi::xml_node, const LineRecord &) {}
void writeExtra(pugi::xml_node, const IndicatorRecord &) {}
void writeExtra(pugi::xml_node element, const ContourRecord &record)
{
    // An unset value leaves the attribute out and reads back as unset, so unset and a stored 0
    // stay distinct through a round trip.
    if (record.curvesegments)
        put(element, "curvesegments", *record.curvesegments);
    put(element, "npoints", static_cast<int>(record.nodes.size()));
    // Written even for a polyline without nodes, which gives npoints 0 and an empty points
    // element.
    pugi::xml_node points = element.append_child("points");
    for (const ContourNode &node : record.nodes) {
        pugi::xml_node point = points.append_child("point");
        put(point, "x", node.x);
        put(point, "y", node.y);
        put(point, "z", node.z);
    }
}

// `budget`: the nodes no child supplies that the section may still take.
// False when a node the file gives has a non-finite coordinate.
bool readExtra(pugi::xml_node, FiducialRecord &, int &) { return true; }
bool readExtra(pugi::xml_node, RulerRecord &, int &) { return true; }
bool readExtra(pugi::xml_node, AngleRecord &, int &) { return true; }
bool readExtra(pugi::xml_node, LineRecord &, int &) { return true; }
bool readExtra(pugi::xml_node, IndicatorRecord &, int &) { return true; }
bool readExtra(pugi::xml_node element, ContourRecord &record, int &budget)
{
    if (pugi::xml_attribute segments = element.attribute("curvesegments"))
        record.curvesegments = segments.as_int();
    // Clamped while still an int: a negative count converted to std::size_t first would become a
    // huge one. An npoints of -3 asks for 0 nodes, 25000 for 10000.
    const std::size_t asked = static_cast<std::size_t>(std::clamp(element.attribute("npoints").as_int(), 0, kMaxContourNodes));
    // Grown by the children read, not reserved from the count the file claims.
    for (pugi::xml_node point = element.child("points").first_child(); point && record.nodes.size() < asked;
         point = point.next_sibling()) {
        // One bad node rejects the whole polyline. Children past the asked count are not reached,
        // so their coordinates are not tested. The budget is charged only after the loop, so a
        // rejected polyline takes nothing from it.
        if (!finiteAll(point, {"x", "y", "z"}))
            return false;
        ContourNode node;
        get(point.attribute("x"), node.x);
        get(point.attribute("y"), node.y);
        get(point.attribute("z"), node.z);
        record.nodes.push_back(node);
    }
    // The loop stops at asked, so the subtraction cannot wrap. With npoints 5 and three points,
    // two are missing: a budget of 10000 drops to 9998 and the polyline gets 5 nodes; a budget of
    // 1 drops to 0 and it ends with 4.
    const int unsupplied = std::min(static_cast<int>(asked - record.nodes.size()), budget);
    budget -= unsupplied;
    record.nodes.resize(record.nodes.size() + static_cast<std::size_t>(unsupplied));
    return true;
}

template <class R> void writeRecords(pugi::xml_node document, const std::vector<R> &records)
{
    // Without records no section appears, so reading such a document back gives nullopt rather
    // than an empty vector, unless it already held that section.
    if (records.empty())
        return;
    pugi::xml_node section = document.append_child(R::section);
    for (const R &record : records) {
        pugi::xml_node element = section.append_child(R::element);
        writeFields(element, record);
        writeExtra(element, record);
    }
}

// The first top-level element of the name: child() looks at the document's own
// children only, and only elements carry names under the default options.
pugi::xml_node findSection(const pugi::xml_document &document, const char *name)
{
    return document.child(name);
}

} // namespace

// The id is compared by hand because the fiducial's attribute list leaves it out.
bool operator==(const FiducialRecord &a, const FiducialRecord &b) { return a.id == b.id && sameFields(a, b); }
bool operator==(const RulerRecord &a, const RulerRecord &b) { return sameFields(a, b); }
bool operator==(const AngleRecord &a, const AngleRecord &b) { return sameFields(a, b); }
bool operator==(const LineRecord &a, const LineRecord &b) { return sameFields(a, b); }
bool operator==(const ContourNode &a, const ContourNode &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool operator==(const ContourRecord &a, const ContourRecord &b)
{
    // An unset curvesegments differs from a set 0, and nodes must match in number and order.
    return sameFields(a, b) && a.curvesegments == b.curvesegments && a.nodes == b.nodes;
}
bool operator==(const IndicatorRecord &a, const IndicatorRecord &b) { return sameFields(a, b); }

// These overloads expose writeRecords for the six kinds, while the template itself stays private
// to this file.
void writeSection(pugi::xml_node document, const std::vector<FiducialRecord> &records) { writeRecords(document, records); }
void writeSection(pugi::xml_node document, const std::vector<RulerRecord> &records) { writeRecords(document, records); }
void writeSection(pugi::xml_node document, const std::vector<AngleRecord> &records) { writeRecords(document, records); }
void writeSection(pugi::xml_node document, const std::vector<LineRecord> &records) { writeRecords(document, records); }
void writeSection(pugi::xml_node document, const std::vector<ContourRecord> &records) { writeRecords(document, records); }
void writeSection(pugi::xml_node document, const std::vector<IndicatorRecord> &records) { writeRecords(document, records); }

// Two counters run side by side: place advances with each child, ids only with kept records. For
// three children with a non-finite posx in the second of them, the records get ids 0 and 1 and the
// skipped entry says child 1.
template <class R>
std::optional<std::vector<R>> readSection(const pugi::xml_document &document, std::vector<SkippedRecord> *skipped)
{
    const pugi::xml_node section = findSection(document, R::section);
    // A section that is present but empty gives an empty vector instead, so a caller can tell the
    // two apart.
    if (!section)
        return std::nullopt;
    std::vector<R> records;
    // Declared outside the loop, so the polylines of one section draw on the same budget, earlier
    // ones first.
    int budget = kMaxUnsuppliedNodes;
    std::size_t place = 0;
    for (pugi::xml_node child = section.first_child(); child; child = child.next_sibling(), ++place) {
        R record;
        readFields(child, record);
        // A coordinate that is no number would put the markup at 0: left out.
        if (!finiteCoordinates(child, &record) || !readExtra(child, record, budget)) {
            // readFields has already run, so the label is there to report.
            if (skipped)
                skipped->push_back({place, record.label});
            continue;
        }
        // Must follow readFields, which stored the file's own id, and precede push_back, while
        // size() is still the index this record will get.
        record.id = static_cast<int>(records.size());
        records.push_back(std::move(record));
    }
    return records;
}
// The template's body is visible only here, so each kind needs its instantiation in this file;
// without one, the header's extern declaration would leave callers unresolved at link time.
template std::optional<std::vector<FiducialRecord>> readSection(const pugi::xml_document &, std::vector<SkippedRecord> *);
template std::optional<std::vector<RulerRecord>> readSection(const pugi::xml_document &, std::vector<SkippedRecord> *);
template std::optional<std::vector<AngleRecord>> readSection(const pugi::xml_document &, std::vector<SkippedRecord> *);
template std::optional<std::vector<LineRecord>> readSection(const pugi::xml_document &, std::vector<SkippedRecord> *);
template std::optional<std::vector<ContourRecord>> readSection(const pugi::xml_document &, std::vector<SkippedRecord> *);
template std::optional<std::vector<IndicatorRecord>> readSection(const pugi::xml_document &,
                                                                 std::vector<SkippedRecord> *);

std::size_t countMarkups(const pugi::xml_document &document, std::size_t limit)
{
    std::size_t n = 0;
    // An absent section gives a null node, whose child loop runs zero times. Children that
    // readSection would skip count as well. With limit 3, the fourth child ends the count and 4 is
    // returned.
    for (const char *name : {FiducialRecord::section, RulerRecord::section, AngleRecord::section, LineRecord::section,
                             ContourRecord::section, IndicatorRecord::section})
        for (pugi::xml_node child = findSection(document, name).first_child(); child; child = child.next_sibling())
            if (++n > limit)
                return n;
    return n;
}

void writeMetadata(pugi::xml_node document, const std::string &application, const std::string &version,
                   const std::string &author, const std::string &website, const std::string &time)
{
    // The author serves as element name and as attribute value, so it has to be a valid XML name
    // for the output to be well-formed.
    pugi::xml_node element = document.append_child(author.c_str());
    put(element, "Application", application);
    put(element, "Version", version);
    put(element, "Author", author);
    put(element, "Website", website);
    put(element, "Time", time);
}

std::string markupsTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the local tm, where localtime would hand out a buffer shared between threads.
    localtime_r(&now, &local);
    char text[32];
    // The text takes 19 characters plus the terminator, which fits in 32; n excludes the
    // terminator.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

std::string serializeDocument(const pugi::xml_document &document)
{
    struct StringWriter : pugi::xml_writer
    {
        std::string text;
        // pugixml may deliver the output in several blocks, so each call appends.
        void write(const void *data, std::size_t size) override { text.append(static_cast<const char *>(data), size); }
    } writer;
    document.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // text would be copied.
    return std::move(writer.text);
}

bool parseDocument(pugi::xml_document &document, const void *data, std::size_t size, ParseFailure *failure)
{
    // load_buffer parses a copy, so the caller's bytes need not outlive the call.
    const pugi::xml_parse_result result = document.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (result)
        return true;
    // After an error pugixml keeps what it had parsed so far, and this discards it. The
    // description and offset live in result, so they remain usable below.
    document.reset();
    if (failure)
        *failure = {result.description(), result.offset};
    return false;
}

} // namespace TVX
