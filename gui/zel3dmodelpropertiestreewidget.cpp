/*
 * Fills a two-column tree with the facts of one volume or one mesh. Each show call first drops the
 * old heading, then adds a new one and hangs its rows under it, so a null argument simply leaves
 * the tree empty. The rows are formatted text taken at the time of the call; a later change to the
 * data appears only after another show call.
 */
#include "gui/zel3dmodelpropertiestreewidget.h"

#include "data/zelsurface.h"
#include "data/zelvolumedata.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <vtkImageData.h>
#include <vtkPolyData.h>

namespace TVX {

namespace {

// Six significant digits, with an exponent once the number outgrows them: 0.5 gives "0.5", 1234567
// gives "1.23457e+06".
QString num(double v) { return QString::number(v, 'g', 6); }

QString join(const double v[3], const char *separator)
{
    return num(v[0]) + separator + num(v[1]) + separator + num(v[2]);
}

} // namespace

zel3DModelPropertiesTreeWidget::zel3DModelPropertiesTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setAlternatingRowColors(true);
    setColumnCount(2);
    setHeaderLabels({"Information", "Value"});
    header()->setStretchLastSection(true);
    setColumnWidth(0, 115);
    setIndentation(12);
    setStyleSheet("QTreeWidget::item:!selected {border: 1px solid gainsboro; border-left: none; border-top: none; }"
                  "QTreeWidget::item:selected {}QTreeWidget::item { height: 20px; }");
}

zel3DModelPropertiesTreeWidget::~zel3DModelPropertiesTreeWidget() { clearHeading(); }

// Deleting the heading item also deletes its child rows and takes them out of the tree. The
// pointer is nulled so that a repeated call, or the destructor after it, deletes nothing twice.
void zel3DModelPropertiesTreeWidget::clearHeading()
{
    delete m_heading;
    m_heading = nullptr;
    m_meshId = -1;
}

void zel3DModelPropertiesTreeWidget::addHeading(const QString &kind, const QString &name)
{
    m_heading = new QTreeWidgetItem(this);
    m_heading->setText(0, kind);
    m_heading->setText(1, name);
    QFont bold = m_heading->font(1);
    bold.setWeight(75);
    m_heading->setFont(1, bold);
    const QBrush background(QColor(225, 225, 225));
    m_heading->setBackground(0, background);
    m_heading->setBackground(1, background);
    m_heading->setExpanded(true);
}

// Needs a heading from addHeading first, since the row becomes its child and is freed with it. The
// label is the translation key; the value is shown as given.
void zel3DModelPropertiesTreeWidget::addRow(const char *label, const QString &value)
{
    auto *row = new QTreeWidgetItem(m_heading);
    row->setText(0, QCoreApplication::translate("zel3DModelPropertiesTreeWidget", label));
    row->setText(1, value);
}

void zel3DModelPropertiesTreeWidget::showVolumeProperties(zelVolumeData *volume)
{
    clearHeading();
    if (!volume)
        return;
    addHeading(QCoreApplication::translate("zel3DModelPropertiesTreeWidget", "Volume"),
               QString::fromStdString(volume->name));

    int dims[3] = {0, 0, 0};
    double spacing[3] = {0, 0, 0}, origin[3] = {0, 0, 0}, b[6] = {0, 0, 0, 0, 0, 0};
    // Without an image the zeros above stay, so the same rows appear with zero sizes.
    if (volume->image) {
        volume->image->GetDimensions(dims);
        volume->image->GetSpacing(spacing);
        volume->image->GetOrigin(origin);
        volume->image->GetBounds(b);
    }
    // VTK bounds run between the centres of the outer voxels: 512 voxels at 0.5 mm give 255.5 mm,
    // not 256.
    const double extent[3] = {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
    const QString x = " x ";
    addRow("Images", QString::number(dims[2]));
    addRow("Distance Units", "mm");
    addRow("Voxel Dimensions",
           QString::number(dims[0]) + x + QString::number(dims[1]) + x + QString::number(dims[2]) + " voxels");
    addRow("Physical Dimensions", join(extent, " x ") + " mm");
    addRow("Physical Origin", join(origin, ", ") + " mm");
    addRow("Voxel Spacing", join(spacing, " x ") + " mm");
    const QString thickness = QString::fromStdString(volume->metaData("SliceThickness"));
    // A missing thickness leaves the cell blank instead of showing a lone unit.
    addRow("Slice Thickness", thickness.isEmpty() ? QString() : thickness + " mm");
    addRow("Vendor", QString::fromStdString(volume->metaData("Vendor")));
    addRow("Image Type", QString::fromStdString(volume->metaData("ImageType")));
    addRow("Modality", QString::fromStdString(volume->metaData("Modality")));
    addRow("Image Number", QString::fromStdString(volume->metaData("ImageNumber")));
}

void zel3DModelPropertiesTreeWidget::showMeshProperties(zelSurface *mesh)
{
    clearHeading();
    if (!mesh)
        return;
    addHeading(QCoreApplication::translate("zel3DModelPropertiesTreeWidget", "Mesh"),
               QString::fromStdString(mesh->name));
    // Set after clearHeading, which resets it to -1; it therefore stays -1 while a volume or
    // nothing is shown.
    m_meshId = mesh->id;
    vtkPolyData *data = mesh->mesh;
    double b[6] = {0, 0, 0, 0, 0, 0};
    // An empty mesh has inverted bounds in VTK (1 to -1), which would show as a size of -2, so the
    // zeros are kept.
    if (data && data->GetNumberOfPoints() > 0)
        data->GetBounds(b);
    const double extent[3] = {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
    // Midpoint of the bounding box, independent of how the points are spread: bounds 10 to 30 give
    // 20.
    const double centre[3] = {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
    addRow("Points", QString::number(data ? data->GetNumberOfPoints() : 0));
    addRow("Faces", QString::number(data ? data->GetNumberOfCells() : 0));
    // Areas and volumes in square and cubic millimetres.
    addRow("Surface area", num(mesh->area) + QString::fromUtf8(" mm\u00b2"));
    addRow("Surface volume", num(mesh->volume) + QString::fromUtf8(" mm\u00b3"));
    addRow("Center of mass", join(mesh->centroid, ", "));
    addRow("Dimensions", join(extent, ", ") + " mm");
    addRow("Centroid", join(centre, ", ") + " mm");
}

} // namespace TVX
