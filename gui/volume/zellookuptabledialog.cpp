/*
 * Lets the user pick a colour map by name or build one from a single colour, previews it as a bare
 * colour bar and announces it through onChanged. Each choice runs through changeLookupTable(),
 * which gets a new table, releases the old one, redraws the bar and emits. The dialog holds one
 * reference to the current table; a receiver that keeps the pointer needs its own, because the
 * next choice drops this one.
 */
#include "gui/volume/zellookuptabledialog.h"

#include "data/zellookuptables.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>

#include <algorithm>

namespace TVX {

namespace {

QString dialogText(const char *text)
{
    return QCoreApplication::translate("zelLookUpTableDialog", text);
}

double unit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

// Hue and saturation stay fixed while value rises from 0, so the map runs from black to the
// colour: pure red gives black, about half red near the middle, then full red. The caller owns the
// returned reference and must Delete() it.
vtkLookupTable *createHsvBasedLookupTable(const QColor &color)
{
    // Qt reports a hue of -1 for greys. Any hue would do there, as their saturation is 0.
    const double h = unit(color.hsvHueF() < 0 ? 0.0 : color.hsvHueF());
    const double s = unit(color.hsvSaturationF());
    const double v = unit(color.valueF());
    vtkLookupTable *table = vtkLookupTable::New();
    table->SetTableRange(0, 1);
    table->SetHueRange(h, h);
    table->SetSaturationRange(s, s);
    table->SetValueRange(0, v);
    table->Build();
    return table;
}

zelLookUpTableDialog::zelLookUpTableDialog() : QDialog(nullptr)
{
    setObjectName("LUTDialog");
    resize(321, 183);
    // A replaceable hook; it must return an invalid colour to signal a cancel, as QColorDialog
    // does.
    chooseColor = [](const QColor &initial) { return QColorDialog::getColor(initial, nullptr, QString()); };

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(9, 9, 9, 9);
    m_grid->addWidget(new QLabel("Preset", this), 0, 0);
    presetCombo = new QComboBox(this);
    presetCombo->setToolTip(dialogText("Select a transfer function preset."));
    m_grid->addWidget(presetCombo, 0, 1);
    connect(presetCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &zelLookUpTableDialog::onPresetChanged);

    m_grid->addWidget(new QLabel("Color Map", this), 1, 0);
    m_colorMapCombo = new QComboBox(this);
    m_colorMapCombo->setToolTip(dialogText("Select a color map."));
    for (const std::string &name : lookupTableNames())
        m_colorMapCombo->addItem(QString::fromStdString(name));
    // Must stay the last item: changeLookupTable() recognises it by position and passes other
    // indexes straight to createLookupTable(), so the names above must keep their order too.
    m_colorMapCombo->addItem(dialogText("HSV Based"));
    m_colorMapCombo->setCurrentIndex(0);
    m_grid->addWidget(m_colorMapCombo, 1, 1);
    // After the items: construction builds no map.
    connect(m_colorMapCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &zelLookUpTableDialog::changeLookupTable);

    m_preview = new QVTKOpenGLNativeWidget(this);
    m_preview->setEnableHiDPI(true);
    m_preview->setMinimumSize(50, 20);
    m_preview->setFixedHeight(20);
    m_grid->addWidget(m_preview, 2, 0, 1, 2);

    const QColor background = palette().color(backgroundRole());
    // The first table is made directly, and the destructor or the next choice releases it.
    m_table = createGrayscaleLookupTable();
    m_renderer = vtkSmartPointer<vtkRenderer>::New();
    m_renderer->SetBackground(background.redF(), background.greenF(), background.blueF());
    m_renderer->GetActiveCamera()->ParallelProjectionOn();
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    window->AddRenderer(m_renderer);
    m_preview->setRenderWindow(window);

    m_colorBar = vtkSmartPointer<vtkScalarBarActor>::New();
    m_colorBar->SetLookupTable(m_table);
    m_colorBar->SetOrientationToHorizontal();
    // Sizes are fractions of the viewport: full width, and three times its height. The settings
    // below drop the labels and annotations, leaving just the colours.
    m_colorBar->SetWidth(1.0);
    m_colorBar->SetHeight(3.0);
    m_colorBar->SetPosition(0, 0);
    m_colorBar->SetDrawAnnotations(0);
    m_colorBar->SetAnnotationLeaderPadding(0);
    m_colorBar->SetVerticalTitleSeparation(0);
    m_colorBar->SetDrawTickLabels(0);
    m_colorBar->SetNumberOfLabels(0);
    m_colorBar->SetUnconstrainedFontSize(false);
    m_colorBar->SetTextPad(0);
    m_renderer->AddActor2D(m_colorBar);
    m_renderer->ResetCamera();
    window->Render();
}

zelLookUpTableDialog::~zelLookUpTableDialog()
{
    if (m_table)
        m_table->Delete();
}

void zelLookUpTableDialog::changeLookupTable(int index)
{
    // A combo box reports -1 when it has no current item.
    if (index < 0 || index >= m_colorMapCombo->count())
        return;
    vtkLookupTable *table = nullptr;
    if (index == m_colorMapCombo->count() - 1) {
        // An empty hook yields an invalid colour and so counts as a cancel.
        const QColor chosen = chooseColor ? chooseColor(m_hsvColor) : QColor();
        if (!chosen.isValid()) {
            // Cancelled: the current map stays, and so does the item naming it.
            const QSignalBlocker blocker(m_colorMapCombo);
            m_colorMapCombo->setCurrentIndex(m_shownIndex);
            return;
        }
        // Remembered so that the next pick starts from it.
        m_hsvColor = chosen;
        table = createHsvBasedLookupTable(chosen);
    } else {
        table = createLookupTable(index);
    }
    if (!table)
        return;
    // The colour bar holds its own reference, so the old table survives until SetLookupTable()
    // below replaces it.
    if (m_table)
        m_table->Delete();
    m_table = table;
    m_shownIndex = index;
    m_colorBar->SetLookupTable(m_table);
    m_preview->renderWindow()->Render();
    emit onChanged(m_table, m_hsvColor);
}

} // namespace TVX
