/*
 * End-to-end tests of a compiled album as its recipient would run it. The first test checks the
 * screenshot checker alone, on screens painted in memory. The other three compile an album with
 * the viewer found in ORV_BIN_DIR, copy the album folder with cp -a, and start its autorun.sh on a
 * private Xvfb display and PulseAudio server from AlbumScreen::PrivateSession. AlbumScreen::watch
 * or KindsAlbum::walk then observe the screen, the sink, the session bus and the exit. A live test
 * skips itself when the viewer or any tool it needs is missing.
 */
#include <QProcess>
#include <QtTest>

#include "AlbumScreen.h"
#include "KindsAlbum.h"
#include "ShotFolder.h"
#include "TestAlbum.h"
#include "project/NativePath.h"

#include <cstdio>

// An album from end to end, as the person who gets it would play it: the
// maker compiles a project, the album folder is copied elsewhere, and its
// autorun.sh starts the viewer on a real X display.
class TestAlbumEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName("Orvella"); }
    void cleanup() { shots_.keepIfFailed(); }
    void playsFromACopy_data();
    void playsFromACopy();
    void screenCheckSeesFaults_data();
    void screenCheckSeesFaults();
    void desktopSeesItsNames();
    void everyKindOfPhoto();

private:
    // Shared by every test function. save() returns a path string, which the failure messages
    // quote.
    ShotFolder shots_{"tst_album"};
};

// The screenshot check itself, on drawn screens: it passes the right
// picture and catches a misplaced photo or background.
void TestAlbumEndToEnd::screenCheckSeesFaults_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("photoShift");
    QTest::addColumn<QPoint>("tileShift");
    QTest::addColumn<bool>("stretchedPhoto");
    QTest::addColumn<bool>("stretchedBackground");
    QTest::addColumn<bool>("good");
    // Rows at three screen sizes draw everything where the checker expects it, so each must pass;
    // every row after them moves or stretches one thing and must fail.
    QTest::newRow("as placed, 1920x1080") << QSize(1920, 1080) << QPoint() << QPoint() << false << false << true;
    QTest::newRow("as placed, 1024x768") << QSize(1024, 768) << QPoint() << QPoint() << false << false << true;
    QTest::newRow("as placed, 800x600") << QSize(800, 600) << QPoint() << QPoint() << false << false << true;
    QTest::newRow("photo 8 px right") << QSize(1920, 1080) << QPoint(8, 0) << QPoint() << false << false << false;
    QTest::newRow("photo 4 px left") << QSize(1920, 1080) << QPoint(-4, 0) << QPoint() << false << false << false;
    QTest::newRow("photo 8 px up") << QSize(1920, 1080) << QPoint(0, -8) << QPoint() << false << false << false;
    QTest::newRow("photo 6 px down, 1024x768")
        << QSize(1024, 768) << QPoint(0, 6) << QPoint() << false << false << false;
    QTest::newRow("photo filling the box") << QSize(1920, 1080) << QPoint() << QPoint() << true << false << false;
    // Taking the tile as 52 px high, 1080 % 52 = 40, so the shift is 12 and drawing starts at y =
    // -12. The 21st tile then ends exactly at 1080, as tiling from the bottom edge would place it,
    // while the checker expects tiling from the top-left.
    QTest::newRow("tiles from the bottom")
        << QSize(1920, 1080) << QPoint() << QPoint(0, 52 - 1080 % 52) << false << false << false;
    QTest::newRow("tiles 36 px right") << QSize(1024, 768) << QPoint() << QPoint(36, 0) << false << false << false;
    QTest::newRow("background stretched") << QSize(1920, 1080) << QPoint() << QPoint() << false << true << false;
}

