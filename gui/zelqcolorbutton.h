#pragma once
#include <QColor>
#include <QPushButton>

namespace TVX {

// A push button showing a colour swatch. Only the user's choices emit changed();
// setColor never does, so programmatic updates don't echo back into the listeners.
class zelQColorButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool allowChangeColor READ allowChangeColor WRITE setAllowChangeColor)
    Q_PROPERTY(bool drawFrame READ drawFrame WRITE setDrawFrame)
public:
    explicit zelQColorButton(QWidget *parent = nullptr);
    ~zelQColorButton() override;

    QColor color() const;
    void setColor(const QColor &color);
    bool allowChangeColor() const;
    void setAllowChangeColor(bool allow);
    bool drawFrame() const;
    void setDrawFrame(bool draw);
    // true: a click runs the blocking picker; false: a live, non-modal dialog with alpha.
    void setModal(bool modal);

signals:
    void changed();

public slots:
    void onChooseColor();

private slots:
    void onColorChosen(const QColor &color);
    void onRejected();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Private;
    Private *d;
};

} // namespace TVX
