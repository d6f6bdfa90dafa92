// The video export against the ffmpeg command line on the same show: ten
// detailed 6000 x 4000 JPEGs at 5 s each with a WAV, 1080p, side by side in
// one run, taking turns (cuts, cross-fades, a constant frame rate, moving
// photos against ffmpeg's zoompan); how sharp each photo's first frame is
// against ffmpeg's own scaling of the photo; the file sizes; the peak memory
// at 1080p and 4K; a long show of 300 small photos with and without music;
// and the time from Cancel to the export stopped.
//
//   bench_export [rounds] [folder] [parts]
//     folder: keep the generated photos there (they take a while to make);
//     parts: a comma list of cli, cuts, fades, cfr, motion, zoompan, long,
//     4k, cancel (default: all); 0 rounds: only Cancel to stopped.

#include "video/VideoExporter.h"
#include "viewer/core/ShowLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 10;
constexpr int kSecondsEach = 5;
constexpr int kLongPhotos = 300;
constexpr int kLongSecondsEach = 2;
const QSize kFrame(1920, 1080);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// A small deterministic random source, so every run draws the same photos.
struct Dice {
    quint32 state;
    quint32 next() { return state = state * 1664525u + 1013904223u; }
    int in(int from, int to) { return from + int(next() >> 8) % std::max(1, to - from); }
};

