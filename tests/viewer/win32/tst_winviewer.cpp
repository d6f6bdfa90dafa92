#include <QProcess>
#include <QtTest>

#include "AlbumScreen.h"
#include "KindsAlbum.h"
#include "ShotFolder.h"
#include "TestAlbum.h"

// The album as most recipients play it: from a copy, on Windows, through
// viewer.exe (here under wine, with the host's Xvfb and a null-sink sound
// server of the test's own). One wine prefix, kept in the build folder, and
// one persistent wineserver serve every row; the wineserver stops at the end.
class TestWinViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { shots_.keepIfFailed(); }
    void plays_data();
    void plays();
    void photoErrorBox_data();
    void photoErrorBox();
    void everyKindOfPhoto();

private:
    QProcessEnvironment wineEnv() const;
    bool startViewer(QProcess& viewer, const QString& copy);
    static void stopProcess(QProcess& p);
    // The copied album's delay, 4000 ms as compiled, set to ms.
    static bool setDelay(const QString& copy, int ms);
    int wine(const QStringList& args, int timeoutMs);

    QString bin_, wine_, wineserver_, prefix_, press_;
    QTemporaryDir work_;
    TestAlbum::Result album_;
    AlbumScreen::PrivateSession session_;
    bool serverUp_ = false;
    double startS_ = 0; // what one wine start costs
    ShotFolder shots_{"tst_winviewer"};
};

QProcessEnvironment TestWinViewer::wineEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", prefix_);
    env.insert("WINEDEBUG", "-all");
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml="); // no Mono or Gecko prompts
    env.insert("DISPLAY", session_.display);
    env.insert("PULSE_SERVER", session_.pulseServer);
    env.insert("PULSE_SINK", session_.sink);
    return env;
}

bool TestWinViewer::startViewer(QProcess& viewer, const QString& copy)
{
    viewer.setProcessEnvironment(wineEnv());
    viewer.setProcessChannelMode(QProcess::MergedChannels); // its output, for a failure's message
    viewer.setWorkingDirectory(QDir::tempPath());           // the album is found beside the program
    viewer.start(wine_, {copy + "/viewer.exe"});
    return viewer.waitForStarted(10000);
}

void TestWinViewer::stopProcess(QProcess& p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
}

bool TestWinViewer::setDelay(const QString& copy, int ms)
{
    QFile ini(copy + "/viewcfg.ini");
    if (!ini.open(QIODevice::ReadWrite))
        return false;
    QByteArray text = ini.readAll();
    if (!text.contains("PicDelay=4000"))
        return false;
    text.replace("PicDelay=4000", "PicDelay=" + QByteArray::number(ms));
    return ini.resize(0) && ini.seek(0) && ini.write(text) == text.size();
}

