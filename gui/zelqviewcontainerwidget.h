#pragma once
// The frames around the render views: a thin coloured strip on top with a
// drop-down button for the view's controller panel, a maximise button and, for
// the slice views, a slice slider with its spin box; the view goes below.
#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace TVX {

class zelQPopupWidget;

class zelQViewContainerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit zelQViewContainerWidget(QWidget *parent = nullptr);

    QVBoxLayout *mainLayout = nullptr;
    QHBoxLayout *stripLayout = nullptr;
    QWidget *titleStrip = nullptr;
    QPushButton *popupButton = nullptr;
    zelQPopupWidget *popupWidget = nullptr;

public slots:
    virtual void setBackgroundColor(const QColor &_color);
};

class zelQ3DViewContainerWidget : public zelQViewContainerWidget
{
    Q_OBJECT
public:
    explicit zelQ3DViewContainerWidget(QWidget *parent = nullptr);

    // Quietly: no clicked or toggled, so the layout manager's slots stay out of it.
    void setMaxButtonChecked(bool _b);

    QPushButton *maximizeButton = nullptr;
};

class zelQSliceViewContainerWidget : public zelQViewContainerWidget
{
    Q_OBJECT
public:
    // The slider's look; %1 is the strip colour's name.
    static const char *const sliderStyleTemplate;

    explicit zelQSliceViewContainerWidget(QWidget *parent = nullptr);

    QSlider *sliceSlider = nullptr;
    QSpinBox *sliceSpinBox = nullptr;
    QPushButton *maximizeButton = nullptr;

public slots:
    void setBackgroundColor(const QColor &_color) override;
    void setMaxButtonChecked(bool _b);
};

// Shared by both kinds of container and by the layout manager's maximise steps.
void setMaximizeButtonChecked(QPushButton *button, bool checked);

} // namespace TVX
