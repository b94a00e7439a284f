// The markups file's sections as data: the exact text the writers give, and the
// reading rules for files we did not write (names, duplicates, numbers, counts).
#include "markups/zelmarkupsections.h"

#include <gtest/gtest.h>

#include <QFile>

#include <climits>
#include <functional>
#include <regex>

using namespace TVX;

namespace {

// Checks the shape alone: 19 characters, digits in fixed places. A value such as 2026-13-99
// 99:99:99 would match too, so this says nothing about whether the clock was read correctly.
const std::regex kTimePattern(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)");

// Returns the file's bytes unchanged, since it is opened without QIODevice::Text and line ends are
// not translated. The tests need QV_SOURCE_DIR in the environment; without it the path starts at
// /tests.
std::string fixture(const char *name)
{
    QFile file(qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/markups/data/" + name);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function must return a string. After a failed open the caller compares with an empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// Fixes everything but the time, so that the tests of whole texts share one metadata element.
void writeMetadata(pugi::xml_document &doc, const std::string &time)
{
    // The qualification is needed: inside this namespace the two-argument wrapper hides the name
    // that the using directive brings in, and a plain call would not compile.
    TVX::writeMetadata(doc, "Quorvane Viewer", "1.0.1106", "BRELLIK", "brellik.example", time);
}

// The document's text with the metadata element's Time value checked against
// the pattern and replaced by "TIME".
std::string withoutTime(const std::string &text)
{
    // The leading blank keeps the search from stopping inside a longer attribute name that ends in
    // Time. The first hit is taken, so the metadata has to be written before any section.
    const std::string key = " Time=\"";
    const std::size_t at = text.find(key);
    // A text without the attribute comes back as it is, and the caller's comparison with a text
    // holding TIME then fails and shows it.
    if (at == std::string::npos)
        return text;
    // begin is the first character after the opening quote and end the closing quote. The writer
    // escapes quotes inside values as &quot;, so the next plain quote really ends the value.
    const std::size_t begin = at + key.size(), end = text.find('"', begin);
    const std::string time = text.substr(begin, end - begin);
    EXPECT_TRUE(std::regex_match(time, kTimePattern)) << time;
    // Both quotes stay: Time="2026-01-02 03:04:05" becomes Time="TIME".
    return text.substr(0, begin) + "TIME" + text.substr(end);
}

// Names in document order with duplicates kept, so comparing two lists checks the order as well as
// the set.
std::vector<std::string> attributeNames(pugi::xml_node element)
{
    std::vector<std::string> names;
    for (pugi::xml_attribute a : element.attributes())
        names.push_back(a.name());
    return names;
}

// The returned document owns its tree; xml_document can be moved but not copied. If parsing fails,
// the test is marked failed and the caller goes on with an empty document.
pugi::xml_document parsed(const std::string &text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(parseDocument(doc, text.data(), text.size())) << text;
    return doc;
}

// Turns a missing section (no value) into a test failure and an empty vector. Callers must still
// check the size with ASSERT before they index the result.
template <class R> std::vector<R> readOrFail(const std::string &text)
{
    const pugi::xml_document doc = parsed(text);
    const auto records = readSection<R>(doc);
    EXPECT_TRUE(records.has_value()) << text;
    return records.value_or(std::vector<R>{});
}

TEST(MarkupsFileWrite, OneFiducialAndTwoAnglesGiveTheCommittedText)
{
    FiducialRecord f;
    // Fiducials have no id attribute, so this 5 must not show up in the text; the other kinds do
    // write theirs.
    f.id = 5;
    // An ampersand, angle brackets and quotes in one label, so the committed text also fixes which
    // of them are escaped.
    f.label = "Seed & <core> \"1\"";
    f.posx = 12.5, f.posy = -3.25, f.posz = 40.1;
    f.pred = 0.924, f.pgreen = 0.36, f.pblue = 0.348, f.palpha = 1;
    // Dividing by 255.0f rounds the quotient to single precision. A division in double would give
    // a slightly different value and could change the digits compared with the fixture.
    f.tred = 72 / 255.0f, f.tgreen = 1, f.tblue = 0, f.talpha = 0.5;
    f.psize = 2.5;
    f.tscalex = f.tscaley = f.tscalez = 1;

    // Sides along x and y, 10 long, with the vertex fields left at their defaults. The two angles
    // differ in nearly every field, so a swapped pair of attributes shows in the text.
    AngleRecord older;
    older.label = "Angle";
    older.id = 0;
    older.pos1x = 10, older.pos2y = 10;
    older.pred = 0.924, older.pgreen = 0.36, older.pblue = 0.348, older.palpha = 1;
    older.lred = older.lgreen = older.lblue = older.lalpha = 1;
    older.tred = older.tgreen = older.tblue = older.talpha = 1;
    older.tscalex = older.tscaley = older.tscalez = 5;
    AngleRecord newer;
    // A tab and a line feed have to be written as character references; as raw characters they
    // would read back as blanks.
    newer.label = "tab\there\nline";
    // The gap after id 0 is deliberate input: the writer puts down the id a record carries and
    // does not renumber.
    newer.id = 2;
    // Small, very large and negative zero coordinates take the number formatting through its
    // exponent and sign forms.
    newer.pos1x = -1.5, newer.pos1y = 2.25, newer.pos1z = 1e-3;
    newer.pos2x = 1e20, newer.pos2y = -0.0, newer.pos2z = 3;
    newer.poscx = 0.1, newer.poscy = 0.2, newer.poscz = 0.3;
    newer.pred = 0, newer.pgreen = 1, newer.pblue = 0, newer.palpha = 0.25;
    newer.lred = 72 / 255.0f, newer.lgreen = 128 / 255.0f, newer.lblue = 1, newer.lalpha = 0.75;
    newer.tred = newer.tgreen = newer.tblue = 0.5, newer.talpha = 1;
    newer.tscalex = 2, newer.tscaley = 3, newer.tscalez = 4;

    // The order of the calls is the order of the elements in the document. The four empty lists
    // are passed as well, so the comparison also covers what an empty section leaves behind.
    pugi::xml_document doc;
    writeMetadata(doc, markupsTimeNow());
    writeSection(doc, std::vector<FiducialRecord>{f});
    writeSection(doc, std::vector<RulerRecord>{});
    writeSection(doc, std::vector<AngleRecord>{older, newer});
    writeSection(doc, std::vector<LineRecord>{});
    writeSection(doc, std::vector<ContourRecord>{});
    writeSection(doc, std::vector<IndicatorRecord>{});
    EXPECT_EQ(withoutTime(serializeDocument(doc)), fixture("fiducial-two-angles.xml"));
}

TEST(MarkupsFileWrite, NoMarkupsGiveTheDeclarationAndTheMetadataOnly)
{
    // Empty lists add no element at all, not even an empty one. The declaration is in the expected
    // text although nothing here adds it: serializeDocument supplies it.
    pugi::xml_document doc;
    writeMetadata(doc, markupsTimeNow());
    writeSection(doc, std::vector<FiducialRecord>{});
    writeSection(doc, std::vector<IndicatorRecord>{});
    EXPECT_EQ(withoutTime(serializeDocument(doc)),
              "<?xml version=\"1.0\"?>\n<BRELLIK Application=\"Quorvane Viewer\" Version=\"1.0.1106\" "
              "Author=\"BRELLIK\" Website=\"brellik.example\" Time=\"TIME\" />\n");
}

// The attribute names of each kind in writing order, as the file defines them.
TEST(MarkupsFileWrite, EveryKindWritesItsAttributesInTheFileOrder)
{
    using Names = std::vector<std::string>;
    // Rulers and lines write the same attributes, so both rows below share this list.
    const Names ruler = {"label", "id", "pos1x", "pos1y", "pos1z", "pos2x", "pos2y", "pos2z", "pred", "pgreen", "pblue", "palpha", "lred", "lgreen", "lblue", "lalpha", "tred", "tgreen", "tblue", "talpha", "tscalex", "tscaley", "tscalez"};
    // The rows must stand in the order of the writeSection calls below, because the loop walks the
    // sections and this list side by side.
    const std::vector<std::pair<const char *, Names>> expected = {
        {"Fiducials", {"label", "posx", "posy", "posz", "pred", "pgreen", "pblue", "palpha", "tred", "tgreen", "tblue", "talpha", "psize", "tscalex", "tscaley", "tscalez"}},
        {"Rulers", ruler},
        {"Angles", {"label", "id", "pos1x", "pos1y", "pos1z", "pos2x", "pos2y", "pos2z", "poscx", "poscy", "poscz", "pred", "pgreen", "pblue", "palpha", "lred", "lgreen", "lblue", "lalpha", "tred", "tgreen", "tblue", "talpha", "tscalex", "tscaley", "tscalez"}},
        {"Lines", ruler},
        {"Contours", {"label", "id", "continuousdraw", "closed", "psize", "lwidth", "pred", "pgreen", "pblue", "palpha", "lred", "lgreen", "lblue", "lalpha", "curvesegments", "npoints"}},
        {"Indicators", {"label", "id", "posx", "posy", "posz", "cx", "cy", "c2x", "c2y", "lred", "lgreen", "lblue", "lalpha", "lwidth", "tred", "tgreen", "tblue", "talpha", "tsize"}},
    };
    ContourRecord contour;
    // curvesegments is optional and is left out of the file when it has no value, so it needs one
    // here for its name to appear in the contour's list.
    contour.curvesegments = 7;
    pugi::xml_document doc;
    // One default record per kind is enough: attributes are written even when they hold their
    // default value.
    writeSection(doc, std::vector<FiducialRecord>(1));
    writeSection(doc, std::vector<RulerRecord>(1));
    writeSection(doc, std::vector<AngleRecord>(1));
    writeSection(doc, std::vector<LineRecord>(1));
    writeSection(doc, std::vector<ContourRecord>{contour});
    writeSection(doc, std::vector<IndicatorRecord>(1));

    // No metadata is written in this test, so the first child is already the Fiducials section.
    pugi::xml_node section = doc.first_child();
    for (const auto &[name, names] : expected) {
        // A missing section ends the test here, as the following rows would be compared with the
        // wrong elements.
        ASSERT_TRUE(section) << name;
        // The names are C strings, so STREQ compares their characters; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(section.name(), name);
        EXPECT_EQ(attributeNames(section.first_child()), names) << name;
        section = section.next_sibling();
    }
    // After the six expected sections nothing may follow.
    EXPECT_FALSE(section);
}

TEST(MarkupsFileWrite, LineWidthsAreFloatsAndAPolylineWithoutNodesHasEmptyPoints)
{
    ContourRecord empty;
    empty.lwidth = 2;
    empty.curvesegments = 20;
    ContourRecord two;
    // 1.1f is about 1.1000000238. Written as a float it gets nine significant digits, 1.10000002;
    // going through double with 17 digits would give a longer text and miss the match below.
    two.lwidth = 1.1f;
    // Node coordinates are doubles with up to 17 significant digits, which is why 0.1 is expected
    // as 0.10000000000000001.
    two.nodes = {{1, 2, 3}, {0.1, -4, 5e-300}};
    IndicatorRecord indicator;
    indicator.lwidth = 1.5f;
    pugi::xml_document doc;
    writeSection(doc, std::vector<ContourRecord>{empty, two});
    writeSection(doc, std::vector<IndicatorRecord>{indicator});
    const std::string text = serializeDocument(doc);

    // The blanks around the attribute make the match exact: without the closing quote and blank, a
    // longer number could pass too.
    EXPECT_NE(text.find(" lwidth=\"2\" "), std::string::npos) << text;
    EXPECT_NE(text.find(" lwidth=\"1.10000002\" "), std::string::npos) << text;
    EXPECT_NE(text.find(" lwidth=\"1.5\" "), std::string::npos) << text;
    // With no nodes the points element is still written, empty, and npoints is 0. The tabs and
    // line feeds are part of the expected text.
    EXPECT_NE(text.find(" curvesegments=\"20\" npoints=\"0\">\n\t\t<points />\n\t</contour>"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" npoints=\"2\">\n\t\t<points>\n\t\t\t<point x=\"1\" y=\"2\" z=\"3\" />\n"
                        "\t\t\t<point x=\"0.10000000000000001\" y=\"-4\" z=\"5e-300\" />\n"
                        "\t\t</points>\n\t</contour>"),
              std::string::npos)
        << text;
    // Without a Bézier interpolator the attribute is left out.
    EXPECT_EQ(text.find("curvesegments", text.find("npoints=\"0\"")), std::string::npos) << text;
}

TEST(MarkupsFileWrite, TheTimeOfSavingHasTheFileFormat)
{
    // The failure message calls markupsTimeNow() a second time, so it can show a later second than
    // the value that was tested.
    EXPECT_TRUE(std::regex_match(markupsTimeNow(), kTimePattern)) << markupsTimeNow();
}

// Each kind gets at least one field set to a value that is easy to lose in text, and the rest stay
// at their defaults. Whole records are compared, so a field dropped by the writer or the reader
// shows up.
TEST(MarkupsFileWrite, WrittenRecordsOfEveryKindReadBackEqual)
{
    FiducialRecord f;
    f.label = "f";
    // 1e-310 lies below the smallest normal double, so it checks that the reader does not turn
    // subnormal numbers into 0.
    f.posx = 0.1, f.psize = 3, f.talpha = 1e-310;
    RulerRecord r;
    // A bare carriage return survives because the writer escapes it.
    r.label = "r\r";
    r.pos2z = -7.25, r.lalpha = 0.5, r.tscaley = 1e300;
    AngleRecord a;
    // Characters of two and three bytes in UTF-8.
    a.label = u8"\u00e9\u6f22";
    a.poscy = 3, a.tgreen = 0.924;
    LineRecord l;
    l.pos1x = 1, l.palpha = 0.36;
    ContourRecord c;
    c.label = "c";
    c.continuousdraw = 1, c.closed = 1, c.psize = 0.01, c.lwidth = 3.3f, c.curvesegments = 7;
    c.nodes = {{1, 2, 3}, {4, 5, 6}, {-0.0, 1e-5, 7}};
    IndicatorRecord ind;
    ind.label = "i";
    ind.cx = 0.25, ind.c2y = 300.5, ind.lwidth = 0.1f, ind.tsize = 2;

    pugi::xml_document doc;
    writeMetadata(doc, "2026-01-02 03:04:05");
    // The same record twice, to show that ids come from the position and not from the record.
    writeSection(doc, std::vector<FiducialRecord>{f, f});
    writeSection(doc, std::vector<RulerRecord>{r});
    writeSection(doc, std::vector<AngleRecord>{a});
    writeSection(doc, std::vector<LineRecord>{l});
    writeSection(doc, std::vector<ContourRecord>{c});
    writeSection(doc, std::vector<IndicatorRecord>{ind});
    // Reading goes through the serialized text and not through doc, so escaping, number formatting
    // and parsing are all part of the round trip.
    const pugi::xml_document back = parsed(serializeDocument(doc));

    // Fiducials carry no id in the file; the reader numbers them from 0, so the second copy comes
    // back with id 1.
    FiducialRecord second = f;
    second.id = 1;
    // readSection returns an optional. Comparing it directly with a vector fails cleanly when the
    // section is missing, with no value to unwrap first.
    EXPECT_EQ(readSection<FiducialRecord>(back), (std::vector<FiducialRecord>{f, second}));
    EXPECT_EQ(readSection<RulerRecord>(back), std::vector<RulerRecord>{r});
    EXPECT_EQ(readSection<AngleRecord>(back), std::vector<AngleRecord>{a});
    EXPECT_EQ(readSection<LineRecord>(back), std::vector<LineRecord>{l});
    EXPECT_EQ(readSection<ContourRecord>(back), std::vector<ContourRecord>{c});
    EXPECT_EQ(readSection<IndicatorRecord>(back), std::vector<IndicatorRecord>{ind});
}

TEST(MarkupsFileWrite, IdsAreWrittenAsCarriedAndReadInFileOrder)
{
    // Ids 0 and 2, as if the angle between them had been removed. The text keeps 0 and 2, while
    // reading numbers by position and gives 0 and 1.
    AngleRecord first, third;
    first.id = 0, first.label = "first";
    third.id = 2, third.label = "third";
    pugi::xml_document doc;
    writeSection(doc, std::vector<AngleRecord>{first, third});
    const std::string text = serializeDocument(doc);
    EXPECT_NE(text.find("label=\"first\" id=\"0\""), std::string::npos);
    EXPECT_NE(text.find("label=\"third\" id=\"2\""), std::string::npos);
    const auto back = readOrFail<AngleRecord>(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id, 0);
    EXPECT_EQ(back[1].id, 1);
    EXPECT_EQ(back[1].label, "third");
}

// Labels: what the writer escapes comes back unchanged; a literal tab, CR or LF
// in a file's value is a blank (the parser's attribute normalisation).
TEST(MarkupsFileRead, LabelsWithMarkupCharactersAndControlsRoundTrip)
{
    // The hex escape \x01 ends before the j because j is no hex digit. A digit or a letter from a
    // to f in its place would become part of the escape.
    const std::string label = "a&b<c>d\"e'f\tg\nh\ri\x01j";
    AngleRecord a;
    a.label = label;
    pugi::xml_document doc;
    writeSection(doc, std::vector<AngleRecord>{a});
    const std::string text = serializeDocument(doc);
    // The greater-than sign and the apostrophe stay as they are, since neither can end a value in
    // double quotes. Control characters become decimal references of at least two digits.
    EXPECT_NE(text.find("label=\"a&amp;b&lt;c>d&quot;e'f&#09;g&#10;h&#13;i&#01;j\""), std::string::npos) << text;
    const auto back = readOrFail<AngleRecord>(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].label, label);

    // Here C++ turns the escapes into raw control characters inside the XML, so the parser
    // replaces each by a blank. The references in the text above are exempt from that.
    const auto literal = readOrFail<AngleRecord>("<Angles><angle label=\"a\tb\nc\rd\" /></Angles>");
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].label, "a b c d");
}

