// The real viewer program on albums under the test display: what it puts
// on the screen (read back from the X server), how it ends, what it says.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "HostileBitmap.h"
#include "HostileJpeg.h"
#include "HostileJpegMarkers.h"
#include "Pictures.h"
#include "ScreenBoxes.h"
#include "ShotFolder.h"
#include "ViewerBox.h"

namespace {

QRgb rgb(unsigned long p)
{
    return qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff));
}

bool near(QRgb a, QRgb b, int tol = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol
           && std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// True once the process has ended; QProcess::waitForFinished() answers false
// for one that ended before the call.
static bool ended(QProcess& p, int ms)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

// One album folder with the program files beside it, as a compile leaves it.
struct Album {
    QTemporaryDir dir;
    QString root;
    Album()
    {
        root = dir.path() + "/";
        const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
        for (const char* f : {"viewer", "liborvsound.so", "libSDL2-2.0.so.0"}) {
            QFile::copy(bin + "/" + f, root + f);
            QFile::setPermissions(root + f, QFile::permissions(bin + "/" + f));
        }
        QDir().mkpath(root + "Images");
        QDir().mkpath(root + "Wavs");
    }
    void list(const QStringList& entries)
    {
        QByteArray b;
        for (const QString& e : entries)
            b += (e + "\r\n").toUtf8();
        Pictures::writeBytes(root + "imglist.txt", b);
    }
    void config(const QByteArray& ini) { Pictures::writeBytes(root + "viewcfg.ini", ini); }
};

class Viewer {
public:
    QProcess p;
    QStringList trace; // "orv-trace <ms> <what> <detail>"
    QString err;
    explicit Viewer(const Album& a, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_VIEWER_TRACE", "1");
        env.insert("SDL_AUDIODRIVER", "dummy");
        // Without a session bus, SDL would start one for the display and leave it running.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        if (extra.contains("DISPLAY") && extra.value("DISPLAY").isEmpty())
            env.remove("DISPLAY");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath()); // the album is found beside the program
        p.start(a.root + "viewer", {});
        p.waitForStarted();
    }
    ~Viewer()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    void read()
    {
        err += QString::fromUtf8(p.readAllStandardError());
        trace.clear();
        for (const QString& l : err.split('\n'))
            if (l.startsWith("orv-trace "))
                trace << l.mid(10);
    }
    // Waits until a trace line contains text; its time in ms, or -1.
    int waitFor(const QString& text, int timeoutMs = 8000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            read();
            for (const QString& l : trace)
                if (l.contains(text))
                    return l.section(' ', 0, 0).toInt();
            if (t.elapsed() > timeoutMs || p.state() == QProcess::NotRunning)
                return -1;
            p.waitForReadyRead(50);
        }
    }
};

// The test display, read back pixel by pixel.
class XScreen {
public:
    Display* d = XOpenDisplay(nullptr);
    ~XScreen()
    {
        if (d)
            XCloseDisplay(d);
    }
    QImage grab()
    {
        XSync(d, False);
        const Window root = DefaultRootWindow(d);
        XWindowAttributes a;
        XGetWindowAttributes(d, root, &a);
        XImage* x = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        QImage img(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int xx = 0; xx < a.width; ++xx)
                img.setPixel(xx, y, rgb(XGetPixel(x, xx, y)));
        XDestroyImage(x);
        return img;
    }
    Window viewerWindow()
    {
        Window root = DefaultRootWindow(d), parent, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, root, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                char* name = nullptr;
                if (XFetchName(d, kids[i], &name) && name) {
                    if (QByteArray(name) == "Orvella Viewer")
                        found = kids[i];
                    XFree(name);
                }
            }
            XFree(kids);
        }
        return found;
    }
    void key(KeySym sym)
    {
        const Window w = viewerWindow();
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = d;
            e.xkey.window = w;
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.keycode = XKeysymToKeycode(d, sym);
            e.xkey.same_screen = True;
            // Times apart: a release and a press of one key at the same time
            // are the keyboard's repeat to SDL.
            e.xkey.time = keyTime_ += 50;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(d);
    }
    Time keyTime_ = 1000;
    void click(int x, int y)
    {
        const Window w = viewerWindow();
        // The pointer first moves there: clicks land where it is.
        XEvent m{};
        m.xmotion.type = MotionNotify;
        m.xmotion.display = d;
        m.xmotion.window = w;
        m.xmotion.root = DefaultRootWindow(d);
        m.xmotion.x = m.xmotion.x_root = x;
        m.xmotion.y = m.xmotion.y_root = y;
        m.xmotion.same_screen = True;
        XSendEvent(d, w, True, PointerMotionMask, &m);
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = d;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow(d);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.x_root = x;
            e.xbutton.y_root = y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XFlush(d);
    }
    QSize size() { return QSize(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))); }
};

