// The video export against the ffmpeg command line on the same show: ten
// 6000 x 4000 JPEGs at 5 s each with a WAV, 1080p, side by side in one
// run, taking turns; then the export's peak memory and the time from
// Cancel to the export stopped.
//
//   bench_export [rounds] [folder]   (folder: keep the generated photos there;
//                                     0 rounds: only Cancel to stopped)

#include "video/VideoExporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 10;
constexpr int kSecondsEach = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Something like a photo: soft gradients, shapes and grain, so the JPEG is
// as big and as slow to decode as a camera's.
bool writePhoto(const QString& path, int seed)
{
    if (QFileInfo(path).size() > 0)
        return true;
    QImage img(6000, 4000, QImage::Format_RGB32);
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            const double fx = x / 6000.0, fy = y / 4000.0;
            const int r = int(128 + 100 * std::sin(6 * fx + seed) + grain);
            const int g = int(128 + 90 * std::cos(5 * fy + seed * 0.7) + grain);
            const int b = int(128 + 80 * std::sin(4 * (fx + fy) + seed * 1.3) + grain);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img.save(path, "JPG", 92);
}

bool writeWav(const QString& path, int seconds)
{
    const int rate = 44100, frames = rate * seconds;
    QByteArray data(frames * 4, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const auto s = qint16(6000 * std::sin(2 * M_PI * 330.0 * i / rate));
        std::memcpy(data.data() + 4 * i, &s, 2);
        std::memcpy(data.data() + 4 * i + 2, &s, 2);
    }
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray file = "RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(rate)
                            + u32(rate * 4) + u16(4) + u16(16) + "data" + u32(quint32(data.size())) + data;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// A child process, timed, with its own peak memory.
Run runChild(const QStringList& args, bool quiet = true)
{
    std::vector<QByteArray> storage;
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMb = double(usage.ru_maxrss) / 1024.0;
    return r;
}

VideoShow benchShow(const QString& dir)
{
    VideoShow show;
    for (int i = 0; i < kPhotos; ++i)
        show.photos << dir + QStringLiteral("/photo%1.jpg").arg(i);
    show.music = dir + QStringLiteral("/music.wav");
    show.delayMs = kSecondsEach * 1000;
    show.title = QStringLiteral("Bench");
    return show;
}

struct QuietListener : VideoExportListener {
    void progress(double, double) override { }
    bool cancelRequested() override { return false; }
};

// The export alone, in a process of its own so its memory is its own.
int childExport(const QString& dir, const QString& out, int fadeMs)
{
    VideoExportOptions options;
    options.outputPath = out;
    options.crossFadeMs = fadeMs;
    QuietListener listener;
    VideoExporter exporter;
    const VideoExportResult r = exporter.run(benchShow(dir), options, listener);
    for (const QString& f : r.failures)
        std::fprintf(stderr, "%s\n", qPrintable(f));
    return r.outcome == VideoExportResult::Outcome::Written && QFileInfo(out).size() > 0 ? 0 : 1;
}

// Cancel pressed `after` ms into the export: how long until the export has
// stopped. The export asks between frames, so the time includes its wait
// for the next question.
struct CancelAfter : VideoExportListener {
    QElapsedTimer clock;
    const qint64 afterNs;
    explicit CancelAfter(int afterMs) : afterNs(qint64(afterMs) * 1000000) { clock.start(); }
    void progress(double, double) override { }
    bool cancelRequested() override { return clock.nsecsElapsed() >= afterNs; }
};

// Also how long until the work it abandoned has ended (the exporter waits
// for it when it is destroyed).
double cancelToStoppedMs(const QString& dir, const QString& out, VideoFormat format, int afterMs, bool* ok,
                         double* endedMs)
{
    VideoExportOptions options;
    options.outputPath = out;
    options.format = format;
    options.crossFadeMs = 1000;
    CancelAfter listener(afterMs);
    qint64 stopped;
    {
        VideoExporter exporter;
        const VideoExportResult r = exporter.run(benchShow(dir), options, listener);
        stopped = listener.clock.nsecsElapsed();
        *ok = r.outcome == VideoExportResult::Outcome::Cancelled && !QFileInfo::exists(out)
              && QDir(dir).entryList({QStringLiteral("*out.mp4*")}, QDir::Files | QDir::Hidden).isEmpty();
    }
    *endedMs = double(listener.clock.nsecsElapsed() - listener.afterNs) / 1e6;
    return double(stopped - listener.afterNs) / 1e6;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--export") {
        QCoreApplication app(argc, argv);
        return childExport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 3;
    QTemporaryDir temp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    QDir().mkpath(dir);
    std::fprintf(stderr, "bench_export: photos in %s\n", qPrintable(dir));
    for (int i = 0; i < kPhotos; ++i)
        if (!writePhoto(dir + QStringLiteral("/photo%1.jpg").arg(i), i)) {
            std::fprintf(stderr, "bench_export: cannot write the photos\n");
            return 1;
        }
    if (!writeWav(dir + QStringLiteral("/music.wav"), kPhotos * kSecondsEach)) {
        std::fprintf(stderr, "bench_export: cannot write the music\n");
        return 1;
    }
    QFile list(dir + QStringLiteral("/concat.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < kPhotos; ++i)
        list.write(QStringLiteral("file '%1/photo%2.jpg'\nduration %3\n").arg(dir).arg(i).arg(kSecondsEach).toUtf8());
    list.write(QStringLiteral("file '%1/photo%2.jpg'\n")
                   .arg(dir)
                   .arg(kPhotos - 1)
                   .toUtf8()); // the last duration counts only so
    list.close();

    const QString self = QCoreApplication::applicationFilePath();
    const QString out = dir + QStringLiteral("/out.mp4");
    const QStringList ffmpeg = {
        QStringLiteral("ffmpeg"),
        QStringLiteral("-y"),
        QStringLiteral("-v"),
        QStringLiteral("error"),
        QStringLiteral("-f"),
        QStringLiteral("concat"),
        QStringLiteral("-safe"),
        QStringLiteral("0"),
        QStringLiteral("-i"),
        list.fileName(),
        QStringLiteral("-i"),
        dir + QStringLiteral("/music.wav"),
        QStringLiteral("-vf"),
        QStringLiteral("scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,fps=30,"
                       "format=yuv420p"),
        QStringLiteral("-c:v"),
        QStringLiteral("libx264"),
        QStringLiteral("-preset"),
        QStringLiteral("veryfast"),
        QStringLiteral("-crf"),
        QStringLiteral("20"),
        QStringLiteral("-c:a"),
        QStringLiteral("aac"),
        QStringLiteral("-t"),
        QString::number(kPhotos * kSecondsEach),
        QStringLiteral("-movflags"),
        QStringLiteral("+faststart"),
        out};
    const QStringList cuts = {self, QStringLiteral("--export"), dir, out, QStringLiteral("0")};
    const QStringList fades = {self, QStringLiteral("--export"), dir, out, QStringLiteral("1000")};

    std::vector<double> tCli, tCut, tFade, memCut, memFade;
    double memCli = 0, sizeCli = 0, sizeCut = 0, sizeFade = 0;
    bool ok = true;
    auto fileMb = [&] { return double(QFileInfo(out).size()) / 1e6; };
    for (int r = 0; r < rounds; ++r) {
        // Taking turns, so a busy moment of the machine hits all three.
        const Run a = runChild(ffmpeg);
        sizeCli = fileMb();
        QFile::remove(out);
        const Run b = runChild(cuts, false);
        sizeCut = fileMb();
        QFile::remove(out);
        const Run c = runChild(fades, false);
        sizeFade = fileMb();
        QFile::remove(out);
        if (!a.ok || !b.ok || !c.ok) {
            std::fprintf(stderr, "bench_export: a run failed (command line %d, cuts %d, cross-fades %d)\n", a.ok, b.ok,
                         c.ok);
            ok = false;
            break;
        }
        tCli.push_back(a.seconds);
        tCut.push_back(b.seconds);
        tFade.push_back(c.seconds);
        memCli = std::max(memCli, a.peakMb);
        memCut.push_back(b.peakMb);
        memFade.push_back(c.peakMb);
        std::fprintf(stderr, "round %d: command line %.2f s, cuts %.2f s, cross-fades %.2f s\n", r + 1, a.seconds,
                     b.seconds, c.seconds);
    }
    if (!ok)
        return 1;

    // Cancel at different moments: while the first photos decode, while
    // still photos are written, in a cross-fade.
    // In 1080p and in 4K, where one frame takes longest.
    std::vector<double> cancels, ended;
    for (VideoFormat format : {VideoFormat::FullHd, VideoFormat::UltraHd})
        for (int afterMs : {50, 300, 700, 1200, 2000, 3000}) {
            bool cancelled = false;
            double endedMs = 0;
            cancels.push_back(cancelToStoppedMs(dir, out, format, afterMs, &cancelled, &endedMs));
            ended.push_back(endedMs);
            std::fprintf(stderr, "Cancel %s after %d ms: stopped in %.1f ms, work ended in %.1f ms\n",
                         format == VideoFormat::UltraHd ? "4K" : "1080p", afterMs, cancels.back(), endedMs);
            if (!cancelled) {
                std::fprintf(stderr, "bench_export: Cancel after %d ms did not cancel the export (or left a file)\n",
                             afterMs);
                return 1;
            }
        }
    const double cancelWorst = *std::max_element(cancels.begin(), cancels.end());
    auto printCancel = [&] {
        std::printf("%-34s %6.1fms %17s %8s %s   (median %.1f ms of %zu, 1080p and 4K)\n", "Cancel to stopped, worst",
                    cancelWorst, "", "<= 100ms", verdict(cancelWorst <= 100), median(cancels), cancels.size());
        std::printf("%-34s %6.1fms %17s %8s      (median %.1f ms: an encode in flight finishing unseen)\n",
                    "  ... to its last thread ended", *std::max_element(ended.begin(), ended.end()), "", "",
                    median(ended));
    };
    if (rounds == 0) {
        printCancel();
        return 0;
    }

    const double cli = median(tCli), cut = median(tCut), fade = median(tFade);
    const double peak =
        std::max(*std::max_element(memCut.begin(), memCut.end()), *std::max_element(memFade.begin(), memFade.end()));
    std::printf("bench_export: %d photos 6000x4000 at %d s, WAV music, 1080p; medians of %d rounds\n", kPhotos,
                kSecondsEach, rounds);
    std::printf("%-34s %9s %8s %9s %8s %s\n", "", "time", "file", "ratio", "goal", "");
    std::printf("%-34s %8.2fs %6.1fMB %9s\n", "ffmpeg command line (30 fps)", cli, sizeCli, "1.00");
    std::printf("%-34s %8.2fs %6.1fMB %8.2fx %8s %s\n", "export, cuts", cut, sizeCut, cut / cli, "<= 0.25x",
                verdict(cut / cli <= 0.25));
    std::printf("%-34s %8.2fs %6.1fMB %8.2fx %8s %s\n", "export, 1 s cross-fades", fade, sizeFade, fade / cli,
                "<= 0.50x", verdict(fade / cli <= 0.5));
    std::printf("%-34s %7.0fMB %17s %8s %s   (command line: %.0f MB)\n", "peak memory of the export", peak, "",
                "<= 300MB", verdict(peak <= 300), memCli);
    printCancel();
    return 0;
}
