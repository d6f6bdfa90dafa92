// Conversions kept, memory bounded, side by side in one run:
//  - `orvbuild --compile` of a project of small phone photos (HEICs, and as
//    many camera JPEGs), first with an empty cache, then again unchanged;
//  - peak memory (max RSS) of `orvbuild --compile` and of the maker's window
//    (offscreen: the project opened, its photos looked at, each previewed)
//    with large photos: 48-megapixel HEICs (Display P3 and sRGB, whole or
//    a grid of tiles as phones write them, with the small stored thumbnail
//    phones write), a 58 MB CMYK TIFF, 12-megapixel HEICs; beside
//    heif-convert on the largest photo.
// Photos are made once (heif-enc, ImageMagick) and kept beside the build.
//
//   bench_conversions [heics] [rounds]
//   bench_conversions --window <program folder> <project>   (the window, run as a child)
// ORVBUILD=<path>: another orvbuild to measure (an earlier build, say).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"
#include "ChildRun.h"
#include "GridHeic.h"
#include "MakerFixture.h"
#include "PhotoLike.h"
#include "common/AlbumFileNames.h"
#include "windows/MainWindow.h"
#include "windows/PhotoListView.h"
#include "windows/PreviewPane.h"

namespace {

// Unlike the other benches' median, this one averages the two middle values of an even count and
// gives -1 when there are none. For example, {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) /
// 2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void run(const QString& program, const QStringList& args)
{
    // QProcess::execute returns the tool's exit code, or a negative number when it cannot start or
    // crashes, so any of these counts as a failure.
    if (QProcess::execute(program, args) != 0)
        benchFailed("bench_conversions", program + " " + args.join(' ') + " failed");
}

// A phone-like HEIC (made once): photo-like pixels, a 320-pixel stored
// thumbnail, Display P3 colours or sRGB's.
QString heic(const QString& folder, int w, int h, int seed, bool p3)
{
    // The name carries the size, the seed and the colours, so each variant is kept as its own
    // file. A file already there is reused as it is, without looking at its contents.
    const QString out = folder + QString("photo-%1x%2-%3%4.heic").arg(w).arg(h).arg(seed).arg(p3 ? "-p3" : "");
    if (QFileInfo::exists(out))
        return out;
    std::printf("making %s (once)\n", qPrintable(out));
    std::fflush(stdout);
    const QString jpeg = out + ".jpg";
    // The JPEG only feeds heif-enc and is removed once the HEIC is written.
    photoLike(w, h, seed).save(jpeg, "JPEG", 95);
    QStringList args{"-q", "50", "-p", "preset=ultrafast", "-t", "320", "-o", out};
    if (p3)
        args << "--colour_primaries"
             << "12"
             << "--matrix_coefficients"
             << "6"
             << "--transfer_characteristic"
             << "13";
    run(QStandardPaths::findExecutable("heif-enc"), args << jpeg);
    QFile::remove(jpeg);
    return out;
}

// A phone's own layout: a grid of tiles (made once).
QString gridHeic(const QString& folder, int w, int h, int seed)
{
    const QString out = folder + QString("grid-%1x%2-%3.heic").arg(w).arg(h).arg(seed);
    if (QFileInfo::exists(out))
        return out;
    std::printf("making %s (once)\n", qPrintable(out));
    std::fflush(stdout);
    if (!gridheic::write(photoLike(w, h, seed), out))
        benchFailed("bench_conversions", "cannot make " + out);
    return out;
}

QString cmykTiff(const QString& folder, int side)
{
    const QString out = folder + QString("cmyk-%1.tif").arg(side);
    if (QFileInfo::exists(out))
        return out;
    std::printf("making %s (once)\n", qPrintable(out));
    std::fflush(stdout);
    const QString jpeg = out + ".jpg";
    photoLike(side, side, 5).save(jpeg, "JPEG", 95);
    // The TIFF is CMYK and uncompressed, so its size follows from its side: 3808 × 3808 pixels × 4
    // bytes is 58,003,456 bytes, the 58 MB the header names.
    run(QStandardPaths::findExecutable("convert"), {jpeg, "-colorspace", "CMYK", "-compress", "none", out});
    QFile::remove(jpeg);
    return out;
}

void writeProject(const QString& file, const QStringList& photos)
{
    QFile orv(file);
    // The whole project is one [Paths] section with CRLF line ends. Its ImageList joins the paths
    // with commas and ends in a comma.
    if (!orv.open(QIODevice::WriteOnly)
        || orv.write(("[Paths]\r\nImageList=" + photos.join(',') + ",\r\n").toUtf8()) < 0)
        benchFailed("bench_conversions", "cannot write " + file);
}

// The window, in a process of its own so its peak is its own: the project
// opened, every photo looked at (thumbnails, sizes), then each previewed.
int windowRun(const QString& program, const QString& project)
{
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts parts(program, prompts, shell, dialogs, disc);
    MainWindow win(parts.project, parts.projectCommands, parts.albumCommands, parts.settings, parts.folders, prompts);
    win.resize(1024, 700);
    win.show();
    QSet<QString> answered; // previews shown or refused
    // A shown preview and a refused one both count as answered, so a photo that cannot be
    // previewed does not hold up the loop.
    QObject::connect(win.previewPane(), &PreviewPane::photoShown, [&](const QString& p) { answered << p; });
    QObject::connect(win.previewPane(), &PreviewPane::photoFailed,
                     [&](const QString& p, const QString&) { answered << p; });
    // The signals are connected before the project opens, so no early answer is missed.
    parts.projectCommands.openProject(project);
    const int count = parts.project.photos()->count();
    // Each failure has its own exit code (2 for an empty project, 3 for a preview never answered,
    // 4 for a survey not finished), so the stage that failed can be told apart.
    if (count == 0)
        return 2;
    // Events are pumped in slices of up to 20 ms until the condition holds or the limit passes.
    // The last check comes after the loop, so an answer that lands in the final slice still
    // counts.
    const auto settle = [&](const std::function<bool()>& done, int limitMs) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    for (int row = 0; row < count; ++row) {
        const QString path = parts.project.photos()->paths()[row];
        // Making a row current is what asks the pane for that photo's preview. Each photo may take
        // up to 900 s.
        win.photoList()->setCurrentIndex(parts.project.photos()->index(row, 0));
        if (!settle([&] { return answered.contains(path); }, 900000))
            return 3;
    }
    // Every photo looked at, its JPEG made for the size count.
    if (!settle([&] { return !parts.projectCommands.convertedPhotos().surveying(); }, 600000))
        return 4;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The parent starts this same program with "--window", the program folder and the project,
    // which gives four arguments. Only this child needs QApplication for widgets; the parent makes
    // do with QCoreApplication.
    if (argc == 4 && QByteArray(argv[1]) == "--window") {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orvella"));
        return windowRun(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    }
    QCoreApplication app(argc, argv);
    // No HEICs: the peak memory alone.
    const int heics = argc > 1 ? std::max(0, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    for (const char* tool : {"heif-enc", "heif-convert", "convert"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            benchFailed("bench_conversions", QString("needs %1 (libheif-examples, imagemagick)").arg(tool));
    const QString orvbuild = qEnvironmentVariableIsEmpty("ORVBUILD") ? QString::fromUtf8(ORV_BIN_DIR) + "/orvbuild"
                                                                     : qEnvironmentVariable("ORVBUILD");
    // The photos are kept beside the build, so later runs skip making them. The temporary folder
    // holds only what a run writes and is removed with it.
    const QString kept = QCoreApplication::applicationDirPath() + "/conversions-photos/";
    QDir().mkpath(kept);
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/bench_conversions-XXXXXX");
    std::printf("orvbuild: %s\nload before: %s\n", qPrintable(orvbuild), qPrintable(loadAverage()));

    // --- recompile of an unchanged project ---
    QStringList small;
    // Four 640×480 HEICs with seeds 0 to 3; the odd ones (i % 2) use P3 colours.
    for (int i = 0; i < 4; ++i)
        small << heic(kept, 640, 480, i, i % 2);
    const QString cameraJpeg = kept + "camera-640x480.jpg";
    if (!QFileInfo::exists(cameraJpeg))
        photoLike(640, 480, 9).save(cameraJpeg, "JPEG", 90);
    std::vector<double> firstS, againS;
    // Each round gets a new folder, cache and config, so the first compile starts with an empty
    // cache and the second finds the first's. The list alternates HEIC and JPEG, so list.size() -
    // 2 is the HEIC just added: 1000 heics make 2000 files.
    for (int round = 0; round < rounds && heics > 0; ++round) {
        const QString top = dir.filePath(QString("round%1/").arg(round));
        QDir().mkpath(top + "photos");
        QStringList list;
        for (int i = 0; i < heics; ++i) {
            list << top + QString("photos/IMG_%1.HEIC").arg(1000 + i);
            list << top + QString("photos/DSC_%1.JPG").arg(1000 + i);
            if (!QFile::copy(small[i % small.size()], list[list.size() - 2]) || !QFile::copy(cameraJpeg, list.last()))
                benchFailed("bench_conversions", "cannot copy the photos");
        }
        writeProject(top + "Phone.orv", list);
        const QStringList env{"XDG_CACHE_HOME=" + top + "cache", "XDG_CONFIG_HOME=" + top + "config"};
        const ChildRun first = runCounted(orvbuild, {"--compile", top + "Phone.orv"}, env);
        const ChildRun again = runCounted(orvbuild, {"--compile", top + "Phone.orv"}, env);
        if (!first.ok || !again.ok)
            benchFailed("bench_conversions", "orvbuild --compile failed");
        firstS.push_back(first.wallS);
        againS.push_back(again.wallS);
        // The ratio is the recompile's time over the first's. The goal printed at the end is at
        // most 0.1.
        std::printf("round %d: first compile %.2f s, recompile %.2f s, ratio %.3f; load %s\n", round + 1, first.wallS,
                    again.wallS, again.wallS / first.wallS, qPrintable(loadAverage()));
        std::fflush(stdout);
    }

    // --- peak memory with large photos ---
    QStringList large{heic(kept, 8064, 6048, 1, true), gridHeic(kept, 8064, 6048, 2), heic(kept, 8064, 6048, 3, false),
                      cmykTiff(kept, 3808)};
    // The even i are whole P3 HEICs and the odd i are grids, with seeds 10 + i % 3. That gives the
    // six files heic 10, grid 11, heic 12, grid 10, heic 11, grid 12, all different.
    for (int i = 0; i < 6; ++i)
        large << (i % 2 ? gridHeic(kept, 4032, 3024, 10 + i % 3) : heic(kept, 4032, 3024, 10 + i % 3, true));
    for (int i = 0; i < 10; ++i)
        large << cameraJpeg;
    const QString top = dir.filePath("large/");
    QDir().mkpath(top);
    writeProject(top + "Large.orv", large);
    const QString program = top + "program/";
    QDir().mkpath(program);
    // Every program file the maker expects is written as 1000 bytes into program/, the folder
    // handed to the window child.
    for (const char* name : orv::kProgramFiles) {
        QFile f(program + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(1000, 'x')) != 1000)
            benchFailed("bench_conversions", "cannot write the program files");
    }
    std::vector<double> compileMb, windowMb, theirMb;
    for (int round = 0; round < rounds; ++round) {
        // The compile and the window have cache folders of their own in each round. Neither can
        // reuse conversions the other or an earlier round made, so each peak includes its own
        // conversions.
        const QStringList env{"XDG_CACHE_HOME=" + top + QString("cache%1").arg(round),
                              "XDG_CONFIG_HOME=" + top + "config"};
        const QStringList windowEnv{"XDG_CACHE_HOME=" + top + QString("window-cache%1").arg(round),
                                    "XDG_CONFIG_HOME=" + top + "config"};
        const ChildRun compile = runCounted(orvbuild, {"--compile", top + "Large.orv"}, env);
        const ChildRun window =
            runCounted(QCoreApplication::applicationFilePath(), {"--window", program, top + "Large.orv"}, windowEnv);
        // heif-convert on large[0], the 48 MP P3 HEIC, is the yardstick both peaks are divided by.
        const ChildRun theirs =
            runCounted(QStandardPaths::findExecutable("heif-convert"), {large[0], top + "their.jpg"});
        if (!compile.ok || !window.ok || !theirs.ok)
            benchFailed("bench_conversions", QString("a run failed: compile %1, window %2, heif-convert %3")
                                                 .arg(compile.ok)
                                                 .arg(window.ok)
                                                 .arg(theirs.ok));
        // The peaks are in KiB, so dividing by 1024 gives MiB: 409600 KiB reads as 400 MB.
        compileMb.push_back(compile.peakKb / 1024.0);
        windowMb.push_back(window.peakKb / 1024.0);
        theirMb.push_back(theirs.peakKb / 1024.0);
        std::printf("round %d: peak compile %.0f MB (%.1f s), window %.0f MB (%.1f s), heif-convert %.0f MB; load %s\n",
                    round + 1, compile.peakKb / 1024.0, compile.wallS, window.peakKb / 1024.0, window.wallS,
                    theirs.peakKb / 1024.0, qPrintable(loadAverage()));
        std::fflush(stdout);
    }

    // With no HEICs, first and again are -1 from the empty medians, but they are printed only when
    // heics > 0.
    const double first = median(firstS), again = median(againS);
    const double theirs = median(theirMb);
    std::printf("\nmedian of %d round(s); load after: %s\n", rounds, qPrintable(loadAverage()));
    if (heics > 0) {
        std::printf("%-58s %9.2f s\n", qPrintable(QString("first compile, %1 HEICs + %1 JPEGs of 640x480").arg(heics)),
                    first);
        std::printf("%-58s %9.2f s   %.3fx the first (goal <= 0.1x)\n", "recompile, unchanged", again, again / first);
    }
    // This peak is also shown as a multiple of heif-convert's median peak, next to the absolute
    // goal of 400 MB.
    std::printf("%-58s %9.0f MB  %.2fx heif-convert (goal <= 400 MB)\n",
                "peak: orvbuild --compile, 3x48 MP HEIC, CMYK TIFF, 6x12 MP", median(compileMb),
                median(compileMb) / theirs);
    std::printf("%-58s %9.0f MB  %.2fx heif-convert (goal <= 400 MB)\n", "peak: window, opened, looked at, previewed",
                median(windowMb), median(windowMb) / theirs);
    std::printf("%-58s %9.0f MB\n", "peak: heif-convert on the 48 MP HEIC", theirs);
    return 0;
}
