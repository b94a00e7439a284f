#pragma once
// What the markup property docks share: the form of group boxes (create,
// markup, end points, label text) built from a few per-kind captions, the
// messages of one scheme per kind, and the slots' common steps (empty-list
// test, question, render, tree rebuild). A dock holds one zelQMarkupPanel and
// forwards its slots to it; the kind brings its manager and its styling.
#include "gui/zelqcolorbutton.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>

class QGridLayout;
class QLabel;
class QMainWindow;
class QSpinBox;
class QWidget;
class vtkAbstractWidget;

namespace TVX {

class zelMainWindow;
class zelMarkupManagerBase;
struct MarkupWidgetGroup;

// The form's texts and names that differ between kinds.
struct MarkupFormTraits
{
    const char *formName;       // "QAnglePropertiesDialog"
    const char *outerGridName;  // "gridLayout_8"
    const char *innerGridName;  // "gridLayout"
    int width, contentsWidth;   // 272, 270
    const char *createCaption;  // "By Mouse Click          "; null: the kind builds its own create group
    const char *markupBoxTitle; // "Angle"
    const char *updateCaption;  // "Update Label Text"
    const char *pointsBoxName = "groupBox_4";
    int height = 587;
    const char *pointsBoxTitle = "End Points";
    const char *pointColorCaption = "Point Color";
    const char *pointSizeCaption = "Point Size";
    bool spacer = true; // below the group boxes
};

// Builds the controls of the markup forms, translated in the form's context.
struct MarkupFormBuilder
{
    const char *context;
    QString tr(const char *text) const;

    QLabel *caption(QGridLayout *grid, const char *name, const char *text, int row, int span = 1) const;
    QCheckBox *checkBox(QGridLayout *grid, const char *name, int row, int column = 2, bool checked = true) const;
    zelQColorButton *colorButton(QGridLayout *grid, const char *name, QColor color, int row) const;
    // A slider in column 1 and its spin box in column 2, each driving the other.
    void slider(QGridLayout *grid, const char *sliderName, const char *spinName, int low, int high, int value,
                int row, QSlider *&slider, QSpinBox *&spin) const;
    QPushButton *button(QGridLayout *grid, const char *name, const char *text, int row, int column) const;
    QGridLayout *group(QGridLayout *contents, const char *name, const char *title, int row) const;
    // The panel's scroll area and the grid of its contents.
    QGridLayout *frame(QWidget *panel, const char *outerGridName, const char *innerGridName, int width, int height,
                       int contentsWidth) const;
};

struct MarkupForm
{
    QPushButton *startButton = nullptr;
    QCheckBox *visibilityBox = nullptr;
    QCheckBox *dragBox = nullptr;
    zelQColorButton *lineColor = nullptr;
    QSlider *opacitySlider = nullptr;
    QSpinBox *opacitySpin = nullptr;
    QSlider *lineSizeSlider = nullptr;
    QSpinBox *lineSizeSpin = nullptr;
    zelQColorButton *pointColor = nullptr;
    QSlider *pointSizeSlider = nullptr;
    QSpinBox *pointSizeSpin = nullptr;
    QCheckBox *labelVisibilityBox = nullptr;
    QPushButton *labelUpdateButton = nullptr;
    zelQColorButton *labelColor = nullptr;
    QSlider *labelSizeSlider = nullptr;
    QSpinBox *labelSizeSpin = nullptr;
    QGridLayout *contents = nullptr; // the scroll area's grid
};

// Builds the form on the panel (scroll area, four group boxes, sliders tied
// to their spin boxes both ways, non-modal colour buttons).
MarkupForm buildMarkupForm(QWidget *panel, const MarkupFormTraits &form);

// The form's controls to the dock's slots (the create group's are the kind's);
// the visibility slot's name is the kind's.
template <class Dock>
void connectMarkupForm(Dock *dock, const MarkupForm &form, void (Dock::*visibilitySlot)(bool))
{
    QObject::connect(form.visibilityBox, &QCheckBox::toggled, dock, visibilitySlot);
    QObject::connect(form.dragBox, &QCheckBox::toggled, dock, &Dock::drag_checkbox_cb);
    QObject::connect(form.lineColor, &zelQColorButton::changed, dock, &Dock::line_color_cb);
    QObject::connect(form.pointColor, &zelQColorButton::changed, dock, &Dock::point_color_cb);
    QObject::connect(form.opacitySlider, &QSlider::valueChanged, dock, &Dock::opacity_cb);
    QObject::connect(form.lineSizeSlider, &QSlider::valueChanged, dock, &Dock::line_size_cb);
    QObject::connect(form.pointSizeSlider, &QSlider::valueChanged, dock, &Dock::point_size_cb);
    QObject::connect(form.labelVisibilityBox, &QCheckBox::toggled, dock, &Dock::label_visibility_checkbox_cb);
    QObject::connect(form.labelUpdateButton, &QPushButton::clicked, dock, &Dock::update_label_cb);
    QObject::connect(form.labelColor, &zelQColorButton::changed, dock, &Dock::label_color_cb);
    QObject::connect(form.labelSizeSlider, &QSlider::valueChanged, dock, &Dock::label_size_cb);
}

// The messages of one kind, from its name and plural ("Angle", "Angles").
struct MarkupPanelTexts
{
    MarkupPanelTexts(const QString &kind, const QString &kinds);
    QString none, noneSelected, create, visibleOn, visibleOff, dragOn, dragOff, labelOn, labelOff, selectedAll,
        unselectedAll, inverted, hiddenUnselected, toggled, askDeleteAll, deletedAll;
    // The visibility box's texts (the show-all ones unless a kind says otherwise).
    QString boxVisibleOn, boxVisibleOff;
    QString relabelTitle = "Enter New Label...";
    int createTimeout = 60000;
};

// What a kind brings to the shared slots.
struct MarkupPanelKind
{
    int typeFlag;
    int managerIndex;
    MarkupPanelTexts texts;
    std::function<void(zelMarkupManagerBase *)> createByMouseClicks;
    std::function<void(zelMarkupManagerBase *, bool)> setSelectedLabelVisible;
    std::function<void(MarkupWidgetGroup *, const std::string &)> setGroupLabel;
};

class zelQMarkupPanel
{
public:
    zelQMarkupPanel(QWidget *panel, QMainWindow *mainWindow, MarkupPanelKind kind);

