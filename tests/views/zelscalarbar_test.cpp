// The slice views' scalar bar: a moved lookup-table range rewrites the labels in
// place, drawing what a fresh layout draws; anything else is laid out anew.
#include "testsupport.h"
#include "tests/views/keepgldriver.h"
#include "tests/views/renderedpixels.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelscalarbaractor.h"
#include "views/zelslicewindow.h"

#include <QTest>

#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TVX::zelScalarBarActor;
using TVX::zelSliceWindow;

namespace {

// A shown slice view with its scalar bar added and rendered once at 10000 to 40000. The tests
// start from this finished layout and watch how the bar's two counters move.
struct BarView
{
    zelSliceWindow view{"Axial: IS"};
    zelScalarBarActor *bar = nullptr;
    vtkLookupTable *lut = nullptr;
    BarView()
    {
        view.resize(364, 440);
        view.show();
        // Pixels are read back from the window, so it has to be exposed before the first render.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        qvtest::keepGlDriverLoaded();
        // The cast gives null if the view holds another kind of bar, so the tests assert it before
        // use.
        bar = zelScalarBarActor::SafeDownCast(view.scalarBar);
        lut = vtkLookupTable::SafeDownCast(view.viewer->GetLookupTable());
        view.renderer()->AddViewProp(view.scalarBar);
        lut->SetRange(10000, 40000);
        qvtest::renderedPixels(view);
    }
};

} // namespace

TEST(SliceScalarBar, AMovedRangeRewritesTheLabelsAsAFreshLayoutDraws)
{
    BarView v;
    ASSERT_TRUE(v.bar);
    ASSERT_TRUE(v.lut);
    // Six labels at fifths of the range, 6000 apart. The leading space is part of the text.
    EXPECT_EQ((std::vector<std::string>{" 10000", " 16000", " 22000", " 28000", " 34000", " 40000"}),
              v.bar->labelTexts());

    struct Case
    {
        double low, high;
        bool inPlace; // labels of the shape of the previous range's
    };
    // The rows build on each other. From -10000 to -9985 the first label loses a digit and forces
    // a layout; from -9985 to -9900 each label keeps its length.
    const Case cases[] = {
        {11000, 41000, true},   {12345.6, 45678.9, true}, {-10000, 30000, false},
        {-9985, 30085, false},  {-9900, 30100, true},     {0, 1000, false},
        {0, 1000.4, true},      {32767, 32767.5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        const int relabels = v.bar->relabels;
        const int layouts = v.bar->fullLayouts;
        v.lut->SetRange(c.low, c.high);
        const std::vector<unsigned char> moved = qvtest::renderedPixels(v.view);
        const std::vector<std::string> movedTexts = v.bar->labelTexts();
        // Exactly one of the two counters advances, and by one.
        EXPECT_EQ(c.inPlace ? relabels + 1 : relabels, v.bar->relabels);
        EXPECT_EQ(c.inPlace ? layouts : layouts + 1, v.bar->fullLayouts);

        // The labels follow the range.
        ASSERT_EQ(6u, movedTexts.size());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v.bar->formatLabel(c.low + i / 5.0 * (c.high - c.low)), movedTexts[i]);

        // What a layout from scratch at this range draws.
        v.bar->Modified();
        const std::vector<unsigned char> fresh = qvtest::renderedPixels(v.view);
        // The forced layout adds one, and the move itself had added another if it wasn't done in
        // place.
        EXPECT_EQ(layouts + 1 + (c.inPlace ? 0 : 1), v.bar->fullLayouts);
        EXPECT_EQ(v.bar->labelTexts(), movedTexts);
        // Not one pixel may differ between the rewritten labels and the fresh layout.
        EXPECT_EQ(0, qvtest::largestDifference(moved, fresh));
    }
}

TEST(SliceScalarBar, NewColoursOrANewViewSizeLayOutAnew)
{
    BarView v;
    ASSERT_TRUE(v.bar);
    const int relabels = v.bar->relabels;

    int layouts = v.bar->fullLayouts;
    v.lut->SetHueRange(0.0, 0.66);
    v.lut->SetSaturationRange(1.0, 1.0);
    // This move alone would be done in place, as the first row of the other test shows, so it is
    // the new colours that force the layout.
    v.lut->SetRange(11000, 41000);
    v.lut->ForceBuild();
    qvtest::renderedPixels(v.view);
    EXPECT_EQ(layouts + 1, v.bar->fullLayouts);

    layouts = v.bar->fullLayouts;
    v.view.resize(300, 300);
    // The resize arrives asynchronously, so the view is rendered until the width is 300. That may
    // take several layouts, hence the greater-than check.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        v.view.forceRender();
        return v.view.renderWindow()->GetSize()[0] == 300;
    }));
    EXPECT_GT(v.bar->fullLayouts, layouts);
    EXPECT_EQ(relabels, v.bar->relabels);

    // Nothing moved: nothing is rebuilt or rewritten.
    layouts = v.bar->fullLayouts;
    qvtest::renderedPixels(v.view);
    EXPECT_EQ(layouts, v.bar->fullLayouts);
    EXPECT_EQ(relabels, v.bar->relabels);
}
