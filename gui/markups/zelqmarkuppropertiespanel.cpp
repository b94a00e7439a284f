/*
 * Builds the form the markup docks share and carries out their commands. MarkupFormBuilder makes
 * and names single controls, and buildMarkupForm gathers them in a MarkupForm of pointers for a
 * dock to connect. zelQMarkupPanel then serves the slots: a typical command looks up the manager
 * its kind names, checks that there are markups, applies the change, redraws, reports and updates
 * the project tree. deleteAll, deleteLast and updateLabel look the manager up again after their
 * dialog, because its event loop may have changed the groups.
 */
#include "gui/markups/zelqmarkuppropertiespanel.h"

#include "gui/zelmainwindow.h"
#include "gui/zelqcolorbutton.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqprojectdocwidget.h"
#include "gui/zelqprojecttree.h"
#include "markups/zelmarkupbase.h"
#include "platform/zelmemory.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTimer>

#include <vtkAbstractWidget.h>

namespace TVX {

// The context is the form name given to the builder, such as "QLinePropertiesDialog". The
// questions in zelQMarkupPanel::ask use the C++ class name instead, so the two sets of
// translations stand under different contexts.
QString MarkupFormBuilder::tr(const char *text) const { return QCoreApplication::translate(context, text); }

// Captions start in column 0. A span of 2 lets a long one run into column 1, as the update caption
// does, whose button stands in column 2.
QLabel *MarkupFormBuilder::caption(QGridLayout *grid, const char *name, const char *text, int row, int span) const
{
    auto *label = new QLabel(tr(text));
    label->setObjectName(name);
    grid->addWidget(label, row, 0, 1, span);
    return label;
}

QCheckBox *MarkupFormBuilder::checkBox(QGridLayout *grid, const char *name, int row, int column, bool checked) const
{
    auto *box = new QCheckBox;
    box->setObjectName(name);
    box->setChecked(checked);
    grid->addWidget(box, row, column);
    return box;
}

zelQColorButton *MarkupFormBuilder::colorButton(QGridLayout *grid, const char *name, QColor color, int row) const
{
    auto *button = new zelQColorButton;
    button->setObjectName(name);
    button->setText("...");
    button->setModal(false);
    button->setColor(color);
    grid->addWidget(button, row, 2);
    return button;
}

// Hands the new pair back through the two reference parameters. Both get the same range and value
// before they are connected, so they start in step.
void MarkupFormBuilder::slider(QGridLayout *grid, const char *sliderName, const char *spinName, int low, int high,
                               int value, int row, QSlider *&slider, QSpinBox *&spin) const
{
    slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(sliderName);
    slider->setRange(low, high);
    slider->setValue(value);
    spin = new QSpinBox;
    spin->setObjectName(spinName);
    spin->setRange(low, high);
    spin->setValue(value);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spin, row, 2);
    // Each drives the other without looping, because Qt signals only a real change: a slider moved
    // to 40 sets the spin box to 40, which asks the slider for 40 again, and there it ends.
    QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
}

QPushButton *MarkupFormBuilder::button(QGridLayout *grid, const char *name, const char *text, int row,
                                       int column) const
{
    auto *button = new QPushButton(tr(text));
    button->setObjectName(name);
    grid->addWidget(button, row, column);
    return button;
}

// The returned grid is installed on the new box, so widgets added to it become the box's children
// and are destroyed with it.
QGridLayout *MarkupFormBuilder::group(QGridLayout *contents, const char *name, const char *title, int row) const
{
    auto *box = new QGroupBox(tr(title));
    box->setObjectName(name);
    contents->addWidget(box, row, 0);
    return new QGridLayout(box);
}

QGridLayout *MarkupFormBuilder::frame(QWidget *panel, const char *outerGridName, const char *innerGridName, int width,
                                      int height, int contentsWidth) const
{
    panel->setObjectName(context);
    panel->resize(width, height);
    // Ignoring the width hint lets the dock be made narrower than its form; the scroll area deals
    // with what no longer fits.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *outer = new QGridLayout(panel);
    outer->setObjectName(outerGridName);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName("scrollArea");
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName("scrollAreaWidgetContents");
    contents->resize(contentsWidth, height - 2);
    auto *grid = new QGridLayout(contents);
    grid->setObjectName(innerGridName);
    // The contents need their layout before this call, or the scroll area would not show them.
    scroll->setWidget(contents);
    outer->addWidget(scroll, 0, 0);
    return grid;
}

