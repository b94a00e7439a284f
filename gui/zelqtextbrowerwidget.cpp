/*
 * Shows a growing plain-text log in a low panel with a single text browser. Each new line goes to
 * the end and is scrolled into view.
 */
#include "gui/zelqtextbrowerwidget.h"

#include <QGridLayout>
#include <QMainWindow>
#include <QTextBrowser>
#include <QTextCursor>

namespace TVX {

zelQTextBrowerWidget::zelQTextBrowerWidget(QMainWindow *parent) : QWidget(parent)
{
    setObjectName("zelQTextBrowerWidget");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setMinimumSize(0, 10);
    setMaximumSize(16777215, 76);

    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName("grid_layout");
    gridLayout->setSpacing(1);
    gridLayout->setContentsMargins(1, 1, 1, 1);

    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName("QTextBrowser");
    textBrowser->setFrameShape(QFrame::StyledPanel);
    textBrowser->setFrameShadow(QFrame::Sunken);
    gridLayout->addWidget(textBrowser, 0, 0, 1, 1);
}

void zelQTextBrowerWidget::appendPlainLine(const QString &line)
{
    // A cursor of its own writes at the end, wherever the user has clicked in the text.
    QTextCursor cursor(textBrowser->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; adding another would leave a blank first line.
    if (!textBrowser->document()->isEmpty())
        cursor.insertBlock();
    // Inserted as plain text, so a name such as "<b>" appears literally.
    cursor.insertText(line);
    textBrowser->moveCursor(QTextCursor::End);
    textBrowser->ensureCursorVisible();
}

} // namespace TVX
