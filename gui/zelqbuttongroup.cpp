/*
 * Lets a click on the checked button of an exclusive group uncheck it. By the time a click is
 * reported the button is checked either way, so the press handler records the state beforehand and
 * the click handler acts on that record.
 */
#include "gui/zelqbuttongroup.h"

#include <QAbstractButton>

namespace TVX {

zelQButtonGroup::zelQButtonGroup(QObject *parent) : QButtonGroup(parent), m_pressedWhileChecked(new bool(false))
{
    connect(this, &QButtonGroup::idClicked, this, &zelQButtonGroup::onButtonClicked);
    connect(this, &QButtonGroup::idPressed, this, &zelQButtonGroup::onButtonPressed);
}

zelQButtonGroup::~zelQButtonGroup()
{
    delete m_pressedWhileChecked;
}

void zelQButtonGroup::setChecked(QAbstractButton *button, bool checked)
{
    if (!button)
        return;
    if (checked) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button.
    const bool wasExclusive = exclusive();
    // Exclusivity is lifted for this one call, then put back to its earlier value.
    setExclusive(false);
    button->setChecked(false);
    setExclusive(wasExclusive);
}

void zelQButtonGroup::onButtonPressed(int button)
{
    QAbstractButton *b = this->button(button);
    *m_pressedWhileChecked = b && b->isChecked();
}

void zelQButtonGroup::onButtonClicked(int button)
{
    if (!exclusive() || !*m_pressedWhileChecked)
        return;
    QAbstractButton *b = this->button(button);
    if (!b)
        return;
    const int id = button;
    // Outside the group the button can be unchecked; it returns under its old id. The group
    // doesn't relay a toggle made meanwhile, hence the signals emitted by hand below.
    removeButton(b);
    b->setChecked(false);
    addButton(b, id);
    *m_pressedWhileChecked = false;
    emit idToggled(id, false);
    emit buttonToggled(b, false);
}

} // namespace TVX
