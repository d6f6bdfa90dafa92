// The viewer on an album of 24-megapixel JPEGs on the test display
// (1920 x 1080): show tick to painted photo, start to first photo and the
// program's peak memory, and an arrow key held down (from the last press to
// the right photo painted), read from the real program; decoding at the
// shown size against Qt's scaled read and against libjpeg-turbo's entropy
// decoding alone (the floor), each way of decoding with its quality beside
// it; hostile JPEGs through the decoder the Qt viewer used (QImageReader)
// and through ours, each in a child process.
//
//   bench_viewer [photos] [--held]   (needs DISPLAY; scripts/test's Xvfb or your own)
// --held: only the held arrow key. ORV_VIEWER_BESIDE=<another viewer>: that
// one is held too, in turns with this build's, and the two set side by side.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <vector>

#include <jpeglib.h>

#include "BenchTiming.h"
#include "HostileJpeg.h"
#include "JpegWriter.h"
#include "ScreenBoxes.h"
#include "ShowLayout.h"
#include "SurfaceDecoder.h"

namespace {

const QSize kPhoto(6000, 4000);
const orv::Size kScreen{1920, 1080};

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// src<seed>.jpg as Qt writes it and cam<seed>.jpg, the same picture with a
// restart marker every row of blocks, in folder.
void makePhoto(const QString& folder, int seed)
{
    QImage img(kPhoto, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / img.width() + n + seed * 40) & 255, (y * 255 / img.height() + n) & 255,
                           ((x + y) / 40 + n) & 255);
        }
    }
    img.save(folder + QString("/src%1.jpg").arg(seed), "JPG", 90);
    QFile cam(folder + QString("/cam%1.jpg").arg(seed));
    if (cam.open(QIODevice::WriteOnly))
        cam.write(JpegWriter::encode(img));
}

// Child: decode one file the old way or ours, print milliseconds and result.
int decodeChild(const QString& how, const QString& path)
{
    const orv::Rect box = orv::layout::photoBox(kScreen);
    QElapsedTimer t;
    t.start();
    bool ok;
    if (how == "qt") {
        // What the Qt viewer did: a scaled, auto-rotated read.
        QImageReader r(path);
        r.setAutoTransform(true);
        const QSize s = r.size();
        if (s.isValid()) {
            const orv::Rect f = orv::layout::fitPhoto({s.width(), s.height()}, {box.w, box.h});
            r.setScaledSize(QSize(f.w, f.h));
        }
        ok = !r.read().isNull();
    } else {
        orv::DecodedSurface d = orv::decodeSurface(path.toStdString(), orv::Fit::Box, {box.w, box.h});
        ok = d.surface != nullptr;
        SDL_FreeSurface(d.surface);
    }
    // VmHWM, not ru_maxrss: that one keeps the parent's peak across exec.
    long peak = -1;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("VmHWM:"))
                peak = l.mid(6).trimmed().split(' ').first().toLong() / 1024;
    std::printf("%.1f %s %ld\n", double(t.nsecsElapsed()) / 1e6, ok ? "decoded" : "refused", peak);
    return 0;
}

