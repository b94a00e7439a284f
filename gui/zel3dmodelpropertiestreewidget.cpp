#include "gui/zel3dmodelpropertiestreewidget.h"

namespace TVX {

zel3DModelPropertiesTreeWidget::zel3DModelPropertiesTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
}

void zel3DModelPropertiesTreeWidget::showVolumeProperties(zelVolume *) { clear(); }

void zel3DModelPropertiesTreeWidget::showMeshProperties(zelSurface *) { clear(); }

} // namespace TVX