void TestAlbumEndToEnd::screenCheckSeesFaults()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, photoShift);
    QFETCH(QPoint, tileShift);
    QFETCH(bool, stretchedPhoto);
    QFETCH(bool, stretchedBackground);
    QFETCH(bool, good);

    TestAlbum::Expect e;
    e.photoColour = QColor(230, 20, 20);
    e.photoSize = QSize(3000, 1000);
    e.tile = TestAlbum::backgroundTile();
    QImage shot(screen, QImage::Format_RGB32);
    QPainter p(&shot);
    // A stretched background is the tile scaled to the whole screen. Otherwise tiles start at
    // minus the shift, so a positive shift moves the grid up or left.
    if (stretchedBackground)
        p.drawImage(QRect(QPoint(0, 0), screen), e.tile);
    else
        for (int y = -tileShift.y(); y < screen.height(); y += e.tile.height())
            for (int x = -tileShift.x(); x < screen.width(); x += e.tile.width())
                p.drawImage(x, y, e.tile);
    // A stretched photo fills the whole photo box instead of the fit rule's rectangle. With a
    // 3000x1000 photo the two differ unless the box has the same 3:1 shape.
    const QRect photo = stretchedPhoto ? AlbumScreen::photoBox(screen) : AlbumScreen::firstPhotoRect(screen, e);
    p.fillRect(photo.translated(photoShift), e.photoColour);
    p.end();
    const QString fault = AlbumScreen::checkFirstPhoto(shot, e);
    // Passes only when the verdict matches the row: an empty fault for a good screen, a fault for
    // a bad one.
    QVERIFY2(fault.isEmpty() == good, qPrintable(fault.isEmpty() ? QString("a wrong screen passed") : fault));
}

void TestAlbumEndToEnd::playsFromACopy_data()
{
    QTest::addColumn<bool>("namedElsewhere");
    QTest::newRow("names of this system") << false;
    // The first photo, the background and the music named in Latin-1, and
    // in Shift JIS whose first character's second byte is a backslash.
    QTest::newRow("names from other systems") << true;
}

void TestAlbumEndToEnd::playsFromACopy()
{
    // With names from other systems, three sources are renamed to raw bytes before the compile.
    QFETCH(bool, namedElsewhere);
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
    // Renamed by their bytes, and back at the end (Qt cannot remove them).
    QList<std::pair<QByteArray, QByteArray>> renamed;
    // Declared after the temporary folders, so it runs before they are destroyed. The files get
    // their old names back first, which is what lets the folders be removed. It also runs when a
    // QVERIFY returns early.
    const auto renameBack = qScopeGuard([&] {
        for (const auto& [from, to] : renamed)
            std::rename(to.constData(), from.constData());
    });
    const auto rename = [&](QString& path, const QByteArray& name) {
        // The new name keeps the directory of the old path and swaps only the last part. For
        // example, "/w/src/a.jpg" becomes "/w/src/" followed by the given bytes.
        const QByteArray from = QFile::encodeName(path), to = from.left(from.lastIndexOf('/') + 1) + name;
        // A failed rename leaves the path as it was and records nothing; the count check below
        // then fails.
        if (std::rename(from.constData(), to.constData()) == 0) {
            renamed.append({from, to});
            path = NativePath::decode(to);
        }
    };
    // The callback receives the compile's sources and may change their paths. The plain row leaves
    // them as they are.
    const TestAlbum::Result album = TestAlbum::compile(bin, work.path(), [&](TestAlbum::Sources& s) {
        if (!namedElsewhere)
            return;
        rename(s.photos[0], "caf\xe9.jpg");
        rename(s.background, "\x95\x5c\x8e\x86.jpg");
        rename(s.music, "chanson d'\xe9t\xe9.mp3");
    });
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));
    // Proves that all three renames took effect before anything is played.
    QCOMPARE(renamed.size(), namedElsewhere ? 3 : 0);

    // A copy as a user makes it, to a stick or another disk.
    const QString copy = elsewhere.filePath("Album");
    QProcess cp;
    cp.start("cp", {"-a", album.folder, copy});
    QVERIFY(cp.waitForFinished(60000));
    QCOMPARE(cp.exitCode(), 0);
    // cp -a keeps file modes, so both the viewer and autorun.sh must still be executable in the
    // copy.
    for (const char* program : {"viewer", "autorun.sh"})
        QVERIFY2(QFileInfo(copy + '/' + program).isExecutable(), program);

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the display is a real one here
    env.insert("DISPLAY", session.display);
    env.insert("PULSE_SERVER", session.pulseServer);
    // Without PULSE_SINK the viewer uses the private server's default sink. That is the one null
    // sink PrivateSession loads, and watch records that sink's monitor.
    env.remove("PULSE_SINK");
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(QDir::tempPath()); // the album is found beside the program, not here
    // Only set up here: watch() starts it, and starts the recorder first.
    viewer.setProgram(copy + "/autorun.sh");

    AlbumScreen::WatchOptions o;
    o.display = session.display;
    o.pulseServer = session.pulseServer;
    o.sink = session.sink;
    // Generous: a loaded machine is slow to start and decode.
    o.lookForPhotoMs = album.expect.delayMs + 12000;
    const AlbumScreen::Watched w = AlbumScreen::watch(viewer, album.expect, o);

    QVERIFY2(w.started, qPrintable(viewer.errorString()));
    qInfo("%s", qPrintable(AlbumScreen::describe(w)));
    QVERIFY2(w.aliveAt2s, qPrintable("the viewer ended: " + w.stderrText.right(2000)));
    // A negative value means no screenshot matched within lookForPhotoMs. The last one is saved
    // under the row's data tag, and its fault is quoted.
    if (w.photoAtMs < 0) {
        QFAIL(qPrintable("the first photo never showed as the fit rule places it (screenshot "
                         + shots_.save(w.lastShot, QString("last-") + QTest::currentDataTag())
                         + "): " + w.screenFault));
    }
    // The 300 ms slack allows for timing between the screenshot and the viewer's own clock.
    QVERIFY2(w.photoAtMs >= album.expect.delayMs - 300, "the first photo came before one delay had passed");
    QVERIFY2(w.escapeEnded, "Escape did not end the viewer");
    QVERIFY(!w.crashed);
    QCOMPARE(w.exitCode, 0);
    // The music starts about 3 s after start: never before, and not much later.
    QVERIFY2(w.musicAtS >= 2.5 && w.musicAtS <= 4.5, qPrintable(QString("music at %1 s").arg(w.musicAtS)));
}