// One reading rule: a document and the check to run on it once parsed. The check returns void, so
// it may use the ASSERT macros.
struct ReadCase
{
    // Becomes part of the gtest name, so it must be unique in the list and hold nothing but
    // letters, digits and underscores.
    const char *name;
    std::string xml;
    std::function<void(const pugi::xml_document &)> check;
};

// For documents with exactly one contour. Anything else is a failure and gives an empty list, so a
// check that expects no nodes still fails through the EXPECT here.
std::vector<ContourNode> nodesOf(const pugi::xml_document &doc)
{
    const auto c = readSection<ContourRecord>(doc);
    EXPECT_TRUE(c && c->size() == 1);
    return c && c->size() == 1 ? c->front().nodes : std::vector<ContourNode>{};
}

// Five children, the third under another element name, because the name of a node's element does
// not matter. The last two leave out y and z.
const std::string kFivePoints = "<points><point x='1' y='1' z='1'/><point x='2' y='2' z='2'/><p x='3' y='3' z='3'/>"
                                "<point x='4'/><point x='5'/></points>";

// Built on the first call and kept. The test range, the test names and the test body all index
// this one list, so an index means the same case in each of them.
const std::vector<ReadCase> &readCases()
{
    static const std::string three = "<Contours><contour npoints='3'>" + kFivePoints + "</contour></Contours>";
    static const std::vector<ReadCase> cases = {
        {"FirstSectionWins", "<Angles><angle label='a'/></Angles><Angles><angle/><angle/></Angles>",
         [](const pugi::xml_document &d) {
             // One record tells the first section apart from the second, which has two, and from
             // both merged, which would have three.
             const auto a = readSection<AngleRecord>(d);
             ASSERT_TRUE(a);
             ASSERT_EQ(a->size(), 1u);
             EXPECT_EQ(a->front().label, "a");
         }},
        {"SectionNamesAreCaseSensitive", "<angles><angle/></angles><RULERS/>",
         [](const pugi::xml_document &d) {
             // False means that no section was found, which is different from a section without
             // records.
             EXPECT_FALSE(readSection<AngleRecord>(d));
             EXPECT_FALSE(readSection<RulerRecord>(d));
         }},
        {"ASectionInsideTheMetadataIsNotFound",
         "<BRELLIK Application='x'><Angles><angle/></Angles></BRELLIK><Lines><line/></Lines>",
         [](const pugi::xml_document &d) {
             // Sections are looked for among the document's top-level nodes, so the Angles nested
             // in the metadata are passed over while Lines beside it is found.
             EXPECT_FALSE(readSection<AngleRecord>(d));
             EXPECT_FALSE(readSection<FiducialRecord>(d));
             EXPECT_EQ(readSection<LineRecord>(d)->size(), 1u);
         }},
        {"AnEmptySectionIsFoundAndEmpty", "<Rulers/><Indicators>\n  \n</Indicators>",
         [](const pugi::xml_document &d) {
             // The result has a value and that value is an empty vector. The line feeds and blanks
             // inside Indicators are dropped in parsing and do not become a text child.
             EXPECT_EQ(readSection<RulerRecord>(d), std::vector<RulerRecord>{});
             EXPECT_EQ(readSection<IndicatorRecord>(d), std::vector<IndicatorRecord>{});
         }},
        {"CommentsAndInstructionsAreNoMarkups", "<!-- c --><?pi x?><Angles><!-- c --><?pi?><angle/></Angles>",
         [](const pugi::xml_document &d) { EXPECT_EQ(readSection<AngleRecord>(d)->size(), 1u); }},
        {"AnyElementNameLoadsAsTheSectionsKind", "<Angles><ruler pos1x='4' label='r'/></Angles>",
         [](const pugi::xml_document &d) {
             // The section decides the kind; the element's own name is not looked at.
             const auto a = readSection<AngleRecord>(d);
             ASSERT_EQ(a->size(), 1u);
             EXPECT_EQ(a->front().pos1x, 4);
             EXPECT_EQ(a->front().label, "r");
         }},
        {"AttributeNamesAreCaseSensitive", "<Angles><angle pos1X='4' Label='x'/></Angles>",
         [](const pugi::xml_document &d) {
             // Attributes with the wrong case are ignored, so the record equals a default one in
             // every field.
             const auto a = readSection<AngleRecord>(d);
             ASSERT_EQ(a->size(), 1u);
             EXPECT_EQ(a->front(), AngleRecord{});
         }},
        {"TheFirstOfDuplicateAttributesCounts", "<Rulers><ruler pos1x='1' pos1x='2' label='a' label='b'/></Rulers>",
         [](const pugi::xml_document &d) {
             const auto r = readSection<RulerRecord>(d);
             ASSERT_EQ(r->size(), 1u);
             EXPECT_EQ(r->front().pos1x, 1);
             EXPECT_EQ(r->front().label, "a");
         }},
        {"FileIdsAreIgnoredAndMarkupsKeepFileOrder",
         "<Angles><angle id='7' label='seven'/><angle id='3' label='three'/></Angles>",
         [](const pugi::xml_document &d) {
             // The ids 7 and 3 neither number nor sort the records: they come back as 0 and 1 in
             // file order.
             const auto a = readSection<AngleRecord>(d);
             ASSERT_EQ(a->size(), 2u);
             EXPECT_EQ(a->at(0).id, 0);
             EXPECT_EQ(a->at(0).label, "seven");
             EXPECT_EQ(a->at(1).id, 1);
             EXPECT_EQ(a->at(1).label, "three");
         }},
        {"TextAndCdataChildrenAreMarkupsWithoutAttributes",
         "<Lines>text<line label='x'/><![CDATA[<line label='y'/>]]></Lines>",
         [](const pugi::xml_document &d) {
             // Text, element and CDATA each count as one child. The angle brackets in the CDATA
             // are plain characters, so the label y appears nowhere.
             const auto l = readSection<LineRecord>(d);
             ASSERT_EQ(l->size(), 3u);
             LineRecord empty;
             EXPECT_EQ(l->at(0), empty);
             EXPECT_EQ(l->at(1).label, "x");
             // The CDATA child is the third, so it differs from the default record by its id
             // alone.
             empty.id = 2;
             EXPECT_EQ(l->at(2), empty);
         }},
        {"NumbersTakeTheLongestPrefix",
         "<Fiducials><fiducial posx=' 1.5abc' posy='-2e1' posz='x' psize='0x10' tscalex='+.5' tscaley='1e-400'/>"
         "</Fiducials>",
         [](const pugi::xml_document &d) {
             // A leading blank and a plus sign are accepted and reading stops at the first
             // character that does not fit: " 1.5abc" gives 1.5. No number at all gives 0, 0x10
             // gives 16, and 1e-400 underflows to 0.
             const FiducialRecord f = readSection<FiducialRecord>(d)->at(0);
             EXPECT_EQ(f.posx, 1.5);
             EXPECT_EQ(f.posy, -20);
             EXPECT_EQ(f.posz, 0);
             EXPECT_EQ(f.psize, 16);
             EXPECT_EQ(f.tscalex, 0.5);
             EXPECT_EQ(f.tscaley, 0);
         }},
        {"NonFiniteNumbersBesideTheCoordinatesReadAsZero",
         "<Indicators><indicator cx='1e400' cy='-1e400' c2x='nan' lwidth='1e39' lalpha='inf' "
         "tsize='nan(0x1)'/></Indicators>",
         [](const pugi::xml_document &d) {
             // Every field reads as 0, so the record equals the default. lwidth is a float: 1e39
             // is finite as a double but above the largest float, about 3.4e38, and counts as not
             // finite too.
             const IndicatorRecord i = readSection<IndicatorRecord>(d)->at(0);
             EXPECT_EQ(i, IndicatorRecord{});
         }},
        {"IntegersAreDecimalOrHexAndClampedTo32Bits",
         "<Contours><contour continuousdraw='0x10' closed='99999999999' curvesegments='-99999999999'/>"
         "<contour continuousdraw=' 7.9' closed='-3'/></Contours>",
         [](const pugi::xml_document &d) {
             // Integers stop at the decimal point, so " 7.9" gives 7. Values beyond 32 bits go to
             // the nearest limit and do not wrap around.
             const auto c = readSection<ContourRecord>(d);
             ASSERT_EQ(c->size(), 2u);
             EXPECT_EQ(c->at(0).continuousdraw, 16);
             EXPECT_EQ(c->at(0).closed, INT_MAX);
             EXPECT_EQ(c->at(0).curvesegments, INT_MIN);
             EXPECT_EQ(c->at(1).continuousdraw, 7);
             EXPECT_EQ(c->at(1).closed, -3);
             // A missing curvesegments stays without a value, which is not the same as 0.
             EXPECT_FALSE(c->at(1).curvesegments);
         }},
        {"NpointsThreeWithFiveChildrenTakesTheFirstThree", three,
         [](const pugi::xml_document &d) {
             // The count is npoints, not the number of children: the fourth and fifth points are
             // left out, and the p element is taken as the third.
             EXPECT_EQ(nodesOf(d), (std::vector<ContourNode>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
         }},
        {"NpointsThreeWithTwoChildrenEndsAtTheOrigin",
         "<Contours><contour npoints='3'><points><point x='1' y='2' z='3'/><point y='5'/></points>"
         "</contour></Contours>",
         [](const pugi::xml_document &d) {
             // The second child gives y alone, so its x and z are 0. The third node has no child
             // and is filled in at the origin.
             EXPECT_EQ(nodesOf(d), (std::vector<ContourNode>{{1, 2, 3}, {0, 5, 0}, {0, 0, 0}}));
         }},
        {"NpointsThreeWithoutPointsGivesThreeOrigins", "<Contours><contour npoints='3'/></Contours>",
         [](const pugi::xml_document &d) { EXPECT_EQ(nodesOf(d), std::vector<ContourNode>(3)); }},
        {"OnlyTheFirstPointsChildCounts",
         "<Contours><contour npoints='2'><other><point x='9'/></other><points><point x='1'/></points>"
         "<points><point x='8'/><point x='8'/></points></contour></Contours>",
         [](const pugi::xml_document &d) {
             // The points inside other and those in the second points element are not used. One
             // child for npoints 2 leaves the second node at the origin.
             EXPECT_EQ(nodesOf(d), (std::vector<ContourNode>{{1, 0, 0}, {0, 0, 0}}));
         }},
        {"NegativeNpointsGivesNoNodes",
         "<Contours><contour npoints='-1'><points><point x='1'/></points></contour></Contours>",
         [](const pugi::xml_document &d) { EXPECT_TRUE(nodesOf(d).empty()); }},
        {"NpointsIsCappedAtTenThousand", "<Contours><contour npoints='2147483647'/></Contours>",
         [](const pugi::xml_document &d) { EXPECT_EQ(nodesOf(d).size(), std::size_t(kMaxContourNodes)); }},
        {"EntitiesAreNotExpanded",
         "<!DOCTYPE x [<!ENTITY e 'E'>]><Angles><angle label='&e;&amp;&#x41;&bogus;'/></Angles>",
         [](const pugi::xml_document &d) { EXPECT_EQ(readSection<AngleRecord>(d)->at(0).label, "&e;&A&bogus;"); }},
        {"NpointsInHex", "<Contours><contour npoints='0x10'/></Contours>",
         [](const pugi::xml_document &d) { EXPECT_EQ(nodesOf(d).size(), 16u); }},
        {"MissingNpointsGivesNoNodes", "<Contours><contour>" + kFivePoints + "</contour></Contours>",
         [](const pugi::xml_document &d) { EXPECT_TRUE(nodesOf(d).empty()); }},
    };
    // The list is static, so references to it and to its cases stay valid for the rest of the run.
    return cases;
}

// The parameter is an index into readCases(), which keeps the documents and their check functions
// out of gtest's parameter handling.
class MarkupsFileRead : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(MarkupsFileRead, FollowsTheReadingRules)
{
    const ReadCase &c = readCases()[GetParam()];
    const std::string &text = c.xml;
    pugi::xml_document doc;
    // ASSERT keeps the check from running on the empty document a failed parse leaves.
    ASSERT_TRUE(parseDocument(doc, text.data(), text.size())) << text;
    c.check(doc);
}

// The end of Range is exclusive, so the indices run from 0 to size - 1. The last argument replaces
// the number in the test's name by the case's name.
INSTANTIATE_TEST_SUITE_P(Cases, MarkupsFileRead, ::testing::Range(std::size_t(0), readCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(readCases()[info.param].name);
                         });

// Nodes no child supplies share one budget per section: the first polyline
// takes it all, the next ones keep only the nodes their children give.
TEST(MarkupsFileRead, ASectionsUnsuppliedNodesShareOneBudget)
{
    // The second contour asks for 3 nodes and has 2 children. Alone it would get a third at the
    // origin, but the first contour has used up the budget, so it ends with 2, and the third
    // contour, without children, gets none.
    const auto contours = readOrFail<ContourRecord>(
        "<Contours><contour npoints='10000'/><contour npoints='3'><points><point x='1'/><point x='2'/></points>"
        "</contour><contour npoints='2147483647'/></Contours>");
    ASSERT_EQ(contours.size(), 3u);
    EXPECT_EQ(contours[0].nodes.size(), std::size_t(kMaxUnsuppliedNodes));
    EXPECT_EQ(contours[1].nodes, (std::vector<ContourNode>{{1, 0, 0}, {2, 0, 0}}));
    EXPECT_TRUE(contours[2].nodes.empty());

    // Three contours with npoints 3000 and 3000 children each, so no node has to be filled in. The
    // children are first laid out as four blanks apiece.
    std::string supplied = "<Contours>";
    for (int i = 0; i < 3; ++i)
        supplied += "<contour npoints='3000'><points>" + std::string(3000 * 4, ' ') + "</points></contour>";
    // The element p with its brackets and slash is four characters long like the blanks it
    // replaces, so nothing shifts and the search can go on four further. The rest of the text has
    // no run of four blanks.
    for (std::size_t at = 0; (at = supplied.find("    ", at)) != std::string::npos; at += 4)
        supplied.replace(at, 4, "<p/>");
    for (const ContourRecord &c : readOrFail<ContourRecord>(supplied + "</Contours>"))
        EXPECT_EQ(c.nodes.size(), 3000u);
}

// A coordinate that is no number would put the markup at 0: such a record is
// left out (named through `skipped`), takes no id, and the others load.
TEST(MarkupsFileRead, RecordsWithANonFiniteCoordinateAreLeftOut)
{
    // Each kind has a bad coordinate in some field, except Lines, which shows that a very large
    // but finite value is kept.
    const std::string text =
        "<Fiducials><fiducial label='a' posx='1'/><fiducial label='nan x' posx='nan'/>"
        "<fiducial label='c' posz='2'/><fiducial label='inf z' posz='-inf'/></Fiducials>"
        "<Angles><angle label='vertex' poscy='1e400'/><angle label='ok' pos2x='3'/></Angles>"
        "<Rulers><ruler label='end' pos2z='INFINITY'/></Rulers>"
        "<Lines><line label='fine' pos1x='1e308'/></Lines>"
        "<Indicators><indicator label='anchor' posy='NaN'/></Indicators>"
        "<Contours><contour label='p' npoints='2'><points><point x='1'/><point y='nan'/></points></contour>"
        "<contour label='past npoints' npoints='1'><points><point x='1'/><point y='nan'/></points></contour>"
        "</Contours>";
    const pugi::xml_document doc = parsed(text);
    // The argument serves to name the record type; its value is not used. The result pairs the
    // skipped children with the kept records.
    const auto skippedOf = [&](auto record) {
        std::vector<SkippedRecord> skipped;
        const auto records = readSection<decltype(record)>(doc, &skipped);
        std::vector<std::pair<std::size_t, std::string>> out;
        // child is the position among all children of the section, counting from 0, whereas the
        // ids below count the kept records alone.
        for (const SkippedRecord &r : skipped)
            out.push_back({r.child, r.label});
        std::vector<std::pair<int, std::string>> kept;
        for (const auto &r : records.value_or(std::vector<decltype(record)>{}))
            kept.push_back({r.id, r.label});
        return std::make_pair(out, kept);
    };
    using Skipped = std::vector<std::pair<std::size_t, std::string>>;
    using Kept = std::vector<std::pair<int, std::string>>;
    // Children 1 and 3 are left out. The label c is child 2 but gets id 1, because a skipped
    // record does not use up an id.
    EXPECT_EQ(skippedOf(FiducialRecord{}), std::make_pair(Skipped{{1, "nan x"}, {3, "inf z"}}, Kept{{0, "a"}, {1, "c"}}));
    // 1e400 overflows to infinity, and the vertex counts as a coordinate like the two ends.
    EXPECT_EQ(skippedOf(AngleRecord{}), std::make_pair(Skipped{{0, "vertex"}}, Kept{{0, "ok"}}));
    // A section whose records are all left out gives an empty list of kept ones.
    EXPECT_EQ(skippedOf(RulerRecord{}), std::make_pair(Skipped{{0, "end"}}, Kept{}));
    // 1e308 is still below the largest double, about 1.8e308.
    EXPECT_EQ(skippedOf(LineRecord{}), std::make_pair(Skipped{}, Kept{{0, "fine"}}));
    EXPECT_EQ(skippedOf(IndicatorRecord{}), std::make_pair(Skipped{{0, "anchor"}}, Kept{}));
    // One bad node leaves out the whole contour. In the second contour npoints is 1, so reading
    // ends before the child with the bad y.
    EXPECT_EQ(skippedOf(ContourRecord{}), std::make_pair(Skipped{{0, "p"}}, Kept{{0, "past npoints"}}))
        << "a child past npoints is not read";
    // Without a list the records are the same.
    EXPECT_EQ(readSection<FiducialRecord>(doc)->size(), 2u);
}

// The bound on a file's markups is counted in the parsed tree, one per child of
// the six sections as the readers take them, and the count stops past the limit.
TEST(MarkupsFileCount, CountsTheSectionsChildrenUpToOnePastTheLimit)
{
    // Builds a section with n empty elements, to reach the limit without long literals.
    const auto children = [](const char *section, const char *element, std::size_t n) {
        std::string text = std::string("<") + section + ">";
        for (std::size_t i = 0; i < n; ++i)
            text += std::string("<") + element + "/>";
        return text + "</" + section + ">";
    };
    struct Case
    {
        const char *name;
        std::string xml;
        std::size_t count;
    };
    // In the third case a single angle counts: the second Angles, the nested Rulers and the
    // lower-case section are all passed over. The fourth adds up to 4 * 2000 + 2 * 1000 = 10 000,
    // exactly the limit, and the fifth is one more.
    const std::vector<Case> cases = {
        {"nothing", "<BRELLIK/>", 0},
        {"one of each kind, text and CDATA children too",
         "<Fiducials><f/></Fiducials><Rulers>text</Rulers><Angles><![CDATA[x]]></Angles><Lines><l/></Lines>"
         "<Contours><c/></Contours><Indicators><i/></Indicators>",
         6},
        {"sections the readers do not see are not counted",
         "<Angles><a/></Angles><Angles><a/><a/></Angles><BRELLIK><Rulers><r/></Rulers></BRELLIK><angles><a/></angles>",
         1},
        {"10 000 empty records over the six kinds",
         children("Fiducials", "fiducial", 2000) + children("Rulers", "ruler", 2000) + children("Angles", "angle", 2000) +
             children("Lines", "line", 2000) + children("Contours", "contour", 1000) +
             children("Indicators", "indicator", 1000),
         kMaxMarkupsInFile},
        {"10 001 empty records", children("Lines", "line", 5000) + children("Indicators", "indicator", 5001),
         kMaxMarkupsInFile + 1},
        {"20 000 empty elements: the count stops at 10 001", children("Angles", "a", 20000), kMaxMarkupsInFile + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const pugi::xml_document doc = parsed(c.xml);
        // A result above the limit means too many and not how many: 20 000 children also give 10
        // 001.
        EXPECT_EQ(countMarkups(doc), c.count);
    }
    // With a limit of 3 the count of five children stops at 4.
    EXPECT_EQ(countMarkups(parsed(children("Rulers", "r", 5)), 3), 4u) << "a limit of its own";
}

// Any parse error is a failure, and the document holds nothing afterwards.
TEST(MarkupsFileParse, BrokenFilesFailAndLeaveAnEmptyDocument)
{
    // The first three have no document element, even though the third has a declaration. The
    // string of raw bytes needs its length given, because it begins with a zero byte and would
    // otherwise be empty.
    const std::vector<std::string> broken = {
        "",
        "   \n",
        "<?xml version=\"1.0\"?>\n",
        "<Angles><angle label='a'/>",
        "<Angles><angle label='a",
        std::string("\x00\x01\xff\xfe<", 5),
        "<Angles></Rulers>",
    };
    for (const std::string &text : broken) {
        pugi::xml_document doc;
        // A node put in beforehand shows that a failed parse clears what the document held, and
        // not just that it adds nothing.
        doc.append_child("Left");
        EXPECT_FALSE(parseDocument(doc, text.data(), text.size())) << text;
        EXPECT_FALSE(doc.first_child()) << text;
    }

    // What the parser found, and where.
    struct Found
    {
        std::string text, description;
        std::ptrdiff_t offset;
    };
    // Offsets count from 0 in the input. In the second text 22 is the a, the first character of
    // the unclosed value; in the third 10 is the R where the closing name begins.
    for (const Found &f : std::vector<Found>{{"", "No document element found", 0},
                                             {"<Angles><angle label='a", "Error parsing element attribute", 22},
                                             {"<Angles></Rulers>", "Start-end tags mismatch", 10}}) {
        pugi::xml_document doc;
        ParseFailure failure;
        EXPECT_FALSE(parseDocument(doc, f.text.data(), f.text.size(), &failure));
        EXPECT_EQ(failure.description, f.description) << f.text;
        EXPECT_EQ(failure.offset, f.offset) << f.text;
    }
}

TEST(MarkupsFileParse, SeveralTopLevelElementsAndOtherEncodingsParse)
{
    // A two-byte order mark and nine characters of two bytes each, low byte first, make 20 bytes.
    // The length must be given because every second byte of the text is zero.
    const std::string utf16("\xff\xfe<\0A\0n\0g\0l\0e\0s\0/\0>\0", 20);
    pugi::xml_document doc;
    ASSERT_TRUE(parseDocument(doc, utf16.data(), utf16.size()));
    EXPECT_EQ(readSection<AngleRecord>(doc), std::vector<AngleRecord>{});

    // Two top-level elements, which strict XML does not allow, and a label in Latin-1 whose single
    // byte E9 is not valid UTF-8 by itself.
    const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><A/><Rulers><ruler label='\xe9'/></Rulers>";
    ASSERT_TRUE(parseDocument(doc, latin1.data(), latin1.size()));
    // The label comes back in UTF-8, where this character takes two bytes, so the encoding named
    // in the declaration was applied.
    EXPECT_EQ(readSection<RulerRecord>(doc)->at(0).label, u8"\u00e9");
}

} // namespace
