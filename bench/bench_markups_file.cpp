// The markups file commands on a real main window against what they are built
// on, in one run (under xvfb-run):
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_markups_file [--small | --count N] [--rulers N] [--check]
//
// 200 markups of each of the six kinds (20 with --small, N with --count) with
// varied values (labels with & < " and a tab, colours, sizes, 5-node polylines,
// moved caption boxes), held as records. Pairs (or loads) taking turns, medians: eleven
// of the short rows (save), three of the long ones (loads, Delete Selected), so that
// the whole run stays within ten minutes:
// - load: zelMainWindow::loadMarkups(file) against the same markups made from the
//   records through the managers' record loaders (deleteAll, createPlaced, the same
//   setters, setGroupLabel, no render of their own), then the same final renders (each
//   view once) and tree rebuilds; both from empty managers. Target <= 1.3x.
// - save: zelMainWindow::saveMarkups(file) against the same document built from the
//   records with pugixml through the section writers, save_file and fsync (the
//   command's QSaveFile commit syncs too). Target <= 1.5x.
// - growth: loadMarkups of the file against loadMarkups of a file of a tenth of the
//   markups (the first 20 of each kind at the full size), both from empty managers.
//   Linear growth is 10x; target <= 12x.
// - long polyline: loadMarkups of a file of one polyline of kMaxContourNodes nodes
//   (from empty managers), per view. Target <= 250 ms per view.
// - delete selected: the ruler dock's Delete Selected of 1000 rulers, all selected
//   (with the tree rebuild and the renders it makes), against one render of the
//   views that show them (the ruler manager's renderAll). Target <= 2x. The command
//   gives the freed memory back once the event loop is free (a zero timer): that
//   hand-back is timed apart, with the events after the command, and printed with
//   the ratio it makes together with the command.
// - lossless: after a save and a load every kind's records equal the originals
//   (an indicator's far box corner is VTK's, fitted to its text: it is compared with
//   the one the markups had before the save; boxes within 1e-6 pixel).
// --check exits 1 when a target is missed. A kind joins by one row of kinds().
#include "benchviews.h"

#include "gui/markups/zelqrulerpropertiesdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkupmanagers.h"
#include "markups/zelmarkupsections.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace TVX;

