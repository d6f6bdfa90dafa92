// A 1 GB compile (fifty 20 MB photos, a background, 30 MB of music)
// through the document with the real progress window drawn, beside cp -r
// of the same files to the same disk in the same run; and the time from
// Cancel to the build stopped.
//
//   bench_compile [rounds] [photos] [photo MB]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "MakerFixture.h"
#include "Pictures.h"
#include "common/AlbumFileNames.h"
#include "windows/CompileProgressWindow.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool writeFile(const QString& path, qint64 bytes, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Not all zeros, so no file system can cheat on it.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        for (int i = 0; i < block.size(); i += 4) {
            seed = seed * 1664525u + 1013904223u;
            std::memcpy(block.data() + i, &seed, 4);
        }
        const qint64 n = std::min<qint64>(block.size(), bytes - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// A real JPEG (the album takes only pictures) padded to bytes with comment
// segments of the same kind of data.
bool writeJpeg(const QString& path, qint64 bytes, quint32 seed)
{
    const QByteArray picture = Pictures::jpegOfSize(1);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(picture.left(2)) != 2)
        return false;
    QByteArray segment(65535 + 2, Qt::Uninitialized);
    qint64 left = bytes - picture.size();
    while (left > 4) {
        const int length = int(std::min<qint64>(left - 2, 65535));
        segment[0] = char(0xff);
        segment[1] = char(0xfe);
        segment[2] = char(length >> 8);
        segment[3] = char(length & 0xff);
        for (int i = 4; i < length + 2; ++i) {
            seed = seed * 1664525u + 1013904223u;
            segment[i] = char(seed >> 24);
        }
        if (f.write(segment.constData(), length + 2) != length + 2)
            return false;
        left -= length + 2;
    }
    return f.write(picture.mid(2)) == picture.size() - 2
           && f.write(QByteArray(int(std::max<qint64>(left, 0)), '\0')) >= 0;
}

