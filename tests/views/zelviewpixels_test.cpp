// Rendered pixels of the views: real windows on the X server, real OpenGL.
#include "data/zelvolume.h"
#include "testsupport.h"
#include "tests/views/keepgldriver.h"
#include "ushortimage.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QSplitter>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace TVX;

namespace {

// Draws real views of synthetic images, reads the rendered pixels back and judges them by colour
// distance. A test shows a window, loads its image, grabs a picture and then probes single pixels,
// counts lit ones or compares two grabs through a coordinate mapping. Windows and grabs must both
// be Size pixels wide and high, because the probes and loops index by it.
constexpr int Size = 200;

using Pixel = std::array<int, 3>;

struct Grab
{
    vtkSmartPointer<vtkImageData> image;
    // Reads three bytes, red, green and blue, with y counted from the bottom row. The coordinates
    // are not checked, so they must stay within 0 and Size - 1.
    Pixel at(int x, int y) const
    {
        auto *p = static_cast<unsigned char *>(image->GetScalarPointer(x, y, 0));
        return {p[0], p[1], p[2]};
    }
};

Grab grab(zelRenderingWindow &view)
{
    view.forceRender();
    auto filter = vtkSmartPointer<vtkWindowToImageFilter>::New();
    filter->SetInput(view.renderWindow());
    filter->SetInputBufferTypeToRGB();
    // Takes the back buffer, so the result does not depend on what the screen shows in front of
    // the window.
    filter->ReadFrontBufferOff();
    filter->Update();
    Grab g;
    g.image = vtkSmartPointer<vtkImageData>::New();
    // The copy gives each grab its own pixels, so an early one such as `plain` can still be
    // compared after later renders.
    g.image->DeepCopy(filter->GetOutput());
    int dims[3];
    g.image->GetDimensions(dims);
    EXPECT_EQ(Size, dims[0]);
    EXPECT_EQ(Size, dims[1]);
    return g;
}

// Takes the largest difference of the three channels, not their sum: (10, 0, 0) against (0, 5, 0)
// gives 10.
int distance(const Pixel &a, const Pixel &b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Share of pixels of `a` that differ from `b` seen through `map`.
double mismatch(const Grab &a, const Grab &b, const std::function<std::pair<int, int>(int, int)> &map)
{
    int bad = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const auto [mx, my] = map(x, y);
            if (distance(a.at(x, y), b.at(mx, my)) > 24)
                ++bad;
        }
    // There are 40000 pixels, so a limit of 0.01 allows fewer than 400 to differ.
    return double(bad) / (Size * Size);
}

// A failed ASSERT needs a void function and ends only this helper, not the test that called it.
void showView(QWidget &view)
{
    view.resize(Size, Size);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

using qvtest::ushortImage;

} // namespace

TEST(ViewPixels, VolumeViewDrawsTheVolumeOnItsBackground)
{
    const Pixel background{82, 87, 110};
    for (const int gpu : {0, 1}) {
        SCOPED_TRACE(gpu ? "GPU ray casting" : "CPU ray casting");
        zelVolumeWindow view;
        view.useGPURendering = gpu;
        showView(view);
        // The middle of voxels 0 to 31 is 15.5. A ball of radius 12 around it covers the window's
        // centre and leaves the volume's corners empty.
        const double c = 15.5;
        auto ball = ushortImage(32, 32, 32, [c](int x, int y, int z) {
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
            return r < 12 ? 65535 : 0;
        });
        zelVolume *v = TVX::addVolume(view.volumeList, 1, "ball", "");
        v->setImageData(ball);
        view.addVolume(v);
        const Grab g = grab(view);
        qvtest::keepGlDriverLoaded();
        EXPECT_GT(distance(background, g.at(Size / 2, Size / 2)), 30)
            << g.at(Size / 2, Size / 2)[0] << "," << g.at(Size / 2, Size / 2)[1];
        // Top corners: nothing but the gradient background (both colours equal).
        EXPECT_LE(distance(background, g.at(Size - 2, Size - 2)), 2);
        EXPECT_LE(distance(background, g.at(1, Size - 2)), 2);
    }
}

TEST(ViewPixels, FlipsMirrorTheSlice)
{
    zelSliceWindow view("Axial: IS");
    view.renderWindow()->SetWindowName("Axial");
    showView(view);
    // Bright in one corner block and along one edge: no symmetry to hide a wrong flip.
    auto img = ushortImage(64, 64, 1, [](int x, int y, int) {
        if (x < 20 && y > 40)
            return 4000;
        if (y < 6)
            return 2500;
        return 1000 + 10 * x;
    });
    view.viewer->SetInputData(img);
    // Nearest-neighbour sampling keeps the block edges sharp, so a mirrored picture can be matched
    // pixel by pixel.
    view.setInterpolationMode(0);
    testing::internal::CaptureStdout();
    view.fitImageToView();
    const Grab plain = grab(view);
    qvtest::keepGlDriverLoaded();
    // The picture is not blank and not mirror-symmetric by itself.
    ASSERT_GT(mismatch(plain, plain, [](int x, int y) { return std::make_pair(x, Size - 1 - y); }), 0.05);
    ASSERT_GT(mismatch(plain, plain, [](int x, int y) { return std::make_pair(Size - 1 - x, y); }), 0.05);

    // Despite its name, this flip is compared top to bottom: the camera turns about the horizontal
    // axis. The second call undoes it, so the vertical flip starts from the plain view.
    view.flipHorizontal();
    const Grab horizontal = grab(view);
    EXPECT_LT(mismatch(horizontal, plain, [](int x, int y) { return std::make_pair(x, Size - 1 - y); }), 0.01);
    view.flipHorizontal();

    view.flipVertical();
    const Grab vertical = grab(view);
    EXPECT_LT(mismatch(vertical, plain, [](int x, int y) { return std::make_pair(Size - 1 - x, y); }), 0.01);
    view.flipVertical();

    const Grab back = grab(view);
    // Back at the start nothing is mirrored, so the limit is tighter: fewer than 40 pixels may
    // differ.
    EXPECT_LT(mismatch(back, plain, [](int x, int y) { return std::make_pair(x, y); }), 0.001);
    testing::internal::GetCapturedStdout();
}

TEST(ViewPixels, ObliqueSliceShowsAfterAFit)
{
    zelSliceWindow view("Axial: IS");
    view.renderWindow()->SetWindowName("Axial");
    showView(view);
    // Blocks of 16 voxels alternate between 1000 and 4000, and each slice swaps them: (16, 0, 0)
    // is 4000 and (16, 0, 1) is 1000.
    auto img = ushortImage(256, 256, 200, [](int x, int y, int z) { return 1000 + ((x / 16 + y / 16 + z) % 2) * 3000; });
    zelResliceImageViewer *viewer = view.viewer;
    viewer->SetInputData(img);
    viewer->SetSliceOrientationToXY();
    viewer->SetResliceModeToOblique();
    testing::internal::CaptureStdout();
    view.fitImageToView();
    testing::internal::GetCapturedStdout();
    const Grab g = grab(view);
    qvtest::keepGlDriverLoaded();
    int lit = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (distance(g.at(x, y), Pixel{0, 0, 0}) > 20)
                ++lit;
    // A square slice fitted to a square window fills it, so more than 36000 pixels must be lit; a
    // slice outside the clipping range would leave them black.
    EXPECT_GT(lit, Size * Size * 9 / 10);
}

TEST(ViewPixels, VolumeViewKeepsDrawingInANewSplitter)
{
    const Pixel background{82, 87, 110};
    QWidget window;
    auto *view = new zelVolumeWindow(&window);
    window.resize(Size, Size);
    view->resize(Size, Size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    zelVolume *v = TVX::addVolume(view->volumeList, 1, "ball", "");
    v->setImageData(ushortImage(24, 24, 24, [](int x, int y, int z) {
        // Comparing squares avoids the root: 81 is a radius of 9 voxels around (12, 12, 12).
        return (x - 12) * (x - 12) + (y - 12) * (y - 12) + (z - 12) * (z - 12) < 81 ? 65535 : 0;
    }));
    view->addVolume(v);
    const Grab before = grab(*view);
    qvtest::keepGlDriverLoaded();
    EXPECT_GT(distance(background, before.at(Size / 2, Size / 2)), 30);

    QSplitter splitter;
    // Adding the view moves it from its first window into the splitter, another top-level window,
    // so its OpenGL widget has to be set up again there.
    splitter.addWidget(view);
    splitter.resize(Size, Size);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    // Exposure of the splitter does not yet mean that the widget inside has its OpenGL context, so
    // the grab waits up to five seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->VTKWidget()->isValid(); }, 5000));
    EXPECT_NE(nullptr, view->VTKWidget()->context());
    const Grab after = grab(*view);
    EXPECT_GT(distance(background, after.at(Size / 2, Size / 2)), 30);
    EXPECT_LE(distance(background, after.at(Size - 2, Size - 2)), 2);
    // The splitter owns the view now; it goes with it.
}
