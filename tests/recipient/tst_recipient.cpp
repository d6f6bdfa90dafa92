#include <QProcess>
#include <QtTest>

#include <unistd.h>

#include "AlbumScreen.h"
#include "ShotFolder.h"
#include "TestAlbum.h"
#include "ViewerBox.h"

// An album played where it goes: a clean, minimal Debian 12 root with only
// the client libraries a desktop has (tests/recipient/root.sh makes and
// caches it), the album copied in with cp -a and started from autorun.sh as
// a plain user, with the host's X display and sound server let in or not.
class TestRecipient : public QObject {
    Q_OBJECT
public:
    enum class Want { Plays, PlaysOrSays, SilentShow, NoDisplay };

private slots:
    void initTestCase();
    void cleanup() { shots_.keepIfFailed(); }
    void plays_data();
    void plays();

private:
    QString script_ = QStringLiteral(ORV_RECIPIENT_SCRIPT);
    QTemporaryDir work_;
    TestAlbum::Result album_;
    AlbumScreen::PrivateSession session_;
    ShotFolder shots_{"tst_recipient"};
};
Q_DECLARE_METATYPE(TestRecipient::Want)

static QString run(const QString& program, const QStringList& args, int timeoutMs, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Mount points at or below dir (none must be left when a root is removed).
static QStringList mountsUnder(const QString& dir)
{
    QFile f("/proc/self/mounts");
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString canon = QFileInfo(dir).canonicalFilePath();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 1 && (QString(parts[1]) + '/').startsWith(canon + '/'))
            out << QString(parts[1]);
    }
    return out;
}

void TestRecipient::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (geteuid() != 0)
        QSKIP("needs root (debootstrap, chroot and mount namespaces); CI runs it as root");
    for (const char* tool :
         {"debootstrap", "unshare", "chroot", "zstd", "findmnt", "Xvfb", "pulseaudio", "import", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty()
            && QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    if (!QFileInfo::exists(bin + "/viewer"))
        QSKIP("the viewer is not built");
    QFile viewer(bin + "/viewer");
    const QByteArray program = viewer.open(QIODevice::ReadOnly) ? viewer.readAll() : QByteArray();
    if (program.contains("libasan.so") || program.contains("libubsan.so"))
        QSKIP("a sanitizer build's viewer needs the sanitizer runtime, which no recipient has; "
              "the normal build runs this test");
    const QString failed = session_.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The roots: made by debootstrap once, then unpacked from the cache.
    for (const char* set : {"desktop", "x11"}) {
        QElapsedTimer t;
        t.start();
        int rc = -1;
        const QString tarball = run(script_, {"tarball", set}, 1500000, &rc);
        QVERIFY2(rc == 0 && QFileInfo::exists(tarball), qPrintable(QString("no '%1' root").arg(set)));
        qInfo("root '%s': %s (%.1f s)", set, qPrintable(tarball), t.elapsed() / 1000.0);
    }
    album_ = TestAlbum::compile(bin, work_.filePath("made"));
    QVERIFY2(album_.error.isEmpty(), qPrintable(album_.error));
}

void TestRecipient::plays_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("withDisplay");
    QTest::addColumn<bool>("withSound");
    QTest::addColumn<Want>("want");
    // Everything a desktop has: the album plays, with its music.
    QTest::newRow("desktop") << "desktop" << true << true << Want::Plays;
    // Only libX11 and libXext: the album shows, or the viewer says clearly
    // why not; it never crashes.
    QTest::newRow("X11 and Xext only") << "x11" << true << true << Want::PlaysOrSays;
    // No sound server: "No Sound Device", then the show goes on silently.
    QTest::newRow("no sound server") << "desktop" << true << false << Want::SilentShow;
    // No display at all: a clear message and a non-zero exit.
    QTest::newRow("no display") << "desktop" << false << true << Want::NoDisplay;
}

