#pragma once
#include <QTabWidget>

namespace TVX {

// Movable tabs without close buttons; a close request deletes the page.
class zelQTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit zelQTabWidget(QWidget *parent = nullptr);

private slots:
    void close_tab_cb(int _tab_index);
};

} // namespace TVX
