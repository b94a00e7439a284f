#pragma once
#include <QSignalMapper>

class QAction;

namespace TVX {

// Maps a menu's or action group's triggered(QAction*) to mappedInt(int).
class zelQActionSignalMapper : public QSignalMapper
{
    Q_OBJECT
public:
    explicit zelQActionSignalMapper(QObject *parent = nullptr);

public slots:
    void map(QAction *_sender);
};

} // namespace TVX
