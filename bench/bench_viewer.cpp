// Show tick to painted photo for an album of 24-megapixel JPEGs on a
// 1920 x 1080 screen, beside a plain full-size decode plus smooth scale of
// the same files, and the peak memory of the show over 20 photos. Also
// compares decoding through Qt's scaled read with decoding at 1/2, 1/4
// and 1/8 of the size and scaling the rest.
//
//   bench_viewer [photos]        (runs under QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "BenchTiming.h"
#include "Main.h"
#include "Music.h"
#include "SlideShow.h"
#include "ViewerLayout.h"

namespace {

const QSize kScreen(1920, 1080);
const QSize kPhoto(6000, 4000);

class Silence : public IMusic {
public:
    bool init(int) override { return true; }
    void start(const QString&) override {}
    void pause() override {}
    void resume() override {}
    void release() override {}
};

struct Stats {
    double median, worst;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

long peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// A photo-like picture: gradients and noise, so the JPEG is of a camera's size.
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

QImage plainDecode(const QString& path, const QSize& fit)
{
    QImage full = QImageReader(path).read();
    return full.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage dctDecode(const QString& path, const QSize& fit, int denominator)
{
    QImageReader reader(path);
    if (denominator > 1)
        reader.setScaledSize(kPhoto / denominator);
    return reader.read().scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--make") {
        // Run as a child so making the fixtures does not count in the peak.
        QCoreApplication app(argc, argv);
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (int i = 0; i < 4; ++i)
            makePhoto(dir + QString("/src%1.jpg").arg(i), i);
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int photos = argc > 1 ? std::max(2, atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    QDir().mkpath(root + "Images");
    if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--make", dir.path()}) != 0)
        return 1;
    QString list;
    for (int i = 0; i < photos; ++i) {
        QFile::copy(root + QString("src%1.jpg").arg(i % 4), root + QString("Images/img%1.jpg").arg(i));
        list += QString("img%1.jpg\r\n").arg(i);
    }
    QFile f(root + "imglist.txt");
    f.open(QIODevice::WriteOnly);
    f.write(list.toUtf8());
    f.close();
    QFile cfg(root + "viewcfg.ini");
    cfg.open(QIODevice::WriteOnly);
    // The bench gives the ticks itself: the show's own timer never ticks.
    cfg.write("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=0\r\n");
    cfg.close();

    QApplication app(argc, argv);
    const long startPeak = peakMiB();
    Silence music;
    TfrmMain window(root, false, music, kScreen);
    window.show();
    window.startShow();
    std::vector<double> ticks;
    for (int i = 0; i < photos; ++i) {
        // A quarter of the shortest show delay: the next photo is decoded
        // ahead meanwhile.
        QThread::msleep(500);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window.slideShow()->TimerPlayTimer();
        const double shown = ms(t);
        window.repaint();
        ticks.push_back(ms(t));
        if (getenv("ORV_BENCH_VERBOSE"))
            std::printf("tick %d: %.2f ms (%.2f before painting)\n", i, ticks.back(), shown);
    }
    const long showPeak = peakMiB();
    const QSize fit = ViewerLayout::fitPhoto(kPhoto, ViewerLayout::photoBox(kScreen).size()).size();

    std::vector<double> cold;
    for (int i = 0; i < std::min(photos, 6); ++i) {
        QElapsedTimer t;
        t.start();
        PhotoDecoder::decode(root + QString("Images/img%1.jpg").arg(i), ViewerLayout::photoBox(kScreen).size());
        cold.push_back(ms(t));
    }
    std::vector<double> plain;
    for (int i = 0; i < std::min(photos, 6); ++i) {
        QElapsedTimer t;
        t.start();
        QImage img = plainDecode(root + QString("Images/img%1.jpg").arg(i), fit);
        plain.push_back(ms(t));
    }
    const QString one = root + "Images/img0.jpg";
    const double viaQt = medianMs(5, [&] { PhotoDecoder::decode(one, ViewerLayout::photoBox(kScreen).size()); });
    const double half = medianMs(5, [&] { dctDecode(one, fit, 2); });
    const double quarter = medianMs(5, [&] { dctDecode(one, fit, 4); });
    const double eighth = medianMs(5, [&] { dctDecode(one, fit, 8); });

    const Stats tick = stats(ticks), p = stats(plain), c = stats(cold);
    std::printf("album of %d JPEGs of %dx%d on a %dx%d screen (photo shown at %dx%d)\n", photos, kPhoto.width(),
                kPhoto.height(), kScreen.width(), kScreen.height(), fit.width(), fit.height());
    std::printf("%-44s %9s %9s %9s\n", "", "median ms", "worst ms", "x plain");
    std::printf("%-44s %9.2f %9.2f %9.3f\n", "show tick to photo painted", tick.median, tick.worst,
                tick.median / p.median);
    std::printf("%-44s %9.2f %9.2f %9.3f\n", "decode at shown size (worker, not on tick)", c.median, c.worst,
                c.median / p.median);
    std::printf("%-44s %9.2f %9.2f %9.3f\n", "plain: full decode + smooth scale", p.median, p.worst, 1.0);
    std::printf("\ndecoding one photo to %dx%d:\n", fit.width(), fit.height());
    std::printf("%-44s %9.2f\n", "Qt scaled read (what the viewer uses)", viaQt);
    std::printf("%-44s %9.2f\n", "decode at 1/2, then smooth scale", half);
    std::printf("%-44s %9.2f\n", "decode at 1/4, then smooth scale", quarter);
    std::printf("%-44s %9.2f\n", "decode at 1/8, then scale up (blurred)", eighth);
    std::printf("\npeak memory: %ld MiB at start, %ld MiB after %d photos shown\n", startPeak, showPeak, photos);
    std::printf("goals: tick median <= 20 ms: %s; <= 10%% of plain: %s; peak <= 200 MB: %s\n",
                tick.median <= 20 ? "met" : "NOT met", tick.median <= 0.1 * p.median ? "met" : "NOT met",
                showPeak * 1048576.0 <= 200e6 ? "met" : "NOT met");
    return 0;
}
