/*
 * Declares six independent QWidget subclasses that add just a constructor taking the main window,
 * which becomes their Qt parent and so their owner.
 */
#pragma once
// Stand-ins for the six markup panels (fiducial, indicator, ruler, angle, line, polyline).
#include <QWidget>

// A forward declaration is enough while the header handles plain pointers; the conversion to
// QWidget * in the constructors needs the full type.
class QMainWindow;

namespace TVX {


class zelQFiducialPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQFiducialPropertiesDialog(QMainWindow *mainWindow);
};

class zelQCaptionPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQCaptionPropertiesDialog(QMainWindow *mainWindow);
};

class zelQRulerPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQRulerPropertiesDialog(QMainWindow *mainWindow);
};

class zelQAnglePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQAnglePropertiesDialog(QMainWindow *mainWindow);
};

class zelQLinePropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQLinePropertiesDialog(QMainWindow *mainWindow);
};

class zelQContourPropertiesDialog : public QWidget
{
    Q_OBJECT
public:
    explicit zelQContourPropertiesDialog(QMainWindow *mainWindow);
};

} // namespace TVX
