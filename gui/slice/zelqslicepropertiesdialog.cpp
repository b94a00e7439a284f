/*
 * Keeps one window and level pair in step between the slice viewers, the current volume and this
 * dock's boxes, span and marker lines. An edit here takes the present pair from the first slice
 * viewer, changes one part and goes through applyWindowLevel, which writes it everywhere and then
 * redraws the controls with signals blocked. A pair set elsewhere enters by
 * updatWindowLevelSpiners, which only displays it. While the sync box is ticked, both paths also
 * turn the span into the volume's opacity ramp. The other slots reset the pair, feed the
 * histogram, and switch the crosshair and the rotation widgets.
 */
#include "gui/slice/zelqslicepropertiesdialog.h"

#include "ui_zelqslicepropertiesdialog.h"

#include "data/zeltransferfunction.h"
#include "data/zelvolume.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "platform/zelqrangewidget.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QSignalBlocker>

#include <vtkAffineWidget.h>
#include <vtkDataArray.h>
#include <vtkImageAccumulate.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkType.h>
#include <vtkVariant.h>
#include <vtkWidgetRepresentation.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace TVX {

// Maps a voxel value to a canvas x, with 0 at the left edge and maximum at the right. On a canvas
// 300 wide with maximum 65535, 32767 gives 149.99 and so 149, while 70000 gives 320 and is held at
// 300; negative values end at 0.
int windowLevelMarkerX(double value, double maximum, int width)
{
    // Written as a negation so that a NaN maximum is caught too.
    if (!(maximum > 0) || width <= 0 || !std::isfinite(value))
        return 0;
    const double x = std::trunc(value / maximum * width);
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined.
    return static_cast<int>(std::clamp(x, 0.0, double(width)));
}

// Fills values with count / maximum per bin, so 131070 with maximum 65535 gives 2.0; a maximum of
// 0 or less gives zeros. On failure it returns false and leaves values as it was.
bool histogramValues(vtkImageData *accumulatorOutput, double maximum, QVector<double> &values)
{
    vtkDataArray *counts = accumulatorOutput && accumulatorOutput->GetPointData()
                               ? accumulatorOutput->GetPointData()->GetScalars()
                               : nullptr;
    if (!counts)
        return false;
    // Picks the 64-bit conversion used below: a large unsigned count read as signed could turn
    // negative. Floating-point and other types are refused by the default case.
    bool isUnsigned = false;
    switch (counts->GetDataType()) {
    case VTK_UNSIGNED_CHAR:
    case VTK_UNSIGNED_SHORT:
    case VTK_UNSIGNED_INT:
    case VTK_UNSIGNED_LONG:
    case VTK_UNSIGNED_LONG_LONG:
        isUnsigned = true;
        break;
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
    case VTK_SHORT:
    case VTK_INT:
    case VTK_LONG:
    case VTK_LONG_LONG:
    case VTK_ID_TYPE:
        break;
    default:
        return false;
    }
    const int components = std::max(1, counts->GetNumberOfComponents());
    // The smaller of the two counts keeps the loop inside the array when points and tuples
    // disagree.
    const vtkIdType n = std::min(accumulatorOutput->GetNumberOfPoints(), counts->GetNumberOfTuples());
    QVector<double> result(static_cast<int>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        // Counts past 2^31 are common in large volumes: never through a 32-bit int.
        const vtkVariant count = counts->GetVariantValue(i * components);
        // The variant was fetched by value index, not tuple index, hence the multiplication above:
        // with 3 components, bin 2 is read at index 6, its first component.
        const double c = isUnsigned ? double(count.ToTypeUInt64()) : double(count.ToTypeInt64());
        result[int(i)] = maximum > 0 ? c / maximum : 0.0;
    }
    values = result;
    return true;
}

namespace {

// The boxes' bound: far past the voxel range, so that any pair a drag in the views
// gives is shown as it is.
constexpr double WindowLevelLimit = 1e6;

// The context is fixed text and has to match the one in the translation files; without a match Qt
// returns the source text.
QString formText(const char *text)
{
    return QCoreApplication::translate("zelQSlicePropertiesDialog", text);
}

} // namespace

