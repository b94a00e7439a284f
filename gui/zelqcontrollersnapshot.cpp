/*
 * Asks for a name and saves a picture of the view in the user's pictures folder. The name comes
 * from a replaceable prompt, is checked before it becomes part of a path, and sets the base name
 * of the view's capture filter, which then writes the file. Cancelling ends silently, while a
 * refused name or a failed capture is reported in the main window's status bar, or on stderr when
 * there is none.
 */
#include "gui/zelqcontrollersnapshot.h"

#include "gui/zelmainwindow.h"
#include "views/zelrenderingwindow.h"
#include "views/zelscreencapturefilter.h"

#include <QDir>
#include <QInputDialog>
#include <QStandardPaths>

#include <vtkRenderWindow.h>

#include <iostream>

namespace TVX {

const char kSnapshotNameRefused[] = "Snapshot name may not contain \"/\" or \"..\"!";

static bool askSnapshotName(QWidget *parent, QString *name)
{
    bool ok = false;
    *name = QInputDialog::getText(parent, QObject::tr("Snapshot (Saving in Pictures folder)"), QObject::tr("Name:"),
                                  QLineEdit::Normal, QStringLiteral("View"), &ok, Qt::WindowStaysOnTopHint);
    return ok;
}

zelSnapshotNamePrompt &snapshotNamePrompt()
{
    // Created on the first call and returned by reference, so assigning to the result replaces the
    // prompt for all later snapshots.
    static zelSnapshotNamePrompt prompt = askSnapshotName;
    return prompt;
}

// The panels know no main window of their own.
static void report(const QString &text)
{
    if (zelMainWindow::g_mainWindow)
        zelMainWindow::g_mainWindow->showStatusMessage(text, 8000);
    else
        std::cerr << text.toStdString() << std::endl;
}

bool createNamedSnapshot(QWidget *panel, zelRenderingWindow *view)
{
    if (!view || !view->captureFilter)
        return false;
    QString name;
    const zelSnapshotNamePrompt &prompt = snapshotNamePrompt();
    // An empty function counts as a cancel and is tested first, since calling it would throw. The
    // name is looked at only after the prompt has succeeded.
    if (!prompt || !prompt(panel, &name) || name.isEmpty())
        return false;
    // The name becomes part of a path: it must not reach outside the pictures folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) {
        report(QString::fromLatin1(kSnapshotNameRefused));
        return false;
    }

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A folder P and the name View give the base P/View_, to which the window name, shot number
    // and extension are added.
    const QString base = folder + QLatin1Char('/') + name + QLatin1Char('_');
    zelScreenCaptureFilter *filter = view->captureFilter;
    filter->SetFileName(base.toStdString());
    // Worked out before the capture, from the current shot counter, so that the failure message
    // can name the intended file.
    const std::string file = zelScreenCaptureFilter::shotFileName(
        filter->GetBaseName(), view->renderWindow()->GetWindowName() ? view->renderWindow()->GetWindowName() : "",
        filter->GetShotCounter(), true);
    // Often missing on Linux; a failure here shows as a failed capture below.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // The folder is tested first: with an empty one the base would be /View_, at the file system
    // root, so Capture must not run.
    if (folder.isEmpty() || !filter->Capture(true)) {
        report(QStringLiteral("Couldn't save the snapshot ") + QString::fromStdString(file) + QStringLiteral("!"));
        return false;
    }
    return true;
}

} // namespace TVX
