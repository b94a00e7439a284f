// Render tests: real windows on the X server, real OpenGL.
#include "data/zelboundingboxoutline.h"
#include "testsupport.h"
#include "tests/views/keepgldriver.h"
#include "views/zelaxesactor.h"
#include "views/zellogowidget.h"
#include "views/zelscreencapturefilter.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <QDir>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using TVX::zelScreenCaptureFilter;

namespace {

// A render window inside the VTK Qt widget, as the views hold theirs.
struct Window
{
    // Members are destroyed in reverse order, so the fixture lets go of the renderer and the
    // window before the widget goes.
    QVTKOpenGLNativeWidget widget;
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    // The generic render window has no OpenGL context of its own and draws in the widget's, so it
    // is attached, shown and exposed before the first render. The size is in Qt units and the
    // tests compare it with pixels, which needs a device pixel ratio of 1.
    Window(int size, const char *name, double r, double g, double b)
    {
        widget.setRenderWindow(window);
        widget.resize(size, size);
        widget.show();
        // Fatal gtest assertions cannot be used in a constructor, so a window that never appears
        // fails the test but lets it run on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        window->SetWindowName(name);
        window->AddRenderer(renderer);
        renderer->SetBackground(r, g, b);
        window->Render();
        qvtest::keepGlDriverLoaded();
    }
};

// The returned pointer holds its own reference, so the image outlives the reader that made it.
vtkSmartPointer<vtkImageData> readPng(const QString &path)
{
    vtkNew<vtkPNGReader> reader;
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    vtkSmartPointer<vtkImageData> image = reader->GetOutput();
    return image;
}

// Needs unsigned char scalars with at least three components and a position inside the image; y
// counts from the bottom row.
std::array<int, 3> pixel(vtkImageData *image, int x, int y)
{
    auto *p = static_cast<unsigned char *>(image->GetScalarPointer(x, y, 0));
    return {p[0], p[1], p[2]};
}

} // namespace

// Follows one filter through numbered and unnumbered shots to pin down the file names, the
// messages and when the counter starts again.
TEST(ScreenCaptureRender, NumberingAndNames)
{
    const QString dir = qvtest::makeTempDir("capture-names");
    // The first shot has a relative name, so the working directory decides where it lands.
    ASSERT_EQ(0, ::chdir(dir.toUtf8().constData()));
    Window w(64, "Volume", 0, 0, 0);
    zelScreenCaptureFilter filter(w.window);
    EXPECT_EQ("Volume", filter.GetBaseName());

    testing::internal::CaptureStdout();
    EXPECT_TRUE(filter.Capture(true));
    // The base name starts out as the window name, which a numbered shot appends again: "Volume" +
    // "Volume" + "_0.png".
    EXPECT_EQ("Screenshot 0 saved as VolumeVolume_0.png\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(QFileInfo(dir + "/VolumeVolume_0.png").size() > 0);

    const std::string stem = (dir + "/View_").toStdString();
    filter.SetFileName(stem);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(filter.Capture(true));
    // An unnumbered shot uses up a number as well: it is shot 1, so the next numbered file ends in
    // _2 and no _1 exists.
    EXPECT_TRUE(filter.Capture(false)); // the base name itself, no extension added
    filter.SetFileName(stem);           // same name: the counter goes on
    EXPECT_TRUE(filter.Capture(true));
    EXPECT_EQ("Screenshot 0 saved as " + stem + "Volume_0.png\n" + "Screenshot 1 saved as " + stem + "\n" +
                  "Screenshot 2 saved as " + stem + "Volume_2.png\n",
              testing::internal::GetCapturedStdout());
    EXPECT_TRUE(QFileInfo(dir + "/View_Volume_0.png").isFile());
    EXPECT_TRUE(QFileInfo(dir + "/View_").isFile());
    EXPECT_TRUE(QFileInfo(dir + "/View_Volume_2.png").isFile());
    EXPECT_FALSE(QFileInfo(dir + "/View_Volume_1.png").exists());
    EXPECT_EQ(3, filter.GetShotCounter());
    // No side files are left behind.
    EXPECT_EQ(4u, QDir(dir).entryList(QDir::Files).size());

    // Only a name that differs from the current one sets the counter back to 0.
    filter.SetFileName((dir + "/Other_").toStdString());
    EXPECT_EQ(0, filter.GetShotCounter());
}

TEST(ScreenCaptureRender, PixelsAreTheBackground)
{
    const QString dir = qvtest::makeTempDir("capture-pixels");
    Window w(64, "Axial", 1, 0.5, 0);
    zelScreenCaptureFilter filter(w.window);
    const QString file = dir + "/shot.png";
    filter.SetFileName(file.toStdString());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(filter.Capture(false));
    // Ends the capture and drops the message; gtest allows one stdout capture at a time, so the
    // next one needs this.
    testing::internal::GetCapturedStdout();
    auto image = readPng(file);
    int dims[3];
    image->GetDimensions(dims);
    ASSERT_EQ(64, dims[0]);
    ASSERT_EQ(64, dims[1]);
    ASSERT_EQ(3, image->GetNumberOfScalarComponents());
    // Steps of 7 run 0, 7, ... 63, so the hundred samples include the first and the last row and
    // column.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) {
            const auto p = pixel(image, x, y);
            EXPECT_EQ(255, p[0]);
            // Half of 255 is 127.5, which may be stored as 127 or 128.
            EXPECT_NEAR(128, p[1], 1);
            EXPECT_EQ(0, p[2]);
        }

    // A second shot to the same name grabs the window anew.
    w.renderer->SetBackground(0, 0, 1);
    // Puts the blue into the window before the shot, so an orange pixel could only come from an
    // image kept from the first one.
    w.window->Render();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(filter.Capture(false));
    testing::internal::GetCapturedStdout();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), pixel(readPng(file), 32, 32));
}

