#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "Main.h"
#include "Music.h"
#include "Pictures.h"
#include "SlideShow.h"

// Records each call in order so that tests can compare the exact sequence. When initResult is
// false, init fails for every device except 0.
class QuietMusic : public IMusic {
public:
    bool initResult = true;
    QStringList calls;
    bool init(int device) override
    {
        calls << QString("init %1").arg(device);
        return initResult || device == 0;
    }
    void start(const QString&) override { calls << "start"; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void release() override { calls << "release"; }
};

// Builds a temporary album with one 400 x 300 photo listed in imglist.txt and the given
// viewcfg.ini text. The folder is removed when the Package is destroyed.
struct Package {
    QTemporaryDir dir;
    QString root;
    explicit Package(const QString& config)
    {
        root = dir.path() + "/";
        QDir().mkpath(root + "Images");
        Pictures::save(Pictures::halves(400, 300), root + "Images/img0.jpg", "JPG");
        Pictures::writeBytes(root + "imglist.txt", "img0.jpg\r\n");
        Pictures::writeBytes(root + "viewcfg.ini", config.toUtf8());
    }
};

// The tile is green with a single yellow pixel at its origin, so each place a tile starts can be
// found in a screenshot.
static QImage tile300x200()
{
    QImage t(300, 200, QImage::Format_RGB32);
    t.fill(QColor(0, 128, 0));
    t.setPixel(0, 0, qRgb(255, 255, 0));
    return t;
}

class TestViewerWindow : public QObject {
    Q_OBJECT
private slots:
    void layoutAndFirstPhoto();
    void tiledBackground();
    void stretchedBackground();
    void noBackgroundIsBlack();
    void undecodableBackgroundIsReported();
    void keysAndButtons();
    void noSoundDevice();
};

void TestViewerWindow::layoutAndFirstPhoto()
{
    Package p("[Files]\r\nBgImage=\r\n");
    QuietMusic m;
    TfrmMain w(p.root, false, m, QSize(1024, 768));
    QVERIFY(w.loaded());
    QCOMPARE(w.size(), QSize(1024, 768));
    QCOMPARE(w.photoBoxRect(), QRect(51, 38, 922, 691));
    QCOMPARE(w.toolBar()->geometry(), QRect(319, 732, 385, 34));
    // On 1024 x 768 the panel is 1024 - 239 = 785 wide and 768 - 207 = 561 high, the same as the
    // layout test.
    QCOMPARE(w.messagePanel()->geometry(), QRect(120, 104, 785, 561));
    QCOMPARE(w.messagePanel()->text(), QString("Loading... The Show starts in moments..."));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    w.show();
    QVERIFY(w.messagePanel()->isVisible());

    // Calls the show tick directly, so the first photo appears without waiting for the timer.
    w.slideShow()->TimerPlayTimer();
    QVERIFY(!w.messagePanel()->isVisible());
    const QImage shot = w.grab().toImage();
    // 400 x 300 centred in the box: at 51 + 261, 38 + 195.
    const QPoint topLeft(51 + 261, 38 + 195);
    QVERIFY(qRed(shot.pixel(topLeft + QPoint(20, 20))) > 200);          // red left half
    QVERIFY(qBlue(shot.pixel(topLeft + QPoint(380, 280))) > 200);       // blue right half
    QCOMPARE(shot.pixel(topLeft - QPoint(5, 5)), qRgb(0, 0, 0));        // black around it
    // One pixel past the photo's right edge (400 + 5) must still be black.
    QCOMPARE(shot.pixel(topLeft + QPoint(405, 150)), qRgb(0, 0, 0));
}

void TestViewerWindow::tiledBackground()
{
    Package p("[Files]\r\nBgImage=tile.png\r\n[Settings]\r\nTiledBg=1\r\n");
    QVERIFY(tile300x200().save(p.root + "tile.png"));
    QuietMusic m;
    TfrmMain w(p.root, false, m, QSize(1024, 768));
    w.messagePanel()->hide();
    const QImage shot = w.grab().toImage();
    // With 300 x 200 tiles, tiles start at x 0, 300, 600, 900 and y 0, 200, 400, 600.
    for (const QPoint corner : {QPoint(0, 0), QPoint(300, 0), QPoint(900, 600), QPoint(600, 400)})
        QCOMPARE(shot.pixel(corner), qRgb(255, 255, 0));
    QCOMPARE(shot.pixel(QPoint(1, 1)), qRgb(0, 128, 0));
    // Pixel 1023, 767 falls in the last tile, which starts at 900, 600 and is cut to 124 x 168. It
    // is not that tile's origin, so it is green.
    QCOMPARE(shot.pixel(QPoint(1023, 767)), qRgb(0, 128, 0)); // the cut-off last tile
}

void TestViewerWindow::stretchedBackground()
{
    Package p("[Files]\r\nBgImage=sky.png\r\n");
    // A 40 x 30 picture must be stretched to the whole screen, so its halves reach the far
    // corners.
    QVERIFY(Pictures::halves(40, 30).save(p.root + "sky.png"));
    QuietMusic m;
    TfrmMain w(p.root, false, m, QSize(1024, 768));
    w.messagePanel()->hide();
    const QImage shot = w.grab().toImage();
    QVERIFY(qRed(shot.pixel(10, 10)) > 200);     // left half red over the whole screen
    QVERIFY(qBlue(shot.pixel(1013, 757)) > 200); // right half blue
}

void TestViewerWindow::noBackgroundIsBlack()
{
    // An empty BgImage and a missing file, even when tiled, both leave a black background and
    // still load.
    for (const char* config : {"[Files]\r\nBgImage=\r\n", "[Files]\r\nBgImage=gone.jpg\r\n[Settings]\r\nTiledBg=1\r\n"}) {
        Package p(config);
        QuietMusic m;
        TfrmMain w(p.root, false, m, QSize(800, 600));
        QVERIFY(w.loaded());
        w.messagePanel()->hide();
        QCOMPARE(w.grab().toImage().pixel(5, 5), qRgb(0, 0, 0));
    }
}

void TestViewerWindow::undecodableBackgroundIsReported()
{
    Package p("[Files]\r\nBgImage=bg.jpg\r\n");
    // An empty but present file cannot be decoded, so loading fails and the error names the file.
    QVERIFY(Pictures::writeBytes(p.root + "bg.jpg", QByteArray())); // an empty file
    QuietMusic m;
    TfrmMain w(p.root, false, m, QSize(800, 600));
    QVERIFY(!w.loaded());
    QVERIFY(w.loadError().contains("bg.jpg"));
}

void TestViewerWindow::keysAndButtons()
{
    Package p("[Files]\r\nBgImage=\r\n");
    Pictures::save(Pictures::halves(100, 100), p.root + "Images/img1.jpg", "JPG");
    Pictures::writeBytes(p.root + "imglist.txt", "img0.jpg\r\nimg1.jpg\r\n");
    QuietMusic m;
    TfrmMain w(p.root, false, m, QSize(800, 600));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.startShow();
    QTest::keyClick(&w, Qt::Key_Right);
    // With two photos, every step forward or back lands on the other one. These checks show that
    // each arrow key moves the show, not which way it moves.
    QCOMPARE(w.slideShow()->Position(), 1);
    // A manual step stops the show timer.
    QVERIFY(!w.slideShow()->showTimerActive());
    QTest::keyClick(&w, Qt::Key_Down);
    QCOMPARE(w.slideShow()->Position(), 0);
    QTest::keyClick(&w, Qt::Key_Left);
    QCOMPARE(w.slideShow()->Position(), 1);
    QTest::keyClick(&w, Qt::Key_Up);
    QCOMPARE(w.slideShow()->Position(), 0);
    QTest::keyClick(&w, Qt::Key_Space); // bound to nothing
    QCOMPARE(w.slideShow()->Position(), 0);

    QCOMPARE(w.ActionPause->toolTip(), QString("Pause"));
    QCOMPARE(w.ActionPlay->toolTip(), QString("Play/Restart"));
    QCOMPARE(w.ActionBack->toolTip(), QString("Previous"));
    QCOMPARE(w.ActionForward->toolTip(), QString("Next"));
    QCOMPARE(w.ActionExit->toolTip(), QString("Stop and Exit"));
    w.ActionPause->trigger();
    w.ActionPlay->trigger();
    // Pause and Play must pause and resume the music exactly once each, with nothing else
    // recorded.
    QCOMPARE(m.calls, (QStringList{"pause", "resume"}));

    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    // Escape hides the window and releases the music last.
    QCOMPARE(m.calls.last(), QString("release"));
}

void TestViewerWindow::noSoundDevice()
{
    Package p("[Files]\r\nBgImage=\r\n");
    QuietMusic m;
    m.initResult = false;
    TfrmMain w(p.root, false, m, QSize(800, 600));
    QString shown;
    // The zero timer fires once the message box's own event loop runs. It reads the box and
    // accepts it so that initAudio can return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->windowTitle() + "|" + box->text();
        box->accept();
    });
    w.initAudio();
    QCOMPARE(shown, "No Sound Device|" + TfrmMain::soundDeviceMessage());
    // Device 1 is tried first. After it fails the message is shown, and device 0 is then tried.
    QCOMPARE(m.calls, (QStringList{"init 1", "init 0"}));
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"