// The cast gives null when the main window is of another class; the guards below then turn the
// slots into no-ops. The form is set up first because the canvas, span and boxes are added to its
// grid.
zelQSlicePropertiesDialog::zelQSlicePropertiesDialog(QMainWindow *mainWindow)
    : QWidget(nullptr), ui(new Ui::QSlicePropertiesDialog), m_mainWindow(qobject_cast<zelMainWindow *>(mainWindow))
{
    ui->setupUi(this);
    setWindowTitle(formText("Slice"));

    m_canvas = new zelTransferFunctionWidget(QColor(255, 255, 255), 65535, this);
    m_canvas->setMinimumHeight(125);
    zelTransferFunctionHoverPoints *opacity = m_canvas->opacityPoints();
    opacity->setEnabled(false);
    opacity->editable = false;
    // Two pinned points drawn as nothing but their full-height lines: 0 the level, 1 the window.
    zelTransferFunctionHoverPoints *markers = m_canvas->isoPoints();
    markers->setEnabled(true);
    markers->editable = false;
    markers->handlesHidden = 1;
    markers->linkMode = 0;
    markers->pointLinesVisible = true;
    markers->replacePoints(QPolygonF() << QPointF(0, m_canvas->height()) << QPointF(m_canvas->width(), 0));
    markers->pins[0] = zelTransferFunctionHoverPoints::PinBottom;
    markers->pins[1] = zelTransferFunctionHoverPoints::PinTop;
    ui->gridLayout->addWidget(m_canvas, 0, 0);

    rangeWidget = new zelQRangeWidget(this);
    rangeWidget->setRange(0, 65535);
    rangeWidget->setDecimals(0);
    rangeWidget->setSingleStep(1);
    rangeWidget->setSpinBoxAlignment(Qt::AlignBottom);
    // Its boxes would hold the span's ends, kept in order; ours hold the pair.
    rangeWidget->minimumSpinBox()->hide();
    rangeWidget->maximumSpinBox()->hide();
    ui->gridLayout->addWidget(rangeWidget, 1, 0);

    auto makeBox = [this](const char *name, const char *toolTip, double minimum) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setToolTip(formText(toolTip));
        box->setDecimals(0);
        box->setSingleStep(1);
        box->setRange(minimum, WindowLevelLimit);
        // Committed on Enter or focus loss, not digit by digit.
        box->setKeyboardTracking(false);
        return box;
    };
    levelSpinBox = makeBox("levelSpinBox", "Level value", -WindowLevelLimit);
    // The minimum is 1 because this box shows a magnitude. A window of 0.6 is cut to 0 and then
    // raised to 1 by the box, for display only.
    windowSpinBox = makeBox("windowSpinBox", "Window value", 1);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(levelSpinBox);
    boxes->addStretch(1);
    boxes->addWidget(windowSpinBox);
    ui->gridLayout->addLayout(boxes, 2, 0);
    // Starting display without a volume: the ends asked for are 32767 minus and plus 32767.5, that
    // is -0.5 and 65534.5. The markers stay where they are, since placing them needs a current
    // volume.
    showWindowLevel(65535, 32767);

    connect(windowSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &zelQSlicePropertiesDialog::window_cb);
    connect(levelSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &zelQSlicePropertiesDialog::level_cb);
    connect(rangeWidget, &zelQRangeWidget::minimumValueChanged, this,
            [this](double v) { spanHandleMoved(true, v); });
    connect(rangeWidget, &zelQRangeWidget::maximumValueChanged, this,
            [this](double v) { spanHandleMoved(false, v); });
    connect(ui->syncVolumeOpacityCB, &QCheckBox::toggled, this, &zelQSlicePropertiesDialog::syncVolumeOpacity);
    connect(ui->resetWinLevelBtn, &QPushButton::clicked, this, &zelQSlicePropertiesDialog::reset_window_level_cb);
    connect(ui->resetDefaultBtn, &QPushButton::clicked, this, &zelQSlicePropertiesDialog::reset_to_default_cb);
    connect(ui->p_crosshair_checkbox, &QCheckBox::toggled, this,
            &zelQSlicePropertiesDialog::crosshair_visibility_cb);
    connect(ui->p_widget_visibility_checkbox, &QCheckBox::toggled, this,
            &zelQSlicePropertiesDialog::reorientation_widget_visibility_cb);
    // The handler captures this, so the destructor has to take it back.
    if (zelSliceViewsManager *views = manager())
        views->volumeClearedHandler = [this] { followClearedViews(); };
    adjustSize();
}