// Gives each group a fixed row: create 0, markup 1, points 2, label 3 and the optional spacer 4.
// The controls belong to the panel through Qt's parent chain, and the returned MarkupForm only
// points at them. Apart from the slider and spin box pairs nothing is connected here; the dock
// does that afterwards.
MarkupForm buildMarkupForm(QWidget *panel, const MarkupFormTraits &form)
{
    const MarkupFormBuilder b{form.formName};
    MarkupForm f;
    QGridLayout *grid =
        b.frame(panel, form.outerGridName, form.innerGridName, form.width, form.height, form.contentsWidth);
    f.contents = grid;

    // With no caption there is no Start button, and row 0 is left to the dock.
    if (form.createCaption) {
        QGridLayout *create = b.group(grid, "groupBox", "Create", 0);
        b.caption(create, "label_5", form.createCaption, 0);
        f.startButton = b.button(create, "p_start_btn", "Start", 0, 2);
    }

    QGridLayout *markup = b.group(grid, "groupBox_2", form.markupBoxTitle, 1);
    b.caption(markup, "label_11", "Visibility", 0);
    f.visibilityBox = b.checkBox(markup, "p_line_visibility_checkbox", 0);
    b.caption(markup, "label_12", "Dragable", 1);
    f.dragBox = b.checkBox(markup, "p_line_dragable_checkbox", 1);
    b.caption(markup, "label_3", "Line Color", 2);
    f.lineColor = b.colorButton(markup, "p_line_color_btn", QColor(72, 234, 229, 255), 2);
    b.caption(markup, "label_2", "Opacity", 3);
    b.slider(markup, "p_point_opa_slider", "p_point_opa_spiner", 0, 100, 100, 3, f.opacitySlider, f.opacitySpin);
    b.caption(markup, "label", "Line Size", 4);
    b.slider(markup, "p_line_size_slider", "p_line_size_spiner", 1, 6, 1, 4, f.lineSizeSlider, f.lineSizeSpin);

    QGridLayout *points = b.group(grid, form.pointsBoxName, form.pointsBoxTitle, 2);
    b.caption(points, "label_16", form.pointColorCaption, 0);
    f.pointColor = b.colorButton(points, "p_point_color_btn", QColor(0, 229, 229, 255), 0);
    b.caption(points, "label_17", form.pointSizeCaption, 1);
    b.slider(points, "p_point_size_slider", "p_point_size_spiner", 0, 100, 1, 1, f.pointSizeSlider, f.pointSizeSpin);

    QGridLayout *label = b.group(grid, "groupBox_3", "Label Text", 3);
    b.caption(label, "label_13", "Visibility", 0);
    f.labelVisibilityBox = b.checkBox(label, "p_labtext_visibility_checkbox", 0);
    b.caption(label, "label_7", form.updateCaption, 1, 2);
    f.labelUpdateButton = b.button(label, "p_labtext_update_btn", "...", 1, 2);
    b.caption(label, "label_6", "Color", 2);
    f.labelColor = b.colorButton(label, "p_labtext_color_btn", QColor(72, 234, 229, 255), 2);
    b.caption(label, "label_4", "Size        ", 3);
    b.slider(label, "p_labtext_size_slider", "p_labtext_size_spiner", 0, 100, 3, 3, f.labelSizeSlider,
             f.labelSizeSpin);

    // The expanding spacer takes up spare height, so the groups stay together at the top.
    if (form.spacer)
        grid->addItem(new QSpacerItem(20, 73, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    return f;
}

// Makes the messages from a singular and a plural name: "Line" and "Lines" give "Couldn't find any
// Line!" and "Lines are visible now!". The last two texts start as copies of visibleOn and
// visibleOff, so those must be declared before them in the class, as members are initialised in
// declaration order whatever the order written here.
MarkupPanelTexts::MarkupPanelTexts(const QString &k, const QString &ks)
    : none("Couldn't find any " + k + "!"), noneSelected("Couldn't find any selected " + k + "!"),
      create("Use Left Mouse Button to Create-and-Place " + k + "."), visibleOn(ks + " are visible now!"),
      visibleOff(ks + " are invisible now!"), dragOn("Use left mouse button to place " + ks + "!"),
      dragOff(ks + " have been locked/fixed successfully!"),
      labelOn(k + "'s label text visibility has been turned on."),
      labelOff(k + "'s label text visibility has been turned off."),
      selectedAll("All " + ks + " have been selected successfully."),
      unselectedAll("All " + ks + " have been unselected successfully."),
      inverted("Invert selection of " + ks + " is done!"), hiddenUnselected("Unselected " + ks + " are invisible now!"),
      toggled("Toggle " + ks + " visibility done!"), askDeleteAll("Are you sure you want to delete all " + ks + "?"),
      deletedAll("All " + ks + " have been deleted successfully."), boxVisibleOn(visibleOn), boxVisibleOff(visibleOff)
{
}

zelQMarkupPanel::zelQMarkupPanel(QWidget *panel_, QMainWindow *mainWindow_, MarkupPanelKind kind_)
    : panel(panel_), mainWindow(mainWindow_), kind(std::move(kind_))
{
}

// Null when no main window was given or it is not a zelMainWindow, so callers test the result.
zelMainWindow *zelQMarkupPanel::window() const { return qobject_cast<zelMainWindow *>(mainWindow); }

// Null without a main window or layout manager. The cast is unchecked, so the kind's index must
// name a table entry that holds a markup manager.
zelMarkupManagerBase *zelQMarkupPanel::manager() const
{
    zelMainWindow *w = window();
    if (!w || !w->layoutManager)
        return nullptr;
    return static_cast<zelMarkupManagerBase *>(w->layoutManager->managerTable[kind.managerIndex]);
}

void zelQMarkupPanel::report(const QString &text, int timeout) const
{
    if (zelMainWindow *w = window())
        w->showStatusMessage(text, timeout);
}

void zelQMarkupPanel::render() const
{
    if (zelMarkupManagerBase *m = manager())
        m->renderAll();
}

// Skipped while the main window has no project panel.
void zelQMarkupPanel::tree() const
{
    zelMainWindow *w = window();
    if (w && w->projectPanel)
        w->updateProjectTree(kind.typeFlag);
}

// Treats a missing manager like an empty one and reports both, so a caller only has to return on
// false.
bool zelQMarkupPanel::hasMarkups(zelMarkupManagerBase *m) const
{
    if (m && !m->groups.empty())
        return true;
    report(kind.texts.none);
    return false;
}

// For a class named TVX::zelQLinePropertiesDialog the split gives "TVX", an empty part and
// "zelQLinePropertiesDialog", and the last is the context. If execQuestionBox is set, it answers
// in place of the box's own event loop. Anything but Yes counts as no.
bool zelQMarkupPanel::ask(const QString &text) const
{
    // Translated in the context of the dock's class name, without its namespace.
    const QByteArray context = QByteArray(panel->metaObject()->className()).split(':').last();
    QMessageBox box(QMessageBox::Warning, panel->windowTitle(),
                    QCoreApplication::translate(context.constData(), text.toUtf8().constData()),
                    QMessageBox::Yes | QMessageBox::No, nullptr);
    zelMainWindow *w = window();
    const int answer = w && w->execQuestionBox ? w->execQuestionBox(box) : box.exec();
    return answer == QMessageBox::Yes;
}

// The creation callback is called untested, so a kind that leaves it null must not come here.
// Ticking the boxes runs none of their slots, so it does not touch the markups already selected.
void zelQMarkupPanel::createByMouseClicks(const MarkupForm &form)
{
    zelMarkupManagerBase *m = manager();
    if (!m)
        return;
    kind.createByMouseClicks(m);
    tick({form.visibilityBox, form.dragBox, form.labelVisibilityBox});
    report(kind.texts.create, kind.texts.createTimeout);
}

// Null entries are skipped, so a caller may pass a control its form lacks. Each blocker lasts for
// one pass of the loop, so a box gets its signals back right after its own change.
void zelQMarkupPanel::tick(std::initializer_list<QCheckBox *> boxes, bool on)
{
    for (QCheckBox *box : boxes) {
        if (!box)
            continue;
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
}

// The common path of the three check boxes. By the time a slot runs the box has already changed,
// so with no markups it is unticked again rather than show a state that applies to nothing.
// onTimeout counts only for switching on; switching off uses 8000.
void zelQMarkupPanel::checkBox(QCheckBox *box, bool on, const std::function<void(zelMarkupManagerBase *)> &apply,
                               const QString &onText, const QString &offText, int onTimeout)
{
    zelMarkupManagerBase *m = manager();
    if (!window())
        return;
    if (!hasMarkups(m)) {
        box->setChecked(false);
        return;
    }
    apply(m);
    render();
    report(on ? onText : offText, on ? onTimeout : 8000);
    tree();
}

void zelQMarkupPanel::visibility(QCheckBox *box, bool on)
{
    checkBox(box, on, [on](zelMarkupManagerBase *m) { m->setSelectedVisible(on); }, kind.texts.boxVisibleOn,
             kind.texts.boxVisibleOff);
}

void zelQMarkupPanel::drag(QCheckBox *box, bool on)
{
    // The text for switching on tells the user what to do next, so it gets 60000 instead of the
    // 8000 used for switching off.
    checkBox(box, on, [on](zelMarkupManagerBase *m) { m->setSelectedDragEnabled(on); }, kind.texts.dragOn,
             kind.texts.dragOff, 60000);
}

void zelQMarkupPanel::labelVisibility(QCheckBox *box, bool on)
{
    // Capturing by reference is enough, because checkBox runs the function before it returns.
    checkBox(box, on, [&](zelMarkupManagerBase *m) { kind.setSelectedLabelVisible(m, on); }, kind.texts.labelOn,
             kind.texts.labelOff);
}

void zelQMarkupPanel::selectAll(bool on)
{
    // Passes false for the redraw, as invertSelection does: a change of selection only updates the
    // tree. The commands that show or hide markups pass true.
    listCommand([on](zelMarkupManagerBase *m) { m->setAllSelected(on); },
                on ? kind.texts.selectedAll : kind.texts.unselectedAll, false);
}

void zelQMarkupPanel::invertSelection()
{
    listCommand([](zelMarkupManagerBase *m) { m->invertSelection(); }, kind.texts.inverted, false);
}

void zelQMarkupPanel::showAll(bool on)
{
    listCommand([on](zelMarkupManagerBase *m) { m->setAllVisible(on); },
                on ? kind.texts.visibleOn : kind.texts.visibleOff, true);
}

void zelQMarkupPanel::hideUnselected()
{
    listCommand([](zelMarkupManagerBase *m) { m->hideUnselected(); }, kind.texts.hiddenUnselected, true);
}

void zelQMarkupPanel::toggleVisibility()
{
    listCommand([](zelMarkupManagerBase *m) { m->toggleVisibility(); }, kind.texts.toggled, true);
}

// Applies a change to every non-null widget of the selected groups, then redraws once rather than
// per widget. Having no markups is passed over in silence, unlike in the other commands, so moving
// a slider in an empty scene brings up no message.
void zelQMarkupPanel::style(const std::function<void(vtkAbstractWidget *)> &apply)
{
    zelMarkupManagerBase *m = manager();
    if (!m || m->groups.empty())
        return;
    for (MarkupWidgetGroup *g : m->groups)
        if (zelMarkupManagerBase::isSelected(g))
            for (vtkAbstractWidget *w : g->widgets)
                if (w)
                    apply(w);
    render();
}

// Scales 0 to 255 down to VTK's 0 to 1, so a red of 72 becomes about 0.282. For an invalid colour
// rgb stays unset, so callers must test the result before they use it.
bool zelQMarkupPanel::colorOf(const zelQColorButton *button, double rgb[3])
{
    const QColor c = button->color();
    if (!c.isValid())
        return false;
    rgb[0] = double(c.red() / 255.0f);
    rgb[1] = double(c.green() / 255.0f);
    rgb[2] = double(c.blue() / 255.0f);
    return true;
}

// Relabels one markup, even if several are selected: the first selected group in the manager's
// order. Cancelling, or entering an empty text, keeps the old label.
void zelQMarkupPanel::updateLabel()
{
    zelMainWindow *w = window();
    zelMarkupManagerBase *m = manager();
    if (!w || !hasMarkups(m))
        return;
    MarkupWidgetGroup *chosen = nullptr;
    for (MarkupWidgetGroup *g : m->groups)
        if (zelMarkupManagerBase::isSelected(g)) {
            chosen = g;
            break;
        }
    if (!chosen) {
        report(kind.texts.noneSelected);
        return;
    }
    // The id and label are copied before the dialog opens, because the group may be deleted while
    // it is open and a kept pointer would then dangle.
    const int id = markupTag(firstWidget(chosen))->id;
    const QString current = QString::fromStdString(markupTag(firstWidget(chosen))->label);
    bool ok = false;
    const QString &title = kind.texts.relabelTitle;
    // If askText is set it replaces the input dialog and must set ok in the same way; ok starts as
    // false, so leaving it alone counts as cancelling.
    const QString text = w->askText ? w->askText(w, title, "Text", current, &ok)
                                    : QInputDialog::getText(w, title, "Text", QLineEdit::Normal, current, &ok);
    if (!ok || text.isEmpty())
        return;
    // The dialog ran an event loop: find the markup again by its id.
    m = manager();
    MarkupWidgetGroup *group = nullptr;
    // Without a manager this walks an empty vector. The conditional expression makes a copy of the
    // list, but the pointers in it still lead to the manager's own groups.
    for (MarkupWidgetGroup *g : m ? m->groups : std::vector<MarkupWidgetGroup *>{})
        if (zelMarkupTag *tag = markupTag(firstWidget(g)))
            if (tag->id == id) {
                group = g;
                break;
            }
    if (!group)
        return;
    kind.setGroupLabel(group, text.toStdString());
    render();
    report(text + " has been updated successfully.");
    tree();
}

// The common path of the commands that need no check box. It stops before apply when there is no
// window or no markup, and the tree is updated last so that it shows the state apply left behind.
void zelQMarkupPanel::listCommand(const std::function<void(zelMarkupManagerBase *)> &apply, const QString &text,
                                  bool renders)
{
    zelMarkupManagerBase *m = manager();
    if (!window() || !hasMarkups(m))
        return;
    apply(m);
    if (renders)
        render();
    report(text);
    tree();
}

namespace {
// Thousands of markups free hundreds of megabytes in small blocks, which the
// allocator would keep: the process gives them back, as the memory shown says.
// Once, when the commands in hand are done (Clear All runs six Delete Alls, and
// each hand-back walks the whole heap and interrupts every CPU).
void giveBackFreedMemoryLater()
{
    // Set while a hand-back is waiting. Of six Delete Alls in a row the first schedules the timer
    // and the other five return here.
    static bool scheduled = false;
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, qApp, [] {
        // Cleared before the work starts, so a later deletion can schedule the next hand-back.
        scheduled = false;
        giveBackFreedMemory();
    });
}
} // namespace

// The tests run from left to right, so the user is asked only when there is something to delete.
// After a Yes the manager is fetched again, as it may have gone while the question was open.
void zelQMarkupPanel::deleteAll()
{
    zelMarkupManagerBase *m = manager();
    if (!window() || !hasMarkups(m) || !ask(kind.texts.askDeleteAll))
        return;
    if (!(m = manager()))
        return;
    m->deleteAll();
    render();
    report(kind.texts.deletedAll);
    tree();
    giveBackFreedMemoryLater();
}

void zelQMarkupPanel::deleteLast()
{
    zelMarkupManagerBase *m = manager();
    if (!window() || !hasMarkups(m) || !ask("Are you sure you want to delete?"))
        return;
    // Taken after the answer: the question ran an event loop.
    if (!(m = manager()) || m->groups.empty())
        return;
    MarkupWidgetGroup *last = m->groups.back();
    // The group leaves the manager's list first, so the list never holds a released group, and it
    // is hidden while its widgets still exist.
    m->removeGroup(last);
    zelMarkupManagerBase::setGroupVisible(last, false);
    zelMarkupTag *tag = markupTag(firstWidget(last));
    // Copied before releaseGroup, because the message below needs the label after the group has
    // been given up. A group without a tag gives an empty label.
    const QString label = tag ? QString::fromStdString(tag->label) : QString();
    zelMarkupManagerBase::releaseGroup(last);
    render();
    report(label + " has been deleted successfully.");
    tree();
}

// Works from the items checked in the project tree, limited to this kind's type flag, instead of
// going through the manager's groups as deleteAll and deleteLast do.
void zelQMarkupPanel::deleteSelected()
{
    zelMainWindow *w = window();
    zelMarkupManagerBase *m = manager();
    if (!w || !hasMarkups(m) || !ask("Are you sure you want to delete?"))
        return;
    ProjectTreeNodes::deleteCheckedItems(w, kind.typeFlag);
    render();
    tree();
    giveBackFreedMemoryLater();
}

// Does nothing without a project panel, so a dock may call it while it is being closed whether or
// not the panel exists.
void zelQMarkupPanel::restorePreviousTab()
{
    zelMainWindow *w = window();
    if (w && w->projectPanel)
        w->projectPanel->restorePreviousTab();
}

} // namespace TVX