namespace {

constexpr int kPairs = 11;
// The rows that load the whole file (seconds each on the software GL).
constexpr int kLongPairs = 3;
int kDeletedRulers = 1000;

// A label with the characters the file must escape, and a tab.
std::string labelOf(const char *kind, int i)
{
    return std::string(kind) + " " + std::to_string(i) + " & <a> \"q\"\tend";
}
// Values in 0..1 that differ from markup to markup and from field to field. The
// opacities stay 1: translucent markups send every render of the software GL
// through the depth-peeling passes, which would measure only those.
double unit(int i, int field) { return double((i * 37 + field * 11) % 101) / 100.0; }

FiducialRecord fiducialRecord(int i)
{
    FiducialRecord r;
    r.id = i;
    r.label = labelOf("F", i);
    r.posx = i * 0.5, r.posy = -i * 0.25, r.posz = unit(i, 1) * 30;
    r.pred = unit(i, 2), r.pgreen = unit(i, 3), r.pblue = unit(i, 4), r.palpha = 1;
    r.tred = unit(i, 6), r.tgreen = unit(i, 7), r.tblue = unit(i, 8), r.talpha = 1;
    r.psize = 1 + unit(i, 10) * 4;
    r.tscalex = r.tscaley = r.tscalez = 1 + i % 7;
    return r;
}

// Rulers and lines hold the same fields.
template <class R>
R twoPointRecord(const char *kind, int i, int scales)
{
    R r;
    r.id = i;
    r.label = labelOf(kind, i);
    r.pos1x = -i, r.pos1y = unit(i, 1) * 20, r.pos1z = 2;
    r.pos2x = i, r.pos2y = -unit(i, 2) * 20, r.pos2z = unit(i, 15);
    r.pred = unit(i, 3), r.pgreen = unit(i, 4), r.pblue = unit(i, 5), r.palpha = 1;
    r.lred = unit(i, 7), r.lgreen = unit(i, 8), r.lblue = unit(i, 9), r.lalpha = 1;
    r.tred = unit(i, 11), r.tgreen = unit(i, 12), r.tblue = unit(i, 13), r.talpha = 1;
    r.tscalex = r.tscaley = r.tscalez = 1 + i % scales;
    return r;
}
RulerRecord rulerRecord(int i) { return twoPointRecord<RulerRecord>("R", i, 5); }
LineRecord lineRecord(int i) { return twoPointRecord<LineRecord>("L", i, 9); }

AngleRecord angleRecord(int i)
{
    AngleRecord r;
    r.id = i;
    r.label = labelOf("A", i);
    r.pos1x = 10 + i, r.pos1y = 0, r.pos1z = unit(i, 1);
    r.pos2x = i, r.pos2y = 10, r.pos2z = unit(i, 2);
    r.poscx = i, r.poscy = 0, r.poscz = 0;
    r.pred = unit(i, 3), r.pgreen = unit(i, 4), r.pblue = unit(i, 5), r.palpha = 1;
    r.lred = unit(i, 7), r.lgreen = unit(i, 8), r.lblue = unit(i, 9), r.lalpha = 1;
    r.tred = unit(i, 11), r.tgreen = unit(i, 12), r.tblue = unit(i, 13), r.talpha = 1;
    r.tscalex = r.tscaley = r.tscalez = 3 + i % 4;
    return r;
}

// Five nodes on a small arc, closed or open, with the interpolator's segments varied.
ContourRecord contourRecord(int i)
{
    ContourRecord r;
    r.id = i;
    r.label = labelOf("P", i);
    r.continuousdraw = i % 3 == 0;
    r.closed = i % 2;
    r.psize = 0.5 + unit(i, 1);
    r.lwidth = float(1 + i % 4);
    r.pred = unit(i, 3), r.pgreen = unit(i, 4), r.pblue = unit(i, 5), r.palpha = 1;
    r.lred = unit(i, 7), r.lgreen = unit(i, 8), r.lblue = unit(i, 9), r.lalpha = 1;
    r.curvesegments = 1 + i % 50;
    for (int k = 0; k < 5; ++k)
        r.nodes.push_back({i * 0.25 + k * 4.0, unit(i, k) * 20 - 10, unit(i, k + 5) * 10});
    return r;
}

// A box moved off its default place, in whole pixels as the caption actor holds it.
IndicatorRecord indicatorRecord(int i)
{
    IndicatorRecord r;
    r.id = i;
    r.label = labelOf("I", i);
    r.posx = i * 0.5 - 50, r.posy = unit(i, 1) * 40 - 20, r.posz = unit(i, 2) * 10;
    r.cx = 5 + (i * 7) % 250, r.cy = 5 + (i * 13) % 250;
    r.c2x = r.cx + 100, r.c2y = r.cy + 20;
    r.lred = unit(i, 3), r.lgreen = unit(i, 4), r.lblue = unit(i, 5), r.lalpha = 1;
    r.lwidth = float(1 + i % 3);
    r.tred = unit(i, 7), r.tgreen = unit(i, 8), r.tblue = unit(i, 9), r.talpha = 1;
    r.tsize = 0.5 + (i % 5) * 0.25;
    return r;
}

// What a record must read back as after a save and a load: the record made, but an
// indicator's far box corner as the markups had it before the save (VTK fits it to
// the text at each render); equal within 1e-6 pixel for the box, else exactly.
template <class R>
R expectedAfterLoad(const R &made, const R &) { return made; }
IndicatorRecord expectedAfterLoad(const IndicatorRecord &made, const IndicatorRecord &before)
{
    IndicatorRecord r = made;
    r.c2x = before.c2x, r.c2y = before.c2y;
    return r;
}
template <class R>
bool sameAfterLoad(const R &now, const R &expected) { return now == expected; }
bool sameAfterLoad(IndicatorRecord now, const IndicatorRecord &expected)
{
    for (auto field : {&IndicatorRecord::cx, &IndicatorRecord::cy, &IndicatorRecord::c2x, &IndicatorRecord::c2y}) {
        if (std::fabs(now.*field - expected.*field) > 1e-6)
            return false;
        now.*field = expected.*field;
    }
    return now == expected;
}

// One kind: its records, its manager and the bare steps measured against ours.
struct Kind
{
    virtual ~Kind() = default;
    virtual const char *name() const = 0;
    virtual void clear() = 0;
    virtual bool loadFromRecords() = 0;
    virtual void writeBare(pugi::xml_node document) const = 0;
    // The section of the first n records only.
    virtual void writeFirst(pugi::xml_node document, size_t n) const = 0;
    // The markups in the views as they are before the save.
    virtual void takeOriginal() = 0;
    // The first markup whose values differ from the original, or -1.
    virtual int firstLoss() = 0;
};

template <class Manager, class Record>
struct KindOf : Kind
{
    KindOf(const char *n, Manager *m, Record (*make)(int), int count) : kindName(n), manager(m)
    {
        for (int i = 0; i < count; ++i)
            records.push_back(make(i));
    }
    const char *name() const override { return kindName; }
    void clear() override { manager->deleteAll(); }
    bool loadFromRecords() override { return manager->loadRecords(records); }
    void writeBare(pugi::xml_node document) const override { writeSection(document, records); }
    void writeFirst(pugi::xml_node document, size_t n) const override
    {
        writeSection(document, std::vector<Record>(records.begin(), records.begin() + std::min(n, records.size())));
    }
    void takeOriginal() override { before = manager->records(); }
    int firstLoss() override
    {
        const std::vector<Record> now = manager->records();
        for (size_t i = 0; i < records.size(); ++i)
            if (i >= now.size() || i >= before.size() ||
                !sameAfterLoad(now[i], expectedAfterLoad(records[i], before[i]))) {
                // Both records as the file would hold them, read back and expected.
                if (i < now.size()) {
                    pugi::xml_document d;
                    writeSection(d, std::vector<Record>{now[i], expectedAfterLoad(records[i], before[i])});
                    std::printf("%s\n", serializeDocument(d).c_str());
                }
                return int(i);
            }
        return now.size() == records.size() ? -1 : int(records.size());
    }

