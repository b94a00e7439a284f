// Installer download as the download panel runs it, against a bare Qt GET.
//
//   bench_download [--workdir DIR] [--small] [--check]
//
// A 64 MiB file of fixed pseudo-random bytes (8 MiB with --small) is served from
// disk by the tests' local HTTPS server on 127.0.0.1, in its own thread, with at
// most 1 MiB pending on the socket; its test CA is trusted in this process only.
// Eleven alternating pairs in one run, each from a trimmed heap with the peak RSS
// reset:
// - ours: BrelQFileDownloaderWidget (file mode into a fresh folder, streaming
//   SHA-256, statistics and bar on every progress report), timed from its
//   startDownload to its downloaded, then downloadedSha256() checked;
// - bare: QNetworkAccessManager::get with the identity encoding ours asks for, each
//   readyRead written to a QFile, to finished;
//   once more bounded throughout to the 1 MiB read buffer the downloader sets from
//   the first byte, as a reference row (no target).
// Each download (ours and bare alike) starts with the GUI thread busy for 200 ms,
// as a start-up or a heavy view would keep it, while Qt's network thread receives.
// Targets: median ours <= 1.15 x median bare; peak RSS growth of ours <= 16 MB
// (the body is streamed to disk, the reply bounded from its first byte). --check
// exits 1 when one misses.
#include "benchcommon.h"
#include "httpsserver.h"

#include "update/brelqfiledownloaderwidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <malloc.h>
#include <sys/resource.h>

using namespace BRELLIK_NAMESPACE;

namespace {

struct Run
{
    double seconds = 0.0;
    double mainCpuSeconds = 0.0; // this (the GUI) thread only: the part a download takes from the user
    double growthBytes = 0.0;
    bool ok = false;
};

void writeBody(const QString &path, qint64 size)
{
    if (QFileInfo(path).size() == size)
        return;
    QFile out(path + ".part");
    if (!out.open(QIODevice::WriteOnly))
        return;
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        auto *words = reinterpret_cast<std::uint64_t *>(chunk.data());
        for (int i = 0; i < chunk.size() / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            words[i] = x;
        }
        out.write(chunk);
    }
    out.close();
    QFile::remove(path);
    out.rename(path);
}

