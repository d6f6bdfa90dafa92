// The viewer on an album of 24-megapixel JPEGs on the test display
// (1920 x 1080): show tick to painted photo, start to first photo and the
// program's peak memory, read from the real program; decoding at the shown
// size against a plain full decode; hostile JPEGs through the decoder the
// Qt viewer used (QImageReader) and through ours, each in a child process.
//
//   bench_viewer [photos]        (needs DISPLAY; scripts/test's Xvfb or your own)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "BenchTiming.h"
#include "HostileJpeg.h"
#include "SurfaceDecoder.h"
#include "ShowLayout.h"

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

void makePhoto(const QString& path, int seed)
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
    img.save(path, "JPG", 90);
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
            makePhoto(QString::fromLocal8Bit(argv[2]) + QString("/src%1.jpg").arg(i), i);
        return 0;
    }
    const int photos = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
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
    for (const char* f : {"viewer", "liborvsound.so"}) {
        QFile::copy(bin + "/" + f, root + f);
        QFile::setPermissions(root + f, QFile::permissions(bin + "/" + f));
    }

    // The real program, one photo a second.
    std::vector<double> ticks;
    double firstPhoto = -1;
    long viewerPeak = -1;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("no DISPLAY: the program figures are left out\n");
    } else {
        QProcess v;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_VIEWER_TRACE", "1");
        env.insert("SDL_AUDIODRIVER", "dummy");
        v.setProcessEnvironment(env);
        v.start(root + "viewer", {});
        v.waitForStarted();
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

    // Decoding one photo to its shown size.
    const orv::Rect box = orv::layout::photoBox(kScreen);
    const std::string one = (root + "Images/img0.jpg").toStdString();
    const double shown = medianMs(5, [&] {
        SDL_FreeSurface(orv::decodeSurface(one, orv::Fit::Box, {box.w, box.h}).surface);
    });
    const orv::Rect fit = orv::layout::fitPhoto({kPhoto.width(), kPhoto.height()}, {box.w, box.h});
    const double plain = medianMs(5, [&] {
        SDL_Surface* full = orv::decodeSurface(one, orv::Fit::Natural, {}).surface;
        SDL_FreeSurface(orv::scaleSurface(full, fit.w, fit.h));
        SDL_FreeSurface(full);
    });
    const double viaQt = medianMs(5, [&] {
        QImageReader r(QString::fromStdString(one));
        r.setScaledSize(QSize(fit.w, fit.h));
        r.read();
    });

    std::printf("album of %d JPEGs of %dx%d on a %dx%d screen (shown at %dx%d)\n", photos, kPhoto.width(),
                kPhoto.height(), kScreen.w, kScreen.h, fit.w, fit.h);
    std::printf("%-48s %10s\n", "", "median ms");
    std::printf("%-48s %10.1f   (%zu ticks, goal <= 20)\n", "show tick to photo painted", median(ticks), ticks.size());
    std::printf("%-48s %10.1f   (delay 1000 ms after start-up)\n", "program start to first photo painted", firstPhoto);
    std::printf("%-48s %10.1f   (x%.2f of plain)\n", "decode at shown size (DCT scale + scale)", shown, shown / plain);
    std::printf("%-48s %10.1f\n", "plain: full decode + scale", plain);
    std::printf("%-48s %10.1f   (the Qt viewer's decoder)\n", "Qt scaled read", viaQt);
    std::printf("viewer peak memory over %d photos: %ld MiB\n", photos, viewerPeak);
    std::printf("viewer file size: %lld bytes\n", (long long)QFileInfo(bin + "/viewer").size());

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