// The photo box on the test screen (the layout's own rule, written out).
QRect photoBox(const QSize& s)
{
    const int m = s.width() / 20, w = s.width() - 2 * m;
    const int h = std::min(int(w * 0.75), s.height() - 2 * (s.height() / 20));
    return QRect(m, (s.height() - h) / 2, w, h);
}

int whiteCount(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(img.pixel(x, y)) > 200;
    return n;
}

} // namespace

class TestViewerProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadingTextThenFirstPhoto();
    void backgrounds_data();
    void backgrounds();
    void bitmapKeyColour();
    void undecodableBackground();
    void keysAndToolBar();
    void heldArrowKeyEndsOnItsPhoto();
    void escapeDuringHostileDecode_data();
    void escapeDuringHostileDecode();
    void hugeBackgroundIsRefusedAtOnce();
    void oversizedListIsAnIncorrectAlbum();
    void survivesBadFiles();
    void noDisplay_data();
    void noDisplay();
    void hugeBitmapIsRefusedWithoutTheMemory_data();
    void hugeBitmapIsRefusedWithoutTheMemory();
    void errorBoxes_data();
    void errorBoxes();
    void cleanup() { shots_.keepIfFailed(); }

private:
    XScreen screen_;
    ShotFolder shots_{"tst_viewerprogram"};
};

void TestViewerProgram::initTestCase()
{
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    if (!QFileInfo::exists(bin + "/viewer") || !QFileInfo::exists(bin + "/liborvsound.so"))
        QSKIP("the viewer and the audio library are not built");
    if (!screen_.d)
        QSKIP("needs the test display (scripts/test starts Xvfb and sets DISPLAY)");
}

void TestViewerProgram::loadingTextThenFirstPhoto()
{
    Album a;
    QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/img0.jpg", "JPG"));
    a.list({"img0.jpg"});
    a.config("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=2000\r\n");
    Viewer v(a);
    QVERIFY(v.waitFor("message Loading... The Show starts in moments...") >= 0);
    const QSize s = screen_.size();
    QImage shot = screen_.grab();
    // The panel's text, white on black, in the middle; the labels and tool bar at the bottom.
    const QRect panel(120, 104, s.width() - 239, s.height() - 207);
    QVERIFY(whiteCount(shot, panel) > 300);
    QCOMPARE(shot.pixel(panel.left() + 5, panel.top() + 5), qRgb(0, 0, 0));
    QVERIFY(whiteCount(shot, QRect(0, s.height() - 16, 129, 16)) > 20);               // Press Escape to Exit
    QVERIFY(whiteCount(shot, QRect(s.width() - 112, s.height() - 16, 112, 16)) > 20); // web address
    const QRect bar((s.width() - 385) / 2, s.height() - 36, 385, 34);
    QVERIFY(whiteCount(shot, bar) > 200);
    // The window covers the display it is sized to.
    XWindowAttributes wa;
    QVERIFY(XGetWindowAttributes(screen_.d, screen_.viewerWindow(), &wa));
    QCOMPARE(QRect(wa.x, wa.y, wa.width, wa.height), QRect(QPoint(0, 0), s));

    const int photoAt = v.waitFor("photo " + a.root + "Images/img0.jpg");
    QVERIFY(photoAt >= 0);
    const int loadingAt = v.trace.first().section(' ', 0, 0).toInt();
    QVERIFY2(photoAt - loadingAt >= 1900, qPrintable(v.trace.join('\n'))); // one delay after start-up
    v.read();
    // With 2000 ms the photo comes before the start timer's 3000 ms (when
    // start-up itself was quick), and then the second text is never seen.
    if (photoAt < 2900)
        QVERIFY2(!v.err.contains("Please wait"), qPrintable(v.trace.join('\n')));
    shot = screen_.grab();
    const QRect box = photoBox(s);
    const QPoint tl = box.topLeft() + QPoint((box.width() - 400) / 2, (box.height() - 300) / 2);
    QVERIFY(qRed(shot.pixel(tl + QPoint(20, 20))) > 200);    // red left half
    QVERIFY(qBlue(shot.pixel(tl + QPoint(380, 280))) > 200); // blue right half
    QCOMPARE(shot.pixel(tl - QPoint(5, 5)), qRgb(0, 0, 0));  // black around it
    QCOMPARE(shot.pixel(tl + QPoint(405, 150)), qRgb(0, 0, 0));
    QCOMPARE(whiteCount(shot, QRect(panel.left(), panel.top(), panel.width(), 100)), 0); // the panel went away
}

