#pragma once
// Stand-ins for the fiducial, ruler, angle and line markup managers until the
// markups exist: they hold no widgets, so translateAll only records the offsets
// it is given. The layout manager keeps the managers at its table entries 3, 5,
// 6 and 7; the indicator and polyline managers (4, 8) offer no translateAll.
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

class zelFiducialWidgetManager : public zelMarkupTranslateRecorder
{
};

class zelDistanceWidget3DManager : public zelMarkupTranslateRecorder
{
};

class zelAngleWidget3DManager : public zelMarkupTranslateRecorder
{
};

class zelLineWidgetManager : public zelMarkupTranslateRecorder
{
};

} // namespace TVX
