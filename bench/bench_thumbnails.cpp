// The photo list's thumbnails, as a user meets them:
//  - big photos (JPEG 6000x4000; HEIC 4032x3024 with and without the
//    thumbnail phones store in them): a project opened to every thumbnail in
//    the list, with an empty cache and again with a full one, beside Debian's
//    vipsthumbnail making the same files at the same size in the same run
//    (one process, as a user runs it, and two, one per core as we use);
//  - a project of many photos: the time to open it, to the rows on screen
//    shown, to every thumbnail in, while the list is scrolled meanwhile;
//  - the longest time the window thread did not answer, beside an idle
//    window's under the same load;
//  - the first screenful with an empty cache (the median of three opens):
//    camera JPEGs of 12 MP with the thumbnail cameras store in their EXIF
//    data (it stands in until the real one is made), the same without one,
//    and phone HEICs of 12 MP with their stored thumbnail, turned upright.
//
//   bench_thumbnails [jpegs] [heics] [many] [cameras] [phones]
//                                   (500 100 10000 300 100; 0 leaves a set out)
//
// The photos are made once and kept in the build folder
// (bench/thumbnail-photos/); heif-enc takes a while for the first run.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "BenchTiming.h"
#include "HeifWriter.h"
#include "MakerFixture.h"
#include "PhotoLike.h"
#include "Pictures.h"
#include "StallMeter.h"
#include "windows/MainWindow.h"
#include "windows/PhotoIcons.h"
#include "windows/PhotoListView.h"

namespace {

const char* kBench = "bench_thumbnails";

QString fixtures()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/thumbnail-photos/");
}

void run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        benchFailed(kBench,
                    QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
}

// count files made from a few different pictures; the rest are copies
// (a decode costs the same for a copy, and making each takes long).
QStringList photos(const QString& kind, int count, int distinct, const std::function<void(const QString&, int)>& make)
{
    const QString folder = fixtures() + kind + QLatin1Char('/');
    QDir().mkpath(folder);
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString ext = kind.startsWith(QLatin1String("heic")) ? QStringLiteral(".heic") : QStringLiteral(".jpg");
        const QString path = folder + QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')) + ext;
        if (!QFileInfo::exists(path)) {
            if (i < distinct) {
                std::fprintf(stderr, "%s: making %s\n", kBench, qPrintable(path));
                make(path, i);
            } else if (!QFile::copy(out.at(i % distinct), path)) {
                benchFailed(kBench, QStringLiteral("cannot write %1").arg(path));
            }
        }
        if (!QFileInfo::exists(path))
            benchFailed(kBench, QStringLiteral("%1 was not made").arg(path));
        out << path;
    }
    return out;
}

QString writeProject(const QString& folder, const QStringList& photos)
{
    const QString file = folder + QStringLiteral("bench.orv");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        benchFailed(kBench, QStringLiteral("cannot write %1").arg(file));
    f.write("[Paths]\r\nImageList=");
    for (const QString& p : photos)
        f.write(QFile::encodeName(p) + ',');
    f.write("\r\n");
    return file;
}

// A folder of the run for one set of photos.
QString setFolder(const QTemporaryDir& dir, const char* name)
{
    const QString folder =
        dir.filePath(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_')) + QLatin1Char('/'));
    QDir().mkpath(folder);
    return folder;
}

// The project of these photos in folder; the photos read once so both
// sides find them in the page cache.
QString setProject(const QString& folder, const QStringList& files)
{
    const QString project = writeProject(folder, files);
    run(QStringLiteral("cat"), QStringList(files) << QStringLiteral("/dev/null"));
    return project;
}

QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return QString::fromLatin1(f.open(QIODevice::ReadOnly) ? f.readLine() : QByteArray("?\n"));
}

struct Opened {
    double openMs = -1;       // the open command itself
    double screenMs = -1;     // every row on screen showing its thumbnail (or a stand-in), from the open
    double realScreenMs = -1; // every row on screen showing its real thumbnail, from the open
    double allMs = -1;        // every thumbnail in the list, from the open
    double stallMs = 0;       // the longest the window thread did not answer while they came
};

