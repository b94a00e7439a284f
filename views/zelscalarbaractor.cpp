/*
 * Draws a scalar bar that avoids a full layout when just the range of its lookup table has moved.
 * Before each draw the layout check first tries to rewrite the existing labels; if any condition
 * fails, the stock check runs and may lay everything out again. A stock layout stores a byte key
 * of the colours it drew, and the in-place path compares against that key, so it depends on at
 * least one full layout having run.
 */
#include "views/zelscalarbaractor.h"

#include <vtkCoordinate.h>
#include <vtkLookupTable.h>
#include <vtkObjectFactory.h>
#include <vtkProperty2D.h>
#include <vtkScalarBarActorInternal.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkViewport.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace TVX {

vtkStandardNewMacro(zelScalarBarActor);

void zelScalarBarActor::RebuildLayout(vtkViewport *viewport)
{
    ++fullLayouts;
    Superclass::RebuildLayout(viewport);
    layoutColours = colourKey();
}

int zelScalarBarActor::RebuildLayoutIfNeeded(vtkViewport *viewport)
{
    if (relabelInPlace(viewport))
        return 1;
    return Superclass::RebuildLayoutIfNeeded(viewport);
}

std::vector<std::string> zelScalarBarActor::labelTexts() const
{
    std::vector<std::string> texts;
    for (const auto &actor : P->TextActors)
        texts.emplace_back(actor && actor->GetInput() ? actor->GetInput() : "");
    return texts;
}

std::string zelScalarBarActor::formatLabel(double value) const
{
    char text[512];
    std::snprintf(text, sizeof text, LabelFormat ? LabelFormat : "%-#6.3g", value);
    return text;
}

// Turns each digit into 0 and keeps the other characters, padding included. "   120" and "   345"
// both become "   000", while "    95" becomes "    00" and so counts as another shape.
std::string zelScalarBarActor::labelShape(const std::string &text)
{
    std::string shape = text;
    for (char &c : shape)
        if (std::isdigit(static_cast<unsigned char>(c)))
            c = '0';
    return shape;
}

// The table's colours and what else of the lookup table the bar draws; empty when the
// table is not a plain linear vtkLookupTable.
std::vector<unsigned char> zelScalarBarActor::colourKey() const
{
    auto *lut = vtkLookupTable::SafeDownCast(LookupTable);
    if (!lut || lut->GetIndexedLookup() || lut->GetScale() != VTK_SCALE_LINEAR
        || lut->GetNumberOfAnnotatedValues() > 0)
        return {};
    // Brings the table's colours up to date before their bytes are read; a stale table would give
    // a key that doesn't match what is drawn.
    lut->Build();
    vtkUnsignedCharArray *table = lut->GetTable();
    if (!table || table->GetNumberOfValues() == 0)
        return {};
    const unsigned char *bytes = table->GetPointer(0);
    std::vector<unsigned char> key(bytes, bytes + table->GetNumberOfValues());
    auto append = [&key](const void *p, size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        key.insert(key.end(), b, b + n);
    };
    const int flags[3] = {lut->GetUseBelowRangeColor(), lut->GetUseAboveRangeColor(), MaximumNumberOfColors};
    append(flags, sizeof flags);
    append(lut->GetBelowRangeColor(), 4 * sizeof(double));
    append(lut->GetAboveRangeColor(), 4 * sizeof(double));
    append(lut->GetNanColor(), 4 * sizeof(double));
    return key;
}

bool zelScalarBarActor::layoutMovedOrRestyled(vtkViewport *viewport)
{
    if (GetMTime() > BuildTime)
        return true;
    for (vtkObject *o : {static_cast<vtkObject *>(TitleTextProperty), static_cast<vtkObject *>(LabelTextProperty),
                         static_cast<vtkObject *>(AnnotationTextProperty),
                         static_cast<vtkObject *>(BackgroundProperty), static_cast<vtkObject *>(FrameProperty)})
        if (!o || o->GetMTime() > BuildTime)
            return true;
    const int *o = PositionCoordinate->GetComputedViewportValue(viewport);
    // Copied before the second lookup, as the returned pointer refers to the coordinate's own
    // storage.
    const int origin[2] = {o[0], o[1]};
    const int *p2 = Position2Coordinate->GetComputedViewportValue(viewport);
    return LastSize[0] != p2[0] - origin[0] || LastSize[1] != p2[1] - origin[1] || LastOrigin[0] != origin[0]
           || LastOrigin[1] != origin[1];
}

bool zelScalarBarActor::relabelInPlace(vtkViewport *viewport)
{
    if (!LookupTable || fullLayouts == 0 || LookupTable->GetMTime() <= BuildTime)
        return false;
    if (!DrawTickLabels || UseCustomLabels || NumberOfLabelsBuilt < 2
        || P->TextActors.size() != static_cast<size_t>(NumberOfLabelsBuilt))
        return false;
    if (layoutMovedOrRestyled(viewport))
        return false;
    // An empty key means the table can't be compared, so two empty keys must not pass as equal.
    if (layoutColours.empty() || colourKey() != layoutColours)
        return false;

    const double *range = LookupTable->GetRange();
    std::vector<std::string> texts(P->TextActors.size());
    for (int i = 0; i < NumberOfLabelsBuilt; ++i) {
        // Labels are spread evenly with both ends included: for a range of 0 to 400 and 5 labels,
        // i = 1 gives 0 + 1/4 * 400 = 100. The check for at least 2 labels above keeps the divisor
        // from being zero.
        const double value = range[0] + double(i) / (NumberOfLabelsBuilt - 1) * (range[1] - range[0]);
        texts[i] = formatLabel(value);
        const char *old = P->TextActors[i]->GetInput();
        // Another shape may need another font size: the stock layout decides.
        if (!old || labelShape(old) != labelShape(texts[i]))
            return false;
    }
    // Texts are set in a second pass, once all have matched, so a refusal leaves the old labels
    // untouched.
    for (int i = 0; i < NumberOfLabelsBuilt; ++i)
        P->TextActors[i]->SetInput(texts[i].c_str());
    // The swatches sample the table at values of the new range: rounding there may
    // pick a neighbouring colour, as a fresh layout does.
    ConfigureScalarBar();
    // Marks the layout as newer than the table; otherwise the next check would take the same range
    // change for a new one.
    BuildTime.Modified();
    ++relabels;
    return true;
}

} // namespace TVX
