#pragma once
#include <QColor>
#include <QPushButton>

#include <memory>

namespace TVX {

// A push button showing a colour swatch. By default a click opens the blocking
// colour picker; after setModal(false) it opens a live, non-modal colour dialog
// (with alpha) whose Cancel puts back the colour from before it opened.
// Only the user's choices emit changed(), never setColor().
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
    // Governs the next click: true opens the blocking picker, false the live dialog.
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
    std::unique_ptr<Private> d;
};

} // namespace TVX
