// The caption font lookup through fontconfig: a readable TrueType or OpenType
// file or nothing, Arial kept when nothing is found, and the found file
// measured by VTK's own text renderer. One process per case: the lookup is
// cached and fontconfig reads its configuration once.
#include "testsupport.h"

#include "markups/zelcaptionwidgetmanager.h"
#include "platform/zelfontlookup.h"

#include <QFileInfo>

#include <vtkCaptionActor2D.h>
#include <vtkNew.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TVX;

TEST(CaptionFont, FoundFileIsReadableTrueTypeOrOpenType)
{
    const QString file = markupCaptionFontFile();
    EXPECT_EQ(markupCaptionFontFile(), file); // cached
    if (file.isEmpty())
        return;
    EXPECT_TRUE(file.endsWith(".ttf") || file.endsWith(".otf")) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isReadable());
    EXPECT_EQ(lookUpFontFile("Verdana"), file);
}

TEST(CaptionFont, NoFontFoldersMeansArial)
{
    const QString dir = qvtest::makeTempDir("fontconfig");
    const QString config = qvtest::writeFile(
        dir + "/fonts.conf", ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig><cachedir>" +
                              dir.toUtf8() + "/cache</cachedir></fontconfig>\n"));
    ASSERT_EQ(setenv("FONTCONFIG_FILE", config.toLocal8Bit().constData(), 1), 0);
    EXPECT_EQ(markupCaptionFontFile(), "");
    auto rep = vtkSmartPointer<zelCaptionRepresentation>::New();
    vtkTextActor *text = rep->GetCaptionActor2D()->GetTextActor();
    for (vtkTextProperty *t : {text->GetTextProperty(), text->GetScaledTextProperty()}) {
        EXPECT_EQ(t->GetFontFamily(), VTK_ARIAL);
        EXPECT_EQ(t->GetFontFile(), nullptr);
    }
}

TEST(CaptionFont, FoundFileMeasuresTheCaption)
{
    const QString file = markupCaptionFontFile();
    if (file.isEmpty())
        GTEST_SKIP() << "fontconfig found no Verdana substitute";
    vtkNew<vtkTextProperty> property;
    property->SetFontFamily(VTK_FONT_FILE);
    property->SetFontFile(file.toLocal8Bit().constData());
    property->SetFontSize(14);
    int box[4] = {0, 0, 0, 0};
    vtkTextRenderer *renderer = vtkTextRenderer::GetInstance();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->GetBoundingBox(property, "0 Indicator", box, 72));
    EXPECT_GT(box[1] - box[0], 0);
    EXPECT_GT(box[3] - box[2], 0);
}
