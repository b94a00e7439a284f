#include "update/brelxmlsettings.h"

#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

namespace BRELLIK_NAMESPACE {

// QXmlStreamReader resolves no external entities and refuses entity expansion
// beyond its own limits, so an outside file cannot blow up the map. Nesting is
// bounded too: every text builds a key of its whole path, so deep files would cost
// time and memory by the square of their size.
bool readXmlSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    QXmlStreamReader xml(&device);
    QStringList path;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (path.size() >= kMaxXmlSettingsDepth) {
                xml.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            path.append(xml.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (!path.isEmpty())
                path.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                map.insert(path.join(QLatin1Char('/')), xml.text().toString());
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}

namespace {

struct Node
{
    std::map<QString, Node> children; // ordered by name
};

void writeNode(QXmlStreamWriter &xml, const QString &name, const Node &node, const QString &key,
               const QSettings::SettingsMap &map)
{
    xml.writeStartElement(name);
    if (node.children.empty()) {
        xml.writeCharacters(map.value(key).toString());
    } else {
        for (const auto &child : node.children)
            writeNode(xml, child.first, child.second, key + QLatin1Char('/') + child.first, map);
    }
    xml.writeEndElement();
}

} // namespace

bool writeXmlSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    Node root;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        Node *node = &root;
        for (const QString &part : it.key().split(QLatin1Char('/')))
            node = &node->children[part];
    }
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    for (const auto &child : root.children)
        writeNode(xml, child.first, child.second, child.first, map);
    xml.writeEndDocument();
    return true;
}

QSettings::Format xmlSettingsFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("xml"),
        [](QIODevice &device, QSettings::SettingsMap &map) { return readXmlSettings(device, map); },
        [](QIODevice &device, const QSettings::SettingsMap &map) { return writeXmlSettings(device, map); },
        Qt::CaseSensitive);
    return format;
}

} // namespace BRELLIK_NAMESPACE