void TestViewerProgram::backgrounds_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("file");
    // PicDelay=0: the show never ticks, the background stays in view.
    QTest::newRow("tiled") << QByteArray("[Files]\r\nBgImage=tile.bmp\r\n[Settings]\r\nTiledBg=1\r\nPicDelay=0\r\n")
                           << "tile.bmp";
    QTest::newRow("stretched") << QByteArray("[Files]\r\nBgImage=sky.bmp\r\n[Settings]\r\nPicDelay=0\r\n") << "sky.bmp";
    // As the default bg.jpg: a JPEG smaller than the screen, enlarged.
    QTest::newRow("stretched JPEG, enlarged")
        << QByteArray("[Files]\r\nBgImage=sky.jpg\r\n[Settings]\r\nPicDelay=0\r\n") << "sky.jpg";
    QTest::newRow("tiled phone photo") << QByteArray(
        "[Files]\r\nBgImage=phone.jpg\r\n[Settings]\r\nTiledBg=1\r\nPicDelay=0\r\n")
                                       << "phone.jpg";
    QTest::newRow("none") << QByteArray("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=0\r\n") << "";
    QTest::newRow("missing, tiled") << QByteArray(
        "[Files]\r\nBgImage=gone.jpg\r\n[Settings]\r\nTiledBg=1\r\nPicDelay=0\r\n")
                                    << "";
}

