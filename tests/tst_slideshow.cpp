/*
 * Unit tests for SlideShow and PhotoDecoder that use no real timer or sound: each test builds an
 * Album folder of small JPEGs with a list and a config file, constructs a SlideShow over it with
 * FakeMusic, and calls the timer slots by hand to step the show. Photos differ only in width (40,
 * 50, 60), so shownWidth tells which one is up. FakeMusic records each call as text, for
 * comparison.
 */
#include <QSignalSpy>
#include <QtTest>

#include "Music.h"
#include "PackageFormat.h"
#include "PhotoDecoder.h"
#include "Pictures.h"
#include "SlideShow.h"

// Records each call as a line of text; init fails only when initResult is false and device is
// non-zero, so device 0 always succeeds.
class FakeMusic : public IMusic {
public:
    QStringList calls;
    bool initResult = true;
    bool init(int device) override
    {
        calls << QString("init %1").arg(device);
        return initResult || device == 0;
    }
    void start(const QString& path) override { calls << "start " + path; }
    void pause() override { calls << "pause"; }
    void resume() override { calls << "resume"; }
    void release() override { calls << "release"; }
};

// A package folder with photos A, B, C of different widths so the photo on
// the screen can be told apart.
struct Album {
    QTemporaryDir dir;
    QString root;
    // Widths rise by 10 from 40 per entry, so the default entries are 40, 50 and 60 pixels wide;
    // the list uses CRLF line ends, and the config names song.wav and the delay, which paths() and
    // entries() read back through the loader.
    Album(const QStringList& entries = {"img0.jpg", "img1.jpg", "img2.jpg"}, int delay = 3000)
    {
        root = dir.path() + "/";
        QDir().mkpath(root + "Images");
        int w = 40;
        for (const QString& e : entries) {
            Pictures::save(Pictures::halves(w, 30), root + "Images/" + e, "JPG");
            w += 10;
        }
        QFile list(root + "imglist.txt");
        list.open(QIODevice::WriteOnly);
        for (const QString& e : entries)
            list.write((e + "\r\n").toUtf8());
        QFile cfg(root + "viewcfg.ini");
        cfg.open(QIODevice::WriteOnly);
        cfg.write(QString("[Files]\r\nWavFile=song.wav\r\n[Settings]\r\nPicDelay=%1\r\n").arg(delay).toUtf8());
    }
    orv::AlbumPaths paths() const { return orv::loadAlbumConfig(root.toStdString(), false); }
    QStringList entries() const
    {
        QStringList out;
        for (const auto& e : orv::loadAlbumPhotoList(paths()))
            out << QString::fromStdString(e);
        return out;
    }
};

// The width of the current photo, which tells the Album fixture's photos apart.
static int shownWidth(const SlideShow& s)
{
    return s.photo().width();
}

class TestSlideShow : public QObject {
    Q_OBJECT
private slots:
    void timerWalksTheList();
    void backAndForward();
    void startTimerTextAndMusic();
    void pauseAndPlay();
    void emptyList();
    void missingPhotoStopsOnItsTurn();
    void badPhotosDoNotStopTheShow_data();
    void badPhotosDoNotStopTheShow();
    void zeroDelayNeverTicks();
    void previewModePaths();
    void decodeAtShownSize();
    void exifOrientation();
};

void TestSlideShow::timerWalksTheList()
{
    Album a;
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    QVERIFY(s.messageVisible());
    QCOMPARE(s.message(), QString("Loading... The Show starts in moments..."));
    QVERIFY(s.startTimerActive());
    QVERIFY(!s.showTimerActive());
    s.start();
    QVERIFY(s.showTimerActive());
    QList<int> widths;
    // Four ticks walk A, B, C and wrap to A; Position then reads 1, the index after the photo
    // shown.
    for (int i = 0; i < 4; ++i) {
        s.TimerPlayTimer();
        widths << shownWidth(s);
    }
    QCOMPARE(widths, (QList<int>{40, 50, 60, 40})); // A, B, C, A
    QCOMPARE(s.Position(), 1);
    QVERIFY(!s.messageVisible());
    QVERIFY(s.showTimerActive());
}

