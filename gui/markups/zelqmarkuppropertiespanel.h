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
#include <string>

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
    const char *createCaption;  // "By Mouse Click          "
    const char *markupBoxTitle; // "Angle"
    const char *updateCaption;  // "Update Label Text"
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
};

// Builds the form on the panel (scroll area, four group boxes, sliders tied
// to their spin boxes both ways, non-modal colour buttons).
MarkupForm buildMarkupForm(QWidget *panel, const MarkupFormTraits &form);

// The form's controls to the dock's slots; the visibility slot's name is the kind's.
template <class Dock>
void connectMarkupForm(Dock *dock, const MarkupForm &form, void (Dock::*visibilitySlot)(bool))
{
    QObject::connect(form.startButton, &QPushButton::clicked, dock, &Dock::create_by_mouse_clicks_cb);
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
    // Unticks the box with its signals live when the list is empty.
    void checkBox(QCheckBox *box, bool on, const std::function<void(zelMarkupManagerBase *)> &apply,
                  const QString &onText, const QString &offText, int onTimeout = 8000);
    void listCommand(const std::function<void(zelMarkupManagerBase *)> &apply, const QString &text, bool renders);

    QWidget *panel;
    QMainWindow *mainWindow; // not owned
    MarkupPanelKind kind;
};

} // namespace TVX