// Something like a detailed photo: "dead leaves", the model that camera
// sharpness charts use for natural detail. Discs of every size, many small
// and few large (as many of each size as natural scenes have), drawn over
// each other in colours that drift across the picture like a scene's, with
// a few lines of lettering and some grain. Sharp edges at every scale the
// video shows it at.
bool writePhoto(const QString& path, int seed, QSize size)
{
    if (QFileInfo(path).size() > 0)
        return true;
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(110, 120, 100));
    Dice dice{quint32(seed) * 2654435761u + 7};
    auto unit = [&] { return double(dice.next() >> 8) / double(1 << 24); };
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double rMin = size.width() / 2000.0, rMax = size.width() / 12.0;
    const double a = 1 / (rMin * rMin), b = 1 / (rMax * rMax);
    const int discs = int(double(size.width()) * size.height() / (12 * rMin * rMin));
    for (int i = 0; i < discs; ++i) {
        // Radius with a density falling as its cube.
        const double r = 1 / std::sqrt(a - unit() * (a - b));
        const double x = unit() * size.width(), y = unit() * size.height();
        const double fx = x / size.width(), fy = y / size.height();
        const int base[3] = {int(120 + 90 * std::sin(5 * fx + seed)), int(120 + 80 * std::cos(4 * fy + seed * 0.7)),
                             int(110 + 70 * std::sin(3 * (fx + fy) + seed * 1.3))};
        p.setBrush(QColor(std::clamp(base[0] + dice.in(-70, 70), 0, 255),
                          std::clamp(base[1] + dice.in(-70, 70), 0, 255),
                          std::clamp(base[2] + dice.in(-70, 70), 0, 255)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
    QFont font;
    for (int i = 0; i < 12; ++i) {
        font.setPixelSize(dice.in(size.height() / 200, size.height() / 40));
        p.setFont(font);
        p.setPen(QColor(dice.in(0, 256), dice.in(0, 256), dice.in(0, 256)));
        p.drawText(dice.in(0, size.width() * 3 / 4), dice.in(size.height() / 20, size.height()),
                   QStringLiteral("Summer by the lake, 2026"));
    }
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int grain = int(dice.next() >> 29) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return img.save(path, "JPG", 92);
}

bool writeWav(const QString& path, int seconds)
{
    if (QFileInfo(path).size() > 0)
        return true;
    // A chord and a little noise: closer to music for the AAC encoder than a
    // pure tone.
    const int rate = 44100, frames = rate * seconds;
    QByteArray data(frames * 4, Qt::Uninitialized);
    Dice dice{12345};
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double v = 2500 * std::sin(2 * M_PI * 220.0 * t) + 2000 * std::sin(2 * M_PI * 277.2 * t)
                         + 1500 * std::sin(2 * M_PI * 329.6 * t) + int(dice.next() >> 22) - 512;
        const auto l = qint16(v), r = qint16(v * 0.8);
        std::memcpy(data.data() + 4 * i, &l, 2);
        std::memcpy(data.data() + 4 * i + 2, &r, 2);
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
    std::fflush(stdout); // else the child writes it out again
    std::fflush(stderr);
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

QString photoPath(const QString& dir, int i)
{
    return dir + QStringLiteral("/photo%1.jpg").arg(i);
}

QString longPhotoPath(const QString& dir, int i)
{
    return dir + QStringLiteral("/long/small%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
}

VideoShow benchShow(const QString& dir, bool longShow, bool music)
{
    VideoShow show;
    for (int i = 0; i < (longShow ? kLongPhotos : kPhotos); ++i)
        show.photos << (longShow ? longPhotoPath(dir, i) : photoPath(dir, i));
    if (music)
        show.music = dir + QStringLiteral("/music.wav");
    show.delayMs = (longShow ? kLongSecondsEach : kSecondsEach) * 1000;
    show.title = QStringLiteral("Bench");
    return show;
}

struct QuietListener : VideoExportListener {
    void progress(double, double) override { }
    bool cancelRequested() override { return false; }
};

// The export alone, in a process of its own so its memory is its own:
// bench_export --export DIR OUT FADE_MS MOTION FRAME_RATE FORMAT SHOW
// (SHOW: photos, long, long-silent, short).
int childExport(const QStringList& a)
{
    const QString dir = a[2];
    VideoExportOptions options;
    options.outputPath = a[3];
    options.crossFadeMs = a[4].toInt();
    options.motion = a[5] == QLatin1String("zoom") ? VideoMotion::Zoom : VideoMotion::None;
    options.frameRate = a[6].toInt();
    options.format = a[7] == QLatin1String("4k") ? VideoFormat::UltraHd : VideoFormat::FullHd;
    const QString what = a[8];
    VideoShow show = benchShow(dir, what.startsWith(QLatin1String("long")), what != QLatin1String("long-silent"));
    if (what == QLatin1String("short"))
        show.delayMs = 2000;
    QuietListener listener;
    VideoExporter exporter;
    const VideoExportResult r = exporter.run(show, options, listener);
    for (const QString& f : r.failures)
        std::fprintf(stderr, "%s\n", qPrintable(f));
    return r.outcome == VideoExportResult::Outcome::Written && QFileInfo(options.outputPath).size() > 0 ? 0 : 1;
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
double cancelToStoppedMs(const QString& dir, const QString& out, VideoFormat format, VideoMotion motion, int afterMs,
                         bool* ok, double* endedMs)
{
    VideoExportOptions options;
    options.outputPath = out;
    options.format = format;
    options.crossFadeMs = 1000;
    options.motion = motion;
    CancelAfter listener(afterMs);
    qint64 stopped;
    {
        VideoExporter exporter;
        const VideoExportResult r = exporter.run(benchShow(dir, false, true), options, listener);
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

// Where the album shows a photo of that size in the frame.
QRect placeOf(QSize photo)
{
    const orv::Rect box = orv::layout::photoBox({kFrame.width(), kFrame.height()});
    const orv::Rect fit = orv::layout::fitPhoto({photo.width(), photo.height()}, {box.w, box.h});
    return {box.x + fit.x, box.y + fit.y, fit.w, fit.h};
}

// ffmpeg's filters for a photo scaled (lanczos, as a picture: in RGB) to
// its place in the album's frame, on black: the part inside the frame,
// padded to the frame.
QString placeFilter(QSize photo)
{
    const QRect place = placeOf(photo);
    const QRect seen = place.intersected(QRect(QPoint(0, 0), kFrame));
    return QStringLiteral("format=rgb24,scale=%1:%2:flags=lanczos,crop=%3:%4:%5:%6,pad=%7:%8:%9:%10:black")
        .arg(place.width())
        .arg(place.height())
        .arg(seen.width())
        .arg(seen.height())
        .arg(seen.x() - place.x())
        .arg(seen.y() - place.y())
        .arg(kFrame.width())
        .arg(kFrame.height())
        .arg(seen.x())
        .arg(seen.y());
}

// Into the video's colours: BT.709, video range, 4:2:0.
const char* const kToVideoColours = "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";

QByteArray ffmpegErrors(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    p.waitForFinished(-1);
    return p.readAllStandardError();
}

// SSIM of the video's frame at `seconds` against the photo scaled by
// ffmpeg into its place, compared in the video's own colours (BT.709,
// video range, 4:2:0).
double firstFrameSsim(const QString& video, double seconds, const QString& photo, const QString& reference)
{
    if (!QFileInfo::exists(reference)
        && !ffmpegErrors({"-v", "error", "-y", "-i", photo, "-vf", placeFilter(QImage(photo).size()), "-frames:v", "1",
                          reference})
                .isEmpty())
        return 0;
    const QByteArray said = ffmpegErrors({"-i", video, "-i", reference, "-lavfi",
                                          QStringLiteral("[0:v]fps=30,select='eq(n\\,%1)'[v];[1:v]%2[r];[v][r]ssim")
                                              .arg(qRound(seconds * 30))
                                              .arg(QLatin1String(kToVideoColours)),
                                          "-f", "null", "-"});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(QString::fromUtf8(said));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

struct Figures {
    std::vector<double> seconds;
    double peakMb = 0;
    double fileMb = 0;
    void add(const Run& r, double mb)
    {
        seconds.push_back(r.seconds);
        peakMb = std::max(peakMb, r.peakMb);
        fileMb = mb;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 9 && QByteArray(argv[1]) == "--export") {
        QCoreApplication app(argc, argv);
        return childExport(app.arguments());
    }
    // Lettering on the photos needs fonts, and so a (screenless) GUI.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 3;
    QTemporaryDir temp;
    const QString dir = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const QStringList parts =
        argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','))
                 : QStringList{"cli", "cuts", "fades", "cfr", "motion", "zoompan", "long", "4k", "cancel"};
    auto wanted = [&](const char* part) { return parts.contains(QLatin1String(part)); };
    QDir().mkpath(dir + QStringLiteral("/long"));
    const double loadBefore = loadAverage();
    std::fprintf(stderr, "bench_export: photos in %s (load average %.1f)\n", qPrintable(dir), loadBefore);
    for (int i = 0; i < kPhotos; ++i)
        if (!writePhoto(photoPath(dir, i), i, QSize(6000, 4000))) {
            std::fprintf(stderr, "bench_export: cannot write the photos\n");
            return 1;
        }
    if (wanted("long"))
        for (int i = 0; i < kLongPhotos; ++i)
            if (!writePhoto(longPhotoPath(dir, i), 100 + i, QSize(800, 600))) {
                std::fprintf(stderr, "bench_export: cannot write the small photos\n");
                return 1;
            }
    if (!writeWav(dir + QStringLiteral("/music.wav"), kPhotos * kSecondsEach)) {
        std::fprintf(stderr, "bench_export: cannot write the music\n");
        return 1;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString out = dir + QStringLiteral("/out.mp4");
    const QString place = placeFilter(QSize(6000, 4000));
    const QString fitSize =
        QStringLiteral("%1x%2").arg(placeOf(QSize(6000, 4000)).width()).arg(placeOf(QSize(6000, 4000)).height());
    // x264 as ffmpeg's users know it, and the sound at our bit rate: the
    // file sizes compare the pictures.
    const QStringList encodeLikeUs = {"-c:v",
                                      "libx264",
                                      "-preset",
                                      "veryfast",
                                      "-crf",
                                      "20",
                                      "-colorspace",
                                      "bt709",
                                      "-color_primaries",
                                      "bt709",
                                      "-color_trc",
                                      "bt709",
                                      "-color_range",
                                      "tv",
                                      "-c:a",
                                      "aac",
                                      "-b:a",
                                      "192k",
                                      "-t",
                                      QString::number(kPhotos * kSecondsEach),
                                      "-movflags",
                                      "+faststart",
                                      out};
    // The photos one a time, each for its 5 s, at 30 frames a second.
    const QStringList cli = QStringList{"ffmpeg",     "-y",
                                        "-v",         "error",
                                        "-framerate", QStringLiteral("1/%1").arg(kSecondsEach),
                                        "-i",         dir + "/photo%d.jpg",
                                        "-i",         dir + "/music.wav",
                                        "-vf",        place + "," + QLatin1String(kToVideoColours) + ",fps=30"}
                            + encodeLikeUs;
    // The same with zoompan: a zoom to 1.2, in and out by turns, drawn from
    // the photo at its full size so that it moves without stair-steps.
    const int frames = 30 * kSecondsEach;
    const QString t = QStringLiteral("((on-in*%1)/%1)").arg(frames);
    const QString zoompan =
        QStringLiteral("zoompan=z='if(mod(in,2),pow(1.2,1-%1),pow(1.2,%1))':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':"
                       "d=%2:s=%3:fps=30,")
            .arg(t)
            .arg(frames)
            .arg(fitSize)
        + "format=rgb24," + place.section(',', 2) + "," + QLatin1String(kToVideoColours);
    const QStringList zoompanCli = QStringList{"ffmpeg",     "-y",
                                               "-v",         "error",
                                               "-framerate", QStringLiteral("1/%1").arg(kSecondsEach),
                                               "-i",         dir + "/photo%d.jpg",
                                               "-i",         dir + "/music.wav",
                                               "-vf",        zoompan}
                                   + encodeLikeUs;
    auto ours = [&](int fadeMs, const char* motion, int rate, const char* format = "1080p",
                    const char* show = "photos") {
        return QStringList{self,   "--export", dir, out, QString::number(fadeMs), motion, QString::number(rate),
                           format, show};
    };
    std::printf("The ffmpeg command lines (%s is the photos' folder):\n  %s\n  %s\n\n", qPrintable(dir),
                qPrintable(cli.join(' ')), qPrintable(zoompanCli.join(' ')));

    std::map<QString, Figures> figures;
    bool ok = true;
    auto fileMb = [&] { return double(QFileInfo(out).size()) / 1e6; };
    double ssimWorst = 1, ssimMedian = 0;
    for (int r = 0; r < rounds && ok; ++r) {
        // Taking turns, so a busy moment of the machine hits all of them.
        const struct {
            const char* name;
            QStringList args;
            bool quiet;
        } runs[] = {{"cli", cli, true},
                    {"cuts", ours(0, "none", 0), false},
                    {"fades", ours(1000, "none", 0), false},
                    {"cfr", ours(0, "none", 30), false},
                    {"motion", ours(1000, "zoom", 0), false},
                    {"zoompan", zoompanCli, true},
                    {"long", ours(0, "none", 0, "1080p", "long"), false},
                    {"long-silent", ours(0, "none", 0, "1080p", "long-silent"), false},
                    {"4k", ours(1000, "none", 0, "4k", "short"), false},
                    {"4k-motion", ours(1000, "zoom", 0, "4k", "short"), false}};
        QStringList line;
        for (const auto& run : runs) {
            const QString name = QString::fromLatin1(run.name);
            if (!wanted(qPrintable(name.section('-', 0, 0))))
                continue;
            QFile::remove(out);
            const Run result = runChild(run.args, run.quiet);
            if (!result.ok) {
                std::fprintf(stderr, "bench_export: %s failed\n", run.name);
                ok = false;
                break;
            }
            figures[name].add(result, fileMb());
            line << QStringLiteral("%1 %2 s").arg(name).arg(result.seconds, 0, 'f', 2);
            if (name == QLatin1String("cuts") && r == 0) {
                // How sharp each photo is from its first frame.
                std::vector<double> ssims;
                for (int i = 0; i < kPhotos; ++i)
                    ssims.push_back(firstFrameSsim(out, i * kSecondsEach, photoPath(dir, i),
                                                   dir + QStringLiteral("/reference%1.png").arg(i)));
                ssimWorst = *std::min_element(ssims.begin(), ssims.end());
                ssimMedian = median(ssims);
            }
        }
        std::fprintf(stderr, "round %d: %s\n", r + 1, qPrintable(line.join(", ")));
    }
    QFile::remove(out);
    if (!ok)
        return 1;

    if (rounds > 0) {
        auto time = [&](const char* name) { return median(figures[QString::fromLatin1(name)].seconds); };
        auto has = [&](const char* name) { return figures.count(QString::fromLatin1(name)) > 0; };
        std::printf("bench_export: %d detailed photos 6000x4000 at %d s, WAV music, 1080p; medians of %d rounds;\n"
                    "load average %.1f before, %.1f after (2 cores)\n",
                    kPhotos, kSecondsEach, rounds, loadBefore, loadAverage());
        std::printf("%-36s %9s %8s %8s %9s %10s %s\n", "", "time", "file", "memory", "ratio", "goal", "");
        auto row = [&](const char* name, const char* caption, const char* against, double goal) {
            if (!has(name))
                return;
            const Figures& f = figures[QString::fromLatin1(name)];
            const double ref = has(against) ? time(against) : 0;
            if (goal > 0 && ref > 0)
                std::printf("%-36s %8.2fs %6.1fMB %6.0fMB %8.2fx %9s %s\n", caption, time(name), f.fileMb, f.peakMb,
                            time(name) / ref, qPrintable(QStringLiteral("<= %1x").arg(goal, 0, 'f', 2)),
                            verdict(time(name) / ref <= goal));
            else
                std::printf("%-36s %8.2fs %6.1fMB %6.0fMB\n", caption, time(name), f.fileMb, f.peakMb);
        };
        row("cli", "ffmpeg command line (30 fps)", "", 0);
        row("cuts", "export, cuts", "cli", 0.25);
        row("fades", "export, 1 s cross-fades", "cli", 0.5);
        row("cfr", "export, constant 30 fps", "cli", 0.5);
        row("zoompan", "ffmpeg command line with zoompan", "", 0);
        row("motion", "export, zoom and pan, 1 s fades", "zoompan", 0.5);
        if (has("cuts") && has("cli")) {
            const double size = figures["cuts"].fileMb / figures["cli"].fileMb;
            std::printf("%-36s %27s %8.2fx %9s %s\n", "file size, cuts / command line", "", size, "<= 1.00x",
                        verdict(size <= 1.0));
            std::printf("%-36s %27s %9.4f %9s %s   (median %.4f of %d photos)\n", "SSIM of each photo's first frame",
                        "worst", ssimWorst, ">= 0.99", verdict(ssimWorst >= 0.99), ssimMedian, kPhotos);
        }
        double peak1080 = 0;
        for (const char* name : {"cuts", "fades", "cfr", "motion", "long", "long-silent"})
            if (has(name))
                peak1080 = std::max(peak1080, figures[QString::fromLatin1(name)].peakMb);
        if (peak1080 > 0)
            std::printf("%-36s %27.0fMB %9s %10s %s   (command line: %.0f MB)\n", "peak memory at 1080p, worst",
                        peak1080, "", "<= 300MB", verdict(peak1080 <= 300), has("cli") ? figures["cli"].peakMb : 0.0);
        if (has("4k")) {
            const double peak4k = std::max(figures["4k"].peakMb, has("4k-motion") ? figures["4k-motion"].peakMb : 0.0);
            std::printf("%-36s %27.0fMB %9s %10s %s   (fades %.0f MB, zoom and pan %.0f MB)\n",
                        "peak memory at 4K, worst", peak4k, "", "<= 600MB", verdict(peak4k <= 600),
                        figures["4k"].peakMb, has("4k-motion") ? figures["4k-motion"].peakMb : 0.0);
        }
        if (has("long") && has("long-silent")) {
            std::printf("\n%d small photos at %d s, 1080p, cuts:\n", kLongPhotos, kLongSecondsEach);
            row("long-silent", "export without music", "", 0);
            row("long", "export with music (looped)", "long-silent", 1.5);
        }
    }

    if (!wanted("cancel"))
        return 0;
    // Cancel at different moments: while the first photos decode, while
    // still photos are written, in a cross-fade; in 1080p and in 4K, where
    // one frame takes longest, still and moving.
    std::vector<double> cancels, ended;
    for (VideoFormat format : {VideoFormat::FullHd, VideoFormat::UltraHd})
        for (VideoMotion motion : {VideoMotion::None, VideoMotion::Zoom})
            for (int afterMs : {50, 700, 2000, 3000}) {
                bool cancelled = false;
                double endedMs = 0;
                cancels.push_back(cancelToStoppedMs(dir, out, format, motion, afterMs, &cancelled, &endedMs));
                ended.push_back(endedMs);
                std::fprintf(stderr, "Cancel %s%s after %d ms: stopped in %.1f ms, work ended in %.1f ms\n",
                             format == VideoFormat::UltraHd ? "4K" : "1080p",
                             motion == VideoMotion::Zoom ? " zoom" : "", afterMs, cancels.back(), endedMs);
                if (!cancelled) {
                    std::fprintf(stderr,
                                 "bench_export: Cancel after %d ms did not cancel the export (or left a file)\n",
                                 afterMs);
                    return 1;
                }
            }
    const double cancelWorst = *std::max_element(cancels.begin(), cancels.end());
    std::printf("%-36s %6.1fms %20s %10s %s   (median %.1f ms of %zu, 1080p and 4K)\n", "Cancel to stopped, worst",
                cancelWorst, "", "<= 100ms", verdict(cancelWorst <= 100), median(cancels), cancels.size());
    std::printf("%-36s %6.1fms %20s %10s      (median %.1f ms: an encode in flight finishing unseen)\n",
                "  ... to its last thread ended", *std::max_element(ended.begin(), ended.end()), "", "", median(ended));
    return 0;
}