    const char *kindName;
    Manager *manager;
    std::vector<Record> records, before;
};

std::vector<std::unique_ptr<Kind>> kinds(zelMainWindow &w, int count)
{
    void **t = w.layoutManager->managerTable;
    std::vector<std::unique_ptr<Kind>> all;
    all.push_back(std::make_unique<KindOf<zelFiducialWidgetManager, FiducialRecord>>(
        "fiducial", static_cast<zelFiducialWidgetManager *>(t[zelQLayoutManager::FiducialManager]), fiducialRecord,
        count));
    all.push_back(std::make_unique<KindOf<zelDistanceWidget3DManager, RulerRecord>>(
        "ruler", static_cast<zelDistanceWidget3DManager *>(t[zelQLayoutManager::DistanceManager]), rulerRecord, count));
    all.push_back(std::make_unique<KindOf<zelAngleWidget3DManager, AngleRecord>>(
        "angle", static_cast<zelAngleWidget3DManager *>(t[zelQLayoutManager::AngleManager]), angleRecord, count));
    all.push_back(std::make_unique<KindOf<zelLineWidgetManager, LineRecord>>(
        "line", static_cast<zelLineWidgetManager *>(t[zelQLayoutManager::LineManager]), lineRecord, count));
    all.push_back(std::make_unique<KindOf<zelContourWidgetManager, ContourRecord>>(
        "polyline", static_cast<zelContourWidgetManager *>(t[zelQLayoutManager::ContourManager]), contourRecord,
        count));
    all.push_back(std::make_unique<KindOf<zelCaptionWidgetManager, IndicatorRecord>>(
        "indicator", static_cast<zelCaptionWidgetManager *>(t[zelQLayoutManager::CaptionManager]), indicatorRecord,
        count));
    return all;
}

struct Bench
{
    zelMainWindow *window = nullptr;
    std::vector<std::unique_ptr<Kind>> kinds;
    std::string ours, bare, tenth, longPolyline;
    qvbench::Samples loadOurs, loadBare, saveOurs, saveBare, loadWhole, loadTenth, loadLong, renderRulers,
        deleteRulers, giveBack;

