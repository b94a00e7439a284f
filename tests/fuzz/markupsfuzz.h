#pragma once
// The markups file target's one input, for the fuzzer and the replay test, and
// the six kinds' records of one file, for the target and the seed writer.
#include "markups/zelmarkupsections.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Parses, reads the six sections, writes and reads them back; aborts unless the
// records agree (see fuzz_markups_xml.cpp). Always returns 0.
int markupsFuzzOne(const std::uint8_t *data, std::size_t size);

struct MarkupRecords
{
    std::vector<TVX::FiducialRecord> fiducials;
    std::vector<TVX::RulerRecord> rulers;
    std::vector<TVX::AngleRecord> angles;
    std::vector<TVX::LineRecord> lines;
    std::vector<TVX::ContourRecord> contours;
    std::vector<TVX::IndicatorRecord> indicators;

    bool operator==(const MarkupRecords &o) const
    {
        return fiducials == o.fiducials && rulers == o.rulers && angles == o.angles && lines == o.lines &&
               contours == o.contours && indicators == o.indicators;
    }
};

// The file the program would write: metadata with a fixed time, then the
// sections of the kinds whose bit is set (1 fiducials ... 32 indicators).
inline std::string writtenMarkups(const MarkupRecords &m, unsigned kinds = 63)
{
    pugi::xml_document doc;
    TVX::writeMetadata(doc, "Quorvane Viewer", "1.0.1106", "BRELLIK", "brellik.example", "2026-01-01 00:00:00");
    auto section = [&](unsigned bit, const auto &records) {
        if (kinds & bit)
            TVX::writeSection(doc, records);
    };
    section(1, m.fiducials), section(2, m.rulers), section(4, m.angles);
    section(8, m.lines), section(16, m.contours), section(32, m.indicators);
    return TVX::serializeDocument(doc);
}
