#pragma once
// Shared pieces of the on-screen view benchmarks (run under xvfb-run): timings,
// the Qt event queue, shown widgets and the test volume. Kept apart from
// benchcommon.h so the headless benchmarks pull in no widget headers.
#include "app/startup.h"
#include "data/zelvolume.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <vtkAffineRepresentation2D.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace qvbench {

using Clock = std::chrono::steady_clock;

// Times of one case, in milliseconds.
struct Samples
{
    std::vector<double> ms;
    double median() const { return quantile(0.5); }
    double p90() const { return quantile(0.9); }
    double quantile(double q) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
    }
};

inline double elapsedMs(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs the Qt event queue until nothing is left (bounded, in case something keeps posting).
inline void drainEvents()
{
    QAbstractEventDispatcher *dispatcher = QCoreApplication::eventDispatcher();
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

inline void waitExposed(QWidget &w)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && !(w.windowHandle() && w.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    drainEvents();
}

// An n^3 unsigned-short ball, brightest in the middle.
inline vtkSmartPointer<vtkImageData> volumeImage(int n)
{
    auto img = vtkSmartPointer<vtkImageData>::New();
    img->SetDimensions(n, n, n);
    img->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *p = static_cast<unsigned short *>(img->GetScalarPointer());
    const double c = (n - 1) / 2.0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) / c;
                *p++ = static_cast<unsigned short>(r < 0.9 ? 65535 * (1.0 - r) : 0);
            }
    return img;
}

// The representation of a drag that has turned an affine widget by a fixed angle.
class FixedTurnRepresentation : public vtkAffineRepresentation2D
{
public:
    static FixedTurnRepresentation *New()
    {
        auto *rep = new FixedTurnRepresentation;
        rep->InitializeObjectBase();
        return rep;
    }
    vtkTypeMacro(FixedTurnRepresentation, vtkAffineRepresentation2D);
    void GetTransform(vtkTransform *t) override
    {
        t->Identity();
        t->RotateZ(degrees);
    }
    double degrees = 0.0;
};

// The bare library turning `source` by `degrees` about X through its centre: a cubic
// vtkImageReslice on the input's geometry, updated.
inline vtkSmartPointer<vtkImageReslice> bareTurnAboutX(vtkImageData *source, double degrees)
{
    double b[6];
    source->GetBounds(b);
    const double c[3] = {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PreMultiply();
    transform->Translate(c[0], c[1], c[2]);
    transform->RotateWXYZ(degrees, 1, 0, 0);
    transform->Translate(-c[0], -c[1], -c[2]);
    auto reslice = vtkSmartPointer<vtkImageReslice>::New();
    reslice->SetInputData(source);
    reslice->SetResliceTransform(transform);
    reslice->SetInterpolationModeToCubic();
    reslice->SetOutputSpacing(source->GetSpacing());
    reslice->SetOutputOrigin(source->GetOrigin());
    reslice->SetOutputExtent(source->GetExtent());
    reslice->Update();
    return reslice;
}

// Our "Volume" view as the layout sets it up, shown at size x size, holding one
// n^3 ball volume (the record takes the voxels over); returns that volume.
inline TVX::zelVolume *showMainVolumeView(TVX::zelVolumeWindow &view, bool gpu, vtkImageData *logo, int size, int n)
{
    view.useGPURendering = gpu ? 1 : 0;
    TVX::setUpMain3DView(&view, logo);
    view.resize(size, size);
    view.show();
    waitExposed(view);
    TVX::zelVolume *volume = TVX::addVolume(view.volumeList, 1, "bench", "");
    volume->setImageData(volumeImage(n));
    view.addVolume(volume);
    drainEvents();
    std::fflush(stdout);
    return volume;
}

// Gives the layout's views one n^3 ball volume as an import does, and lets them draw it.
inline TVX::zelVolume *showLayoutVolume(TVX::zelQLayoutManager *layout, int n)
{
    TVX::zelVolume *volume = TVX::addVolume(layout->volumeWindow->volumeList, 1, "bench", "");
    volume->setImageData(volumeImage(n));
    layout->volumeWindow->addVolume(volume);
    layout->sliceViewsManager->setVolume(volume);
    layout->updateSliceControls(volume);
    layout->renderAllViews();
    drainEvents();
    return volume;
}

// Counts each window's finished renders while it lives; it must go before the windows.
class RenderCounts
{
public:
    explicit RenderCounts(std::vector<vtkRenderWindow *> windows)
        : m_windows(std::move(windows)), m_counts(m_windows.size(), 0)
    {
        for (size_t i = 0; i < m_windows.size(); ++i) {
            auto command = vtkSmartPointer<vtkCallbackCommand>::New();
            command->SetCallback([](vtkObject *, unsigned long, void *count, void *) { ++*static_cast<int *>(count); });
            command->SetClientData(&m_counts[i]);
            m_windows[i]->AddObserver(vtkCommand::EndEvent, command);
            m_commands.push_back(command);
        }
    }
    ~RenderCounts()
    {
        for (size_t i = 0; i < m_windows.size(); ++i)
            m_windows[i]->RemoveObserver(m_commands[i]);
    }
    RenderCounts(const RenderCounts &) = delete;
    RenderCounts &operator=(const RenderCounts &) = delete;

    void zero() { std::fill(m_counts.begin(), m_counts.end(), 0); }
    int operator[](size_t i) const { return m_counts[i]; }
    size_t size() const { return m_counts.size(); }

private:
    std::vector<vtkRenderWindow *> m_windows;
    std::vector<int> m_counts; // never resized: the commands hold its addresses
    std::vector<vtkSmartPointer<vtkCallbackCommand>> m_commands;
};

// Gives the viewer `image`, axial and axis-aligned at slice 0, and renders it once.
template <class Viewer>
void showFirstAxialSlice(Viewer *viewer, vtkImageData *image)
{
    viewer->SetInputData(image);
    viewer->SetSliceOrientationToXY();
    viewer->SetResliceModeToAxisAligned();
    viewer->SetSlice(0);
    viewer->Render();
}

// Takes "--check" and "--small" out of the command line; the rest, the program name
// first, is for the benchmark library.
inline std::vector<char *> splitViewBenchArgs(int argc, char **argv, bool &check, bool &small)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            args.push_back(argv[i]);
    }
    return args;
}


// The set-up every view benchmark's main shares: Google Benchmark's flags (our own
// --check/--small taken out first), then the program's graphics and application set-up
// on xcb. The application object must outlive the benchmarks, so main keeps it.
inline std::unique_ptr<QApplication> startViewBench(int argc, char **argv, bool &check, bool &small)
{
    std::vector<char *> args = splitViewBenchArgs(argc, argv, check, small);
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());

    prepareSurfaceFormat();
    silenceLibraryWarnings();
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int qtArgc = 1;
    auto app = std::make_unique<QApplication>(qtArgc, argv);
    configureApplication(*app);
    return app;
}

// Throw-away settings for a benchmark, pointed to before the application starts; keep
// the object until the end of main.
class BenchSettings
{
public:
    BenchSettings()
    {
        if (m_dir.isValid())
            qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

// Once the application runs: a benchmark's main window asks nothing on exit and never
// checks for updates (no benchmark reaches the network).
inline void writeBenchMainWindowSettings()
{
    QSettings settings;
    settings.setValue("ApplicationSettings/ConfirmOnExit", false);
    settings.setValue("CheckForUpdate/CheckOnStartup", false);
}

} // namespace qvbench
