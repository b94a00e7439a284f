#pragma once
// The two-column table on the project panel's "Data" tab: one volume's or one
// mesh's sizes, spacing, origin, metadata or measures under a bold heading.
#include <QTreeWidget>

namespace TVX {

class zelVolumeData;
class zelSurface;

class zel3DModelPropertiesTreeWidget : public QTreeWidget
{
public:
    explicit zel3DModelPropertiesTreeWidget(QWidget *parent = nullptr);
    ~zel3DModelPropertiesTreeWidget() override;

    // Each replaces the content; null leaves the table empty.
    void showVolumeProperties(zelVolumeData *volume);
    void showMeshProperties(zelSurface *mesh);

    QTreeWidgetItem *heading() const { return m_heading; }
    // Id of the mesh shown (-1: none), so a command that changed it can refill.
    int shownMeshId() const { return m_meshId; }

private:
    void clearHeading();
    void addHeading(const QString &kind, const QString &name);
    void addRow(const char *label, const QString &value);

    QTreeWidgetItem *m_heading = nullptr;
    int m_meshId = -1;
};

} // namespace TVX
