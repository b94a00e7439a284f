#pragma once
// Stand-in for the "Resampling" panel.
#include <QWidget>

namespace TVX {

class zelMainWindow;

class zelQResampleVolumeDialog : public QWidget
{
    Q_OBJECT
public:
    zelQResampleVolumeDialog(QWidget *parent, zelMainWindow *mainWindow);

private:
    zelMainWindow *m_mainWindow;
};

} // namespace TVX