void removeTree(const QString& path)
{
    QDir(path).removeRecursively();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int photoCount = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const qint64 photoBytes = (argc > 3 ? std::max(1, atoi(argv[3])) : 20) * qint64(1000 * 1000);
    PrivateSettings settings;

    // Beside the build, not in /tmp, which may be a RAM disk.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_compile-XXXXXX"));
    const QString program = dir.filePath(QStringLiteral("app/"));
    const QString src = dir.filePath(QStringLiteral("src/"));
    const QString albums = dir.filePath(QStringLiteral("Albums/"));
    for (const QString& d : {program, src, albums})
        QDir().mkpath(d);
    // Every program file an album carries, of about its real size.
    const qint64 programSizes[] = {700'000, 1'600'000, 1'900'000, 1'200'000, 30'000};
    static_assert(std::size(programSizes) == std::size(orv::kProgramFiles));
    for (size_t i = 0; i < std::size(programSizes); ++i)
        if (!writeFile(program + QLatin1String(orv::kProgramFiles[i]), programSizes[i], quint32(1 + i))) {
            std::fprintf(stderr, "bench_compile: cannot write the program files\n");
            return 1;
        }
    QStringList photos;
    for (int i = 0; i < photoCount; ++i) {
        photos << src + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (!writeJpeg(photos.last(), photoBytes, quint32(100 + i))) {
            std::fprintf(stderr, "bench_compile: cannot write %s\n", qPrintable(photos.last()));
            return 1;
        }
    }
    const QString bg = src + QStringLiteral("sky.jpg");
    QImage sky(1920, 1080, QImage::Format_RGB32);
    sky.fill(QColor(40, 90, 200));
    const QString music = src + QStringLiteral("song.wav");
    if (!sky.save(bg, "JPEG", 90) || !writeFile(music, 30'000'000, 3)) {
        std::fprintf(stderr, "bench_compile: cannot write the background and the music in %s\n", qPrintable(src));
        return 1;
    }

    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts maker(program, prompts, shell, dialogs, disc);
    QWidget mainWindow;
    mainWindow.resize(760, 550);
    mainWindow.show();
    CompileProgressWindow window(&mainWindow);
    maker.albumCommands.setProgress(&window);
    maker.havePhotos(photos);
    dialogs.backgrounds.enqueue(BackgroundChoice{bg, false});
    maker.projectCommands.chooseBackground();
    maker.projectCommands.setMusic(music);
    if (!maker.projectCommands.saveTo(albums + QStringLiteral("Big.orv")) || !prompts.messages.isEmpty()
        || maker.photos().size() != photoCount || maker.project.background() != bg) {
        std::fprintf(stderr, "bench_compile: the project cannot be made: %s\n",
                     prompts.messages.isEmpty() ? "" : qPrintable(prompts.messages.last().text));
        return 1;
    }
    const QString albumFolder = albums + QStringLiteral("Big/");
    const QString cpTarget = dir.filePath(QStringLiteral("cp-copy"));
    const double mb = double(maker.projectCommands.sizeCount().bytes()) / 1e6;

    // Everything read once, so both read from the page cache.
    {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\"/* \"$1\"/*"), src, program});
        cat.waitForFinished(-1);
    }

    std::vector<double> cpMs, compileMs, cancelMs;
    // Each measured step starts with nothing of the last one waiting to
    // be written back, and the two take turns.
    for (int r = 0; r < rounds; ++r) {
        removeTree(cpTarget);
        removeTree(albumFolder);
        QDir().mkpath(cpTarget);
        ::sync();
        QElapsedTimer t;
        t.start();
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), src, program, cpTarget});
        cp.waitForFinished(-1);
        cpMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (cp.exitCode() != 0) {
            std::fprintf(stderr, "bench_compile: cp failed\n");
            return 1;
        }

        removeTree(cpTarget);
        ::sync();
        prompts.messages.clear();
        t.start();
        maker.albumCommands.compile();
        compileMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // A time for work that failed means nothing.
        if (prompts.messages.size() != 1 || prompts.messages[0].caption != QLatin1String("Success!")) {
            std::fprintf(stderr, "bench_compile: the compile did not succeed: %s\n",
                         prompts.messages.isEmpty() ? "" : qPrintable(prompts.messages.last().text));
            return 1;
        }

        // Cancel pressed a while into the next compile.
        removeTree(albumFolder);
        ::sync();
        prompts.messages.clear();
        QElapsedTimer pressed;
        bool building = true;
        // Early enough to fall inside the copy even on a fast disk; never
        // into a later round.
        QTimer::singleShot(60, &window, [&] {
            if (!building)
                return;
            pressed.start();
            window.cancelButton->click();
        });
        maker.albumCommands.compile();
        building = false;
        cancelMs.push_back(pressed.isValid() ? double(pressed.nsecsElapsed()) / 1e6 : -1);
        if (prompts.messages.isEmpty() || prompts.messages[0].caption != QLatin1String("Compile Cancelled")) {
            std::fprintf(stderr, "bench_compile: the cancel was not heard\n");
            return 1;
        }
    }
    removeTree(albumFolder);
    removeTree(cpTarget);

    const double cp = median(cpMs), compile = median(compileMs);
    std::printf("project: %d photos of %.0f MB, background, 30 MB music: %.1f MB; median of %d rounds\n", photoCount,
                double(photoBytes) / 1e6, mb, rounds);
    std::printf("%-32s %9.1f ms %8.1f MB/s\n", "cp -r of the same files", cp, mb / cp * 1000);
    std::printf("%-32s %9.1f ms %8.1f MB/s  ratio %.2f of cp (goal >= 0.8)\n", "compile (progress window drawn)",
                compile, mb / compile * 1000, cp / compile);
    std::printf("%-32s %9.1f ms (goal <= 100)\n", "Cancel to build stopped", median(cancelMs));
    return 0;
}
