#pragma once
// The project tree's rows: one class per kind of object. Rows hold plain
// pointers to their objects and never delete them; they keep a copy of the
// object's id, by which deletion and lookups go.
#include <QIcon>
#include <QObject>
#include <QTreeWidgetItem>

class QToolBar;

namespace TVX {

class zelMainWindow;
class zelQLayoutManager;
class zelSurface;
class zelVolume;
struct MarkupWidgetGroup;

// The parts every row shares.
class zelQProjectTreeItemBase : public QObject, public QTreeWidgetItem
{
    Q_OBJECT
public:
    static constexpr int ToolBarColumn = 2;
    static constexpr int VisibilityColumn = 0;
    static constexpr int SelectionColumn = 1;

    ~zelQProjectTreeItemBase() override;

    int objectId() const { return m_objectId; }
    QString rowText() const { return m_rowText; }
    void setEyeOpen(bool open);
    QIcon eyeOpenIcon, eyeCloseIcon;

protected:
    zelQProjectTreeItemBase();
    // Steps 2-4 of building a row: text, tool tips, eye and box.
    void setUp(int id, const QString &name, const QString &what, bool visible, bool selected);

    int m_objectId = 0;
    QString m_rowText;
};

class zelQVolumeItem : public zelQProjectTreeItemBase
{
    Q_OBJECT
public:
    zelQVolumeItem(zelVolume *volume, zelMainWindow *mainWindow);
    zelVolume *volume = nullptr;
    zelMainWindow *mainWindow = nullptr;
};

class zelQSurfaceItem : public zelQProjectTreeItemBase
{
    Q_OBJECT
public:
    zelQSurfaceItem(zelSurface *mesh, zelMainWindow *mainWindow);
    // Eye icon, actor visibility, then a render of the surface view and the volume view.
    void setVisible(bool visible);
    zelSurface *mesh = nullptr;
    zelMainWindow *mainWindow = nullptr;
};

// Markup rows bring their own tool bar. Its actions are parented to the row,
// which is deleted at once on a rebuild: their slots must never rebuild the tree.
class zelQMarkupItem : public zelQProjectTreeItemBase
{
    Q_OBJECT
public:
    ~zelQMarkupItem() override;
    // The kind's category flag.
    virtual int typeFlag() const = 0;
    // The tree takes it over once it is placed in the row.
    QToolBar *toolBar = nullptr;
    MarkupWidgetGroup *group = nullptr;
    zelQLayoutManager *layoutManager = nullptr;

public slots:
    void setLabelTextEnabled(bool on);
    void setDragEnabled(bool on);

protected:
    zelQMarkupItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager, const QString &what);
    // Builds the tool bar; call from the subclass constructor (it needs the kind).
    void buildToolBar();
    virtual void applyLabelText(bool on) = 0;
    virtual bool labelTextShown() const = 0;
    virtual bool closedLoopSwitch() const { return false; }
};

class zelQFiducialItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQFiducialItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
};

class zelQLineItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQLineItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
};

class zelQAngleItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQAngleItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
};

class zelQRulerItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQRulerItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
};

class zelQContourItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQContourItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
    bool closedLoopSwitch() const override { return true; }
};

class zelQCaptionItem : public zelQMarkupItem
{
    Q_OBJECT
public:
    zelQCaptionItem(MarkupWidgetGroup *group, zelQLayoutManager *layoutManager);
    int typeFlag() const override;

protected:
    void applyLabelText(bool on) override;
    bool labelTextShown() const override;
};

} // namespace TVX