// The maker's window over its own program folder, with the thumbnail
// cache in cacheHome.
struct Maker {
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts parts;
    MainWindow win;
    Maker(const QString& program)
        : parts(program, prompts, shell, dialogs, disc),
          win(parts.project, parts.projectCommands, parts.albumCommands, parts.settings, parts.folders, prompts)
    {
        win.resize(1024, 700);
        win.show();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// real: stand-ins do not count.
bool screenShown(MainWindow& win, bool real = false)
{
    PhotoListView* list = win.photoList();
    const auto* model = static_cast<const PhotoListModel*>(list->model());
    if (model->count() == 0)
        return false;
    const QRect area = list->viewport()->rect();
    for (int row = list->indexAt(area.topLeft()).row(); row >= 0 && row < model->count(); ++row) {
        if (list->visualRect(model->index(row)).top() >= area.bottom())
            break;
        if (model->isMissing(row) || model->isUnreadable(row))
            continue;
        if (!win.photoIcons()->hasIcon(model->at(row)) || (real && win.photoIcons()->isStandIn(model->at(row))))
            return false;
    }
    return true;
}

// The longest stall of an idle window over an empty project: what the
// machine's load alone costs the window thread, beside the stalls above.
double idleStall(const QString& program)
{
    Maker m(program);
    StallMeter meter;
    QEventLoop loop;
    meter.start();
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    return meter.stop();
}

// Opens the project in a new window with the cache at cacheHome; scroll:
// the list is moved to another place every 100 ms meanwhile.
Opened openInList(const QString& program, const QString& project, const QString& cacheHome, bool scroll)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    Maker m(program);
    Opened out;
    StallMeter meter;
    QEventLoop loop;
    QElapsedTimer t;
    QTimer watch;
    watch.setInterval(1);
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        const double now = double(t.nsecsElapsed()) / 1e6;
        if (out.screenMs < 0 && screenShown(m.win))
            out.screenMs = now;
        if (out.realScreenMs < 0 && screenShown(m.win, true))
            out.realScreenMs = now;
        if (out.allMs < 0 && m.win.photoIcons()->surveyed() && out.realScreenMs >= 0) {
            out.allMs = now;
            loop.quit();
        }
    });
    QTimer mover;
    quint32 seed = 12345;
    QObject::connect(&mover, &QTimer::timeout, &loop, [&] {
        QScrollBar* bar = m.win.photoList()->verticalScrollBar();
        seed = seed * 1664525u + 1013904223u;
        bar->setValue(int((seed >> 8) % quint32(std::max(1, bar->maximum() + 1))));
    });
    QTimer::singleShot(0, &loop, [&] {
        t.start();
        m.parts.projectCommands.openProject(project);
        out.openMs = double(t.nsecsElapsed()) / 1e6;
        meter.start();
        if (m.parts.project.photos()->count() == 0)
            benchFailed(kBench, QStringLiteral("the project did not open"));
        watch.start();
        if (scroll)
            mover.start(100);
    });
    QTimer::singleShot(30 * 60 * 1000, &loop, [&] { benchFailed(kBench, QStringLiteral("no end in 30 minutes")); });
    loop.exec();
    out.stallMs = meter.stop();
    // (Thousands of big photos are more than a CD holds: that warning is
    // no failure.)
    for (const ShownMessage& said : std::as_const(m.prompts.messages))
        if (said.caption != QLatin1String("Project Size"))
            benchFailed(kBench, said.text);
    for (int row = 0; row < m.parts.project.photos()->count(); ++row)
        if (m.parts.project.photos()->isUnreadable(row))
            benchFailed(kBench, QStringLiteral("%1 was found unreadable").arg(m.parts.project.photos()->at(row)));
    return out;
}

// The open command alone, no window: what an open costs without the list.
double openWithoutWindow(const QString& program, const QString& project)
{
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts parts(program, prompts, shell, dialogs, disc);
    QElapsedTimer t;
    t.start();
    parts.projectCommands.openProject(project);
    return double(t.nsecsElapsed()) / 1e6;
}

// vipsthumbnail over the files at the same size, in `processes` processes
// side by side.
double vips(const QStringList& files, int side, int processes, const QString& out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<QProcess>> running;
    for (int p = 0; p < processes; ++p) {
        QStringList args{QStringLiteral("-s"), QString::number(side), QStringLiteral("-o"),
                         out + QStringLiteral("/%s-%1.jpg[Q=85]").arg(p)};
        for (int i = p; i < files.size(); i += processes)
            args << files[i];
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(QStringLiteral("vipsthumbnail"), args);
    }
    for (auto& p : running)
        if (!p->waitForFinished(-1) || p->exitCode() != 0)
            benchFailed(
                kBench,
                QStringLiteral("vipsthumbnail failed: %1").arg(QString::fromLocal8Bit(p->readAllStandardError())));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (QDir(out).entryList(QDir::Files).size() != files.size())
        benchFailed(kBench, QStringLiteral("vipsthumbnail made %1 of %2")
                                .arg(QDir(out).entryList(QDir::Files).size())
                                .arg(files.size()));
    return ms;
}

