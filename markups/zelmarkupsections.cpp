#include "markups/zelmarkupsections.h"

namespace TVX {

bool operator==(const FiducialRecord &, const FiducialRecord &) { return false; }
bool operator==(const RulerRecord &, const RulerRecord &) { return false; }
bool operator==(const AngleRecord &, const AngleRecord &) { return false; }
bool operator==(const LineRecord &, const LineRecord &) { return false; }
bool operator==(const ContourNode &, const ContourNode &) { return false; }
bool operator==(const ContourRecord &, const ContourRecord &) { return false; }
bool operator==(const IndicatorRecord &, const IndicatorRecord &) { return false; }

void writeSection(pugi::xml_node, const std::vector<FiducialRecord> &) {}
void writeSection(pugi::xml_node, const std::vector<RulerRecord> &) {}
void writeSection(pugi::xml_node, const std::vector<AngleRecord> &) {}
void writeSection(pugi::xml_node, const std::vector<LineRecord> &) {}
void writeSection(pugi::xml_node, const std::vector<ContourRecord> &) {}
void writeSection(pugi::xml_node, const std::vector<IndicatorRecord> &) {}

template <class R> std::optional<std::vector<R>> readSection(const pugi::xml_document &)
{
    return std::nullopt;
}
template std::optional<std::vector<FiducialRecord>> readSection(const pugi::xml_document &);
template std::optional<std::vector<RulerRecord>> readSection(const pugi::xml_document &);
template std::optional<std::vector<AngleRecord>> readSection(const pugi::xml_document &);
template std::optional<std::vector<LineRecord>> readSection(const pugi::xml_document &);
template std::optional<std::vector<ContourRecord>> readSection(const pugi::xml_document &);
template std::optional<std::vector<IndicatorRecord>> readSection(const pugi::xml_document &);

void writeMetadata(pugi::xml_node, const std::string &, const std::string &, const std::string &,
                   const std::string &, const std::string &)
{
}
std::string markupsTimeNow() { return {}; }
std::string serializeDocument(const pugi::xml_document &) { return {}; }
bool parseDocument(pugi::xml_document &document, const void *, std::size_t)
{
    document.reset();
    return false;
}

} // namespace TVX