zelQSlicePropertiesDialog::~zelQSlicePropertiesDialog()
{
    // Done before ui is deleted: a later clearing of the views would otherwise call into a
    // destroyed dock.
    if (zelSliceViewsManager *views = manager())
        views->volumeClearedHandler = nullptr;
    delete ui;
}

void zelQSlicePropertiesDialog::closeEvent(QCloseEvent *event)
{
    event->accept();
}

// ---- guards ------------------------------------------------------------------------

zelSliceViewsManager *zelQSlicePropertiesDialog::manager() const
{
    // Null here means no main window or no layout manager yet. Code that already holds a volume
    // from currentVolume() uses the result untested, as hasVolume() has checked it.
    if (!m_mainWindow || !m_mainWindow->layoutManager)
        return nullptr;
    return m_mainWindow->layoutManager->sliceViewsManager;
}

// True when the volume list has entries, which does not mean that one of them is current.
bool zelQSlicePropertiesDialog::hasVolume() const
{
    zelSliceViewsManager *views = manager();
    return views && views->volumeWindow && !views->volumeWindow->volumeList.empty();
}

// A non-null result also guarantees a manager and a volume window; applySyncedRamp and the reset
// slots rely on this.
zelVolume *zelQSlicePropertiesDialog::currentVolume() const
{
    return hasVolume() ? manager()->currentVolume : nullptr;
}

// For slots started by the user: tells an empty list apart from a list without a selection.
// Without a main window it returns null silently, having nowhere to report.
zelVolume *zelQSlicePropertiesDialog::currentVolumeOrSay() const
{
    if (!m_mainWindow)
        return nullptr;
    if (!hasVolume()) {
        say("Couldn't find dicom or volume data!");
        return nullptr;
    }
    zelVolume *volume = currentVolume();
    if (!volume)
        say("No volume is selected!");
    return volume;
}

void zelQSlicePropertiesDialog::say(const char *text) const
{
    if (m_mainWindow)
        m_mainWindow->showStatusMessage(text, 8000);
}

bool zelQSlicePropertiesDialog::syncChecked() const
{
    return ui->syncVolumeOpacityCB->isChecked();
}

void zelQSlicePropertiesDialog::placeMarker(int index, double value)
{
    // The scale is the volume's maximum, so without a current volume the marker is left alone.
    zelVolume *volume = currentVolume();
    if (!volume)
        return;
    const int x = windowLevelMarkerX(value, volume->scalarMaximum, m_canvas->width());
    // The pins hold y; it is given as the point would sit unpinned.
    const double y = index == 0 ? 0.0 : double(m_canvas->height());
    m_canvas->isoPoints()->placePoint(index, QPointF(x, y), true);
}

// ---- window and level ----------------------------------------------------------------

void zelQSlicePropertiesDialog::window_cb(double w)
{
    zelSliceViewsManager *views = manager();
    if (!currentVolume() || !views->sliceWindows[0])
        return;
    // The box holds the magnitude: a negative window (an inverted picture) stays negative.
    zelResliceImageViewer *sagittal = views->sliceWindows[0]->viewer;
    // The level comes from the viewer and not from its box, which shows whole numbers: a level of
    // 40.5 would drop to 40 on each window edit. With a viewer window of -400, typing 300 applies
    // -300.
    applyWindowLevel(sagittal->GetColorWindow() < 0 ? -w : w, sagittal->GetColorLevel());
}

