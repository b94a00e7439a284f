// The OBJ exporter needs a render window with a real context.
#include "data/zelmeshfiles.h"
#include "testsupport.h"
#include "tests/views/keepgldriver.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <QFileInfo>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <gtest/gtest.h>

TEST(SurfaceExportRender, SceneObjWritesBothFiles)
{
    QVTKOpenGLNativeWidget widget;
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    widget.setRenderWindow(window);
    widget.resize(64, 64);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(sphere->GetOutputPort());
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    renderer->AddActor(actor);
    window->Render();
    qvtest::keepGlDriverLoaded();

    const QString dir = qvtest::makeTempDir("obj");
    EXPECT_TRUE(TVX::exportSceneOBJ((dir + "/scene.wrong.obj").toStdString(), window));
    EXPECT_GT(QFileInfo(dir + "/scene.wrong.obj").size(), 0);
    EXPECT_GT(QFileInfo(dir + "/scene.wrong.mtl").size(), 0);
    // Again over the same files: still written by this call.
    EXPECT_TRUE(TVX::exportSceneOBJ((dir + "/scene.wrong.obj").toStdString(), window));
    EXPECT_FALSE(TVX::exportSceneOBJ((dir + "/missing/scene.obj").toStdString(), window));
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
}