void TestViewerProgram::backgrounds()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, file);
    Album a;
    a.list({});
    a.config(config);
    if (file == "tile.bmp") {
        QImage t(300, 200, QImage::Format_RGB32);
        t.fill(QColor(0, 128, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                t.setPixel(x, y, qRgb(255, 255, 0));
        QVERIFY(t.save(a.root + file, "BMP"));
    } else if (file == "sky.bmp") {
        QVERIFY(Pictures::halves(40, 30).save(a.root + file, "BMP"));
    } else if (file == "sky.jpg") {
        QVERIFY(Pictures::save(Pictures::halves(1024, 768), a.root + file, "JPG"));
    } else if (file == "phone.jpg") {
        // Stored 600 x 400 with "turn clockwise": upright 400 x 600, red on top.
        QVERIFY(Pictures::saveJpegWithOrientation(Pictures::halves(600, 400), a.root + file, 6));
    }
    Viewer v(a);
    if (!file.isEmpty())
        QVERIFY(v.waitFor("background") >= 0);
    QVERIFY(v.waitFor("painted") >= 0);
    QTest::qWait(300);
    const QImage shot = screen_.grab();
    const QSize s = screen_.size();
    if (file == "tile.bmp") {
        // (The loading panel covers the middle: PicDelay=0 never takes it away.)
        for (const QPoint corner : {QPoint(1, 1), QPoint(301, 1), QPoint(1, 201), QPoint(1801, 1001)})
            QCOMPARE(shot.pixel(corner), qRgb(255, 255, 0));
        QVERIFY(near(shot.pixel(20, 20), qRgb(0, 128, 0), 8));
        QVERIFY(near(shot.pixel(s.width() - 200, s.height() - 60), qRgb(0, 128, 0), 8));
    } else if (file.startsWith("sky.")) {
        QVERIFY(qRed(shot.pixel(10, 10)) > 200);                           // left half red over the whole screen
        QVERIFY(qBlue(shot.pixel(s.width() - 10, s.height() - 60)) > 200); // right half blue
    } else if (file == "phone.jpg") {
        // Tiles of the upright picture: red above blue in every 400 x 600 tile.
        for (const QPoint p : {QPoint(50, 100), QPoint(450, 100), QPoint(50, 700), QPoint(1850, 100)})
            QVERIFY2(qRed(shot.pixel(p)) > 200, qPrintable(QString::number(shot.pixel(p), 16)));
        for (const QPoint p : {QPoint(50, 400), QPoint(1850, 1000)})
            QVERIFY(qBlue(shot.pixel(p)) > 200);
    } else {
        QCOMPARE(shot.pixel(5, 5), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(s.width() - 5, 60), qRgb(0, 0, 0));
    }
}

void TestViewerProgram::bitmapKeyColour()
{
    Album a;
    QVERIFY(Pictures::halves(40, 30).save(a.root + "sky.bmp", "BMP")); // red left, blue right
    QImage shape(200, 100, QImage::Format_RGB32);
    shape.fill(QColor(255, 0, 255));
    for (int y = 30; y < 70; ++y)
        for (int x = 80; x < 120; ++x)
            shape.setPixel(x, y, qRgb(0, 200, 0));
    QVERIFY(shape.save(a.root + "Images/img0.bmp", "BMP"));
    a.list({"img0.bmp"});
    a.config("[Files]\r\nBgImage=sky.bmp\r\n[Settings]\r\nPicDelay=300\r\n");
    Viewer v(a);
    QVERIFY(v.waitFor("photo " + a.root + "Images/img0.bmp") >= 0);
    const QImage shot = screen_.grab();
    const QRect box = photoBox(screen_.size());
    const QPoint tl = box.topLeft() + QPoint((box.width() - 200) / 2, (box.height() - 100) / 2);
    QVERIFY(near(shot.pixel(tl + QPoint(100, 50)), qRgb(0, 200, 0))); // the shape
    const QRgb around = shot.pixel(tl + QPoint(5, 5));                // the background shows through
    QVERIFY2(!near(around, qRgb(255, 0, 255), 60), qPrintable(QString::number(around, 16)));
    QVERIFY(near(around, shot.pixel(tl + QPoint(-5, 5)), 12));
}

void TestViewerProgram::undecodableBackground()
{
    Album a;
    QVERIFY(Pictures::writeBytes(a.root + "bg.jpg", QByteArray("not a picture")));
    QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/img0.jpg", "JPG"));
    a.list({"img0.jpg"});
    a.config("[Settings]\r\nPicDelay=200\r\n");
    Viewer v(a);
    // The error goes to the box (and stderr); the show never starts.
    QVERIFY(v.waitFor("background error") >= 0);
    v.read();
    QVERIFY(v.err.contains("bg.jpg"));
    QTest::qWait(600);
    v.read();
    QVERIFY(!v.err.contains("orv-trace photo"));
}

void TestViewerProgram::keysAndToolBar()
{
    Album a;
    int w = 100;
    for (const char* f : {"img0.jpg", "img1.jpg", "img2.jpg"}) {
        QVERIFY(Pictures::save(Pictures::halves(w, 100), a.root + "Images/" + f, "JPG"));
        w += 50;
    }
    a.list({"img0.jpg", "img1.jpg", "img2.jpg"});
    a.config("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=60000\r\n");
    Viewer v(a);
    QVERIFY(v.waitFor("message Loading") >= 0);
    auto photoAfter = [&](auto action) {
        v.read();
        const int before = v.trace.filter(" photo ").size();
        action();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            v.p.waitForReadyRead(50);
            v.read();
            const QStringList photos = v.trace.filter(" photo ");
            if (photos.size() > before)
                return photos.last().section('/', -1);
        }
        return QString();
    };
    QCOMPARE(photoAfter([&] { screen_.key(XK_Right); }), QString("img0.jpg"));
    QCOMPARE(photoAfter([&] { screen_.key(XK_Down); }), QString("img1.jpg"));
    QCOMPARE(photoAfter([&] { screen_.key(XK_Left); }), QString("img0.jpg"));
    QCOMPARE(photoAfter([&] { screen_.key(XK_Up); }), QString("img2.jpg"));
    const QSize s = screen_.size();
    const QPoint bar((s.width() - 385) / 2, s.height() - 36);
    QCOMPARE(photoAfter([&] { screen_.click(bar.x() + 77 * 3 + 30, bar.y() + 15); }), QString("img0.jpg")); // Next
    QCOMPARE(photoAfter([&] { screen_.click(bar.x() + 77 * 2 + 30, bar.y() + 15); }), QString("img2.jpg")); // Previous
    QCOMPARE(photoAfter([&] { screen_.click(bar.x() + 77 * 1 + 30, bar.y() + 15); }), QString("img0.jpg")); // Play
    // Space is no key of the viewer's: pressed twice, it neither pauses nor
    // plays on at once (were it Pause and Play, the second would show img1).
    screen_.key(XK_space);
    QCOMPARE(photoAfter([&] { screen_.key(XK_space); }), QString());
    // Exit button.
    screen_.click(bar.x() + 77 * 4 + 30, bar.y() + 15);
    QVERIFY(ended(v.p, 3000));
    QCOMPARE(v.p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(v.p.exitCode(), 0);
}

// Right held down, at key-repeat speed: the show ends on the photo of the
// last press, and no photo passed over comes on the screen after it.
void TestViewerProgram::heldArrowKeyEndsOnItsPhoto()
{
    Album a;
    QStringList list;
    for (int i = 0; i < 6; ++i) {
        QImage img = Pictures::halves(3000 + 200 * i, 2000);
        QVERIFY(Pictures::save(img, a.root + QString("Images/img%1.jpg").arg(i), "JPG"));
        list << QString("img%1.jpg").arg(i);
    }
    a.list(list);
    a.config("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=600000\r\n");
    Viewer v(a);
    QVERIFY(v.waitFor("message Loading") >= 0);
    const int presses = 27; // from the start: entry 26 mod 6 = 2
    for (int i = 0; i < presses; ++i) {
        screen_.key(XK_Right);
        QTest::qWait(15);
    }
    const QString last = a.root + "Images/img2.jpg";
    // The last press's line, once the viewer has seen every press (img2 may
    // also have been on the screen before it: only a showing after counts).
    const auto lastKeyLine = [&] {
        int seen = 0, at = -1;
        for (int i = 0; i < v.trace.size(); ++i)
            if (v.trace[i].contains(" key "))
                ++seen, at = i;
        return seen == presses ? at : -1;
    };
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        v.read();
        const int k = lastKeyLine();
        if (k >= 0 && !v.trace.mid(k + 1).filter("photo " + last).isEmpty())
            break;
        QVERIFY2(waited.elapsed() < 10000 && v.p.state() == QProcess::Running, qPrintable(v.trace.join('\n')));
        v.p.waitForReadyRead(50);
    }
    QTest::qWait(1500); // anything still on its way would come now
    v.read();
    QCOMPARE(v.trace.filter(" key ").size(), presses);
    // Once the key is let go, no photo passed over comes to the screen
    // (how soon the right one comes is bench_viewer's to measure: on a
    // quick machine every step may rightly be shown).
    const QStringList after = v.trace.mid(lastKeyLine() + 1).filter(" photo ");
    QVERIFY2(!after.isEmpty(), qPrintable(v.trace.join('\n')));
    for (const QString& shown : after)
        QVERIFY2(shown.endsWith(last), qPrintable(v.trace.join('\n')));
}