void TestSlideShow::backAndForward()
{
    Album a;
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    s.start();
    s.TimerPlayTimer();
    s.TimerPlayTimer(); // B shown, position 2
    QCOMPARE(s.Position(), 2);
    // After Back or Forward, Position equals the shown photo's index, unlike after a tick, where
    // it points one past it: 2 → Back → 1 shows B.
    s.Back();
    QCOMPARE(s.Position(), 1);
    QCOMPARE(shownWidth(s), 50); // B again
    QVERIFY(!s.showTimerActive());
    s.Forward();
    s.Forward();
    QCOMPARE(s.Position(), 0); // past C, back to A
    QCOMPARE(shownWidth(s), 40);
    s.Back();
    QCOMPARE(s.Position(), 2); // wraps to the end
    QCOMPARE(shownWidth(s), 60);
    QVERIFY(m.calls.isEmpty()); // the music is left alone
}

void TestSlideShow::startTimerTextAndMusic()
{
    Album a;
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    s.start();
    s.TimerPlayTimer(); // a photo is already up: the text changes unseen
    // The start timer swaps the loading text, stops itself and starts the music from the Wavs
    // folder, under the name the config gives.
    s.TimerStartTimer();
    QCOMPARE(s.message(), QString("Loading Orvella... Please wait... "));
    QVERIFY(!s.messageVisible());
    QVERIFY(!s.startTimerActive());
    QCOMPARE(m.calls, QStringList{"start " + a.root + "Wavs/song.wav"});
}

void TestSlideShow::pauseAndPlay()
{
    Album a;
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    s.start();
    s.TimerPlayTimer(); // A
    // Pause stops the show timer and pauses the music but leaves the photo up.
    s.Pause();
    QVERIFY(!s.showTimerActive());
    QCOMPARE(shownWidth(s), 40); // the photo stays
    s.Play();
    // Play steps forward from the timer's position, which had already
    // moved past A: C comes at once.
    QCOMPARE(shownWidth(s), 60);
    QVERIFY(s.showTimerActive());
    QCOMPARE(m.calls, (QStringList{"pause", "resume"}));
    s.TimerPlayTimer(); // the first tick shows that same photo again
    QCOMPARE(shownWidth(s), 60);
    s.TimerPlayTimer();
    QCOMPARE(shownWidth(s), 40);
}

void TestSlideShow::emptyList()
{
    // With no entries, Back and Forward keep Position at 0, and a tick shows the error text and
    // stops the timer.
    Album a(QStringList{});
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    s.start();
    s.Back();
    s.Forward();
    QCOMPARE(s.Position(), 0);
    s.TimerPlayTimer();
    QCOMPARE(s.message(), QString("Sorry, Orvella incorrect..."));
    QVERIFY(s.messageVisible());
    QVERIFY(!s.showTimerActive());
    s.Play();
    QVERIFY(s.showTimerActive()); // and its next tick says it again
}

void TestSlideShow::missingPhotoStopsOnItsTurn()
{
    Album a;
    // Removing B's file makes the second tick fail: the message shows, the photo clears and the
    // timer stops, with Position already at 2.
    QFile::remove(a.root + "Images/img1.jpg");
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    s.start();
    s.TimerPlayTimer();
    s.TimerPlayTimer();
    QVERIFY(s.messageVisible());
    QCOMPARE(s.message(), QString("Sorry, Orvella incorrect..."));
    QVERIFY(s.photo().isNull());
    QVERIFY(!s.showTimerActive());
    QCOMPARE(s.Position(), 2); // already past it
    s.Play();
    QCOMPARE(shownWidth(s), 40); // Forward from 2 wraps to A
    QVERIFY(!s.messageVisible());
}

// Three kinds of unreadable content for img1.jpg: plain text, nothing at all, and a JPEG start
// without image data.
void TestSlideShow::badPhotosDoNotStopTheShow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a picture") << QByteArray("this is not a photo");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("jpeg header only") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
}

