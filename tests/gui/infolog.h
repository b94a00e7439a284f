#pragma once
// The lines of the "Information" dock, as the main window's status messages append them.
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqtextbrowerwidget.h"

#include <QStringList>
#include <QTextBrowser>

namespace dialogtest {

// The "Information" log without its time stamps.
inline QStringList infoLines()
{
    auto *panel =
        dynamic_cast<TVX::zelQTextBrowerWidget *>(TVX::zelQDockWidgetManager::instance()->widget("Information"));
    QStringList out;
    if (!panel)
        return out;
    for (const QString &line : panel->textBrowser->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        const int at = line.indexOf(":   ");
        out << (at >= 0 ? line.mid(at + 4) : line);
    }
    return out;
}

inline QString lastInfo()
{
    const QStringList lines = infoLines();
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace dialogtest