void TestViewerProgram::escapeDuringHostileDecode_data()
{
    QTest::addColumn<bool>("asBackground");
    QTest::addColumn<QByteArray>("jpeg");
    // As many scans as the album's rule lets in (more are refused before
    // any decode), each a pass over 16 million pixels: seconds.
    const QByteArray scans = HostileJpeg::manyScans(4096, 4096, 90);
    QTest::newRow("photo with 96 scans") << false << scans;
    QTest::newRow("background with 96 scans") << true << scans;
}

void TestViewerProgram::hugeBackgroundIsRefusedAtOnce()
{
    Album a;
    QVERIFY(Pictures::writeBytes(a.root + "bg.jpg", HostileJpeg::claimsSize(30000, 30000)));
    a.list({});
    a.config("[Settings]\r\nPicDelay=100\r\n");
    Viewer v(a);
    // Refused, not decoded: the error box comes while the loading text is up.
    QVERIFY(v.waitFor("background error", 3000) >= 0);
    v.read();
    QVERIFY2(v.err.contains("too large"), qPrintable(v.err));
}

void TestViewerProgram::escapeDuringHostileDecode()
{
    QFETCH(bool, asBackground);
    QFETCH(QByteArray, jpeg);
    Album a;
    QVERIFY(Pictures::writeBytes(a.root + (asBackground ? "bg.jpg" : "Images/img0.jpg"), jpeg));
    if (asBackground)
        QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/img0.jpg", "JPG"));
    a.list({"img0.jpg"});
    a.config(asBackground ? "[Settings]\r\nPicDelay=100\r\n" : "[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=100\r\n");
    Viewer v(a);
    QVERIFY(v.waitFor("message Loading") >= 0);
    QTest::qWait(300); // the decode is under way
    screen_.key(XK_Escape);
    const int escapeAt = v.waitFor("escape", 3000);
    QVERIFY(escapeAt >= 0);
    QElapsedTimer t;
    t.start();
    QVERIFY(ended(v.p, 3000));
    qInfo("ended %lld ms after Escape was seen", t.elapsed());
    QVERIFY2(t.elapsed() < 1500, "the viewer did not end promptly"); // generous: a loaded test machine
    QCOMPARE(v.p.exitCode(), 0);
}