// A shot that cannot be written returns false, prints nothing, leaves the counter alone and
// creates no folders on the way.
TEST(ScreenCaptureRender, FailedWriteReportsFalse)
{
    const QString dir = qvtest::makeTempDir("capture-missing");
    Window w(64, "Sagittal", 0, 0, 0);
    zelScreenCaptureFilter filter(w.window);
    filter.SetFileName((dir + "/missing/folder/shot_").toStdString());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(filter.Capture(true));
    EXPECT_FALSE(filter.Capture(false));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, filter.GetShotCounter());
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));

    // A failed shot leaves an older file of that name as it was.
    const QString old = dir + "/old.png";
    {
        // The inner block closes the file, so its four bytes are on disk before the shot is tried.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QDir(dir).mkdir("old.png.dir"));
    filter.SetFileName((dir + "/old.png.dir").toStdString()); // a folder: the rename fails
    testing::internal::CaptureStdout();
    EXPECT_FALSE(filter.Capture(false));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(4, QFileInfo(old).size());
    // Only old.png counts, as the filter QDir::Files leaves out the folder; a temporary file left
    // by the failed shot would make it two.
    EXPECT_EQ(1u, QDir(dir).entryList(QDir::Files).size());
}

// Sorts the pixels of one shot by place and colour to show that the outline and the marker are
// both drawn and nothing else is.
TEST(DecorationsRender, OutlineAndCornerMarkerShowInTheirColours)
{
    const QString dir = qvtest::makeTempDir("decorations");
    Window w(200, "Volume", 0, 0, 0);
    TVX::zelBoundingBoxOutline outline(1, 0, 0);
    const double bounds[6] = {-1, 1, -1, 1, -1, 1};
    outline.setBounds(bounds);
    outline.setVisible(w.renderer, 1);
    // The camera is fitted after the outline is in the renderer, so that its bounds count.
    w.renderer->ResetCamera();

    vtkRenderWindowInteractor *interactor = w.window->GetInteractor();
    TVX::zelAxesCubeActor *cube = TVX::zelAxesCubeActor::New();
    // A VTK widget needs its interactor before it can be enabled.
    cube->markerWidget->SetInteractor(interactor);
    cube->markerWidget->SetEnabled(1);
    w.window->Render();

    zelScreenCaptureFilter filter(w.window);
    const QString file = dir + "/decorations.png";
    filter.SetFileName(file.toStdString());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(filter.Capture(false));
    testing::internal::GetCapturedStdout();
    QFile::copy(file, qvtest::outputDir() + "/decorations.png");

    auto image = readPng(file);
    int red = 0, other = 0, marker = 0;
    // The marker viewport is the lower-left 17 %; its captions may reach a little beyond.
    const int corner = 50;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto p = pixel(image, x, y);
            if (p == std::array<int, 3>{0, 0, 0})
                continue;
            // The corner is tested before the colour, so red parts of the marker are not taken for
            // the outline.
            if (x < corner && y < corner)
                ++marker; // VTK images start at the bottom row: the lower-left corner
            else if (p[0] >= 40 && p[1] < 30 && p[2] < 30) // lit edges are darker reds
                ++red;
            else
                ++other;
        }
    EXPECT_GT(red, 100);
    // One pixel outside the corner that is neither black nor reddish is enough to fail.
    EXPECT_EQ(0, other);
    EXPECT_GT(marker, 50);

    // release() has to come first, since Delete() gives up the reference that New() handed out.
    cube->release();
    cube->Delete();
}

