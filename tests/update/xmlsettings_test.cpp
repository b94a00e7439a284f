/*
 * Checks how settings are read from and written to XML, where an element's path becomes the key
 * and its text the value. The reading tests go through readFrom(), which fills a map and tells
 * whether the whole document was accepted; a refused one may still leave the keys found before the
 * error. Further tests cover the depth limit, the writer with a round trip, and the format as
 * QSettings uses it on real files.
 */
#include "update/brelxmlsettings.h"

#include <QBuffer>
#include <QFile>
#include <QSettings>

#include "testsupport.h"

#include <gtest/gtest.h>

using namespace BRELLIK_NAMESPACE;

namespace {

bool readFrom(const QByteArray &xml, QSettings::SettingsMap &map)
{
    // QBuffer takes a pointer to a non-const array, hence the copy, which must outlive the buffer.
    QByteArray bytes = xml;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readXmlSettings(buffer, map);
}

struct ReadCase
{
    const char *name;
    const char *xml;
    bool ok;
    // For a refused document these are the keys gathered before the error; left empty, only the
    // size of the values is checked.
    QSettings::SettingsMap expected;
};

} // namespace

TEST(XmlSettings, ReadsElementPathsAsKeys)
{
    // The last run of text in an element wins: "head<c>in</c>last" gives r = "last". Whitespace
    // between elements makes no key, yet " y z " keeps its spaces.
    const ReadCase cases[] = {
        {"single", "<Application><Program_Version>1.0.1200</Program_Version></Application>", true,
         {{"Application/Program_Version", "1.0.1200"}}},
        {"indented", "<?xml version=\"1.0\"?>\n<Application>\n  <A>x</A>\n  <B> y z </B>\n</Application>\n", true,
         {{"Application/A", "x"}, {"Application/B", " y z "}}},
        {"repeated siblings", "<r><v>first</v><v>second</v></r>", true, {{"r/v", "second"}}},
        {"cdata then text", "<r><v><![CDATA[<b>]]>tail</v></r>", true, {{"r/v", "tail"}}},
        {"text around a child", "<r>head<c>in</c>last</r>", true, {{"r", "last"}, {"r/c", "in"}}},
        {"entity", "<r><v>a &amp; b</v></r>", true, {{"r/v", "a & b"}}},
        {"attributes and comments ignored", "<r k=\"1\"><!-- c --><v a=\"2\">t</v><?pi x?></r>", true,
         {{"r/v", "t"}}},
        {"malformed", "<r><v>t</r>", false, {{"r/v", "t"}}},
        {"unclosed", "<r><v>t</v>", false, {{"r/v", "t"}}},
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<l>&h;</l>",
         false, {}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings::SettingsMap map;
        EXPECT_EQ(readFrom(c.xml, map), c.ok);
        // In the entity bomb each entity holds ten of the one before, from 10 characters in a to
        // 100,000,000 in h. What may be left in the map is not fixed, only that no value reaches a
        // million characters.
        if (c.ok || !c.expected.isEmpty())
            EXPECT_EQ(map, c.expected);
        else
            for (const QVariant &v : map)
                EXPECT_LT(v.toString().size(), 1000000);
    }
}

TEST(XmlSettings, RefusesNestingDeeperThanTheFormatUses)
{
    // Only the innermost element holds text, so depth 2 gives "<a><a>x</a></a>" and the single key
    // "a/a".
    auto nested = [](int depth, const QByteArray &text) {
        QByteArray xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a>";
        xml += text;
        for (int i = 0; i < depth; ++i)
            xml += "</a>";
        return xml;
    };
    QSettings::SettingsMap map;
    EXPECT_TRUE(readFrom(nested(kMaxXmlSettingsDepth, "x"), map));
    EXPECT_EQ(map.size(), 1);
    map.clear();
    EXPECT_FALSE(readFrom(nested(kMaxXmlSettingsDepth + 1, "x"), map));
    EXPECT_TRUE(map.isEmpty());

    // 64 KiB of "<a>x": a text at each of 16 383 levels. Refused at level 17, with
    // at most 16 keys of at most 16 parts made on the way.
    QByteArray deep;
    // The elements are never closed, so a false result alone would prove little; the limits on the
    // map below show that reading stopped early.
    while (deep.size() < 64 * 1024 - 4)
        deep += "<a>x";
    map.clear();
    EXPECT_FALSE(readFrom(deep, map));
    EXPECT_LE(map.size(), kMaxXmlSettingsDepth);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_LE(it.key().count('/'), kMaxXmlSettingsDepth - 1);
}

TEST(XmlSettings, WriterOrdersElementsByName)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeXmlSettings(buffer, {{"b/x", "2"}, {"a/y", "1"}}));
    const QString text = QString::fromUtf8(out);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\""));
    EXPECT_LT(text.indexOf("<a>"), text.indexOf("<b>"));
    EXPECT_NE(text.indexOf("<y>1</y>"), -1);
    EXPECT_NE(text.indexOf("<x>2</x>"), -1);

    // Under one root what it writes reads back.
    const QSettings::SettingsMap map{{"Application/Program_Name", "Quorvane Viewer"},
                                     {"Application/Program_Version", "1.0.1200"}};
    // The buffer writes straight into this array, so it can be read back without closing the
    // buffer first.
    QByteArray one;
    QBuffer oneBuffer(&one);
    oneBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeXmlSettings(oneBuffer, map));
    QSettings::SettingsMap back;
    ASSERT_TRUE(readFrom(one, back));
    EXPECT_EQ(back, map);
}

TEST(XmlSettings, RegisteredFormatReadsAFileCaseSensitively)
{
    const QSettings::Format format = xmlSettingsFormat();
    EXPECT_EQ(xmlSettingsFormat(), format); // registered once
    const QString path = qvtest::makeTempDir("xml") + "/updater.xml";
    qvtest::writeFile(path, "<Application>\n <Program_Name>Quorvane Viewer</Program_Name>\n</Application>\n");
    // The constructor already loads the file, so status() tells at once whether it parsed.
    QSettings settings(path, format);
    EXPECT_EQ(settings.status(), QSettings::NoError);
    settings.beginGroup("Application");
    EXPECT_EQ(settings.value("Program_Name").toString(), "Quorvane Viewer");
    EXPECT_FALSE(settings.contains("program_name"));

    const QString bad = qvtest::makeTempDir("xmlbad") + "/updater.xml";
    qvtest::writeFile(bad, "<Application><Program_Name>x</Application>");
    QSettings broken(bad, format);
    EXPECT_EQ(broken.status(), QSettings::FormatError);
}