void line(const char* what, double ms, const char* note = "")
{
    std::printf("  %-44s %10.0f ms  %s\n", what, ms, note);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    const int jpegCount = argc > 1 ? std::max(0, atoi(argv[1])) : 500;
    const int heicCount = argc > 2 ? std::max(0, atoi(argv[2])) : 100;
    const int manyCount = argc > 3 ? std::max(0, atoi(argv[3])) : 10000;
    const int cameraCount = argc > 4 ? std::max(0, atoi(argv[4])) : 300;
    const int phoneCount = argc > 5 ? std::max(0, atoi(argv[5])) : 100;
    PrivateSettings settings;
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_thumbnails-XXXXXX"));
    const QString program = dir.filePath(QStringLiteral("app/"));
    QDir().mkpath(program);
    QImage(64, 48, QImage::Format_RGB32).save(program + QStringLiteral("bg.jpg"));
    for (const char* name : orv::kProgramFiles) {
        QFile f(program + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1000, 'x'));
    }

    // --- the photos ---
    const QStringList jpegs = photos(QStringLiteral("jpeg-6000x4000"), jpegCount, 10, [](const QString& path, int i) {
        if (!photoLike(6000, 4000, i).save(path, "JPEG", 90))
            benchFailed(kBench, QStringLiteral("cannot write %1").arg(path));
    });
    const auto heic = [](const QString& path, int i, bool thumb) {
        const QString png = path + QStringLiteral(".png");
        photoLike(4032, 3024, i).save(png);
        QStringList args{QStringLiteral("-q"), QStringLiteral("50")};
        if (thumb)
            args << QStringLiteral("-t") << QStringLiteral("320");
        run(QStringLiteral("heif-enc"), args << QStringLiteral("-o") << path << png);
        QFile::remove(png);
    };
    const QStringList heicThumb = photos(QStringLiteral("heic-4032x3024-thumbnail"), heicCount / 2, 4,
                                         [&](const QString& p, int i) { heic(p, i, true); });
    const QStringList heicWhole = photos(QStringLiteral("heic-4032x3024-whole"), heicCount - heicCount / 2, 4,
                                         [&](const QString& p, int i) { heic(p, i, false); });
    const QStringList many = photos(QStringLiteral("many-640x480"), manyCount, 20,
                                    [](const QString& path, int i) { photoLike(640, 480, i).save(path, "JPEG", 85); });
    // As cameras write them: 12 MP, a 160 x 120 thumbnail in the EXIF data,
    // one in three taken upright (orientation 6).
    const auto camera = [](const QString& path, int i, bool thumbnail) {
        const QImage picture = photoLike(4000, 3000, i);
        QByteArray jpeg, small;
        QBuffer out(&jpeg), thumb(&small);
        out.open(QIODevice::WriteOnly);
        thumb.open(QIODevice::WriteOnly);
        if (!picture.save(&out, "JPEG", 90)
            || !picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&thumb, "JPEG", 75))
            benchFailed(kBench, QStringLiteral("cannot encode %1").arg(path));
        QFile f(path);
        jpeg = Pictures::withExif(jpeg, i % 3 == 2 ? 6 : 1, thumbnail ? small : QByteArray());
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            benchFailed(kBench, QStringLiteral("cannot write %1").arg(path));
    };
    const QStringList cameras = photos(QStringLiteral("camera-4000x3000-exif-thumbnail"), cameraCount, 6,
                                       [&](const QString& p, int i) { camera(p, i, true); });
    const QStringList plainCameras = photos(QStringLiteral("camera-4000x3000-no-exif-thumbnail"), cameraCount, 6,
                                            [&](const QString& p, int i) { camera(p, i, false); });
    // As phones write them: 12 MP, a 320 x 240 thumbnail beside the picture,
    // every other one held upright (both turned by the file).
    const QStringList phones =
        photos(QStringLiteral("heic-phone-4032x3024"), phoneCount, 4, [](const QString& path, int i) {
            const QImage picture = photoLike(4032, 3024, i);
            const QString why = HeifWriter::write(path, picture, picture, 320, i % 2 ? 6 : 1);
            if (!why.isEmpty())
                benchFailed(kBench, QStringLiteral("cannot write %1: %2").arg(path, why));
        });

    std::printf("thumbnails: %d cores, load %s", QThread::idealThreadCount(), qPrintable(load()));
    const int side = 128; // what the list keeps, for small and large icons
    struct Set {
        const char* name;
        QStringList files;
    };
    for (const Set& set : {Set{"JPEG 6000x4000", jpegs}, Set{"HEIC 4032x3024, thumbnail stored", heicThumb},
                           Set{"HEIC 4032x3024, none stored", heicWhole}}) {
        if (set.files.isEmpty())
            continue;
        const QString folder = setFolder(dir, set.name);
        const QString project = setProject(folder, set.files);
        const double idle = idleStall(program);
        const Opened cold = openInList(program, project, folder + QStringLiteral("cache"), false);
        const Opened warm = openInList(program, project, folder + QStringLiteral("cache"), false);
        const double one = vips(set.files, side, 1, folder + QStringLiteral("vips"));
        const double two = vips(set.files, side, 2, folder + QStringLiteral("vips"));
        std::printf("\n%s, %lld photos, thumbnails of %d px\n", set.name, qlonglong(set.files.size()), side);
        line("vipsthumbnail, one process", one);
        line("vipsthumbnail, two processes", two);
        char note[160];
        std::snprintf(note, sizeof note, "%.2fx one vips, %.2fx two (goal <= 1.0x)", cold.allMs / one,
                      cold.allMs / two);
        line("maker: open to every thumbnail in the list", cold.allMs, note);
        line("maker: first screenful (goal <= 300 ms)", cold.screenMs);
        std::snprintf(note, sizeof note, "(goal <= 30 ms)");
        line("maker: longest stall after the open", cold.stallMs, note);
        line("idle window, same load: longest stall", idle);
        line("maker, cache full: open to every thumbnail", warm.allMs);
        line("maker, cache full: first screenful", warm.screenMs);
        line("maker, cache full: longest stall", warm.stallMs);
        line("maker: the open command", cold.openMs);
    }

    if (!many.isEmpty()) {
        const QString folder = dir.filePath(QStringLiteral("many/"));
        QDir().mkpath(folder);
        const QString project = writeProject(folder, many);
        run(QStringLiteral("cat"), QStringList(many) << QStringLiteral("/dev/null"));
        const double bare = openWithoutWindow(program, project);
        const double idle = idleStall(program);
        const Opened cold = openInList(program, project, folder + QStringLiteral("cache"), true);
        const Opened warm = openInList(program, project, folder + QStringLiteral("cache"), true);
        const double one = vips(many, side, 1, folder + QStringLiteral("vips"));
        std::printf("\n%lld photos of 640x480, the list scrolled every 100 ms meanwhile\n", qlonglong(many.size()));
        line("vipsthumbnail, one process", one);
        line("the open command without a window", bare);
        line("maker: the open command", cold.openMs);
        line("maker: first screenful (goal <= 300 ms)", cold.screenMs);
        char note[120];
        std::snprintf(note, sizeof note, "%.2fx one vips", cold.allMs / one);
        line("maker: every thumbnail in the list", cold.allMs, note);
        line("maker: longest stall after the open (goal <= 30)", cold.stallMs);
        line("idle window, same load: longest stall", idle);
        line("maker, cache full: the open command", warm.openMs);
        line("maker, cache full: first screenful", warm.screenMs);
        line("maker, cache full: every thumbnail", warm.allMs);
        line("maker, cache full: longest stall", warm.stallMs);
    }

    // The first screenful, empty cache: the median of three opens.
    std::printf("\nFirst screenful with an empty cache, list of small icons, the median of 3 opens\n");
    double standInScreen = -1, plainScreen = -1;
    for (const Set& set : {Set{"camera JPEG 4000x3000, EXIF thumbnail", cameras},
                           Set{"camera JPEG 4000x3000, no EXIF thumbnail", plainCameras},
                           Set{"phone HEIC 4032x3024, thumbnail stored", phones}}) {
        if (set.files.isEmpty())
            continue;
        const QString folder = setFolder(dir, set.name);
        const QString project = setProject(folder, set.files);
        const double idle = idleStall(program);
        std::vector<Opened> opens;
        for (int i = 0; i < 3; ++i)
            opens.push_back(openInList(program, project, folder + QStringLiteral("cache%1").arg(i), false));
        const auto median = [&](double Opened::*field) {
            std::vector<double> v;
            for (const Opened& o : opens)
                v.push_back(o.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double screen = median(&Opened::screenMs), real = median(&Opened::realScreenMs);
        if (set.files == cameras)
            standInScreen = screen;
        if (set.files == plainCameras)
            plainScreen = screen;
        std::printf("\n%s, %lld photos\n", set.name, qlonglong(set.files.size()));
        char note[160];
        std::snprintf(note, sizeof note, "(goal <= 300 ms; %.2fx the goal)", screen / 300);
        line("first screenful", screen, note);
        line("first screenful, every one its real thumbnail", real);
        std::snprintf(note, sizeof note, "(goal <= 30 ms)");
        line("longest stall after the open", median(&Opened::stallMs), note);
        line("idle window, same load: longest stall", idle);
        line("every thumbnail in the list", median(&Opened::allMs));
        line("the open command", median(&Opened::openMs));
    }
    if (standInScreen > 0 && plainScreen > 0)
        std::printf("\n  first screenful with EXIF thumbnails standing in: %.2fx the same photos without them\n",
                    standInScreen / plainScreen);
    std::printf("\nload at the end: %s", qPrintable(load()));
    return 0;
}