namespace {

// Press, drag and release a mouse button at window pixels.
void drag(vtkRenderWindowInteractor *i, unsigned long press, unsigned long release, int x0, int y0, int x1, int y1)
{
    // The pointer is moved to the start before the press, so a widget can notice that it is under
    // the pointer.
    i->SetEventPosition(x0, y0);
    i->InvokeEvent(vtkCommand::MouseMoveEvent);
    i->InvokeEvent(press);
    for (int k = 1; k <= 5; ++k) {
        // Multiplying before dividing makes the last step land on the end point: from 33 to 120
        // the stops are 50, 67, 85, 102 and 120.
        i->SetEventPosition(x0 + (x1 - x0) * k / 5, y0 + (y1 - y0) * k / 5);
        i->InvokeEvent(vtkCommand::MouseMoveEvent);
    }
    i->InvokeEvent(release);
}

} // namespace

// Drags that start on the marker and on the logo must neither move or resize them nor begin an
// interaction.
TEST(DecorationsRender, MarkerAndLogoIgnoreTheMouse)
{
    Window w(200, "Volume", 0, 0, 0);
    vtkRenderWindowInteractor *interactor = w.window->GetInteractor();

    TVX::zelAxesActor *axes = TVX::zelAxesActor::New();
    axes->markerWidget->SetInteractor(interactor);
    axes->markerWidget->SetEnabled(1);
    auto logo = vtkSmartPointer<TVX::zelLogoWidget>::New();
    logo->SetInteractor(interactor);
    logo->SetEnabled(1);
    w.window->Render();

    int interactions = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&interactions);
    // A lambda without captures converts to the plain function pointer VTK wants, so the count
    // travels through the client data.
    counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
    logo->AddObserver(vtkCommand::StartInteractionEvent, counter);
    axes->markerWidget->AddObserver(vtkCommand::StartInteractionEvent, counter);

    // Inside the marker's corner and inside the logo's box (0..40, 20..60 pixels).
    drag(interactor, vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 33, 33, 120, 120);
    // Both drags on the logo start at (20, 40), the middle of its box, once with each button.
    drag(interactor, vtkCommand::MiddleButtonPressEvent, vtkCommand::MiddleButtonReleaseEvent, 20, 40, 150, 150);
    drag(interactor, vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 20, 40, 150, 150);

    const double *vp = axes->markerWidget->GetViewport();
    EXPECT_EQ((std::array<double, 4>{0, 0, 0.17, 0.17}), (std::array<double, 4>{vp[0], vp[1], vp[2], vp[3]}));
    EXPECT_EQ(0, logo->logoRepresentation->GetPosition()[0]);
    // Positions are fractions of the window: 0.1 of 200 is the lower edge at 20, and the width of
    // 0.2 is 40 pixels.
    EXPECT_EQ(0.1, logo->logoRepresentation->GetPosition()[1]);
    EXPECT_EQ(0.2, logo->logoRepresentation->GetPosition2()[0]);
    EXPECT_EQ(0, interactions);

    // The logo is switched off while the window and its interactor still exist.
    logo->SetEnabled(0);
    axes->release();
    axes->Delete();
}