// Entropy decoding only: every coefficient read, none turned into pixels.
// held: libjpeg's jpeg_read_coefficients, which keeps them all; else
// streamed: libjpeg-turbo skips rows by entropy decoding their blocks and
// dropping them, and only the last row is made into pixels.
void entropyDecode(const std::string& jpeg, bool held)
{
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&c, TRUE);
    if (held) {
        jpeg_read_coefficients(&c);
    } else {
        c.scale_num = 1;
        c.scale_denom = 8;
        jpeg_start_decompress(&c);
        jpeg_skip_scanlines(&c, c.output_height - 1);
        std::vector<JSAMPLE> row(size_t(c.output_width) * size_t(c.output_components));
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

// Takes the surface.
QImage toImage(SDL_Surface* s)
{
    if (!s)
        return {};
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    QImage img = QImage(static_cast<const uchar*>(c->pixels), c->w, c->h, c->pitch, QImage::Format_ARGB32)
                     .convertToFormat(QImage::Format_RGB32);
    SDL_FreeSurface(c);
    SDL_FreeSurface(s);
    return img;
}

// Difference from a reference picture: PSNR over all channels, largest error.
struct Quality {
    double squares = 0;
    double samples = 0;
    int maxError = 0;
    void add(const QImage& want, const QImage& got)
    {
        if (want.size() != got.size()) {
            maxError = 255;
            samples += 1;
            squares += 255.0 * 255.0;
            return;
        }
        for (int y = 0; y < want.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(want.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(got.constScanLine(y));
            for (int x = 0; x < want.width(); ++x)
                for (int d : {qRed(a[x]) - qRed(b[x]), qGreen(a[x]) - qGreen(b[x]), qBlue(a[x]) - qBlue(b[x])}) {
                    squares += double(d) * d;
                    maxError = std::max(maxError, std::abs(d));
                }
            samples += 3.0 * want.width();
        }
    }
    double psnr() const { return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * samples / squares); }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Medians of a decode: wall time, and the processor time of its busiest
// core (what the wall time comes to on an idle machine with two free cores).
struct Timing {
    double wall = -1, cpu = -1;
};

// Decoding each of four photos (pattern: %1 the number) to its shown size:
// the entropy floor, Qt's scaled read, and each way of ours with its
// quality against a full-size decode reduced the same way.
void decodeTable(const char* title, const QString& pattern, bool everyWay)
{
    const orv::Rect box = orv::layout::photoBox(kScreen);
    const orv::Rect fit = orv::layout::fitPhoto({kPhoto.width(), kPhoto.height()}, {box.w, box.h});
    std::vector<std::string> files;
    std::vector<std::string> data;
    for (int i = 0; i < 4; ++i) {
        files.push_back(pattern.arg(i).toStdString());
        QFile f(QString::fromStdString(files.back()));
        f.open(QIODevice::ReadOnly);
        data.push_back(f.readAll().toStdString());
    }
    // work(i) decodes photo i and answers the second core's processor time.
    auto eachPhoto = [&](const std::function<double(size_t)>& work) {
        std::vector<double> wall, cpu;
        for (int round = 0; round < 3 * int(files.size()); ++round) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            const double second = work(size_t(round) % files.size());
            cpu.push_back(std::max(threadCpuMs() - cpu0, second));
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        return Timing{median(wall), median(cpu)};
    };
    // The floor: entropy decoding the whole file, which no scale avoids.
    const Timing entropy = eachPhoto([&](size_t i) {
        entropyDecode(data[i], false);
        return 0.0;
    });
    const Timing coefficients = everyWay ? eachPhoto([&](size_t i) {
        entropyDecode(data[i], true);
        return 0.0;
    })
                                         : Timing{};
    const Timing viaQt = eachPhoto([&](size_t i) {
        QImageReader r(QString::fromStdString(files[i]));
        r.setScaledSize(QSize(fit.w, fit.h));
        r.read();
        return 0.0;
    });

    struct Way {
        const char* name;
        orv::DecodeOptions options;
        bool convertAfter = false; // to the window's format, as the viewer did
    };
    std::vector<Way> ways;
    Way w{"DCT scale covering the box, reduced", {}};
    ways.push_back(w);
    if (everyWay) {
        w = {"one DCT scale smaller, enlarged", {}};
        w.options.jpeg.scaleSteps = 1;
        ways.push_back(w);
        w = {"covering, JDCT_IFAST", {}};
        w.options.jpeg.fastIdct = true;
        ways.push_back(w);
        w = {"covering, merged upsampling", {}};
        w.options.jpeg.fancyUpsampling = false;
        ways.push_back(w);
        w = {"covering, then converted to the window's format", {}, true};
        ways.push_back(w);
        w = {"covering, straight into the window's format", {}};
        w.options.format = SDL_PIXELFORMAT_RGB888;
        ways.push_back(w);
    }
    w = {"the viewer's: window format, two cores", {}};
    w.options.format = SDL_PIXELFORMAT_RGB888;
    w.options.threads = 2;
    ways.push_back(w);

    orv::DecodeOptions full;
    full.jpeg.scaleSteps = -8;
    std::vector<QImage> reference;
    for (const std::string& f : files)
        reference.push_back(toImage(orv::decodeSurface(f, orv::Fit::Box, {box.w, box.h}, full).surface));
    Quality qt;
    for (size_t i = 0; i < files.size(); ++i) {
        QImageReader r(QString::fromStdString(files[i]));
        r.setScaledSize(QSize(fit.w, fit.h));
        qt.add(reference[i], r.read().convertToFormat(QImage::Format_RGB32));
    }

    std::printf("\n24 MP photos %s (%.1f MB), decoded to %dx%d\n", title, double(data[0].size()) / 1e6, fit.w, fit.h);
    std::printf("%-48s %8s %8s %7s %7s %7s %5s\n", "(medians of 12)", "wall ms", "cpu ms", "x Qt", "x floor", "PSNR dB",
                "max");
    auto row = [&](const char* name, const Timing& t, const Quality* q) {
        std::printf("%-48s %8.1f %8.1f %7.2f %7.2f", name, t.wall, t.cpu, t.cpu / viaQt.cpu, t.cpu / entropy.cpu);
        if (q)
            std::printf(" %7.1f %5d", q->psnr(), q->maxError);
        std::printf("\n");
    };
    row("floor: entropy decoding alone (streamed)", entropy, nullptr);
    if (everyWay)
        row("floor: jpeg_read_coefficients (holds all of it)", coefficients, nullptr);
    row("Qt scaled read (QImageReader)", viaQt, &qt);
    if (everyWay)
        row("plain: full decode + scale", eachPhoto([&](size_t i) {
                SDL_Surface* whole = orv::decodeSurface(files[i], orv::Fit::Natural, {}).surface;
                SDL_FreeSurface(orv::scaleSurface(whole, fit.w, fit.h));
                SDL_FreeSurface(whole);
                return 0.0;
            }),
            nullptr);
    Timing chosen;
    const char* split = "";
    for (const Way& way : ways) {
        const Timing t = eachPhoto([&](size_t i) {
            orv::DecodedSurface d = orv::decodeSurface(files[i], orv::Fit::Box, {box.w, box.h}, way.options);
            if (way.convertAfter && d.surface) {
                SDL_Surface* c = SDL_ConvertSurfaceFormat(d.surface, SDL_PIXELFORMAT_RGB888, 0);
                SDL_FreeSurface(d.surface);
                d.surface = c;
            }
            SDL_FreeSurface(d.surface);
            return d.secondCoreMs;
        });
        Quality q;
        for (size_t i = 0; i < files.size(); ++i) {
            const orv::DecodedSurface d = orv::decodeSurface(files[i], orv::Fit::Box, {box.w, box.h}, way.options);
            split = d.split == orv::Split::Restart ? "two halves at once, from a restart marker"
                    : d.split == orv::Split::Skip  ? "the second core entropy-decodes past the upper half"
                                                   : "one core";
            q.add(reference[i], toImage(d.surface));
        }
        row(way.name, t, &q);
        chosen = t;
    }
    std::printf("goal: the viewer's decode <= 0.50 x Qt: %.2f x Qt on the busiest core, %.2f x in wall time here "
                "(%s)\n",
                chosen.cpu / viaQt.cpu, chosen.wall / viaQt.wall, split);
}

// The album's viewer, telling what reaches the screen when (ORV_VIEWER_TRACE).
void startViewer(QProcess& v, const QString& root, const QString& program = "viewer")
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORV_VIEWER_TRACE", "1");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    v.setProcessEnvironment(env);
    v.start(root + program, {});
    v.waitForStarted();
}

struct ChildResult {
    double ms = -1;
    QString outcome;
    long peakMiB = 0;
};

ChildResult runChild(const QString& self, const QString& how, const QString& path, int timeoutMs)
{
    QProcess p;
    p.start(self, {"--decode", how, path});
    ChildResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.outcome = QString("still decoding after %1 s, killed").arg(timeoutMs / 1000);
    } else {
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
        r.ms = out.value(0).toDouble();
        r.outcome = out.value(1).trimmed();
        r.peakMiB = out.value(2).trimmed().toLong();
    }
    if (r.ms < 0)
        r.peakMiB = -1; // killed before it could say

    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    if (argc == 4 && QByteArray(argv[1]) == "--decode")
        return decodeChild(argv[2], argv[3]);
    if (argc == 3 && QByteArray(argv[1]) == "--make") {
        for (int i = 0; i < 4; ++i)
            makePhoto(QString::fromLocal8Bit(argv[2]), i);
        return 0;
    }
    const bool heldOnly = app.arguments().contains("--held");
    const int photos = argc > 1 && argv[1][0] != '-' ? std::max(3, atoi(argv[1])) : 20;
    const QString bin = QStringLiteral(ORV_BIN_DIR);

    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    QDir().mkpath(root + "Images");
    if (QProcess::execute(self, {"--make", dir.path()}) != 0)
        return 1;
    QByteArray list;
    for (int i = 0; i < photos; ++i) {
        QFile::copy(root + QString("src%1.jpg").arg(i % 4), root + QString("Images/img%1.jpg").arg(i));
        list += QString("img%1.jpg\r\n").arg(i).toUtf8();
    }
    {
        QFile f(root + "imglist.txt");
        f.open(QIODevice::WriteOnly);
        f.write(list);
        QFile c(root + "viewcfg.ini");
        c.open(QIODevice::WriteOnly);
        c.write("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=1000\r\n");
    }
    for (const char* f : {"viewer", "liborvsound.so", "libSDL2-2.0.so.0"}) {
        QFile::copy(bin + "/" + f, root + f);
        QFile::setPermissions(root + f, QFile::permissions(bin + "/" + f));
    }

    // The real program, one photo a second.
    std::vector<double> ticks;
    double firstPhoto = -1;
    long viewerPeak = -1;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("no DISPLAY: the program figures are left out\n");
    } else if (!heldOnly) {
        QProcess v;
        startViewer(v, root);
        QString err;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < (photos + 3) * 1000 && ticks.size() < size_t(photos)) {
            v.waitForReadyRead(100);
            err += QString::fromUtf8(v.readAllStandardError());
            ticks.clear();
            for (const QString& l : err.split('\n')) {
                const QStringList f = l.split(' ');
                if (f.value(2) == "tick-to-painted")
                    ticks.push_back(f.value(3).toDouble());
                if (firstPhoto < 0 && f.value(2) == "photo")
                    firstPhoto = f.value(1).toDouble();
            }
        }
        QFile status(QString("/proc/%1/status").arg(v.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& l : status.readAll().split('\n'))
                if (l.startsWith("VmHWM:"))
                    viewerPeak = l.mid(6).trimmed().split(' ').first().toLong() / 1024;
        v.kill();
        v.waitForFinished();
    }

    // Holding Right: presses at key-repeat rate, then the time from the last
    // press to the photo at the show's position on the screen. The last
    // press must land on a photo that is decoded after it: not the one on
    // screen when the round began (still held, painted at once) nor the one
    // decoded ahead of it. Each round so moves on by two.
    const int presses = 40 - 40 % photos + 2, repeatMs = 35;
    auto heldRound = [&](QProcess& v, QString& err) -> double {
        auto lines = [&] {
            v.waitForReadyRead(20);
            err += QString::fromUtf8(v.readAllStandardError());
            return err.split('\n');
        };
        err.clear();
        for (int i = 0; i < presses; ++i) {
            ScreenBoxes::pressKey("Right");
            QThread::msleep(repeatMs);
        }
        // The last "key" line names the entry it asked for; then wait for that photo.
        double lastKeyAt = -1, paintedAt = -1;
        QString wanted;
        int keys = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && paintedAt < 0) {
            keys = 0;
            for (const QString& l : lines()) {
                const QStringList f = l.split(' ');
                if (f.value(2) == "key") {
                    ++keys;
                    lastKeyAt = f.value(1).toDouble();
                    wanted = QString("img%1.jpg").arg(f.value(3));
                } else if (keys == presses && f.value(2) == "photo" && f.value(3).endsWith("/" + wanted)) {
                    paintedAt = f.value(1).toDouble();
                }
            }
        }
        QThread::msleep(300);
        return keys == presses && paintedAt >= lastKeyAt ? paintedAt - lastKeyAt : -1;
    };
    // ORV_VIEWER_BESIDE names another build of the viewer, held alike in
    // turns with this one, so the two are compared under the same load.
    const QString beside = qEnvironmentVariable("ORV_VIEWER_BESIDE");
    std::vector<double> lags, besideLags;
    int lagRounds = 0;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QFile c(root + "viewcfg.ini");
        c.open(QIODevice::WriteOnly);
        c.write("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=600000\r\n");
        c.close();
        if (!beside.isEmpty()) {
            QFile::remove(root + "viewer-beside");
            QFile::copy(beside, root + "viewer-beside");
            QFile::setPermissions(root + "viewer-beside", QFile::permissions(beside));
        }
        for (lagRounds = 0; lagRounds < 7; ++lagRounds) {
            for (const QString& program :
                 beside.isEmpty() ? QStringList{"viewer"} : QStringList{"viewer", "viewer-beside"}) {
                QProcess v;
                startViewer(v, root, program);
                QString err;
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 10000 && !err.contains(" message Loading")) {
                    v.waitForReadyRead(20);
                    err += QString::fromUtf8(v.readAllStandardError());
                }
                const double lag = heldRound(v, err);
                if (lag >= 0)
                    (program == "viewer" ? lags : besideLags).push_back(lag);
                v.kill();
                v.waitForFinished();
            }
        }
    }
    if (heldOnly) {
        QFile loadavg("/proc/loadavg");
        loadavg.open(QIODevice::ReadOnly);
        std::printf("album of %d JPEGs of %dx%d on a %dx%d screen; %d cores, load average %s\n", photos, kPhoto.width(),
                    kPhoto.height(), kScreen.w, kScreen.h, QThread::idealThreadCount(),
                    loadavg.readAll().trimmed().constData());
        std::printf("%-48s %10.1f   (%zu of %d rounds of %d presses %d ms apart; goal <= 200)\n",
                    "held Right: last press to its photo painted", median(lags), lags.size(), lagRounds, presses,
                    repeatMs);
        if (!beside.isEmpty())
            std::printf("%-48s %10.1f   (%zu rounds, in turns with the above; ratio %.2f)\n",
                        qPrintable("the same, " + QFileInfo(beside).fileName()), median(besideLags), besideLags.size(),
                        median(lags) / median(besideLags));
        return 0;
    }

    QFile loadavg("/proc/loadavg");
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray("?");
    std::printf("album of %d JPEGs of %dx%d on a %dx%d screen; %d cores, load average %s\n", photos, kPhoto.width(),
                kPhoto.height(), kScreen.w, kScreen.h, QThread::idealThreadCount(), load.constData());
    std::printf("%-48s %10s\n", "", "median ms");
    std::printf("%-48s %10.1f   (%zu ticks, goal <= 20)\n", "show tick to photo painted", median(ticks), ticks.size());
    std::printf("%-48s %10.1f   (delay 1000 ms after start-up)\n", "program start to first photo painted", firstPhoto);
    std::printf("%-48s %10.1f   (%zu of %d rounds of %d presses %d ms apart; goal <= 200)\n",
                "held Right: last press to its photo painted", median(lags), lags.size(), lagRounds, presses, repeatMs);
    if (!beside.isEmpty())
        std::printf("%-48s %10.1f   (%zu rounds, in turns with the above; ratio %.2f)\n",
                    qPrintable("the same, " + QFileInfo(beside).fileName()), median(besideLags), besideLags.size(),
                    median(lags) / median(besideLags));
    std::printf("viewer peak memory over %d photos: %ld MiB\n", photos, viewerPeak);
    std::printf("viewer file size: %lld bytes\n", (long long)QFileInfo(bin + "/viewer").size());

    // Decoding one photo to its shown size, each way, over the four
    // different photos: as Qt writes them (the album's), and the same
    // pictures as many cameras write them, with restart markers.
    decodeTable("written by Qt, no restart markers", root + "src%1.jpg", true);
    decodeTable("written like a camera's, a restart marker every row of blocks", root + "cam%1.jpg", false);

    // Hostile files, each in a child; the old decoder gets 60 s.
    std::printf("\nhostile JPEGs (one decode, child process):\n%-28s %-10s %10s %9s  %s\n", "", "decoder", "ms",
                "peak MiB", "outcome");
    const QString huge = root + "huge.jpg", scans = root + "scans.jpg";
    {
        QFile h(huge);
        h.open(QIODevice::WriteOnly);
        h.write(HostileJpeg::claimsSize(30000, 30000));
        QFile s(scans);
        s.open(QIODevice::WriteOnly);
        s.write(HostileJpeg::manyScans(4096, 4096, 3000));
    }
    for (const auto& [name, path] : {std::pair<const char*, QString>{"30000x30000 progressive", huge},
                                     std::pair<const char*, QString>{"4096x4096, 3000 scans", scans}}) {
        for (const char* how : {"ours", "qt"}) {
            const ChildResult r = runChild(self, how, path, 60000);
            std::printf("%-28s %-10s %10.1f %9ld  %s\n", name, how, r.ms, r.peakMiB, qPrintable(r.outcome));
        }
    }

    return 0;
}