// What the desktop is told while an album plays: the screen-saver
// inhibition on the session bus (a private one, watched by dbus-monitor)
// names the viewer and the reason, and the sound server lists the music
// under the viewer's name and the music's own.
void TestAlbumEndToEnd::desktopSeesItsNames()
{
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (!QFileInfo::exists(bin + "/viewer"))
        QSKIP("the viewer is not built");
    for (const char* tool : {"Xvfb", "pulseaudio", "pactl", "dbus-daemon", "dbus-monitor"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    AlbumScreen::PrivateSession session;
    const QString failed = session.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QTemporaryDir work;
    const TestAlbum::Result album = TestAlbum::compile(bin, work.path());
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));
    const QString copy = work.filePath("copy");
    QCOMPARE(QProcess::execute("cp", {"-a", album.folder, copy}), 0);

    QProcess bus, monitor, viewer;
    // Kills whichever of the three is still running, the viewer first and the bus last, on every
    // way out of the test.
    auto stop = qScopeGuard([&] {
        for (QProcess* p : {&viewer, &monitor, &bus})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    });
    // --print-address=1 writes the bus address on standard output, one line, which is read next.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(address.startsWith("unix:"));
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    // The match rule limits the output to method calls on the ScreenSaver interface, so the
    // Inhibit call is not buried.
    monitor.start("dbus-monitor", {"--address", address, "type='method_call',interface='org.freedesktop.ScreenSaver'"});
    QVERIFY(monitor.waitForStarted(5000));
    QTest::qWait(500); // listening

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", session.display);
    env.insert("PULSE_SERVER", session.pulseServer);
    env.remove("PULSE_SINK");
    // Makes the viewer's sound library use PulseAudio, so its stream appears in pactl's list.
    env.insert("SDL_AUDIODRIVER", "pulseaudio");
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(QDir::tempPath());
    viewer.start(copy + "/autorun.sh", {});
    QVERIFY(viewer.waitForStarted(10000));

    // The sound server: the viewer's stream, named after the music.
    QString inputs;
    QElapsedTimer t;
    t.start();
    // Runs a fresh pactl every 250 ms for up to 15 s. Each run replaces the previous output, so
    // only the latest list is checked.
    while (t.elapsed() < 15000 && !inputs.contains("application.name = \"Orvella Viewer\"")) {
        QTest::qWait(250);
        QProcess pactl;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("PULSE_SERVER", session.pulseServer);
        pactl.setProcessEnvironment(pe);
        pactl.start("pactl", {"list", "sink-inputs"});
        pactl.waitForFinished(5000);
        inputs = QString::fromUtf8(pactl.readAllStandardOutput());
    }
    QVERIFY2(inputs.contains("application.name = \"Orvella Viewer\""), qPrintable(inputs));
    QVERIFY2(inputs.contains("media.name = \"music.mp3\""), qPrintable(inputs));

    // The session bus: Inhibit(application, reason).
    QString calls;
    t.restart();
    // Collects monitor output until the Inhibit line appears or 5 s pass.
    while (t.elapsed() < 5000 && !calls.contains("member=Inhibit")) {
        monitor.waitForReadyRead(200);
        calls += QString::fromUtf8(monitor.readAll());
    }
    // The argument lines can arrive after the header line, so the test waits a moment and reads
    // again.
    QTest::qWait(300);
    calls += QString::fromUtf8(monitor.readAll());
    const int at = calls.indexOf("member=Inhibit");
    QVERIFY2(at >= 0, qPrintable(calls));
    const QStringList args = calls.mid(at).split('\n').mid(1, 2);
    QCOMPARE(args.value(0).trimmed(), QString("string \"Orvella Viewer\""));
    QCOMPARE(args.value(1).trimmed(), QString("string \"Playing an album\""));

    QVERIFY(AlbumScreen::pressKey("Escape", session.display));
    // waitForFinished() returns false for a process that has already ended, hence the state check.
    QVERIFY(viewer.waitForFinished(10000) || viewer.state() == QProcess::NotRunning);
    QCOMPARE(viewer.exitCode(), 0);
}

