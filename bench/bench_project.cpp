// Open, save and size a project of many photos, beside the time a plain
// stat of the same files takes in the same run; then open and save a
// project whose photo names need the exact [PhotoList] section.
//
//   bench_project [photos] [rounds] [photos with commas, default 100000]
//   bench_project --commas [MB]   peak memory opening an ImageList of
//                                 that many MB of commas (default 50)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "BenchTiming.h"
#include "MakerFixture.h"

namespace {

// Nobody at the screen: every question keeps its default answer.
struct QuietMaker {
    // The constructor names only parts, but prompts, shell, dialogs and disc are declared first
    // and so are built before it.
    explicit QuietMaker(const QString& programFolder) : parts(programFolder, prompts, shell, dialogs, disc) { }
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts parts;
    // Bound only after parts exists, because it is declared after parts.
    ProjectCommands& commands = parts.projectCommands;

    // Opens and stops the benchmark unless the project came up as asked.
    void open(const QString& project, int photos)
    {
        commands.openProject(project);
        // Fails unless the project is the one that was asked for and no message was shown.
        if (parts.project.file() != project || !prompts.messages.isEmpty())
            benchFailed("bench_project",
                        QStringLiteral("%1 did not open: %2")
                            .arg(project, prompts.messages.isEmpty() ? QString() : prompts.messages.last().text));
        // A negative photos skips the count check; commas() passes 0 to require an empty list.
        if (photos >= 0 && parts.project.photos()->count() != photos)
            benchFailed(
                "bench_project",
                QStringLiteral("opened %1 photos, expected %2").arg(parts.project.photos()->count()).arg(photos));
    }
    void save(const QString& project)
    {
        if (!commands.saveTo(project))
            benchFailed("bench_project",
                        QStringLiteral("%1 could not be saved: %2")
                            .arg(project, prompts.messages.isEmpty() ? QString() : prompts.messages.last().text));
    }
};

// Fails on a failed open, a short write or a failed flush.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush())
        benchFailed("bench_project", QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

// ru_maxrss is the peak so far, in kilobytes on Linux. It never falls, so a later reading minus an
// earlier one shows only growth past the earlier peak, which can be 0.
long peakKb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes an ImageList of megabytes times 1,048,576 commas (50 gives 52,428,800), then times an
// open that must yield 0 photos and reports peak memory before and after.
int commas(int megabytes)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        benchFailed("bench_project", QStringLiteral("no temporary folder: %1").arg(dir.errorString()));
    // Project settings go into the temporary folder rather than the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    const QString project = dir.filePath("Commas.orv");
    {
        QFile f(project);
        // Each step runs only if the one before succeeded.
        bool written = f.open(QIODevice::WriteOnly) && f.write("[Paths]\r\nImageList=") > 0;
        const QByteArray chunk(1 << 20, ',');
        for (int i = 0; written && i < megabytes; ++i)
            written = f.write(chunk) == chunk.size();
        written = written && f.write("\r\n[Settings]\r\nPicDelay=3000\r\n") > 0 && f.flush();
        if (!written)
            benchFailed("bench_project", QStringLiteral("cannot write %1: %2").arg(project, f.errorString()));
    }
    QuietMaker maker(dir.filePath("app/"));
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    maker.open(project, 0);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const long after = peakKb();
    std::printf("ImageList of %d MB of commas: open %.0f ms, peak memory %ld MB before open, %ld MB after "
                "(+%ld MB, %.1f x the file)\n",
                megabytes, ms, before / 1024, after / 1024, (after - before) / 1024,
                double(after - before) / 1024.0 / megabytes);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Orvella");
    // The commas mode runs by itself and returns without the timed runs.
    if (argc > 1 && QByteArray(argv[1]) == "--commas")
        return commas(argc > 2 ? std::max(1, atoi(argv[2])) : 50);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    QTemporaryDir dir;
    if (!dir.isValid())
        benchFailed("bench_project", QStringLiteral("no temporary folder: %1").arg(dir.errorString()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    // The folder name has a space but no comma, so every path fits the comma-separated ImageList.
    const QString pics = dir.filePath("Pictures/Holiday 2026/");
    QDir().mkpath(pics);
    QStringList photos;
    std::vector<QByteArray> native;
    for (int i = 0; i < count; ++i) {
        // For the default 10,000 photos the names run from IMG_20260000 to IMG_20269999.
        const QString p = pics + QString("IMG_%1.jpg").arg(20260000 + i);
        writeFile(p, QByteArray(512, 'j'));
        photos << p;
        // Paths are encoded before timing, so the stat loop measures only the stat calls.
        native.push_back(QFile::encodeName(p));
    }
    QString list;
    for (const QString& p : photos)
        list += p + ',';
    const QString project = dir.filePath("Holiday.orv");
    writeFile(project, ("[Paths]\r\nImageList=" + list + "\r\n[Settings]\r\nPicDelay=3000\r\n").toUtf8());

    QuietMaker maker(dir.filePath("app/"));
    ProjectCommands& doc = maker.commands;

    // volatile keeps the stat loops from being removed, because their results are stored.
    volatile long long sink = 0;
    const double statMs = medianMs(rounds, [&] {
        struct stat st;
        for (const QByteArray& p : native)
            if (::stat(p.constData(), &st) == 0)
                sink = sink + st.st_size;
    });
    // Each round reopens the same file and must get every photo back.
    const double openMs = medianMs(rounds, [&] { maker.open(project, count); });
    // Overwrites the project file, so later rounds save what the opens loaded.
    const double saveMs = medianMs(rounds, [&] { maker.save(project); });
    const double sizeMs = medianMs(rounds, [&] { doc.updateProjectSize(); });
    // Messages from saving and sizing are checked once, after all rounds.
    if (!maker.prompts.messages.isEmpty())
        benchFailed("bench_project", maker.prompts.messages.last().text);
    std::printf("project of %d photos, median of %d rounds\n", count, rounds);
    std::printf("%-28s %10s %10s\n", "operation", "ms", "x stat");
    std::printf("%-28s %10.2f %10.2f\n", "stat of every photo", statMs, 1.0);
    std::printf("%-28s %10.2f %10.2f\n", "open (with photo model)", openMs, openMs / statMs);
    std::printf("%-28s %10.2f %10.2f\n", "save", saveMs, saveMs / statMs);
    std::printf("%-28s %10.2f %10.2f\n", "size of the album", sizeMs, sizeMs / statMs);
    std::printf("goal: open <= 3.00 x stat -> %s\n", openMs <= 3 * statMs ? "met" : "NOT met");

    // Names with a comma go into the [PhotoList] section, one key each.
    const int exactCount = argc > 3 ? std::max(1, atoi(argv[3])) : 100000;
    // Both the folder and the file names contain commas, so no path fits the comma-separated
    // ImageList.
    const QString exactPics = dir.filePath("Pictures/Party, 2026/");
    QDir().mkpath(exactPics);
    QStringList exact;
    for (int i = 0; i < exactCount; ++i) {
        const QString p = exactPics + QString("IMG_%1, copy.jpg").arg(20260000 + i);
        // Empty files, so the stat sink adds nothing here.
        writeFile(p, QByteArray());
        exact << p;
    }
    const QString exactProject = dir.filePath("Party.orv");
    QuietMaker exactMaker(dir.filePath("app/"));
    // The photos go into the project directly and are then saved, which writes the [PhotoList]
    // file that is timed below.
    exactMaker.parts.havePhotos(exact);
    exactMaker.save(exactProject);
    // Between 1 and 3 rounds: 9 gives 3, 2 gives 2.
    const int exactRounds = std::max(1, std::min(rounds, 3));
    std::vector<QByteArray> exactNative;
    for (const QString& p : exact)
        exactNative.push_back(QFile::encodeName(p));
    const double exactStatMs = medianMs(exactRounds, [&] {
        struct stat st;
        for (const QByteArray& p : exactNative)
            if (::stat(p.constData(), &st) == 0)
                sink = sink + st.st_size;
    });
    const double exactOpenMs = medianMs(exactRounds, [&] { exactMaker.open(exactProject, exactCount); });
    const double exactSaveMs = medianMs(exactRounds, [&] { exactMaker.save(exactProject); });
    // After the save rounds, the photos must equal the written list, in the same order.
    if (exactMaker.parts.photos() != exact)
        benchFailed("bench_project", QStringLiteral("the [PhotoList] project did not come back as saved"));
    std::printf("\nproject of %d photos with a comma in every name ([PhotoList]), median of %d rounds\n", exactCount,
                exactRounds);
    std::printf("%-28s %10s %10s\n", "operation", "ms", "x stat");
    std::printf("%-28s %10.2f %10.2f\n", "stat of every photo", exactStatMs, 1.0);
    std::printf("%-28s %10.2f %10.2f\n", "open (with photo model)", exactOpenMs, exactOpenMs / exactStatMs);
    std::printf("%-28s %10.2f %10.2f\n", "save", exactSaveMs, exactSaveMs / exactStatMs);
    // An absolute goal here, not one relative to the stat time.
    std::printf("goal: both well under 1000 ms -> %s\n", exactOpenMs < 1000 && exactSaveMs < 1000 ? "met" : "NOT met");
    return 0;
}
