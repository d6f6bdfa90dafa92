#include <QProcess>
#include <QtTest>

#include "AlbumScreen.h"
#include "TestAlbum.h"

// An album from end to end, as the person who gets it would play it: the
// maker compiles a project, the album folder is copied elsewhere, and its
// autorun.sh starts the viewer on a real X display.
class TestAlbumEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName("Orvella"); }
    void playsFromACopy();
};

void TestAlbumEndToEnd::playsFromACopy()
{
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (!QFileInfo::exists(bin + "/viewer"))
        QSKIP("the viewer is not built");
    for (const char* tool : {"Xvfb", "pulseaudio", "parec", "import"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    AlbumScreen::PrivateSession session;
    const QString failed = session.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    QTemporaryDir work, elsewhere;
    const TestAlbum::Result album = TestAlbum::compile(bin, work.path());
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));

    // A copy as a user makes it, to a stick or another disk.
    const QString copy = elsewhere.filePath("Album");
    QProcess cp;
    cp.start("cp", {"-a", album.package, copy});
    QVERIFY(cp.waitForFinished(60000));
    QCOMPARE(cp.exitCode(), 0);
    for (const char* program : {"viewer", "autorun.sh"})
        QVERIFY2(QFileInfo(copy + '/' + program).isExecutable(), program);

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the display is a real one here
    env.insert("DISPLAY", session.display);
    env.insert("PULSE_SERVER", session.pulseServer);
    env.remove("PULSE_SINK");
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(QDir::tempPath()); // the album is found beside the program, not here
    viewer.setProgram(copy + "/autorun.sh");

    AlbumScreen::WatchOptions o;
    o.display = session.display;
    o.pulseServer = session.pulseServer;
    o.sink = session.sink;
    o.lookForPhotoMs = album.expect.delayMs + 6000;
    const AlbumScreen::Watched w = AlbumScreen::watch(viewer, album.expect, o);

    QVERIFY2(w.started, qPrintable(viewer.errorString()));
    qInfo("%s", qPrintable(AlbumScreen::describe(w)));
    QVERIFY2(w.aliveAt2s, qPrintable("the viewer ended: " + w.stderrText.right(2000)));
    if (w.photoAtMs < 0) {
        w.lastShot.save(QDir::tempPath() + "/tst_album-last.png");
        QFAIL(qPrintable("the first photo never showed as the fit rule places it (screenshot in "
                         + QDir::tempPath() + "/tst_album-last.png): " + w.screenFault));
    }
    QVERIFY2(w.escapeEnded, "Escape did not end the viewer");
    QVERIFY(!w.crashed);
    QCOMPARE(w.exitCode, 0);
    // The music starts about 3 s after start.
    QVERIFY2(w.musicAtS >= 2.5 && w.musicAtS <= 4.0, qPrintable(QString("music at %1 s").arg(w.musicAtS)));
}

QTEST_GUILESS_MAIN(TestAlbumEndToEnd)
#include "tst_album.moc"