void zelQSlicePropertiesDialog::level_cb(double l)
{
    zelSliceViewsManager *views = manager();
    // The viewer's window is passed on with its sign, so a level edit keeps an inverted picture
    // inverted.
    if (currentVolume() && views->sliceWindows[0])
        applyWindowLevel(views->sliceWindows[0]->viewer->GetColorWindow(), l);
}

// A handle of the span: that end moves, the other (as the pair gives it, not as
// clamped on the control) stays.
void zelQSlicePropertiesDialog::spanHandleMoved(bool lowerHandle, double value)
{
    zelSliceViewsManager *views = manager();
    if (!currentVolume() || !views->sliceWindows[0]) {
        // With nothing to apply the move to, the span is put back to what the boxes say.
        showWindowLevel(windowSpinBox->value(), levelSpinBox->value());
        return;
    }
    zelResliceImageViewer *sagittal = views->sliceWindows[0]->viewer;
    // Half the magnitude on each side of the level gives the ends. Window 400 and level 40 give
    // -160 and 240; moving the lower end to 0 yields window 240 and level 120.
    const double half = std::abs(sagittal->GetColorWindow()) / 2;
    double lower = sagittal->GetColorLevel() - half;
    double upper = sagittal->GetColorLevel() + half;
    (lowerHandle ? lower : upper) = value;
    // The moved end stops 1 short of the other and cannot cross it. With the upper end at 240,
    // dragging the lower one to 300 gives 239, so window 1 and level 239.5.
    if (upper - lower < 1) {
        if (lowerHandle)
            lower = upper - 1;
        else
            upper = lower + 1;
    }
    // The span is the window's magnitude; its sign (the picture's polarity) stays.
    const double sign = sagittal->GetColorWindow() < 0 ? -1.0 : 1.0;
    applyWindowLevel(sign * (upper - lower), (lower + upper) / 2);
}

// The pair to the viewers, the volume and the plane widgets, then shown here.
void zelQSlicePropertiesDialog::applyWindowLevel(double w, double l)
{
    zelVolume *volume = currentVolume();
    zelSliceViewsManager *views = manager();
    if (!volume)
        return;
    // A separate pass before any write: if one slice window is absent nothing changes, and the
    // viewers cannot end up with different pairs.
    for (const auto &view : views->sliceWindows)
        if (!view)
            return;
    for (const auto &view : views->sliceWindows) {
        view->viewer->SetColorWindow(w);
        view->viewer->SetColorLevel(l);
        view->scheduleRender();
    }
    // Stored with its sign, like in the viewers; only the controls show the magnitude.
    volume->window = w;
    volume->level = l;
    views->setPlaneWidgetsWindowLevel(w, l);
    // Not windowLevelChangedOnInteraction: the dock's own change must not come back to it.
    emit views->windowLevelChanged(w, l);

    // Has to come before the ramp, which reads its ends from the span control.
    showWindowLevel(w, l);
    if (syncChecked())
        applySyncedRamp(volume);
}

// Writes the controls and nothing else. For window -400.7 and level 40.9 the boxes show 400 and
// 40, while the span is given the untruncated ends -159.45 and 241.25.
void zelQSlicePropertiesDialog::showWindowLevel(double w, double l)
{
    // A negative window (VTK's drag gives them) is drawn as its magnitude.
    const double magnitude = std::abs(w);
    {
        // Whole numbers as the status bar's field shows them (toward zero), not rounded.
        const QSignalBlocker windowBlocker(windowSpinBox), levelBlocker(levelSpinBox);
        windowSpinBox->setValue(std::trunc(magnitude));
        levelSpinBox->setValue(std::trunc(l));
    }
    {
        // Written back through the handles the span would reach the views again.
        const QSignalBlocker blocker(rangeWidget);
        rangeWidget->setValues(l - magnitude / 2, l + magnitude / 2);
    }
    placeMarker(0, l);
    placeMarker(1, magnitude);
}

