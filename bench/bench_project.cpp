// Open, save and size a project of many photos, beside the time a plain
// stat of the same files takes in the same run.
//
//   bench_project [photos] [rounds]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "BenchTiming.h"
#include "FileMgr.h"
#include "RegData.h"
#include "Shell.h"

namespace {

class SilentPrompts : public IPrompts {
public:
    MsgAnswer message(QWidget*, const QString&, const QString&, MsgIcon, MsgButtons) override
    {
        return MsgAnswer::Ok;
    }
    QStringList fileDialog(QWidget*, FileDialogSetup&) override { return {}; }
};

class NoShell : public IShell {
public:
    void open(const QString&) override {}
    void explore(const QString&) override {}
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Orvella");
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    const QString pics = dir.filePath("Pictures/Holiday 2026/");
    QDir().mkpath(pics);
    QStringList photos;
    std::vector<QByteArray> native;
    for (int i = 0; i < count; ++i) {
        const QString p = pics + QString("IMG_%1.jpg").arg(20260000 + i);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(512, 'j'));
        photos << p;
        native.push_back(QFile::encodeName(p));
    }
    QString list;
    for (const QString& p : photos)
        list += p + ',';
    const QString project = dir.filePath("Holiday.orv");
    {
        QFile f(project);
        f.open(QIODevice::WriteOnly);
        f.write(("[Paths]\r\nImageList=" + list + "\r\n[Settings]\r\nPicDelay=3000\r\n").toUtf8());
    }

    SilentPrompts prompts;
    NoShell shell;
    TReg reg;
    TFileManager doc(dir.filePath("app/"), reg, prompts, shell);

    volatile long long sink = 0;
    const double statMs = medianMs(rounds, [&] {
        struct stat st;
        for (const QByteArray& p : native)
            if (::stat(p.constData(), &st) == 0)
                sink = sink + st.st_size;
    });
    const double openMs = medianMs(rounds, [&] { doc.OpenProject(project); });
    const double saveMs = medianMs(rounds, [&] { doc.SaveProjectTo(project); });
    const double sizeMs = medianMs(rounds, [&] { doc.UpdateProjectSize(); });

    if (doc.photos()->count() != count) {
        std::fprintf(stderr, "opened %d photos, expected %d\n", doc.photos()->count(), count);
        return 1;
    }
    std::printf("project of %d photos, median of %d rounds\n", count, rounds);
    std::printf("%-28s %10s %10s\n", "operation", "ms", "x stat");
    std::printf("%-28s %10.2f %10.2f\n", "stat of every photo", statMs, 1.0);
    std::printf("%-28s %10.2f %10.2f\n", "open (with photo model)", openMs, openMs / statMs);
    std::printf("%-28s %10.2f %10.2f\n", "save", saveMs, saveMs / statMs);
    std::printf("%-28s %10.2f %10.2f\n", "UpdateProjectSize", sizeMs, sizeMs / statMs);
    std::printf("goal: open <= 3.00 x stat -> %s\n", openMs <= 3 * statMs ? "met" : "NOT met");
    return 0;
}
