#pragma once
// translateAll of the stand-in fiducial, ruler, angle and line managers: until the
// full managers move their widgets' world positions, the offsets are recorded.
// The indicator and polyline managers offer no translateAll.
#include <array>
#include <vector>

namespace TVX {

class zelMarkupTranslateRecorder
{
public:
    // Adds the offset to every markup's world positions; nothing is re-rendered.
    void translateAll(const double offset[3]) { translations.push_back({offset[0], offset[1], offset[2]}); }

    std::vector<std::array<double, 3>> translations;
};

} // namespace TVX