// Entry point for a pair that the viewers already have, so neither they nor the volume are written
// and no signal is emitted. Without a volume the boxes and the span still follow.
void zelQSlicePropertiesDialog::updatWindowLevelSpiners(double _w, double _l)
{
    showWindowLevel(_w, _l);
    zelVolume *volume = currentVolume();
    if (volume && syncChecked())
        applySyncedRamp(volume);
}

// The span's ramp into the volume's opacity, and onto the editor's canvas when it shows
// that curve: a ramp only in the function would be undone by the canvas's next rebuild.
void zelQSlicePropertiesDialog::applySyncedRamp(zelVolume *volume)
{
    // Takes the ends as the span control holds them, so showWindowLevel must have run for the same
    // pair.
    volume->setScalarWindow(rangeWidget->minimumValue(), rangeWidget->maximumValue());
    zelTransferFunctionEditorWidget *editor =
        m_mainWindow && m_mainWindow->volumePanel ? m_mainWindow->volumePanel->transferFunctionEditor : nullptr;
    vtkPiecewiseFunction *opacity = volume->transferFunction ? volume->transferFunction->GetScalarOpacity() : nullptr;
    // Compares the function objects themselves: an editor busy with another volume's curve must
    // not be switched to this one.
    if (editor && opacity && editor->scalarOpacityFunction == opacity)
        editor->showOpacityFunction(opacity);
    // Needs no test, because the callers got the volume from currentVolume().
    manager()->volumeWindow->scheduleRender();
}

void zelQSlicePropertiesDialog::syncVolumeOpacity(bool _b)
{
    zelVolume *volume = currentVolume();
    if (!volume)
        return;
    // Ticking applies the present span at once. Unticking restores nothing: the opacity keeps the
    // last ramp and merely stops following.
    if (_b) {
        applySyncedRamp(volume);
        say("Volume opacity has been synced with Window and Level!");
    } else {
        say("Volume opacity has been unlinked from Window and Level!");
    }
}

void zelQSlicePropertiesDialog::render()
{
    if (!hasVolume())
        return;
    manager()->renderAll();
    // The volume view depends on window and level only while they drive its opacity, so it is left
    // out otherwise.
    if (syncChecked())
        manager()->volumeWindow->scheduleRender();
}

void zelQSlicePropertiesDialog::updateHistogram()
{
    zelVolume *volume = currentVolume();
    // The accumulator's output is read as last computed; nothing here makes it run again.
    if (!volume || !volume->histogram)
        return;
    QVector<double> values;
    // A failed conversion returns before the canvas is touched, so the previous histogram stays on
    // display.
    if (!histogramValues(volume->histogram->GetOutput(), volume->scalarMaximum, values)) {
        std::cout << "Error: cannot cast point data to integers for histogram computation.\n";
        return;
    }
    m_canvas->histogram = values;
    m_canvas->update();
}

// ---- resets ------------------------------------------------------------------------

void zelQSlicePropertiesDialog::resetWindowLevel(zelVolume *volume)
{
    // The span then covers the full voxel range: -1000 to 3000 gives window 4000 and level 1000.
    // Only the volume is written, so callers still have to hand the pair to the views.
    volume->window = volume->scalarMaximum - volume->scalarMinimum;
    volume->level = (volume->scalarMinimum + volume->scalarMaximum) * 0.5;
}

void zelQSlicePropertiesDialog::reset_window_level_cb()
{
    zelVolume *volume = currentVolumeOrSay();
    if (!volume)
        return;
    resetWindowLevel(volume);
    manager()->setWindowLevel(volume->window, volume->level);
    placeMarker(0, volume->level);
    placeMarker(1, volume->window);
    say("Slice views have been updated with the default Window and Level!");
}

void zelQSlicePropertiesDialog::reset_to_default_cb()
{
    zelVolume *volume = currentVolumeOrSay();
    if (!volume)
        return;
    resetWindowLevel(volume);
    volume->resetSliceIndices();
    // Comes after both resets, so the manager receives the volume with its default pair and slice
    // indices already in place.
    manager()->setVolume(volume);
    placeMarker(0, volume->level);
    placeMarker(1, volume->window);
    say("Slice views have been reset to default settings!");
}

