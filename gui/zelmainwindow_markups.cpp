// The markups file commands of the Markup menu and the crosshair thickness.
// The document is built and written whole: serialised in memory, then through
// QSaveFile, so a failed save leaves the previous file as it was (F12, F15).
// Loading parses every section before any kind is touched; from the first
// deleteAll to the last tree rebuild no event is processed and no dialog opens,
// since the tree's rows still point at the groups being replaced.
#include "gui/zelmainwindow.h"

#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkupmanagers.h"
#include "markups/zelmarkupsections.h"
#include "views/zelaxes3d.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringList>

#include <functional>
#include <utility>

namespace TVX {

namespace {

// A markups file larger than this is refused before it is read: 200 markups of
// each kind take about 1 MB.
constexpr qint64 kMaxMarkupsFileBytes = qint64(64) << 20;

template <class Manager>
Manager *markupManager(zelQLayoutManager *layout, zelQLayoutManager::ManagerIndex index)
{
    return layout ? static_cast<Manager *>(layout->managerTable[index]) : nullptr;
}

// The seam's answer, or the platform dialog's when the seam is empty.
QString askMarkupsFile(const std::function<QString(QWidget *, const QString &, const QString &, const QString &)> &seam,
                       bool save, zelMainWindow *parent, const QString &caption)
{
    const QString filter = zelMainWindow::tr("XML (*.xml)"), start = parent->currentDir();
    if (seam)
        return seam(parent, caption, start, filter);
    return save ? QFileDialog::getSaveFileName(parent, caption, start, filter)
                : QFileDialog::getOpenFileName(parent, caption, start, filter);
}

// The Information lines for the records left out; one per record up to ten,
// then one for the rest (a file may hold thousands).
QStringList skippedMarkupLines(const std::vector<SkippedRecord> (&skipped)[6])
{
    static const char *const kSections[6] = {FiducialRecord::section, RulerRecord::section, AngleRecord::section,
                                             LineRecord::section,     ContourRecord::section, IndicatorRecord::section};
    constexpr int kNamed = 10;
    QStringList lines;
    int more = 0;
    for (int k = 0; k < 6; ++k)
        for (const SkippedRecord &r : skipped[k]) {
            if (lines.size() == kNamed) {
                ++more;
                continue;
            }
            QString label = QString::fromStdString(r.label);
            if (label.size() > 64)
                label = label.left(64) + "...";
            lines << QString("Markup %1 of \"%2\" (label \"%3\") was not loaded: a coordinate is not a finite number.")
                         .arg(qulonglong(r.child + 1))
                         .arg(kSections[k])
                         .arg(label);
        }
    if (more > 0)
        lines << QString("%1 more markups with a coordinate that is not a finite number were not loaded.").arg(more);
    return lines;
}

void setMarkerWidth(zelMarkupManagerCallback *callback, double width)
{
    if (callback && callback->marker())
        callback->marker()->SetLineWidth(width);
}

} // namespace

QString markupsFolder(const QString &subFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return QString();
    const QString folder = documents + "/" + QCoreApplication::applicationName() + "/" + subFolder;
    if (!QDir().mkpath(folder))
        return QString();
    return folder + "/";
}

bool zelMainWindow::saveMarkups(const QString &path)
{
    pugi::xml_document document;
    writeMetadata(document, QCoreApplication::applicationName().toStdString(),
                  QCoreApplication::applicationVersion().toStdString(),
                  QCoreApplication::organizationName().toStdString(),
                  QCoreApplication::organizationDomain().toStdString(), markupsTimeNow());
    using L = zelQLayoutManager;
    if (auto *m = markupManager<zelFiducialWidgetManager>(layoutManager, L::FiducialManager))
        m->saveXml(document);
    if (auto *m = markupManager<zelDistanceWidget3DManager>(layoutManager, L::DistanceManager))
        m->saveXml(document);
    if (auto *m = markupManager<zelAngleWidget3DManager>(layoutManager, L::AngleManager))
        m->saveXml(document);
    if (auto *m = markupManager<zelLineWidgetManager>(layoutManager, L::LineManager))
        m->saveXml(document);
    if (auto *m = markupManager<zelContourWidgetManager>(layoutManager, L::ContourManager))
        m->saveXml(document);
    if (auto *m = markupManager<zelCaptionWidgetManager>(layoutManager, L::CaptionManager))
        m->saveXml(document);
    const std::string text = serializeDocument(document);

    QSaveFile file(path);
    // Never the target itself: it stays whole until the rename.
    file.setDirectWriteFallback(false);
    // Unbuffered: a short write (a full disk) shows here, before the commit could
    // rename a cut file over the old one.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    const QFileInfo written(path);
    return written.isFile() && written.size() == qint64(text.size()) && written.size() > 0;
}

bool zelMainWindow::loadMarkups(const QString &path)
{
    pugi::xml_document document;
    QFile file(path);
    const QFileInfo info(path);
    bool parsed = false;
    ParseFailure failure;
    const bool readable = !path.isEmpty() && info.isFile() && info.size() <= kMaxMarkupsFileBytes &&
                          file.open(QIODevice::ReadOnly);
    if (readable) {
        const QByteArray bytes = file.readAll();
        parsed = file.error() == QFileDevice::NoError &&
                 parseDocument(document, bytes.constData(), std::size_t(bytes.size()), &failure);
    }
    if (!parsed) {
        showStatusMessage("Couldn't find settings file!", 8000);
        if (readable && file.error() == QFileDevice::NoError)
            appendInformationLine(QString("The markups file is not well-formed XML: %1 (at byte %2).")
                                      .arg(QString::fromStdString(failure.description))
                                      .arg(qlonglong(failure.offset)));
        return false;
    }
    // Counted in the parsed tree before a record is built or a kind is touched.
    if (countMarkups(document) > kMaxMarkupsInFile) {
        showStatusMessage(QString("Couldn't load the markups: the file holds more than %1 markups!")
                              .arg(qulonglong(kMaxMarkupsInFile)),
                          8000);
        return false;
    }

    // Every section read first: a kind is replaced whole or not at all.
    std::vector<SkippedRecord> skipped[6];
    const auto fiducialRecords = readSection<FiducialRecord>(document, &skipped[0]);
    const auto rulerRecords = readSection<RulerRecord>(document, &skipped[1]);
    const auto angleRecords = readSection<AngleRecord>(document, &skipped[2]);
    const auto lineRecords = readSection<LineRecord>(document, &skipped[3]);
    const auto contourRecords = readSection<ContourRecord>(document, &skipped[4]);
    const auto indicatorRecords = readSection<IndicatorRecord>(document, &skipped[5]);
    for (const QString &line : skippedMarkupLines(skipped))
        appendInformationLine(line);

    using L = zelQLayoutManager;
    auto *fiducials = markupManager<zelFiducialWidgetManager>(layoutManager, L::FiducialManager);
    auto *rulers = markupManager<zelDistanceWidget3DManager>(layoutManager, L::DistanceManager);
    auto *angles = markupManager<zelAngleWidget3DManager>(layoutManager, L::AngleManager);
    auto *lines = markupManager<zelLineWidgetManager>(layoutManager, L::LineManager);
    auto *contours = markupManager<zelContourWidgetManager>(layoutManager, L::ContourManager);
    auto *indicators = markupManager<zelCaptionWidgetManager>(layoutManager, L::CaptionManager);
    bool loaded = false;
    // Each failure goes to the status bar alone; a later one replaces it.
    const auto outcome = [&](bool ok, const char *failure) {
        loaded = loaded || ok;
        if (!ok)
            statusBar()->showMessage(QString::fromLatin1(failure), 8000);
    };
    outcome(fiducials && fiducials->loadRecords(fiducialRecords), "Couldn't load Fiducial!");
    outcome(rulers && rulers->loadRecords(rulerRecords), "Couldn't load Rulers!");
    outcome(angles && angles->loadRecords(angleRecords), "Couldn't load Angles!");
    outcome(lines && lines->loadRecords(lineRecords), "Couldn't load Lines!");
    outcome(contours && contours->loadRecords(contourRecords), "Couldn't load Polylines!");
    outcome(indicators && indicators->loadRecords(indicatorRecords), "Couldn't load Indicators!");

    if (fiducials)
        fiducials->renderAll();
    if (layoutManager)
        layoutManager->renderAllViews();
    for (int flag : {16, 128, 64, 32, 256, 512})
        updateProjectTree(flag);
    if (!loaded) {
        showStatusMessage("Couldn't load any markups from the file!", 8000);
        return false;
    }
    return true;
}

void zelMainWindow::saveMarkupChanges()
{
    const QString folder = markupsFolder("markups");
    const bool saved = !folder.isEmpty() && saveMarkups(folder + "Markups.xml");
    showStatusMessage(saved ? "Markups have been saved to Documents folder successfully!"
                            : "Couldn't save, something went wrong!",
                      8000);
}

void zelMainWindow::loadMarkupChanges()
{
    const QString folder = markupsFolder("markups");
    if (loadMarkups(folder.isEmpty() ? QString() : folder + "Markups.xml"))
        showStatusMessage("Markups have been added to the views.", 15000);
}

void zelMainWindow::saveMarkupsAs()
{
    const QString answer = askMarkupsFile(askSaveFileName, true, this, tr("Save File"));
    if (answer.isEmpty())
        return;
    setCurrentDir(answer);
    showStatusMessage(saveMarkups(answer) ? "Markups have been saved successfully!"
                                          : "Couldn't save, something went wrong!",
                      8000);
}

void zelMainWindow::loadMarkupsFrom()
{
    const QString answer = askMarkupsFile(askOpenFileName, false, this, tr("Open File"));
    if (answer.isEmpty())
        return;
    setCurrentDir(answer);
    if (loadMarkups(answer))
        showStatusMessage("Markups have been added to the views.", 15000);
}

void zelMainWindow::setCrosshairThickness(QAction *action)
{
    static const std::pair<const char *, double> kWidths[] = {{"0.5", 0.5}, {"1.0", 1}, {"2.0", 2}, {"3.0", 3},
                                                             {"4.0", 4},   {"5.0", 5}, {"6.0", 6}};
    const QString text = action ? action->text() : QString();
    double width = 1;
    for (const auto &w : kWidths)
        if (text == QLatin1String(w.first))
            width = w.second;

    using L = zelQLayoutManager;
    // The drag markers of the four measured kinds; the indicator's and polyline's stay.
    if (auto *m = markupManager<zelFiducialWidgetManager>(layoutManager, L::FiducialManager))
        setMarkerWidth(m->callback, width);
    if (auto *m = markupManager<zelDistanceWidget3DManager>(layoutManager, L::DistanceManager))
        setMarkerWidth(m->callback, width);
    if (auto *m = markupManager<zelAngleWidget3DManager>(layoutManager, L::AngleManager))
        setMarkerWidth(m->callback, width);
    if (auto *m = markupManager<zelLineWidgetManager>(layoutManager, L::LineManager))
        setMarkerWidth(m->callback, width);
    if (zelVolumeWindow *view = volumeView())
        if (view->cursorAxes)
            view->cursorAxes->SetLineWidth(width);
    if (zelPolyWindow *view = surfaceView())
        if (view->cursorAxes)
            view->cursorAxes->SetLineWidth(width);
}

} // namespace TVX
