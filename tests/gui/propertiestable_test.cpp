// The "Data" tab's table: one volume's or one mesh's rows under a bold heading.
#include "data/zelsurface.h"
#include "data/zelvolumedata.h"
#include "gui/zel3dmodelpropertiestreewidget.h"

#include <vtkCubeSource.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TVX;

namespace {

// Geometry only: the table never reads voxels.
std::unique_ptr<zelVolumeData> volume(int nx, int ny, int nz, const double spacing[3], const double origin[3],
                                      std::map<std::string, std::string> meta = {})
{
    auto v = std::make_unique<zelVolumeData>(0, "head.mhd", "");
    v->image = vtkImageData::New();
    // No scalars are allocated after this, so even the 512 x 512 x 300 image costs no voxel
    // memory.
    v->image->SetDimensions(nx, ny, nz);
    v->image->SetSpacing(spacing[0], spacing[1], spacing[2]);
    v->image->SetOrigin(origin[0], origin[1], origin[2]);
    v->metaDataMap = std::move(meta);
    return v;
}

// Flattens the table to "label|value" lines, the heading first and then its direct children in
// order. Without a heading the list is empty, which is what the two null cases expect.
QStringList rows(const zel3DModelPropertiesTreeWidget &t)
{
    QStringList out;
    QTreeWidgetItem *h = t.heading();
    if (!h)
        return out;
    out << h->text(0) + "|" + h->text(1);
    for (int i = 0; i < h->childCount(); ++i)
        out << h->child(i)->text(0) + "|" + h->child(i)->text(1);
    return out;
}

} // namespace

// Each case fills a new table and compares the complete row list, so a missing, extra or reordered
// row fails. Rows whose metadata key is absent must still appear, with an empty value.
TEST(PropertiesTable, VolumeAndMeshRows)
{
    const double half[3] = {0.5, 0.5, 2}, unit[3] = {1, 1, 1}, zero[3] = {0, 0, 0}, far[3] = {1234567, -2.5, 0};
    zelSurface mesh(2, "cube.stl", "");
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(0, 10, 0, 10, 0, 10);
    // GetOutput doesn't run the pipeline by itself; without Update the copy below would have no
    // points. The source gives each face its own four corners, hence 24 points for 6 faces.
    cube->Update();
    mesh.mesh->DeepCopy(cube->GetOutput());
    // The record's measures, as the mesh import computes them.
    mesh.area = 600;
    // Both measures follow from the cube's side of 10: 6 x 10 x 10 for the area above, 10 x 10 x
    // 10 for the volume.
    mesh.volume = 1000;
    mesh.centroid[0] = mesh.centroid[1] = mesh.centroid[2] = 5;

    struct Case
    {
        const char *what;
        std::function<void(zel3DModelPropertiesTreeWidget &)> show;
        QStringList expected;
    };
    // The physical size runs between voxel centres, (n - 1) x spacing: 511 x 0.5 = 255.5 and 299 x
    // 2 = 598. A single slice therefore has a depth of 0.
    auto dicom = volume(512, 512, 300, half, zero,
                        {{"SliceThickness", "2"}, {"Vendor", "ACME"}, {"ImageType", "ORIGINAL\\PRIMARY"},
                         {"Modality", "CT"}, {"ImageNumber", "17"}});
    auto single = volume(256, 256, 1, unit, zero);
    // An empty thickness must not print a lone unit, and 1234567 comes out with six significant
    // digits as 1.23457e+06.
    auto offset = volume(8, 8, 4, unit, far, {{"SliceThickness", ""}});
    const std::vector<Case> cases = {
        {"DICOM volume", [&](auto &t) { t.showVolumeProperties(dicom.get()); },
         {"Volume|head.mhd", "Images|300", "Distance Units|mm", "Voxel Dimensions|512 x 512 x 300 voxels",
          "Physical Dimensions|255.5 x 255.5 x 598 mm", "Physical Origin|0, 0, 0 mm", "Voxel Spacing|0.5 x 0.5 x 2 mm",
          "Slice Thickness|2 mm", "Vendor|ACME", "Image Type|ORIGINAL\\PRIMARY", "Modality|CT", "Image Number|17"}},
        {"one slice, no metadata", [&](auto &t) { t.showVolumeProperties(single.get()); },
         {"Volume|head.mhd", "Images|1", "Distance Units|mm", "Voxel Dimensions|256 x 256 x 1 voxels",
          "Physical Dimensions|255 x 255 x 0 mm", "Physical Origin|0, 0, 0 mm", "Voxel Spacing|1 x 1 x 1 mm",
          "Slice Thickness|", "Vendor|", "Image Type|", "Modality|", "Image Number|"}},
        {"large origin, empty thickness", [&](auto &t) { t.showVolumeProperties(offset.get()); },
         {"Volume|head.mhd", "Images|4", "Distance Units|mm", "Voxel Dimensions|8 x 8 x 4 voxels",
          "Physical Dimensions|7 x 7 x 3 mm", "Physical Origin|1.23457e+06, -2.5, 0 mm", "Voxel Spacing|1 x 1 x 1 mm",
          "Slice Thickness|", "Vendor|", "Image Type|", "Modality|", "Image Number|"}},
        {"cube mesh after a volume",
         [&](auto &t) {
             // The volume goes in first so that any of its rows left behind would show up in the
             // mesh's list.
             t.showVolumeProperties(dicom.get());
             t.showMeshProperties(&mesh);
         },
         {"Mesh|cube.stl", "Points|24", "Faces|6", QString::fromUtf8("Surface area|600 mm\u00b2"),
          QString::fromUtf8("Surface volume|1000 mm\u00b3"), "Center of mass|5, 5, 5", "Dimensions|10, 10, 10 mm",
          "Centroid|5, 5, 5 mm"}},
        {"null volume", [&](auto &t) {
             // The table is filled before the null call, because null has to clear it and not just
             // leave an empty table empty.
             t.showMeshProperties(&mesh);
             t.showVolumeProperties(nullptr);
         }, {}},
        {"null mesh", [&](auto &t) {
             t.showVolumeProperties(single.get());
             t.showMeshProperties(nullptr);
         }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zel3DModelPropertiesTreeWidget table;
        c.show(table);
        EXPECT_EQ(rows(table).join('\n').toStdString(), c.expected.join('\n').toStdString());
        // rows() follows one heading, so a second top-level item would go unnoticed without this
        // count.
        EXPECT_EQ(table.topLevelItemCount(), c.expected.isEmpty() ? 0 : 1);
        if (QTreeWidgetItem *h = table.heading()) {
            EXPECT_TRUE(h->isExpanded());
            // The font is read from the value column, so bold has to reach past the label.
            EXPECT_EQ(h->font(1).weight(), 75);
            EXPECT_EQ(h->background(0).color(), QColor(225, 225, 225));
            EXPECT_EQ(h->background(1).color(), QColor(225, 225, 225));
        }
    }
}