void TestViewerProgram::oversizedListIsAnIncorrectAlbum()
{
    Album a;
    QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/img0.jpg", "JPG"));
    a.config("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=300\r\n");
    {
        QFile f(a.root + "imglist.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("img0.jpg\r\n");
        QVERIFY(f.resize(qint64(1200) << 20)); // sparse
    }
    Viewer v(a);
    QVERIFY(v.waitFor("message Sorry, Orvella incorrect...") >= 0);
    QTest::qWait(100);
    QVERIFY(whiteCount(screen_.grab(), QRect(120, 104, screen_.size().width() - 239, screen_.size().height() - 207))
            > 300);
}

void TestViewerProgram::survivesBadFiles()
{
    Album a;
    QVERIFY(Pictures::save(Pictures::halves(640, 480), a.root + "Images/img0.jpg", "JPG"));
    QVERIFY(Pictures::writeBytes(a.root + "Images/img1.jpg", QByteArray(5000, '\x7f')));
    QVERIFY(Pictures::saveTruncatedJpeg(a.root + "Images/img2.JPG"));
    QVERIFY(Pictures::writeBytes(a.root + "Images/img3.bmp", "BM not really"));
    a.list({"img0.jpg", "img1.jpg", "img2.JPG", "img3.bmp"});
    QVERIFY(Pictures::writeBytes(a.root + "Wavs/song.wav", QByteArray("RIFF\x10\0\0\0WAVEfmt garbage", 24)));
    a.config("[Files]\r\nBgImage=\r\nWavFile=song.wav\r\n\xff\xfe\r\n[Settings\r\n"
             "[Settings]\r\nPicDelay=200\r\nTiledBg=yes\r\n");
    Viewer v(a);
    // Many show ticks over the bad photos, and the music start at 3 s; the
    // error boxes do not hold the show up: img0 comes round again.
    QVERIFY2(!v.p.waitForFinished(4000), qPrintable(v.err.right(2000)));
    v.read();
    // img0 painted again each time its turn comes round.
    QVERIFY2(v.trace.filter("painted 640x480").size() >= 1, qPrintable(v.trace.join('\n')));
}

void TestViewerProgram::noDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("driver");
    QTest::newRow("no DISPLAY") << ""
                                << "";
    QTest::newRow("dummy video driver") << qEnvironmentVariable("DISPLAY") << "dummy";
    QTest::newRow("offscreen video driver") << qEnvironmentVariable("DISPLAY") << "offscreen";
}

void TestViewerProgram::noDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, driver);
    Album a;
    a.list({});
    QProcessEnvironment env;
    env.insert("DISPLAY", display);
    env.insert("WAYLAND_DISPLAY", "");
    if (!driver.isEmpty())
        env.insert("SDL_VIDEODRIVER", driver);
    Viewer v(a, env);
    QVERIFY(ended(v.p, 5000));
    v.read();
    QVERIFY(v.p.exitCode() != 0);
    QVERIFY2(v.err.contains("no display"), qPrintable(v.err));
}

