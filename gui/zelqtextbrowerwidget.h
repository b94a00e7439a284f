#pragma once
#include <QWidget>

class QGridLayout;
class QMainWindow;
class QTextBrowser;

namespace TVX {

// Content of the "Information" dock: the log of every status message.
class zelQTextBrowerWidget : public QWidget
{
public:
    explicit zelQTextBrowerWidget(QMainWindow *parent = nullptr);

    // Appends one line as plain text: messages carry file names and labels read from files.
    void appendPlainLine(const QString &line);

    QGridLayout *gridLayout;
    QTextBrowser *textBrowser;
};

} // namespace TVX
