// A compile of phone photos: N HEICs of 4032 x 3024 (made with heif-enc,
// kept between runs beside the build), compiled by `orvbuild --compile`,
// beside Debian's heif-convert run once per photo, in the same run: wall
// and processor time, peak memory of each, their ratio; and the quality of
// the JPEGs each writes, as PSNR against the decoded source.
//
//   bench_heic [photos] [distinct pictures] [width] [height] [rounds]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"
#include "ChildRun.h"
#include "album/PhotoConverter.h"
#include "album/PictureReader.h"

namespace {

using Ran = ChildRun;

// Both images are converted to 8-bit RGB so they can be compared byte for byte. The result is -1
// when the sizes differ or the image is null, for example when a JPEG file could not be read. It
// is 99 when no sample differs, since log10 of an infinite ratio cannot be printed.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size() || x.isNull())
        return -1;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        // Only width*3 bytes of each row are read, so any padding at the end of a scanline never
        // counts toward the error.
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    // The mean is taken over every channel sample. For example, an mse of 6.5 gives
    // 10*log10(65025/6.5), which is about 40.0 dB.
    const double mse = sum / (double(x.width()) * x.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Each figure the median of the rounds' (the middle two's mean when even).
Ran median(std::vector<Ran> runs)
{
    // The lambda takes a pointer to a member, so one body serves each field. The runs are never
    // empty because rounds is at least 1. For example, values 3, 1, 4, 2 sort to 1, 2, 3, 4, and
    // the even-count branch gives (2+3)/2 = 2.5.
    const auto middle = [&](auto field) {
        std::vector<double> v;
        for (const Ran& r : runs)
            v.push_back(double(r.*field));
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    // Only the three timing figures are filled in; the ok flag keeps its default.
    Ran m;
    m.wallS = middle(&Ran::wallS);
    m.cpuS = middle(&Ran::cpuS);
    m.peakKb = long(middle(&Ran::peakKb));
    return m;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Count, distinct and rounds are held at 1 or more because a zero would break later steps:
    // distinct divides in i % distinct, and median needs at least one run. Width and height are
    // used as given.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int distinct = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    const int width = argc > 3 ? atoi(argv[3]) : 4032, height = argc > 4 ? atoi(argv[4]) : 3024;
    const int rounds = argc > 5 ? std::max(1, atoi(argv[5])) : 2;
    const QString heifEnc = QStandardPaths::findExecutable("heif-enc");
    const QString heifConvert = QStandardPaths::findExecutable("heif-convert");
    const QString convert = QStandardPaths::findExecutable("convert");
    if (heifEnc.isEmpty() || heifConvert.isEmpty() || convert.isEmpty())
        benchFailed("bench_heic", "needs heif-enc, heif-convert (libheif-examples) and convert (imagemagick)");
    const QString orvbuild = QString::fromUtf8(ORV_BIN_DIR) + "/orvbuild";

    // The pictures: photo-like (smooth shapes and sensor noise), made once.
    const QString cache = QCoreApplication::applicationDirPath() + QString("/heic-%1x%2/").arg(width).arg(height);
    QDir().mkpath(cache);
    QStringList pictures;
    // The cache folder is named by size, so other dimensions never reuse these pictures. A HEIC
    // that already exists is skipped, and deleting it forces heif-enc to run again.
    for (int i = 0; i < distinct; ++i) {
        const QString heic = cache + QString("photo%1.heic").arg(i);
        pictures << heic;
        if (QFileInfo::exists(heic))
            continue;
        std::printf("making %s with heif-enc (once)\n", qPrintable(heic));
        std::fflush(stdout);
        const QString png = cache + QString("photo%1.png").arg(i);
        // The seed 7+i makes each picture different from the others but the same on every run. The
        // plasma is drawn at quarter size and resized with "!" so the result has exactly the
        // requested size, whatever the aspect ratio.
        if (QProcess::execute(convert, {"-seed", QString::number(7 + i), "-size",
                                        QString("%1x%2").arg(width / 4).arg(height / 4), "plasma:fractal", "-blur",
                                        "0x1", "-resize", QString("%1x%2!").arg(width).arg(height), "-attenuate", "0.3",
                                        "+noise", "Gaussian", "-depth", "8", "PNG24:" + png})
                != 0
            || QProcess::execute(heifEnc, {"-q", "50", "-p", "preset=fast", "-o", heic, png}) != 0)
            benchFailed("bench_heic", "could not make " + heic);
        // The PNG is only an intermediate step for heif-enc and is removed once the HEIC exists.
        QFile::remove(png);
    }

    // Rounds alternate which program goes first (ours, theirs; theirs,
    // ours; ...) so a load that rises or falls during the run weighs on
    // both; each round has photos under new paths, so nothing is cached.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/bench_heic-XXXXXX");
    // The maker keeps its JPEGs in the cache folder: one of this run's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    std::printf("%d HEIC photos of %dx%d (%d pictures), %d round(s), load before: %s\n", count, width, height, distinct,
                rounds, qPrintable(loadAverage()));
    std::vector<Ran> ourRuns, theirRuns;
    QStringList list;
    QString album, converted;
    for (int round = 0; round < rounds; ++round) {
        const QString top = dir.filePath(QString("round%1/").arg(round));
        const QString photos = top + "photos/";
        QDir().mkpath(photos);
        list.clear();
        for (int i = 0; i < count; ++i) {
            // The pictures repeat in turn. With count 100 and distinct 4, photo0 becomes IMG_1000,
            // IMG_1004 and so on.
            const QString p = photos + QString("IMG_%1.HEIC").arg(1000 + i);
            if (!QFile::copy(pictures[i % distinct], p))
                benchFailed("bench_heic", "cannot copy " + p);
            list << p;
        }
        const QString project = top + "Phone.orv";
        QFile orv(project);
        // The project lists the copied paths separated by commas, with a trailing comma and CRLF
        // line endings.
        if (!orv.open(QIODevice::WriteOnly)
            || orv.write(("[Paths]\r\nImageList=" + list.join(',') + ",\r\n").toUtf8()) < 0)
            benchFailed("bench_heic", "cannot write the project");
        orv.close();
        // This folder is where the compile writes its JPEGs. The quality table below reads them
        // there as img<i>.jpg.
        album = top + "Phone/Images/";
        converted = top + "heif-convert/";
        QDir().mkpath(converted);

        const auto runOurs = [&] {
            const Ran ours = runCounted(orvbuild, {"--compile", project});
            if (!ours.ok)
                benchFailed("bench_heic", "orvbuild --compile failed");
            ourRuns.push_back(ours);
        };
        const auto runTheirs = [&] {
            Ran theirs;
            QElapsedTimer t;
            t.start();
            // Processor time is summed over the heif-convert processes. Peak memory is the largest
            // single peak, since the processes run one after another. Wall time covers the whole
            // loop, process start-up included.
            for (int i = 0; i < count; ++i) {
                const Ran one = runCounted(heifConvert, {list[i], converted + QString("%1.jpg").arg(i)});
                if (!one.ok)
                    benchFailed("bench_heic", "heif-convert failed on " + list[i]);
                theirs.cpuS += one.cpuS;
                theirs.peakKb = std::max(theirs.peakKb, one.peakKb);
            }
            theirs.wallS = double(t.nsecsElapsed()) / 1e9;
            theirRuns.push_back(theirs);
        };
        // Even rounds run orvbuild first and odd rounds run heif-convert first.
        if (round % 2 == 0)
            runOurs(), runTheirs();
        else
            runTheirs(), runOurs();
        // A ratio below 1 means orvbuild finished sooner than heif-convert in that round.
        std::printf("round %d: orvbuild %.1f s, heif-convert %.1f s, ratio %.2f; load %s\n", round + 1,
                    ourRuns.back().wallS, theirRuns.back().wallS, ourRuns.back().wallS / theirRuns.back().wallS,
                    qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    // Each field's median is taken on its own, so the wall, processor and memory figures printed
    // may come from different rounds.
    const Ran ours = median(ourRuns), theirs = median(theirRuns);
    std::printf("\n%-36s %10s %10s %12s\n", rounds > 1 ? "median of the rounds" : "", "wall s", "cpu s", "peak MB");
    std::printf("%-36s %10.1f %10.1f %12.0f\n", "orvbuild --compile (every core)", ours.wallS, ours.cpuS,
                ours.peakKb / 1024.0);
    std::printf("%-36s %10.1f %10.1f %12.0f\n", "heif-convert, once per photo", theirs.wallS, theirs.cpuS,
                theirs.peakKb / 1024.0);
    // The second ratio, printed under the "cpu s" column, compares processor time.
    std::printf("%-36s %10.2f %10.2f   (goal: wall <= 0.60, peak <= 400 MB)\n", "ratio orvbuild / heif-convert",
                ours.wallS / theirs.wallS, ours.cpuS / theirs.cpuS);

    // Quality: each distinct picture, decoded as the maker decodes it,
    // against the JPEG each program wrote of it.
    std::printf("\n%-12s %12s %12s %14s %14s\n", "picture", "our PSNR dB", "their PSNR", "our bytes/px",
                "their bytes/px");
    // Only the first distinct photos are checked, since those hold each picture once. The paths
    // and outputs checked are those of the last round.
    for (int i = 0; i < distinct && i < count; ++i) {
        const DecodedPicture source = PictureReader::read({list[i], QSize(), false});
        const QString mine = album + QString("img%1.jpg").arg(i);
        const QString heirs = converted + QString("%1.jpg").arg(i);
        // Bytes per pixel is the file size divided by width*height. For example, 1,200,000 bytes
        // over 4032*3024 = 12,192,768 pixels gives about 0.098.
        const double pixels = double(width) * height;
        std::printf("%-12d %12.2f %12.2f %14.3f %14.3f\n", i, psnr(source.image, QImage(mine)),
                    psnr(source.image, QImage(heirs)), QFileInfo(mine).size() / pixels,
                    QFileInfo(heirs).size() / pixels);
    }
    std::printf("\nour JPEGs: quality %d, chroma as the source stores it (4:2:0 for HEIC), baseline, optimised "
                "Huffman tables; heif-convert's: its default quality 90\n",
                PhotoConverter::kQuality);
    return 0;
}