int TestWinViewer::wine(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(wineEnv());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(wine_, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestWinViewer::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    bin_ = qEnvironmentVariable("ORV_BIN_DIR");
    wine_ = QStandardPaths::findExecutable("wine");
    wineserver_ = QStandardPaths::findExecutable("wineserver");
    if (wine_.isEmpty() || wineserver_.isEmpty())
        QSKIP("wine is not installed (scripts/deps installs wine and wine64)");
    if (!QFileInfo::exists(bin_ + "/viewer.exe"))
        QSKIP("viewer.exe is not built (needs x86_64-w64-mingw32-g++-posix)");
    for (const char* tool : {"Xvfb", "pulseaudio", "import", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    prefix_ = qEnvironmentVariable("ORV_WINE_PREFIX");
    press_ = qEnvironmentVariable("ORV_WIN_TOOLS") + "/orvpress.exe";
    QVERIFY(!prefix_.isEmpty());

    const QString failed = session_.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The prefix is made once and kept with the build.
    QElapsedTimer t;
    t.start();
    if (!QFileInfo::exists(prefix_ + "/system.reg")) {
        QDir().mkpath(prefix_);
        QCOMPARE(wine({"wineboot", "--init"}, 300000), 0);
        QProcess wait;
        wait.setProcessEnvironment(wineEnv());
        wait.start(wineserver_, {"-w"});
        wait.waitForFinished(120000);
        qInfo("wine prefix made in %.1f s: %s", t.elapsed() / 1000.0, qPrintable(prefix_));
    }
    // One server for the whole run, so each start is quick.
    QProcess server;
    server.setProcessEnvironment(wineEnv());
    server.start(wineserver_, {"-p"});
    QVERIFY(server.waitForFinished(30000));
    serverUp_ = true;
    t.restart();
    QCOMPARE(wine({"cmd", "/c", "exit"}, 120000), 0); // starts the prefix's services
    qInfo("first start in the prefix %.1f s", t.elapsed() / 1000.0);
    t.restart();
    QCOMPARE(wine({"cmd", "/c", "exit"}, 60000), 0);
    startS_ = t.elapsed() / 1000.0;
    qInfo("one more wine start %.2f s", startS_);

    album_ = TestAlbum::compile(bin_, work_.filePath("made"));
    QVERIFY2(album_.error.isEmpty(), qPrintable(album_.error));
    // autorun.inf starts viewer.exe, which the album carries.
    QFile inf(album_.folder + "autorun.inf");
    QVERIFY(inf.open(QIODevice::ReadOnly));
    QCOMPARE(inf.readAll(), QByteArray("[autorun]\r\nOPEN=viewer.exe\r\n\r\n"));
    QVERIFY(QFileInfo(album_.folder + "viewer.exe").size() == QFileInfo(bin_ + "/viewer.exe").size());
}

void TestWinViewer::cleanupTestCase()
{
    if (!serverUp_)
        return;
    QProcess kill;
    kill.setProcessEnvironment(wineEnv());
    kill.start(wineserver_, {"-k"});
    kill.waitForFinished(30000);
}

void TestWinViewer::plays_data()
{
    QTest::addColumn<bool>("garbageMusic");
    QTest::addColumn<bool>("exitByClick");
    QTest::addColumn<bool>("soundServer");
    // Photos where the fit rule puts them, the music from about 3 s, Escape ends it.
    QTest::newRow("album") << false << false << true;
    // Media Foundation cannot decode the music: nothing is said, the show
    // goes on without sound, and a click on Exit ends it.
    QTest::newRow("undecodable music, Exit button") << true << true << true;
    // No sound device at all: "No Sound Device" (closed with Return), then
    // the show without sound.
    QTest::newRow("no sound device") << false << false << false;
}

void TestWinViewer::plays()
{
    QFETCH(bool, garbageMusic);
    QFETCH(bool, exitByClick);
    QFETCH(bool, soundServer);

    const QString copy = work_.filePath(QString("copy-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    QCOMPARE(QProcess::execute("cp", {"-a", album_.folder, copy}), 0);
    if (garbageMusic) {
        QFile mp3(copy + "/Wavs/music.mp3");
        QVERIFY(mp3.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray junk(200000, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) >> 3);
        mp3.write(junk);
    }
    if (exitByClick)
        QVERIFY(QFile::copy(press_, copy + "/orvpress.exe"));

    QProcess proc;
    QProcessEnvironment env = wineEnv();
    if (!soundServer)
        env.insert("PULSE_SERVER", "unix:" + work_.filePath("no-such-server"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(QDir::tempPath()); // the album is found beside the program
    proc.setProgram(wine_);
    proc.setArguments({copy + "/viewer.exe"});

    AlbumScreen::WatchOptions o;
    o.display = session_.display;
    o.pulseServer = session_.pulseServer;
    o.sink = session_.sink;
    // Screenshots until the first photo shows; a wine start on a busy
    // machine can take seconds.
    o.lookForPhotoMs = album_.expect.delayMs + 15000;
    o.listenMs = 7000;
    // The message waits for OK: answered as a user would, once it is there.
    QProcess answer;
    if (!soundServer) {
        QVERIFY(QFile::copy(press_, copy + "/orvpress-box.exe"));
        answer.setProcessEnvironment(wineEnv());
        answer.start(wine_, {copy + "/orvpress-box.exe", "box", "No Sound Device"});
    }
    AlbumScreen::Watched w;
    if (exitByClick) {
        // The same watch, but the Exit button ends it instead of Escape.
        w = AlbumScreen::watch(proc, album_.expect, o, [&] {
            // Exit is the fifth button of the tool bar, at the screen's bottom centre.
            const int x = (1920 - 5 * 77) / 2 + 4 * 77 + 38, y = 1080 - 36 + 17;
            return wine({copy + "/orvpress.exe", "click", QString::number(x), QString::number(y)}, 30000) == 0;
        });
    } else {
        w = AlbumScreen::watch(proc, album_.expect, o);
    }
    qInfo("%s; a wine start costs %.2f s", qPrintable(AlbumScreen::describe(w)), startS_);
    if (!soundServer) {
        if (answer.state() != QProcess::NotRunning)
            QVERIFY(answer.waitForFinished(30000));
        QVERIFY2(answer.exitCode() == 0, "no \"No Sound Device\" box was there to answer");
    }
    auto saveShot = [&] {
        return "; last screenshot: " + shots_.save(w.lastShot, QTest::currentDataTag()) + ": " + w.screenFault;
    };
    QVERIFY2(w.started, qPrintable(proc.errorString()));
    QVERIFY2(w.aliveAt2s, qPrintable("viewer.exe ended: " + w.stderrText.right(1500)));
    QVERIFY2(w.photoAtMs >= 0, qPrintable("the first photo never showed as the fit rule places it" + saveShot()));
    // The photo comes one delay after the program's start, which under wine
    // is a wine start after ours.
    QVERIFY2(w.photoAtMs >= album_.expect.delayMs - 500, qPrintable(QString("photo at %1 ms").arg(w.photoAtMs)));
    if (garbageMusic || !soundServer) {
        QCOMPARE(w.musicAtS, -1.0);
    } else {
        // From the program's own start, which under wine comes a wine start
        // (measured above, and slower when the machine is busy) after ours.
        const double latest = album_.expect.musicStartMs / 1000.0 + 2 * std::max(startS_, 1.0) + 1.5;
        QVERIFY2(w.musicAtS >= 2.5 && w.musicAtS <= latest,
                 qPrintable(QString("music at %1 s, wanted 2.5 to %2 s").arg(w.musicAtS).arg(latest)));
    }
    QVERIFY2(w.escapeEnded, exitByClick ? "the Exit button did not end the album" : "Escape did not end the album");
    QVERIFY(!w.crashed);
    QCOMPARE(w.exitCode, 0);
}

// A photo that Windows cannot read, or one beyond the album's JPEG rule
// (which WIC would show, but a browser would not): its box, found by
// caption and text, says so in words; once answered, the show goes on.
void TestWinViewer::photoErrorBox_data()
{
    QTest::addColumn<QByteArray>("content"); // of the second photo, img1.bmp (WIC goes by content)
    QTest::addColumn<QString>("reason");
    QTest::newRow("no picture") << QByteArray("not a picture\r\n")
                                << "it is not a picture that Windows can read (error 0x88982F50)";
    JpegWriter::Options manyScans;
    manyScans.restartRows = 0;
    manyScans.scans = 100;
    QTest::newRow("a JPEG of 100 scans") << JpegWriter::encode(PhotoKinds::upright(0), manyScans)
                                         << "the picture has too many scans";
}

void TestWinViewer::photoErrorBox()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString copy = work_.filePath("copy-photo-error");
    QDir(copy).removeRecursively(); // the row before's
    QCOMPARE(QProcess::execute("cp", {"-a", album_.folder, copy}), 0);
    QVERIFY(QFile::copy(press_, copy + "/orvpress.exe"));
    {
        QFile photo(copy + "/Images/img1.bmp"); // the second photo
        QVERIFY(photo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        photo.write(content);
        QVERIFY(setDelay(copy, 1500)); // the bad photo at 3 s
    }
    QProcess viewer;
    QVERIFY(startViewer(viewer, copy));
    auto stop = qScopeGuard([&] { stopProcess(viewer); });

    // When wine's sound driver does not reach the sound server (seen once
    // on a loaded machine), the viewer rightly holds the show behind its
    // "No Sound Device" box; that box is not this row's subject, so it is
    // answered as a user would, and said.
    QVERIFY(QFile::copy(press_, copy + "/orvpress-sound.exe"));
    QProcess soundBox;
    soundBox.setProcessEnvironment(wineEnv());
    soundBox.start(wine_, {copy + "/orvpress-sound.exe", "box", "No Sound Device"});
    auto stopSoundBox = qScopeGuard([&] { stopProcess(soundBox); });

    QProcess box;
    box.setProcessEnvironment(wineEnv());
    box.start(wine_, {copy + "/orvpress.exe", "box", "Orvella Viewer", reason});
    QVERIFY(box.waitForFinished(90000));
    const QString shown = QString::fromLocal8Bit(box.readAllStandardOutput()).trimmed();
    qInfo("the box said: %s", qPrintable(shown));
    if (soundBox.waitForFinished(100) && soundBox.exitCode() == 0)
        qInfo("a \"No Sound Device\" box came first and was answered");
    QVERIFY2(
        box.exitCode() == 0,
        qPrintable(QString("no such box (orvpress %1); its text: %2; viewer.exe %3, its output: %4")
                       .arg(box.exitCode())
                       .arg(shown,
                            viewer.state() == QProcess::NotRunning ? QString("ended with %1").arg(viewer.exitCode())
                                                                   : QString("runs"),
                            QString::fromLocal8Bit(viewer.readAll()).right(1500))));
    QVERIFY2(shown.startsWith("The photo \"") && shown.endsWith("img1.bmp\" cannot be shown: " + reason),
             qPrintable(shown));

    // Answered: the show goes on, and Escape ends it as usual. The bad
    // photo comes round again every 7.5 s with a new box, which may be up
    // by the time Escape is pressed on a busy machine; a key through the
    // input queue then goes to whichever window has the keyboard, and if
    // that is the box, the box closes and the show goes on. So the key is
    // handed to the viewer's window itself, which ends the album, box or no box.
    QVERIFY(!viewer.waitForFinished(2000));
    QCOMPARE(wine({copy + "/orvpress.exe", "post", "escape"}, 30000), 0);
    QVERIFY(viewer.waitForFinished(15000) || viewer.state() == QProcess::NotRunning);
    QCOMPARE(viewer.exitCode(), 0);
}

// Every kind of photo people bring plays in viewer.exe too: the album holds
// only JPEGs and bitmaps, which Windows reads.
void TestWinViewer::everyKindOfPhoto()
{
    const KindsAlbum::Album album = KindsAlbum::compile(bin_, work_.filePath("kinds"));
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));
    for (const QString& s : album.skipped)
        qWarning("not made: %s", qPrintable(s));
    const QString copy = work_.filePath("copy-kinds");
    QCOMPARE(QProcess::execute("cp", {"-a", album.folder, copy}), 0);
    QProcess viewer;
    viewer.setProcessEnvironment(wineEnv());
    viewer.setWorkingDirectory(QDir::tempPath());
    viewer.start(wine_, {copy + "/viewer.exe"});
    QVERIFY(viewer.waitForStarted(10000));
    QImage faultShot;
    const QStringList faults =
        KindsAlbum::walk(album, session_.display, album.delayMs + 30000 + qint64(4000 * startS_), 15000, &faultShot);
    ScreenBoxes::pressKey("Escape", session_.display);
    if (!viewer.waitForFinished(20000))
        viewer.kill();
    viewer.waitForFinished(5000);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join('\n') + "\n(screenshot: " + shots_.save(faultShot, "kinds") + ")"));
}

QTEST_GUILESS_MAIN(TestWinViewer)
#include "tst_winviewer.moc"
