#pragma once
// A small volume of 24 x 20 x 16 voxels and a shown frame with the volume view
// and the slice views manager's three windows, for the slice tests.
#include "data/zelvolume.h"
#include "tests/views/keepgldriver.h"
#include "ushortimage.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelslicewindow.h"
#include "views/zelvolumewindow.h"

#include <QGridLayout>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vtkAffineRepresentation2D.h>
#include <vtkImageData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <cstring>
#include <string>

namespace slicetest {

constexpr int DimX = 24, DimY = 20, DimZ = 16;

// Unsigned short voxels with a pattern that varies along every axis.
inline vtkSmartPointer<vtkImageData> patternImage(int nx = DimX, int ny = DimY, int nz = DimZ)
{
    return qvtest::ushortImage(nx, ny, nz,
                                 [](int x, int y, int z) { return ((x * 7 + y * 13 + z * 17) % 64) * 1000 + 500; });
}

// Adds a volume to the volume view's list and puts it on screen there.
inline TVX::zelVolume *addVolume(TVX::zelVolumeWindow *view, int id, int nx = DimX, int ny = DimY, int nz = DimZ)
{
    TVX::zelVolume *v = TVX::addVolume(view->volumeList, id, "volume" + std::to_string(id), "");
    auto img = patternImage(nx, ny, nz);
    v->setImageData(img);
    view->addVolume(v);
    return v;
}

inline bool sameVoxels(vtkImageData *a, vtkImageData *b)
{
    int da[3], db[3];
    a->GetDimensions(da);
    b->GetDimensions(db);
    if (da[0] != db[0] || da[1] != db[1] || da[2] != db[2] || a->GetScalarType() != b->GetScalarType())
        return false;
    const size_t bytes = size_t(da[0]) * da[1] * da[2] * a->GetScalarSize() * a->GetNumberOfScalarComponents();
    return std::memcmp(a->GetScalarPointer(), b->GetScalarPointer(), bytes) == 0;
}

// An affine representation whose transform is a fixed turn in the view's plane,
// as a drag would leave it.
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

// The volume view and the three slice windows in a grid, shown.
struct Scene
{
    QWidget *frame = nullptr;
    TVX::zelVolumeWindow *volumeWindow = nullptr;
    TVX::zelSliceViewsManager *manager = nullptr;

    Scene()
    {
        frame = new QWidget();
        frame->resize(600, 600);
        volumeWindow = new TVX::zelVolumeWindow(frame);
        manager = new TVX::zelSliceViewsManager(volumeWindow, frame);
        auto *grid = new QGridLayout(frame);
        grid->addWidget(volumeWindow, 0, 0);
        grid->addWidget(manager->sliceWindows[0], 0, 1);
        grid->addWidget(manager->sliceWindows[1], 1, 0);
        grid->addWidget(manager->sliceWindows[2], 1, 1);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        for (const auto &w : manager->sliceWindows)
            w->forceRender();
        volumeWindow->forceRender();
        qvtest::keepGlDriverLoaded();
    }
    ~Scene()
    {
        // The manager forgets the volumes before the volume view frees them.
        delete manager;
        delete frame;
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    TVX::zelSliceWindow *window(int plane) const { return manager->sliceWindows[plane]; }
};

} // namespace slicetest