// Every kind of photo people bring plays in the Linux viewer, upright and in
// its colours: JPEGs and bitmaps as they were, the others as the JPEGs the
// compile wrote.
void TestAlbumEndToEnd::everyKindOfPhoto()
{
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (!QFileInfo::exists(bin + "/viewer"))
        QSKIP("the viewer is not built");
    for (const char* tool : {"Xvfb", "import"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    AlbumScreen::PrivateSession session;
    const QString failed = session.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QTemporaryDir work, elsewhere;
    const KindsAlbum::Album album = KindsAlbum::compile(bin, work.path());
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));
    // Kinds that could not be made only warn; the walk covers those that were made.
    for (const QString& s : album.skipped)
        qWarning("not made: %s", qPrintable(s));
    const QString copy = elsewhere.filePath("Kinds");
    QCOMPARE(QProcess::execute("cp", {"-a", album.folder, copy}), 0);

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", session.display);
    env.insert("PULSE_SERVER", session.pulseServer);
    env.remove("PULSE_SINK");
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(QDir::tempPath());
    viewer.start(copy + "/autorun.sh", QStringList());
    QVERIFY(viewer.waitForStarted(10000));
    QImage faultShot;
    const QStringList faults = KindsAlbum::walk(album, session.display, album.delayMs + 12000, 8000, &faultShot);
    // Escape is sent whatever the walk found. A viewer still running after 10 s is killed, then
    // waited for, so its stderr can be read.
    ScreenBoxes::pressKey("Escape", session.display);
    if (!viewer.waitForFinished(10000))
        viewer.kill();
    viewer.waitForFinished(5000);
    // The failure quotes every fault, the saved screenshot's path and the last 1000 characters of
    // the viewer's stderr.
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join('\n') + "\n(screenshot: " + shots_.save(faultShot, "kinds") + ")\n"
                         + viewer.readAllStandardError().right(1000)));
}

QTEST_GUILESS_MAIN(TestAlbumEndToEnd)
#include "tst_album.moc"