    zelMainWindow *window() const;
    // The kind's manager, or null without a main window or layout manager.
    zelMarkupManagerBase *manager() const;
    void report(const QString &text, int timeout = 8000) const;
    void render() const;
    void tree() const;
    // Reports the empty list; false then.
    bool hasMarkups(zelMarkupManagerBase *m) const;

    void createByMouseClicks(const MarkupForm &form);
    // Ticks the boxes with their signals blocked; a kind without one of them gives null.
    static void tick(std::initializer_list<QCheckBox *> boxes, bool on = true);
    // A check box of the selected markups; unticks the box with its signals
    // live when the list is empty.
    void checkBox(QCheckBox *box, bool on, const std::function<void(zelMarkupManagerBase *)> &apply,
                  const QString &onText, const QString &offText, int onTimeout = 8000);
    // The visibility, drag and label boxes of the selected markups.
    void visibility(QCheckBox *box, bool on);
    void drag(QCheckBox *box, bool on);
    void labelVisibility(QCheckBox *box, bool on);
    // Styling: every widget of the selected markups; silent when empty.
    void style(const std::function<void(vtkAbstractWidget *)> &apply);
    // Colour of a button as r, g, b in 0..1; false when invalid.
    static bool colorOf(const zelQColorButton *button, double rgb[3]);
    void updateLabel();
    // Selection and visibility commands on the whole list.
    void selectAll(bool on);
    void invertSelection();
    void showAll(bool on);
    void hideUnselected();
    void toggleVisibility();
    void deleteAll();
    void deleteLast();
    void deleteSelected();
    void restorePreviousTab();

private:
    bool ask(const QString &text) const;
    void listCommand(const std::function<void(zelMarkupManagerBase *)> &apply, const QString &text, bool renders);

    QWidget *panel;
    QMainWindow *mainWindow; // not owned
    MarkupPanelKind kind;
};

} // namespace TVX
