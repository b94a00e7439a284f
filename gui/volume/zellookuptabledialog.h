#pragma once
// The small panel at the top of the "Volume" dock that picks the transfer-function preset
// and the colour map, with a colour-bar preview of the map. Choosing a map builds a new
// table, shows it and announces it; the receiver of onChanged does not own the table
// (the dialog holds one reference until the next map replaces it).
#include <QColor>
#include <QDialog>

#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkSmartPointer.h>

#include <functional>

class QComboBox;
class QGridLayout;
class QVTKOpenGLNativeWidget;
class vtkLookupTable;

namespace TVX {

// A ramp from black to `color` (hue 0 where the colour has none), 256 entries over 0..1;
// one reference, owned by the caller.
vtkLookupTable *createHsvBasedLookupTable(const QColor &color);

class zelLookUpTableDialog : public QDialog
{
    Q_OBJECT
public:
    zelLookUpTableDialog();
    ~zelLookUpTableDialog() override;

    vtkLookupTable *currentTable() const { return m_table; }
    QColor hsvColor() const { return m_hsvColor; }
    vtkScalarBarActor *colorBar() const { return m_colorBar; }
    QVTKOpenGLNativeWidget *preview() const { return m_preview; }
    QComboBox *colorMapCombo() const { return m_colorMapCombo; }

    // Filled by the owner with the preset names.
    QComboBox *presetCombo;

    // Asks for the "HSV Based" colour, starting at the given one; an invalid colour means
    // cancel. By default the platform colour dialog; tests answer through it.
    std::function<QColor(const QColor &)> chooseColor;

signals:
    void onChanged(vtkLookupTable *, QColor);
    void onPresetChanged(int);

public slots:
    void changeLookupTable(int);

private:
    vtkLookupTable *m_table;
    vtkSmartPointer<vtkScalarBarActor> m_colorBar;
    vtkSmartPointer<vtkRenderer> m_renderer;
    QVTKOpenGLNativeWidget *m_preview;
    QGridLayout *m_grid;
    QComboBox *m_colorMapCombo;
    QColor m_hsvColor{Qt::white};
    int m_shownIndex = 0; // the combo item whose map is current
};

} // namespace TVX
