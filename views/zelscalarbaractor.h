#pragma once
// The slice views' scalar bar: a window/level change moves the range of the lookup
// table it shows, and the stock actor answers any change of the table by laying
// everything out anew (new label actors, font fitting, new textures), the larger part
// of a slice view's render. When only the range moved and the new labels take the
// space of the old ones, this one rewrites the label texts in place.
#include <vtkScalarBarActor.h>

#include <string>
#include <vector>

namespace TVX {

class zelScalarBarActor : public vtkScalarBarActor
{
public:
    static zelScalarBarActor *New();
    vtkTypeMacro(zelScalarBarActor, vtkScalarBarActor);

    int RebuildLayoutIfNeeded(vtkViewport *viewport) override;

    // The texts of the tick labels as drawn.
    std::vector<std::string> labelTexts() const;
    // Label text for `value` as the stock layout writes it ("%6.0f" here).
    std::string formatLabel(double value) const;
    // Digits as one class: labels of equal shape take equal space.
    static std::string labelShape(const std::string &text);

    int fullLayouts = 0; // for tests: stock layouts and in-place relabels
    int relabels = 0;

protected:
    zelScalarBarActor() = default;
    ~zelScalarBarActor() override = default;

    void RebuildLayout(vtkViewport *viewport) override;

private:
    zelScalarBarActor(const zelScalarBarActor &) = delete;
    void operator=(const zelScalarBarActor &) = delete;

    bool relabelInPlace(vtkViewport *viewport);
    bool layoutMovedOrRestyled(vtkViewport *viewport);
    std::vector<unsigned char> colourKey() const;

    // The table's colours at the last stock layout.
    std::vector<unsigned char> layoutColours;
};

} // namespace TVX