    void clearAll()
    {
        for (auto &k : kinds)
            k->clear();
        window->layoutManager->renderAllViews();
        qvbench::drainEvents();
    }
    // The managers' own record loaders and what loadMarkups does after them.
    bool loadFromRecords()
    {
        bool all = true;
        for (auto &k : kinds)
            all = k->loadFromRecords() && all;
        static_cast<zelMarkupManagerBase *>(window->layoutManager->managerTable[zelQLayoutManager::FiducialManager])
            ->renderAll();
        window->layoutManager->renderAllViews();
        for (int flag : {16, 128, 64, 32, 256, 512})
            window->updateProjectTree(flag);
        return all;
    }
    bool saveBareDocument() const
    {
        pugi::xml_document document;
        writeMetadata(document, "Quorvane Viewer", "1.0.1106", "BRELLIK", "example.org", markupsTimeNow());
        for (const auto &k : kinds)
            k->writeBare(document);
        if (!document.save_file(bare.c_str(), "\t", pugi::format_default, pugi::encoding_utf8))
            return false;
        const int fd = ::open(bare.c_str(), O_WRONLY);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
    // The tenth's file, as the bare save writes a document.
    bool writeTenth(size_t n) const
    {
        pugi::xml_document document;
        writeMetadata(document, "Quorvane Viewer", "1.0.1106", "BRELLIK", "example.org", markupsTimeNow());
        for (const auto &k : kinds)
            k->writeFirst(document, n);
        return document.save_file(tenth.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
    }
    // A file of one polyline of as many nodes as a polyline may hold.
    bool writeLongPolyline() const
    {
        ContourRecord r = contourRecord(0);
        r.nodes.clear();
        for (int k = 0; k < kMaxContourNodes; ++k)
            r.nodes.push_back({k * 0.01, std::sin(k * 0.01) * 20, (k % 100) * 0.1});
        pugi::xml_document document;
        writeMetadata(document, "Quorvane Viewer", "1.0.1106", "BRELLIK", "example.org", markupsTimeNow());
        writeSection(document, std::vector<ContourRecord>{r});
        return document.save_file(longPolyline.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
    }
    template <class F>
    bool timed(qvbench::Samples &into, F f)
    {
        qvbench::drainEvents();
        const auto t0 = qvbench::Clock::now();
        const bool ok = f();
        into.ms.push_back(qvbench::elapsedMs(t0));
        return ok;
    }
};

Bench g_bench;

// Each iteration times `first`, then `second` (the reported one), each from empty
// managers when `fromEmpty`.
template <class First, class Second>
void measurePairs(benchmark::State &state, bool fromEmpty, qvbench::Samples &firstMs, First first,
                  qvbench::Samples &secondMs, Second second)
{
    for (auto _ : state) {
        if (fromEmpty)
            g_bench.clearAll();
        bool ok = g_bench.timed(firstMs, first);
        if (fromEmpty)
            g_bench.clearAll();
        ok = g_bench.timed(secondMs, second) && ok;
        if (!ok) {
            state.SkipWithError("a step failed");
            return;
        }
        state.SetIterationTime(secondMs.ms.back() / 1000.0);
    }
}

bool loadFile(const std::string &path) { return g_bench.window->loadMarkups(QString::fromStdString(path)); }

void measureLoad(benchmark::State &state)
{
    measurePairs(state, true, g_bench.loadBare, [] { return g_bench.loadFromRecords(); }, g_bench.loadOurs,
                 [] { return loadFile(g_bench.ours); });
}

void measureGrowth(benchmark::State &state)
{
    measurePairs(state, true, g_bench.loadTenth, [] { return loadFile(g_bench.tenth); }, g_bench.loadWhole,
                 [] { return loadFile(g_bench.ours); });
}

void measureSave(benchmark::State &state)
{
    measurePairs(state, false, g_bench.saveBare, [] { return g_bench.saveBareDocument(); }, g_bench.saveOurs,
                 [] { return g_bench.window->saveMarkups(QString::fromStdString(g_bench.ours)); });
}

void measureLongPolyline(benchmark::State &state)
{
    for (auto _ : state) {
        g_bench.clearAll();
        if (!g_bench.timed(g_bench.loadLong, [] { return loadFile(g_bench.longPolyline); })) {
            state.SkipWithError("the load failed");
            return;
        }
        state.SetIterationTime(g_bench.loadLong.ms.back() / 1000.0);
    }
}

// 1000 rulers, all selected, in the views and the tree: one render of their
// views, then the dock's Delete Selected of all of them.
void measureDeleteSelected(benchmark::State &state)
{
    auto *rulers = static_cast<zelDistanceWidget3DManager *>(
        g_bench.window->layoutManager->managerTable[zelQLayoutManager::DistanceManager]);
    std::vector<RulerRecord> records;
    for (int i = 0; i < kDeletedRulers; ++i)
        records.push_back(rulerRecord(i));
    for (auto _ : state) {
        g_bench.clearAll();
        if (!rulers->loadRecords(records)) {
            state.SkipWithError("the rulers did not load");
            return;
        }
        rulers->setAllSelected(true);
        g_bench.window->updateProjectTree(128);
        rulers->renderAll();
        g_bench.timed(g_bench.renderRulers, [&] {
            rulers->renderAll();
            return true;
        });
        const bool deleted = g_bench.timed(g_bench.deleteRulers, [&] {
            QMetaObject::invokeMethod(g_bench.window->rulerPanel, "delete_selected_cb", Qt::DirectConnection);
            return rulers->groups.empty();
        });
        // The command gives the freed memory back once it is done (a zero timer):
        // timed apart, as the events after it.
        const auto idle = qvbench::Clock::now();
        qvbench::drainEvents();
        g_bench.giveBack.ms.push_back(qvbench::elapsedMs(idle));
        if (!deleted) {
            state.SkipWithError("the rulers were not deleted");
            return;
        }
        state.SetIterationTime(g_bench.deleteRulers.ms.back() / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool small = false, check = false;
    // --count N: N markups of each kind (a figure at a count the machine can run).
    int count = 0;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rulers") == 0 && i + 1 < argc)
            kDeletedRulers = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    argc = int(args.size());
    argv = args.data();
    qvbench::BenchSettings config;
    QTemporaryDir work;
    if (!config.isValid() || !work.isValid()) {
        std::cerr << "no temporary folder" << std::endl;
        return 2;
    }
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, small);
    qvbench::writeBenchMainWindowSettings();
    auto window = std::make_unique<zelMainWindow>();
    window->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Yes); };
    vtkObject::GlobalWarningDisplayOff();
    window->resize(1024, 768);
    window->show();
    qvbench::waitExposed(*window);

    if (count <= 0)
        count = small ? 20 : 200;
    g_bench.window = window.get();
    g_bench.kinds = kinds(*window, count);
    g_bench.ours = work.filePath("Markups.xml").toStdString();
    g_bench.bare = work.filePath("bare.xml").toStdString();
    g_bench.tenth = work.filePath("tenth.xml").toStdString();
    g_bench.longPolyline = work.filePath("long.xml").toStdString();
    const int tenth = std::max(1, count / 10);

    // Warm-up, and the file the loads read: made from the records, saved by the command.
    if (!g_bench.loadFromRecords() || !window->saveMarkups(QString::fromStdString(g_bench.ours)) ||
        !g_bench.writeTenth(size_t(tenth)) || !g_bench.writeLongPolyline()) {
        std::cerr << "the warm-up failed" << std::endl;
        return 2;
    }
    for (auto &k : g_bench.kinds)
        k->takeOriginal();
    g_bench.clearAll();
    const auto firstLoad = qvbench::Clock::now();
    if (!window->loadMarkups(QString::fromStdString(g_bench.ours))) {
        std::cerr << "the file did not load" << std::endl;
        return 2;
    }
    std::printf("one loadMarkups of %d markups of each kind: %.0f ms\n", count, qvbench::elapsedMs(firstLoad));
    std::fflush(stdout);
    bool lossless = true;
    for (auto &k : g_bench.kinds)
        if (int i = k->firstLoss(); i >= 0) {
            std::printf("%s %d: the values after save and load differ from the original\n", k->name(), i);
            lossless = false;
        }

    benchmark::RegisterBenchmark("load_records_then_loadMarkups", measureLoad)
        ->UseManualTime()->Iterations(kLongPairs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("loadMarkups_tenth_then_whole", measureGrowth)
        ->UseManualTime()->Iterations(kLongPairs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save_bare_then_saveMarkups", measureSave)
        ->UseManualTime()->Iterations(kPairs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("loadMarkups_long_polyline", measureLongPolyline)
        ->UseManualTime()->Iterations(kLongPairs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("render_then_delete_selected_rulers", measureDeleteSelected)
        ->UseManualTime()->Iterations(kLongPairs)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const double loadRatio = g_bench.loadOurs.median() / g_bench.loadBare.median();
    const double saveRatio = g_bench.saveOurs.median() / g_bench.saveBare.median();
    std::printf("%d markups of each of %zu kinds: load %.1f ms vs %.1f ms from records, ratio %.2f (target <= 1.3); "
                "save %.2f ms vs %.2f ms bare, ratio %.2f (target <= 1.5); lossless %s\n",
                count, g_bench.kinds.size(), g_bench.loadOurs.median(), g_bench.loadBare.median(), loadRatio,
                g_bench.saveOurs.median(), g_bench.saveBare.median(), saveRatio, lossless ? "yes" : "NO");
    const double growth = g_bench.loadWhole.median() / g_bench.loadTenth.median();
    std::printf("loadMarkups of %d of each kind %.1f ms vs %d of each kind %.1f ms, ratio %.2f (target <= 12)\n", count,
                g_bench.loadWhole.median(), tenth, g_bench.loadTenth.median(), growth);
    const size_t views = static_cast<zelMarkupManagerBase *>(
                             window->layoutManager->managerTable[zelQLayoutManager::ContourManager])
                             ->interactors.size();
    const double longPerView = g_bench.loadLong.median() / double(std::max<size_t>(1, views));
    std::printf("loadMarkups of one polyline of %d nodes %.1f ms, %.1f ms per view (target <= 250)\n",
                kMaxContourNodes, g_bench.loadLong.median(), longPerView);
    const double deleteRatio = g_bench.deleteRulers.median() / g_bench.renderRulers.median();
    std::printf("Delete Selected of %d rulers %.1f ms vs one render of their views %.1f ms, ratio %.2f (target <= 2); "
                "then the memory given back %.1f ms, with it %.2f\n",
                kDeletedRulers, g_bench.deleteRulers.median(), g_bench.renderRulers.median(), deleteRatio,
                g_bench.giveBack.median(), (g_bench.deleteRulers.median() + g_bench.giveBack.median()) /
                g_bench.renderRulers.median());
    std::fflush(stdout);
    g_bench.clearAll();
    g_bench.kinds.clear();
    window.reset();
    if (loadRatio > 1.3 || saveRatio > 1.5 || growth > 12 || longPerView > 250 || deleteRatio > 2 || !lossless) {
        std::cout << "A target was missed." << std::endl;
        return check ? 1 : 0;
    }
    return 0;
}