void TestRecipient::plays()
{
    QFETCH(QString, set);
    QFETCH(bool, withDisplay);
    QFETCH(bool, withSound);
    QFETCH(Want, want);

    QTemporaryDir rootDir(QDir::tempPath() + "/orv-recipient-XXXXXX");
    const QString root = rootDir.path();
    QElapsedTimer t;
    t.start();
    int rc = -1;
    run(script_, {"unpack", set, root}, 300000, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QProcess::execute("cp", {"-a", album_.folder, root + "/home/orvuser/Album"}) == 0);
    qInfo("root unpacked and album copied in %.1f s", t.elapsed() / 1000.0);
    // Nothing is ever left mounted in a root that is about to be removed.
    auto noMounts = qScopeGuard([&] {
        const QStringList left = mountsUnder(root);
        if (!left.isEmpty()) {
            rootDir.setAutoRemove(false);
            qCritical("still mounted, root %s kept: %s", qPrintable(root), qPrintable(left.join(' ')));
        }
    });

    const QString status = work_.filePath(QString("status-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile::remove(status);
    QStringList args{"run", root, "/home/orvuser/Album", "--status", status};
    if (withDisplay)
        args << "--display";
    if (withSound)
        args << "--pulse" << session_.pulseSocket;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", session_.display);
    proc.setProcessEnvironment(env);
    proc.setProgram(script_);
    proc.setArguments(args);

    AlbumScreen::WatchOptions o;
    o.display = session_.display;
    o.pulseServer = session_.pulseServer;
    o.sink = session_.sink;
    // Generous: a loaded machine is slow to start and decode.
    o.lookForPhotoMs = withDisplay ? album_.expect.delayMs + 12000 : 0;
    o.listenMs = want == Want::NoDisplay ? 8000 : 5000;
    // A "No Sound Device" box waits for OK; Return closes it. Without a sound
    // server it must be there, with its text.
    if (want == Want::PlaysOrSays || want == Want::SilentShow)
        o.returnFromMs = 2500;
    if (want == Want::SilentShow) {
        o.boxCaption = "No Sound Device";
        o.boxLines = ViewerBox::lines(
            "The Orvella Viewer can not find an available sound device to play the background music...sorry.");
        o.returnFromMs = 8000; // only if the box was never recognised
    }
    t.restart();
    const AlbumScreen::Watched w = AlbumScreen::watch(proc, album_.expect, o);
    const qint64 ranMs = t.elapsed();
    // The runner writes the album's own exit status once it has unmounted.
    for (int i = 0; i < 50 && !QFileInfo::exists(status); ++i)
        QTest::qWait(100);
    QFile sf(status);
    const int exitStatus = sf.open(QIODevice::ReadOnly) ? sf.readAll().trimmed().toInt() : -1;
    const bool bySignal = exitStatus > 128 || exitStatus < 0;
    qInfo("%s; album exit status %d; run %.1f s", qPrintable(AlbumScreen::describe(w)), exitStatus, ranMs / 1000.0);
    const QString err = w.stderrText.trimmed();
    if (!err.isEmpty())
        qInfo("its stderr: %s", qPrintable(err.right(1500)));
    auto saveShot = [&] {
        return "; last screenshot: " + shots_.save(w.lastShot, QTest::currentDataTag()) + ": " + w.screenFault;
    };

    QVERIFY2(w.started, qPrintable(proc.errorString()));
    QVERIFY2(!err.contains("error while loading shared libraries"),
             qPrintable("the album's programs need a library this root lacks: " + err.right(1500)));
    switch (want) {
    case Want::Plays:
        QVERIFY2(w.aliveAt2s, qPrintable("the album ended: " + err.right(1500)));
        QVERIFY2(w.photoAtMs >= 0, qPrintable("the first photo never showed as the fit rule places it" + saveShot()));
        QVERIFY2(w.photoAtMs >= album_.expect.delayMs - 300, "the first photo came before one delay had passed");
        QVERIFY2(w.musicAtS >= 2.5 && w.musicAtS <= 4.5, qPrintable(QString("music at %1 s").arg(w.musicAtS)));
        QVERIFY2(w.escapeEnded, "Escape did not end the album");
        QCOMPARE(exitStatus, 0);
        break;
    case Want::PlaysOrSays:
        QVERIFY2(!bySignal,
                 qPrintable(QString("the album crashed (status %1): %2").arg(exitStatus).arg(err.right(1500))));
        if (w.photoAtMs < 0) {
            QVERIFY2(w.endedAtMs >= 0 && exitStatus != 0 && !err.isEmpty(),
                     qPrintable("neither the album nor a message on stderr" + saveShot()));
        } else {
            QVERIFY2(w.escapeEnded, "Escape did not end the album");
            QCOMPARE(exitStatus, 0);
        }
        break;
    case Want::SilentShow:
        QVERIFY2(w.aliveAt2s, qPrintable("the album ended: " + err.right(1500)));
        QVERIFY2(w.boxAtMs >= 0,
                 qPrintable("no \"No Sound Device\" box with its text on the screen: " + w.boxFault + saveShot()));
        QVERIFY2(w.photoAtMs >= 0 || err.contains("sound device", Qt::CaseInsensitive),
                 qPrintable("no photo after the sound message, and no message on stderr" + saveShot()));
        QCOMPARE(w.musicAtS, -1.0);
        QVERIFY2(w.escapeEnded, "Escape did not end the album");
        QCOMPARE(exitStatus, 0);
        break;
    case Want::NoDisplay:
        QVERIFY2(w.endedAtMs >= 0, "without a display the viewer did not end");
        QVERIFY2(!bySignal,
                 qPrintable(QString("the album crashed (status %1): %2").arg(exitStatus).arg(err.right(1500))));
        QVERIFY2(exitStatus != 0, "without a display the viewer ended with status 0");
        QVERIFY2(err.contains("display", Qt::CaseInsensitive),
                 qPrintable("no clear message on stderr: " + err.right(1500)));
        break;
    }
}

QTEST_GUILESS_MAIN(TestRecipient)
#include "tst_recipient.moc"
