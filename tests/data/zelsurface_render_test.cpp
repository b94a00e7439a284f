// The OBJ exporter needs a render window with a real context.
#include "fileservice/zelsceneexport.h"
#include "testsupport.h"
#include "tests/support/keepgldriver.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <gtest/gtest.h>

namespace {

// A shown render window with one renderer, and a sphere to put in it.
struct Scene
{
    QVTKOpenGLNativeWidget widget;
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkSphereSource> sphere;
    vtkNew<vtkPolyDataMapper> mapper;
    vtkNew<vtkActor> actor;
    // An ASSERT cannot leave a constructor, so the outcome of the wait is kept here and each test
    // checks it first.
    bool shown = false;

    Scene()
    {
        // The widget supplies the OpenGL context for the window, and that context exists only
        // after the widget has been shown.
        widget.setRenderWindow(window);
        widget.resize(64, 64);
        widget.show();
        shown = QTest::qWaitForWindowExposed(&widget);
        window->AddRenderer(renderer);
        mapper->SetInputConnection(sphere->GetOutputPort());
        actor->SetMapper(mapper);
    }
    // Kept apart from the constructor so that a test can export while the scene is still empty.
    void addSphere() { renderer->AddActor(actor); }
};

} // namespace

TEST(SurfaceExportRender, SceneObjWritesBothFiles)
{
    Scene scene;
    ASSERT_TRUE(scene.shown);
    scene.addSphere();
    vtkRenderWindow *window = scene.window;
    window->Render();
    qvtest::keepGlDriverLoaded();

    const QString dir = qvtest::makeTempDir("obj");
    // The inner dot checks that only the last suffix is replaced: the material file must be
    // scene.wrong.mtl, not scene.mtl.
    EXPECT_TRUE(TVX::exportSceneOBJ((dir + "/scene.wrong.obj").toStdString(), window));
    EXPECT_GT(QFileInfo(dir + "/scene.wrong.obj").size(), 0);
    EXPECT_GT(QFileInfo(dir + "/scene.wrong.mtl").size(), 0);
    // Again over the same files: still written by this call.
    EXPECT_TRUE(TVX::exportSceneOBJ((dir + "/scene.wrong.obj").toStdString(), window));
    // A missing folder makes the export fail, and the exporter must not create it.
    EXPECT_FALSE(TVX::exportSceneOBJ((dir + "/missing/scene.obj").toStdString(), window));
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
}

TEST(SurfaceExportRender, FailedSceneExportKeepsBothOldFiles)
{
    Scene scene;
    ASSERT_TRUE(scene.shown);
    vtkRenderWindow *window = scene.window;
    window->Render();
    qvtest::keepGlDriverLoaded();

    const QString dir = qvtest::makeTempDir("obj-over");
    const QByteArray oldObj = "# old obj\n", oldMtl = "# old mtl\n";
    qvtest::writeFile(dir + "/scene.obj", oldObj);
    qvtest::writeFile(dir + "/scene.mtl", oldMtl);
    // A file that cannot be opened reads as empty, which differs from the old content, so a lost
    // file fails the comparison.
    auto read = [&](const char *name) {
        QFile f(dir + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Directory lists are sorted by name, so mtl comes before obj. Hidden files are listed as
    // well, so a leftover backup or temporary file would show.
    const QStringList both{"scene.mtl", "scene.obj"};
    // No actor in the scene: the exporter writes nothing.
    EXPECT_FALSE(TVX::exportSceneOBJ((dir + "/scene.obj").toStdString(), window));
    EXPECT_EQ(oldObj, read("scene.obj"));
    EXPECT_EQ(oldMtl, read("scene.mtl"));
    EXPECT_EQ(both, QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System));

    // The same target now succeeds, so the earlier failure came from the empty scene and not from
    // the existing files.
    scene.addSphere();
    window->Render();
    EXPECT_TRUE(TVX::exportSceneOBJ((dir + "/scene.obj").toStdString(), window));
    EXPECT_NE(oldObj, read("scene.obj"));
    EXPECT_NE(oldMtl, read("scene.mtl"));
    EXPECT_EQ(both, QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System));
}