void TestSlideShow::badPhotosDoNotStopTheShow()
{
    QFETCH(QByteArray, content);
    Album a;
    QVERIFY(Pictures::writeBytes(a.root + "Images/img1.jpg", content));
    FakeMusic m;
    SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
    // Unlike a missing file, an undecodable one emits photoError with the file's path, keeps the
    // previous photo up and leaves the timer running.
    QSignalSpy errors(&s, &SlideShow::photoError);
    s.start();
    s.TimerPlayTimer(); // A
    s.TimerPlayTimer(); // the bad one
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().at(0).toString().contains("img1.jpg"));
    QCOMPARE(shownWidth(s), 40); // the previous photo stays
    QVERIFY(!s.messageVisible());
    QVERIFY(s.showTimerActive());
    QCOMPARE(s.Position(), 2);
    s.TimerPlayTimer();
    QCOMPARE(shownWidth(s), 60);
}

void TestSlideShow::zeroDelayNeverTicks()
{
    // A delay of zero or below keeps the show timer off, both after start and after Play.
    for (int delay : {0, -5}) {
        Album a({"img0.jpg"}, delay);
        FakeMusic m;
        SlideShow s(a.paths(), a.entries(), QSize(720, 540), m);
        s.start();
        QVERIFY(!s.showTimerActive());
        s.Play();
        QVERIFY(!s.showTimerActive());
    }
}

void TestSlideShow::previewModePaths()
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("holiday.jpg");
    Pictures::save(Pictures::halves(70, 30), photo, "JPG");
    orv::IniFile cfg;
    // The Images folder points nowhere, so any lookup that puts it in front of the absolute entry
    // finds no file and shows the message.
    cfg.parse("[Folders]\r\nImages=/nowhere/\r\n");
    const orv::AlbumPaths p = orv::resolveAlbum(dir.path().toStdString() + "/", true, cfg);
    FakeMusic m;
    SlideShow s(p, {photo}, QSize(720, 540), m);
    s.start();
    s.TimerPlayTimer(); // the entry as it stands
    QCOMPARE(shownWidth(s), 70);
    s.Forward(); // the folder value goes in front
    QVERIFY(s.messageVisible());
    QVERIFY(s.photo().isNull());
}

void TestSlideShow::decodeAtShownSize()
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.jpg");
    QVERIFY(Pictures::save(Pictures::halves(3000, 2000), big, "JPG"));
    // 922 x 691 is the box: a 3000 x 2000 photo scales by 922/3000, giving 2000 × 922/3000 ≈
    // 614.7, which comes out as 614 high.
    const DecodedPhoto d = PhotoDecoder::decode(big, QSize(922, 691));
    QCOMPARE(d.image.size(), QSize(922, 614));
    QVERIFY(d.error.isEmpty());
    // Colours stay where they were: red left, blue right.
    QVERIFY(qRed(d.image.pixel(100, 300)) > 200 && qBlue(d.image.pixel(100, 300)) < 60);
    QVERIFY(qBlue(d.image.pixel(800, 300)) > 200 && qRed(d.image.pixel(800, 300)) < 60);

    const QString small = dir.filePath("small.bmp");
    QVERIFY(Pictures::save(Pictures::halves(400, 300), small, "BMP"));
    // Photos smaller than the box are not enlarged.
    QCOMPARE(PhotoDecoder::decode(small, QSize(922, 691)).image.size(), QSize(400, 300));

    PhotoDecoder decoder(QSize(922, 691));
    // prefetch starts decoding big ahead at the decoder's box size; take returns that result for
    // the same path, and decodes any other path on the spot.
    decoder.prefetch(big);
    QCOMPARE(decoder.take(big).image.size(), QSize(922, 614));
    QCOMPARE(decoder.take(small).image.size(), QSize(400, 300)); // nothing ahead: decoded now
}

void TestSlideShow::exifOrientation()
{
    // Stored 3000 x 2000 with "turn 90 degrees": stands upright as 2000 x 3000.
    QTemporaryDir dir;
    const QString path = dir.filePath("phone.jpg");
    QVERIFY(Pictures::saveJpegWithOrientation(Pictures::halves(3000, 2000), path, 6));
    const DecodedPhoto d = PhotoDecoder::decode(path, QSize(922, 691));
    // Upright 2000 x 3000 fits the 691 height: 2000 × 691/3000 ≈ 460.7, so the result is 460 x
    // 691.
    QCOMPARE(d.image.size(), QSize(460, 691));
    // Turned clockwise, the left (red) half is now on top.
    QVERIFY(qRed(d.image.pixel(230, 100)) > 200);
    QVERIFY(qBlue(d.image.pixel(230, 600)) > 200);
}

QTEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