void TestViewerProgram::hugeBitmapIsRefusedWithoutTheMemory_data()
{
    QTest::addColumn<bool>("asBackground");
    QTest::newRow("photo") << false;
    QTest::newRow("background") << true;
}

void TestViewerProgram::hugeBitmapIsRefusedWithoutTheMemory()
{
    QFETCH(bool, asBackground);
    // 15000 x 15000 pixels in 1 kB of run-length data: 859 MB decoded.
    const QByteArray huge = HostileBitmap::rle8(15000, 15000);
    Album a;
    QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/img1.jpg", "JPG"));
    if (asBackground) {
        QVERIFY(Pictures::writeBytes(a.root + "huge.bmp", huge));
        a.list({"img1.jpg"});
        a.config("[Files]\r\nBgImage=huge.bmp\r\n[Settings]\r\nPicDelay=100\r\n");
    } else {
        QVERIFY(Pictures::writeBytes(a.root + "Images/img0.bmp", huge));
        a.list({"img0.bmp", "img1.jpg"});
        a.config("[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=100\r\n");
    }
    Viewer v(a);
    if (asBackground) {
        // Refused from its header: the error comes while the loading text is up.
        QVERIFY(v.waitFor("background error", 3000) >= 0);
        v.read();
        QVERIFY2(v.err.contains("huge.bmp\" cannot be shown: the picture (15000 x 15000) is too large"),
                 qPrintable(v.err));
        return;
    }
    // The show goes on to the next photo, and the bitmap never took its memory.
    QVERIFY(v.waitFor("photo " + a.root + "Images/img1.jpg") >= 0);
    qint64 peakKb = -1;
    QFile status(QString("/proc/%1/status").arg(v.p.processId()));
    QVERIFY(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            peakKb = line.mid(6).trimmed().split(' ').first().toLongLong();
    qInfo("peak memory of the viewer: %lld MB", peakKb / 1024);
    QVERIFY(peakKb > 0);
    QVERIFY2(peakKb < 256 * 1024, qPrintable(QString::number(peakKb / 1024) + " MB"));
}

// Every box a person can meet, found on the screen by its caption and its
// text, and answered: a background that cannot be shown ends the program
// after OK; a photo that cannot be shown, and no sound device, do not stop
// the show.
void TestViewerProgram::errorBoxes_data()
{
    QTest::addColumn<QString>("file"); // in the album folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text"); // %1: the file's full path
    QTest::addColumn<bool>("noSound");

    const QString background = "The background picture \"%1\" cannot be shown: ";
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        Pictures::halves(64, 48).save(&buf, "PNG");
    }
    QTest::newRow("background: text named .jpg") << "bg.jpg" << QByteArray("not a picture\n") << "Orvella Viewer"
                                                 << background + "Not a JPEG file: starts with 0x6e 0x6f" << false;
    QTest::newRow("background: PNG named .jpg")
        << "bg.jpg" << png << "Orvella Viewer" << background + "Not a JPEG file: starts with 0x89 0x50" << false;
    QTest::newRow("background: 30000x30000 JPEG")
        << "bg.jpg" << HostileJpeg::claimsSize(30000, 30000) << "Orvella Viewer"
        << background + "the picture (30000 x 30000) is too large" << false;
    QTest::newRow("background: JPEG with 60,000 scans")
        << "bg.jpg" << hostile::progressiveJpeg(64, 64, 60000) << "Orvella Viewer"
        << background + "the picture has too many scans" << false;
    QTest::newRow("photo that cannot be decoded, mid-show")
        << "Images/img1.jpg" << QByteArray("not a picture\n") << "Orvella Viewer"
        << "The photo \"%1\" cannot be shown: Not a JPEG file: starts with 0x6e 0x6f" << false;
    QTest::newRow("no sound device")
        << "" << QByteArray() << "No Sound Device"
        << "The Orvella Viewer can not find an available sound device to play the background music...sorry." << true;
}