QString sha256Of(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// A fresh folder, a trimmed heap and a reset peak: returns the resident size to grow from.
long beginTurn(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    malloc_trim(0);
    qvbench::resetPeakRss();
    return qvbench::procStatusKb("VmRSS:");
}

double mainThreadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Keeps this thread from its events for 200 ms, as a busy GUI thread does.
void busyGuiThread()
{
    QElapsedTimer busy;
    busy.start();
    volatile unsigned spin = 0;
    while (busy.elapsed() < 200)
        spin = spin + 1;
}

double growth(long rssBeforeKb)
{
    return double(qvbench::procStatusKb("VmHWM:") - rssBeforeKb) * 1024.0;
}

Run ours(const QUrl &url, const QString &folder, const QString &expectedSha)
{
    const long before = beginTurn(folder);
    Run run;
    {
        BrelQFileDownloaderWidget panel;
        panel.targetFolderField()->setText(folder);
        panel.setUrl(url);
        QEventLoop loop;
        QElapsedTimer clock;
        double cpuStart = 0.0;
        QObject::connect(&panel, &BrelQFileDownloaderWidget::startDownload, [&clock, &cpuStart] {
            clock.start();
            cpuStart = mainThreadCpu();
            QTimer::singleShot(0, busyGuiThread);
        });
        QObject::connect(&panel, &BrelQFileDownloaderWidget::downloaded, &loop, [&loop, &run, &cpuStart] {
            run.mainCpuSeconds = mainThreadCpu() - cpuStart;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        panel.start();
        loop.exec();
        run.seconds = clock.isValid() ? clock.elapsed() / 1000.0 : 0.0;
        run.ok = !panel.downloadedFilePath().isEmpty() && panel.downloadedSha256() == expectedSha;
    }
    run.growthBytes = growth(before);
    QDir(folder).removeRecursively();
    return run;
}

// readBufferBytes > 0: the reply bounded as the downloader bounds its own (a reference row).
Run bare(const QUrl &url, const QString &folder, qint64 size, qint64 readBufferBytes = 0)
{
    const long before = beginTurn(folder);
    Run run;
    {
        QNetworkAccessManager manager;
        QFile out(folder + "/bare.bin");
        out.open(QIODevice::WriteOnly);
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = mainThreadCpu();
        // Asked as ours asks: nothing inflated on either side.
        QNetworkRequest request(url);
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply *reply = manager.get(request);
        if (readBufferBytes > 0)
            reply->setReadBufferSize(readBufferBytes);
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, busyGuiThread);
        loop.exec();
        out.write(reply->readAll());
        run.seconds = clock.elapsed() / 1000.0;
        run.mainCpuSeconds = mainThreadCpu() - cpuStart;
        out.close();
        run.ok = reply->error() == QNetworkReply::NoError && out.size() == size;
        delete reply;
    }
    run.growthBytes = growth(before);
    QDir(folder).removeRecursively();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qvbench::PlainArgs args;
    args.workdir = QDir::tempPath().toStdString() + "/qv-bench-download";
    if (!qvbench::parsePlainArgs(argc, argv, "bench_download", args))
        return 2;
    const std::string &workdir = args.workdir;
    const bool small = args.small, check = args.check;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QV_TEST_CERTS", QByteArray::fromStdString(workdir + "/certs"));
    QApplication app(argc, argv);
    app.setApplicationName("Quorvane Viewer");
    Q_INIT_RESOURCE(update);
    const QString work = QString::fromStdString(workdir);
    QDir().mkpath(work);
    if (QProcess::execute("sh", {QStringLiteral(QV_HTTPS_SUPPORT_DIR) + "/make-test-certs.sh", work + "/certs"}) != 0 ||
        !qvtest::HttpsServer::trustTestCa()) {
        std::cerr << "no test certificates (is openssl installed?)" << std::endl;
        return 1;
    }
    const qint64 size = small ? 8ll << 20 : 64ll << 20;
    const QString bodyPath = work + (small ? "/body8.bin" : "/body64.bin");
    std::cout << "Generating " << (size >> 20) << " MiB in " << workdir << " (once)..." << std::endl;
    writeBody(bodyPath, size);
    const QString expected = sha256Of(bodyPath);

    // The server lives in its own thread with its own event loop.
    qvtest::HttpsServerThread server;
    if (!server.listening()) {
        std::cerr << "the local server did not start" << std::endl;
        return 1;
    }
    qvtest::HttpsRoute route;
    route.filePath = bodyPath;
    server.server().setRoute("/files/installer.deb", route);
    const QUrl url = server.server().url("/files/installer.deb");

    std::vector<double> oursSeconds, bareSeconds, oursGrowth, bareGrowth, oursCpu, bareCpu, pairRatios, boundSeconds;
    const int pairs = 11;
    // One untimed warm-up of each: the first TLS set-up and page-cache fill.
    ours(url, work + "/ours", expected);
    bare(url, work + "/bare", size);
    for (int i = 0; i < pairs; ++i) {
        const Run a = ours(url, work + "/ours", expected);
        const Run b = bare(url, work + "/bare", size);
        const Run c = bare(url, work + "/bare", size, 1024 * 1024);
        if (!a.ok || !b.ok || !c.ok) {
            std::cerr << "a download failed (ours " << a.ok << ", bare " << b.ok << ")" << std::endl;
            return 1;
        }
        oursSeconds.push_back(a.seconds);
        bareSeconds.push_back(b.seconds);
        boundSeconds.push_back(c.seconds);
        oursGrowth.push_back(a.growthBytes);
        bareGrowth.push_back(b.growthBytes);
        oursCpu.push_back(a.mainCpuSeconds);
        bareCpu.push_back(b.mainCpuSeconds);
        pairRatios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0.0);
    }
    const double mOurs = qvbench::median(oursSeconds), mBare = qvbench::median(bareSeconds);
    const double ratio = mBare > 0 ? mOurs / mBare : 0.0;
    const double growthOurs = *std::max_element(oursGrowth.begin(), oursGrowth.end());
    const double mb = 1024.0 * 1024.0;
    std::printf("%-44s %10s %12s\n", "case", "median s", "peak RSS +MB");
    std::printf("%-44s %10.3f %12.1f\n", "ours: download panel (file mode, SHA-256)", mOurs,
                qvbench::median(oursGrowth) / mb);
    std::printf("%-44s %10.3f %12.1f\n", "bare: QNetworkAccessManager::get -> QFile", mBare,
                qvbench::median(bareGrowth) / mb);
    std::printf("ratio ours/bare %.3f (target <= 1.15); ours' largest peak RSS growth %.1f MB (target <= 16)\n",
                ratio, growthOurs / mb);
    // On a shared machine single pairs swing widely: their spread says how far to trust the ratio.
    std::sort(pairRatios.begin(), pairRatios.end());
    std::printf("ratio per pair: min %.3f, quartiles %.3f / %.3f / %.3f, max %.3f\n", pairRatios.front(),
                pairRatios[pairRatios.size() / 4], qvbench::median(pairRatios), pairRatios[pairRatios.size() * 3 / 4],
                pairRatios.back());
    // Not a target: a bare GET under the same 1 MiB read-buffer bound as ours.
    std::printf("reference: bare GET bounded to ours' 1 MiB read buffer throughout %.3f s (ours / it %.3f)\n",
                qvbench::median(boundSeconds), mOurs / qvbench::median(boundSeconds));
    std::printf("GUI-thread CPU per download (median): ours %.3f s, bare %.3f s\n", qvbench::median(oursCpu),
                qvbench::median(bareCpu));
    std::printf("throughput: ours %.1f MB/s, bare %.1f MB/s (%lld MiB, %d pairs)\n", size / mb / mOurs,
                size / mb / mBare, size >> 20, pairs);
    const bool met = ratio <= 1.15 && growthOurs <= 16.0 * mb;
    if (check && !met) {
        std::cerr << "target missed" << std::endl;
        return 1;
    }
    return 0;
}