// ---- crosshair and reorientor --------------------------------------------------------

void zelQSlicePropertiesDialog::crosshair_visibility_cb(bool _b)
{
    if (!m_mainWindow)
        return;
    // The tick is taken back with signals blocked; otherwise the toggle would enter this slot
    // again and repeat the message.
    if (!currentVolumeOrSay()) {
        const QSignalBlocker blocker(ui->p_crosshair_checkbox);
        ui->p_crosshair_checkbox->setChecked(false);
        return;
    }
    manager()->setResliceMode(_b);
    manager()->renderAll();
    {
        // A direct caller (the "Fiducial" dock) too: the box shows the mode in force.
        const QSignalBlocker blocker(ui->p_crosshair_checkbox);
        ui->p_crosshair_checkbox->setChecked(manager()->resliceMode);
    }
    say(_b ? "Slice Crosshair is turned on!" : "Slice Crosshair is turned off!");
}

void zelQSlicePropertiesDialog::followClearedViews()
{
    // Both boxes are blocked because their slots would find no volume and report it, although the
    // user asked for nothing. The crosshair box copies the manager's mode, while the reorientation
    // box is simply cleared.
    const QSignalBlocker crosshair(ui->p_crosshair_checkbox), reorientor(ui->p_widget_visibility_checkbox);
    ui->p_widget_visibility_checkbox->setChecked(false);
    if (zelSliceViewsManager *views = manager())
        ui->p_crosshair_checkbox->setChecked(views->resliceMode);
}

void zelQSlicePropertiesDialog::reorientation_widget_visibility_cb(bool _b)
{
    if (!m_mainWindow)
        return;
    zelVolume *volume = currentVolumeOrSay();
    if (!volume) {
        const QSignalBlocker blocker(ui->p_widget_visibility_checkbox);
        ui->p_widget_visibility_checkbox->setChecked(false);
        return;
    }
    zelSliceViewsManager *views = manager();
    // Ticking with a volume that has no image matches neither branch: no widget is enabled, no
    // message appears, and just the final render runs.
    if (_b && volume->image) {
        // The widgets are placed afresh below: their angles start at 0.
        views->takeRotationSource(volume, false);

        for (const auto &window : views->sliceWindows) {
            if (!window)
                continue;
            vtkNew<zelAffineSliceRotationCallback> callback;
            callback->sliceViewsManager = views;
            callback->volumeWindow = m_mainWindow->layoutManager->volumeWindow;
            vtkAffineWidget *widget = window->affineWidget;
            // Without the removal, every further tick would add another pair of observers and one
            // drag would be handled several times. It drops all observers of these two events on
            // the widget, whoever added them.
            widget->RemoveObservers(vtkCommand::InteractionEvent);
            widget->RemoveObservers(vtkCommand::EndInteractionEvent);
            // The widget's observer list keeps the callback alive.
            widget->AddObserver(vtkCommand::InteractionEvent, callback, 0);
            widget->AddObserver(vtkCommand::EndInteractionEvent, callback, 0);
        }
        double bounds[6];
        // The widgets are fitted to the image's bounds before they are enabled, so they first
        // appear at the right place and size.
        volume->image->GetBounds(bounds);
        for (const auto &window : views->sliceWindows) {
            if (!window)
                continue;
            if (vtkWidgetRepresentation *rep = window->affineWidget->GetRepresentation())
                rep->PlaceWidget(bounds);
            window->affineWidget->SetEnabled(1);
        }
        say("Reorientation has turned on!");
    } else if (!_b) {
        // Widgets that are already off are not touched.
        for (const auto &window : views->sliceWindows)
            if (window && window->affineWidget->GetEnabled())
                window->affineWidget->SetEnabled(0);
        // The rotation source is needed only while the widgets are in use, so its voxel memory is
        // freed here; the image object itself stays. It is null if no source has been taken.
        if (views->rotationSourceImage)
            views->rotationSourceImage->ReleaseData();
        say("Reorientation has turned off!");
    }
    views->renderAll();
}

} // namespace TVX