void TestViewerProgram::errorBoxes()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, noSound);
    const bool background = file == "bg.jpg";

    Album a;
    for (const char* f : {"img0.jpg", "img1.jpg", "img2.jpg"})
        QVERIFY(Pictures::save(Pictures::halves(400, 300), a.root + "Images/" + f, "JPG"));
    // The bad photo's turn comes round again only after the test is done with
    // it (a slow sanitizer build on a busy machine included): once in 24.
    QStringList entries{"img0.jpg", "img1.jpg"};
    while (entries.size() < 24)
        entries << (entries.size() % 2 ? "img0.jpg" : "img2.jpg");
    a.list(entries);
    a.config(background ? "[Settings]\r\nPicDelay=400\r\n" : "[Files]\r\nBgImage=\r\n[Settings]\r\nPicDelay=400\r\n");
    if (!file.isEmpty())
        QVERIFY(Pictures::writeBytes(a.root + file, bytes));
    const QString path = QFileInfo(a.root).canonicalFilePath() + "/" + file;
    const QString want = text.contains("%1") ? text.arg(path) : text;
    QProcessEnvironment env;
    if (noSound) {
        env.insert("SDL_AUDIODRIVER", "pulseaudio");
        env.insert("PULSE_SERVER", "unix:" + a.root + "no-sound-server");
    }
    Viewer v(a, env);
    QVERIFY2(v.waitFor("box " + caption + "|", 10000) >= 0, qPrintable(v.err.right(2000)));
    v.read();
    QVERIFY2(v.err.contains("box " + caption + "|" + want), qPrintable(v.err.right(2000)));

    // On the screen: a window of its own with the caption as its title, and the text in it.
    QList<QRect> boxes;
    for (int i = 0; i < 40 && boxes.isEmpty(); ++i, QTest::qWait(50))
        boxes = ScreenBoxes::windowsTitled(caption);
    QCOMPARE(boxes.size(), 1);
    const QImage shot = screen_.grab();
    const QImage box = shot.copy(boxes.first());
    if (!ScreenBoxes::showsLines(box, ViewerBox::lines(want))) {
        QFAIL(qPrintable("the box does not show \"" + want
                         + "\" (screenshot: " + shots_.save(shot, QString("box-") + QTest::currentDataTag()) + ")"));
    }
    if (!background && !noSound) {
        // The show goes on while the box waits: the next photo comes.
        QVERIFY2(v.waitFor("photo " + a.root + "Images/img2.jpg", 5000) >= 0, qPrintable(v.trace.join('\n')));
        QCOMPARE(ScreenBoxes::windowsTitled(caption).size(), 1);
    }

    // OK, from the keyboard, as a person answers it.
    QVERIFY(ScreenBoxes::pressKey("Return"));
    QVERIFY2(v.waitFor("box answered", 5000) >= 0, qPrintable(v.trace.join('\n')));
    for (int i = 0; i < 40 && !ScreenBoxes::windowsTitled(caption).isEmpty(); ++i)
        QTest::qWait(50);
    QVERIFY(ScreenBoxes::windowsTitled(caption).isEmpty());
    if (background) {
        // The album is never shown; the program ends with an error status.
        QVERIFY(ended(v.p, 5000));
        v.read();
        QVERIFY2(!v.err.contains("orv-trace photo"), qPrintable(v.trace.join('\n')));
        QCOMPARE(v.p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(v.p.exitCode(), 1);
        return;
    }
    // The show goes on, and the keyboard is the show's again.
    if (v.p.waitForFinished(1000)) {
        v.read();
        QFAIL(qPrintable(QString("the viewer ended (%1, status %2) after the box was answered:\n")
                             .arg(v.p.exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
                             .arg(v.p.exitCode())
                         + v.err.right(3000)));
    }
    if (noSound)
        QVERIFY2(v.waitFor("photo " + a.root + "Images/img0.jpg", 5000) >= 0, qPrintable(v.trace.join('\n')));
    QVERIFY(ScreenBoxes::pressKey("Escape"));
    QVERIFY(ended(v.p, 5000));
    v.read();
    QVERIFY2(v.p.exitStatus() == QProcess::NormalExit && v.p.exitCode() == 0, qPrintable(v.err.right(3000)));
}

QTEST_GUILESS_MAIN(TestViewerProgram)
#include "tst_viewerprogram.moc"
