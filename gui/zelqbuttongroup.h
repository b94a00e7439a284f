#pragma once
#include <QButtonGroup>

namespace TVX {

// Exclusive button group whose checked button is unchecked by clicking it again.
class zelQButtonGroup : public QButtonGroup
{
    Q_OBJECT
public:
    explicit zelQButtonGroup(QObject *parent = nullptr);
    ~zelQButtonGroup() override;

public slots:
    void setChecked(QAbstractButton *button, bool checked = true);

protected slots:
    void onButtonClicked(int button);
    void onButtonPressed(int button);

private:
    bool *m_pressedWhileChecked;
};

} // namespace TVX
