// The maker as its user meets it:
//  - process start to the main window and the opener painted, beside a
//    bare Qt widget program started the same way in the same run;
//  - adding 2,000 existing photos (Add Photos: list, preview, size);
//  - selecting a 24-megapixel photo to its preview painted, with the
//    longest time the window thread did not answer meanwhile.
//
//   bench_maker [rounds] [photos]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MakerFixture.h"
#include "PhotoLike.h"
#include "StallMeter.h"
#include "windows/MainActions.h"
#include "windows/MainWindow.h"
#include "windows/PhotoListView.h"
#include "windows/PreviewPane.h"

namespace {

// Takes the vector by value, so sorting leaves the caller's copy alone. An empty vector gives -1.
// For an even count it picks the upper of the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3,
// 4} and index 2 gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from start to the line "painted" on its output.
double timeToPaint(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    QElapsedTimer t;
    t.start();
    p.start();
    double ms = -1;
    // Keeps reading while the child runs or still has buffered output, so a "painted" line written
    // just before exit is still seen. Each wait is capped at 10 s.
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.canReadLine() || p.waitForReadyRead(10000)) {
            // readLine consumes one line, and any other output line is dropped.
            if (p.readLine().startsWith("painted")) {
                // The clock started before start(), so the time includes launching the process.
                ms = double(t.nsecsElapsed()) / 1e6;
                break;
            }
        } else if (p.state() == QProcess::NotRunning) {
            // Nothing to read and the child is gone: stop looking, and the check below reports the
            // failure.
            break;
        }
    }
    // The child must be gone before the next round starts; if it has not exited within 10 s it is
    // killed.
    if (!p.waitForFinished(10000))
        p.kill();
    if (ms < 0) {
        // A time for a start that failed means nothing.
        std::fprintf(stderr, "bench_maker: %s did not paint: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

// The members are built in the order they are declared. prompts, shell, dialogs and disc must
// exist before parts takes them, and win is built from members of parts, so moving a member breaks
// the construction.
struct Maker {
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs; // the start-up choice: a blank project
    ScriptedDiscWriter disc;
    MakerParts parts;
    MainWindow win;
    explicit Maker(const QString& program)
        : parts(program, prompts, shell, dialogs, disc),
          win(parts.project, parts.projectCommands, parts.albumCommands, parts.settings, parts.folders, prompts)
    {
        win.resize(1024, 700);
        win.show();
        QElapsedTimer t;
        t.start();
        // Runs events for 200 ms, at most 20 ms per pass, so the window is shown and laid out
        // before any timing starts.
        while (t.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella"));
    // Both counts are at least 1, so a value atoi cannot read (0) still gives one round or one
    // photo.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int photoCount = argc > 2 ? std::max(1, atoi(argv[2])) : 2000;
    PrivateSettings settings;
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_maker-XXXXXX"));

    // --- start ---
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("QT_QPA_PLATFORM"));
    // The children's config and runtime folders sit inside the temporary folder, so no run reads
    // or leaves settings elsewhere.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("ORVBUILD_MESSAGES"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("ORVBUILD_STARTUP_PROBE"), QStringLiteral("1"));
    const QString maker = bin + QStringLiteral("orvbuild");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_barewidget");
    // Once each to load the libraries into the page cache.
    timeToPaint(bare, env);
    timeToPaint(maker, env);
    std::vector<double> bareMs, makerMs;
    // The bare and maker programs take turns each round, so both see the same machine load.
    for (int r = 0; r < rounds; ++r) {
        bareMs.push_back(timeToPaint(bare, env));
        makerMs.push_back(timeToPaint(maker, env));
    }

    // --- 2,000 photos ---
    const QString program = dir.filePath(QStringLiteral("app/"));
    QDir().mkpath(program);
    QImage(64, 48, QImage::Format_RGB32).save(program + QStringLiteral("bg.jpg"));
    // Each name in orv::kProgramFiles becomes a 1000-byte file. The results of open and write are
    // not checked.
    for (const char* name : orv::kProgramFiles) {
        QFile f(program + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1000, 'x'));
    }
    const QString pics = dir.filePath(QStringLiteral("pics/"));
    QDir().mkpath(pics);
    QStringList many;
    {
        // Only one 320x240 JPEG is encoded; the rest are file copies. Names are zero-padded to
        // four digits, so i = 7 gives p0007.jpg.
        QImage small(320, 240, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        small.save(pics + QStringLiteral("p0000.jpg"));
        for (int i = 1; i < photoCount; ++i) {
            const QString p = pics + QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile::copy(pics + QStringLiteral("p0000.jpg"), p);
        }
        many << pics + QStringLiteral("p0000.jpg");
        for (int i = 1; i < photoCount; ++i)
            many << pics + QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    }
    std::vector<double> addMs;
    for (int r = 0; r < rounds; ++r) {
        // A new window each round, so every Add starts from an empty project.
        Maker m(program);
        // The scripted file prompt answers the Add command with this queued list.
        m.prompts.files.enqueue(many);
        QElapsedTimer t;
        t.start();
        m.win.actions()->add->trigger();
        // The time covers the trigger and this single event pass.
        QCoreApplication::processEvents(); // the list laid out and drawn
        addMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // A round counts only if every photo arrived, the size panel shows a total and no message
        // was shown.
        if (m.parts.project.photos()->count() != photoCount
            || !m.win.sizePanel()->text().contains(QLatin1String("Total")) || !m.prompts.messages.isEmpty()) {
            std::fprintf(stderr, "bench_maker: the photos were not added %s\n",
                         m.prompts.messages.isEmpty() ? "" : qPrintable(m.prompts.messages.last().text));
            return 1;
        }
    }

    // --- select to preview ---
    QStringList big;
    // Three 6000x4000 (24 MP) JPEGs at quality 90.
    for (int i = 0; i < 3; ++i) {
        big << pics + QStringLiteral("big%1.jpg").arg(i);
        photoLike(6000, 4000, i).save(big.last(), "JPEG", 90);
    }
    std::vector<double> selectMs, stallMs;
    {
        Maker m(program);
        // havePhotos puts the photos into the project directly, without going through Add.
        m.parts.havePhotos(big);
        StallMeter meter;
        // Twice the rounds, cycling rows 0, 1, 2, 0, and so on. With three photos each selection
        // differs from the one before, so the preview always changes.
        for (int r = 0; r < rounds * 2; ++r) {
            const int row = r % big.size();
            QEventLoop loop;
            QElapsedTimer t;
            double painted = -1;
            // The filter sees every paint event of the preview pane and returns false, so painting
            // still happens.
            struct PaintWatch : QObject {
                std::function<void()> seen;
                bool eventFilter(QObject*, QEvent* e) override
                {
                    if (e->type() == QEvent::Paint)
                        seen();
                    return false;
                }
            } watch;
            watch.seen = [&] {
                // Only the first paint showing the selected photo counts; late paints of the
                // previous photo are ignored.
                if (painted < 0 && m.win.previewPane()->photoPath() == big[row]) {
                    painted = double(t.nsecsElapsed()) / 1e6;
                    // Quits through a zero-delay timer, after the paint event has been handled.
                    QTimer::singleShot(0, &loop, &QEventLoop::quit);
                }
            };
            m.win.previewPane()->installEventFilter(&watch);
            meter.start();
            // Selects 20 ms after the loop starts. The clock starts in the same callback, so the
            // time runs from selection to paint while the meter is already running.
            QTimer::singleShot(20, &m.win, [&] {
                t.start();
                m.win.photoList()->setCurrentIndex(m.parts.project.photos()->index(row, 0));
            });
            // A 10-second cap. If no matching paint came, painted stays -1 and the run fails
            // below.
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            // Each selection gets its own longest stall.
            stallMs.push_back(meter.stop());
            m.win.previewPane()->removeEventFilter(&watch);
            if (painted < 0 || !m.prompts.messages.isEmpty()) {
                std::fprintf(stderr, "bench_maker: the preview was not painted %s\n",
                             m.prompts.messages.isEmpty() ? "" : qPrintable(m.prompts.messages.last().text));
                return 1;
            }
            selectMs.push_back(painted);
        }
    }

    // s / b is the maker's start time as a multiple of the bare program's.
    const double b = median(bareMs), s = median(makerMs);
    std::printf("median of %d rounds (selection: %d)\n", rounds, rounds * 2);
    std::printf("%-40s %9.1f ms\n", "bare Qt widget: start to painted", b);
    std::printf("%-40s %9.1f ms  %.2fx the bare program (goal <= 1.5x, <= 300 ms)\n",
                "maker: start to window + opener painted", s, s / b);
    std::printf("%-40s %9.1f ms  (goal <= 1000)\n",
                qPrintable(QStringLiteral("Add Photos: %1 existing photos").arg(photoCount)), median(addMs));
    std::printf("%-40s %9.1f ms  (goal <= 200)\n", "select 24 MP photo to preview painted", median(selectMs));
    // stallMs holds at least two entries because rounds is at least 1, so max_element is never
    // taken on an empty vector.
    std::printf("%-40s %9.1f ms  (goal <= 30; worst %.1f)\n", "longest window-thread stall meanwhile", median(stallMs),
                *std::max_element(stallMs.begin(), stallMs.end()));
    return 0;
}
