#pragma once
// Stand-in for the properties table on the project panel's "Data" tab.
#include <QTreeWidget>

namespace TVX {

class zelVolume;
class zelSurface;

class zel3DModelPropertiesTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit zel3DModelPropertiesTreeWidget(QWidget *parent = nullptr);
    void showVolumeProperties(zelVolume *volume);
    void showMeshProperties(zelSurface *mesh);
};

} // namespace TVX
