// The show without a window: a clock the test moves by hand, a platform
// that decodes with Qt (in place or when the test says) and records what
// the show asks of it.
#include <QImageReader>
#include <QtTest>

#include <sys/resource.h>

#include "Pictures.h"
#include "Show.h"
#include "ShowFakes.h"

using namespace orv;

namespace {

using FakeClock = ShowFakes::Clock;
using FakeMusic = ShowFakes::Music;
using ShowFakes::SizedPicture;

class FakePlatform : public ShowPlatform {
public:
    Show* show = nullptr;
    bool deferred = false; // decodes wait for finish()
    QStringList decoded;   // every decode asked for
    QStringList pending;
    QStringList cancelled;
    QStringList errors;
    QStringList boxes;
    QList<Rect> repaints;
    int exits = 0;

    static DecodeResult decode(const QString& path)
    {
        QImageReader r(path);
        const QImage img = r.read();
        if (img.isNull())
            return {nullptr,
                    "The photo \"" + path.toStdString() + "\" cannot be shown: " + r.errorString().toStdString()};
        return {std::make_shared<SizedPicture>(Size{img.width(), img.height()}), {}};
    }
    void decodePhoto(const std::string& path) override
    {
        decoded << QString::fromStdString(path);
        if (deferred)
            pending << QString::fromStdString(path);
        else
            show->photoDecoded(path, decode(QString::fromStdString(path)));
    }
    void cancelDecode(const std::string& path) override
    {
        cancelled << QString::fromStdString(path);
        QVERIFY(pending.removeOne(QString::fromStdString(path)) || !deferred);
    }
    void finish()
    {
        while (!pending.isEmpty()) {
            const QString p = pending.takeFirst();
            show->photoDecoded(p.toStdString(), decode(p));
        }
    }
    void repaint(const Rect& area) override { repaints << area; }
    void photoError(const std::string& message) override { errors << QString::fromStdString(message); }
    void messageBox(const std::string& caption, const std::string& text) override
    {
        boxes << QString::fromStdString(caption + "|" + text);
    }
    void exitShow() override { ++exits; }
};

// An album folder with photos A, B, C of different widths so the photo on
// the screen can be told apart.
struct TestAlbum {
    QTemporaryDir dir;
    QString root;
    TestAlbum(const QStringList& entries = {"img0.jpg", "img1.jpg", "img2.jpg"}, int delay = 3000)
    {
        root = dir.path() + "/";
        QDir().mkpath(root + "Images");
        int w = 40;
        for (const QString& e : entries) {
            Pictures::save(Pictures::halves(w, 30), root + "Images/" + e, "JPG");
            w += 10;
        }
        QByteArray list;
        for (const QString& e : entries)
            list += (e + "\r\n").toUtf8();
        Pictures::writeBytes(root + "imglist.txt", list);
        Pictures::writeBytes(
            root + "viewcfg.ini",
            QString("[Files]\r\nWavFile=song.wav\r\n[Settings]\r\nPicDelay=%1\r\n").arg(delay).toUtf8());
    }
    Album album() const { return loadAlbum(root.toStdString(), false); }
};

// One show with its fakes; the program started at clock 1000.
struct Rig {
    FakeClock clock;
    FakeMusic music;
    FakePlatform platform;
    Show show;
    explicit Rig(Album a, Size screen = {800, 600}, int64_t startMs = 1000)
        : show(std::move(a), screen, music, platform, clock, startMs)
    {
        platform.show = &show;
    }
    int width() const { return show.photo() ? show.photo()->size().w : 0; }
    // Moves the clock on to t, running the timers on the way as a main loop would.
    void runUntil(int64_t t)
    {
        while (show.nextDeadline() <= t) {
            clock.now = std::max(clock.now, show.nextDeadline());
            show.service();
        }
        clock.now = t;
    }
};

} // namespace

class TestSlideShow : public QObject {
    Q_OBJECT
private slots:
    void timerWalksTheList();
    void timersKeepTheirTimes_data();
    void timersKeepTheirTimes();
    void backAndForward();
    void forwardAndBackFromTheStart();
    void startTimerTextAndMusic();
    void startTimerLeavesTheBrokenAlbumMessage_data();
    void startTimerLeavesTheBrokenAlbumMessage();
    void pauseAndPlay();
    void emptyList();
    void missingPhotoStopsOnItsTurn();
    void badPhotosDoNotStopTheShow_data();
    void badPhotosDoNotStopTheShow();
    void zeroDelayNeverTicks();
    void previewModePaths();
    void decodesAheadAndWaitsForSlowDecodes();
    void heldArrowKeyDropsDecodesNoLongerWanted();
    void oversizedAlbumFilesAreNotRead_data();
    void oversizedAlbumFilesAreNotRead();
    void soundDevice();
    void keysAndCommands();
    void repaintsOnlyWhatChanged();
};

void TestSlideShow::timerWalksTheList()
{
    TestAlbum a;
    Rig r(a.album());
    QVERIFY(r.show.messageVisible());
    QCOMPARE(r.show.message(), std::string("Loading... The Show starts in moments..."));
    QVERIFY(r.show.startTimerActive());
    QVERIFY(!r.show.showTimerActive());
    r.show.start();
    QVERIFY(r.show.showTimerActive());
    QList<int> widths;
    for (int i = 0; i < 4; ++i) {
        r.show.showTimerFired();
        widths << r.width();
    }
    QCOMPARE(widths, (QList<int>{40, 50, 60, 40})); // A, B, C, A
    QCOMPARE(r.show.position(), 1);
    QVERIFY(!r.show.messageVisible());
    QVERIFY(r.show.showTimerActive());
}

void TestSlideShow::timersKeepTheirTimes_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("startedAt"); // where start-up ends, after the program started at 1000
    QTest::addColumn<QList<int>>("photoTimes");
    QTest::addColumn<int>("pleaseWaitAt");
    QTest::newRow("3000 ms, start-up took 400 ms") << 3000 << 1400 << QList<int>{4400, 7400, 10400} << 4000;
    QTest::newRow("2000 ms") << 2000 << 1000 << QList<int>{3000, 5000, 7000} << 4000;
    QTest::newRow("10000 ms") << 10000 << 1200 << QList<int>{11200, 21200} << 4000;
}

void TestSlideShow::timersKeepTheirTimes()
{
    QFETCH(int, delay);
    QFETCH(int, startedAt);
    QFETCH(QList<int>, photoTimes);
    QFETCH(int, pleaseWaitAt);
    TestAlbum a({"img0.jpg", "img1.jpg", "img2.jpg"}, delay);
    Rig r(a.album());
    r.clock.now = startedAt;
    r.show.start();
    // The start timer counts from the program's start, not from the end of
    // start-up; the show timer keeps its period exactly.
    QList<int> seen;
    int waitSeenAt = -1;
    int lastWidth = 0;
    for (int t = startedAt; t <= photoTimes.last(); ++t) {
        r.runUntil(t);
        if (r.width() != lastWidth) {
            seen << t;
            lastWidth = r.width();
        }
        if (waitSeenAt < 0 && r.show.message() == Show::pleaseWaitText())
            waitSeenAt = t;
    }
    QCOMPARE(seen, photoTimes);
    QCOMPARE(waitSeenAt, pleaseWaitAt);
    QCOMPARE(r.music.calls.filter("start").size(), 1);
    // With 2000 ms the first photo comes first and the second text is never seen.
    if (delay == 2000)
        QVERIFY(!r.show.messageVisible());
}

void TestSlideShow::backAndForward()
{
    TestAlbum a;
    Rig r(a.album());
    r.show.start();
    r.show.showTimerFired();
    r.show.showTimerFired(); // B shown, position 2
    QCOMPARE(r.width(), 50);
    QCOMPARE(r.show.position(), 2);
    r.show.back(); // the one before B
    QCOMPARE(r.width(), 40);
    QVERIFY(!r.show.showTimerActive());
    r.show.forward(); // the one after A
    QCOMPARE(r.width(), 50);
    r.show.forward();
    QCOMPARE(r.width(), 60); // C, not passed over
    r.show.forward();
    QCOMPARE(r.width(), 40); // wraps to A
    r.show.back();
    QCOMPARE(r.width(), 60); // and back to the end
    r.show.back();
    QCOMPARE(r.width(), 50);
    QVERIFY(r.music.calls.isEmpty()); // the music is left alone
}

void TestSlideShow::forwardAndBackFromTheStart()
{
    for (bool forward : {true, false}) {
        TestAlbum a;
        Rig r(a.album());
        r.show.start();
        forward ? r.show.forward() : r.show.back();
        QCOMPARE(r.width(), forward ? 40 : 60); // first, or the last
    }
}

void TestSlideShow::startTimerTextAndMusic()
{
    TestAlbum a;
    Rig r(a.album());
    r.show.start();
    r.show.showTimerFired(); // a photo is already up: the text changes unseen
    r.show.startTimerFired();
    QCOMPARE(r.show.message(), std::string("Loading Orvella... Please wait... "));
    QVERIFY(!r.show.messageVisible());
    QVERIFY(!r.show.startTimerActive());
    QCOMPARE(r.music.calls, QStringList{"start " + a.root + "Wavs/song.wav"});
}

void TestSlideShow::startTimerLeavesTheBrokenAlbumMessage_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("removeFirst");
    QTest::newRow("empty list") << QStringList{} << false;
    QTest::newRow("first photo missing") << QStringList{"img0.jpg", "img1.jpg"} << true;
}

void TestSlideShow::startTimerLeavesTheBrokenAlbumMessage()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, removeFirst);
    TestAlbum a(entries, 1000);
    if (removeFirst)
        QFile::remove(a.root + "Images/img0.jpg");
    Rig r(a.album());
    r.show.start();
    r.runUntil(2500); // first tick at 2000: the album is broken
    QCOMPARE(r.show.message(), std::string(Show::incorrectText()));
    r.runUntil(5000); // the start timer at 4000
    QCOMPARE(r.show.message(), std::string(Show::incorrectText()));
    QVERIFY(r.show.messageVisible());
    QCOMPARE(r.music.calls.filter("start").size(), 1); // the music still starts
}

void TestSlideShow::pauseAndPlay()
{
    TestAlbum a;
    Rig r(a.album());
    r.show.start();
    r.runUntil(4000); // A at one delay after start
    QCOMPARE(r.width(), 40);
    r.show.pause();
    QVERIFY(!r.show.showTimerActive());
    r.runUntil(20000);
    QCOMPARE(r.width(), 40); // the photo stays
    r.show.play();           // the next photo at once
    QCOMPARE(r.width(), 50);
    QVERIFY(r.show.showTimerActive());
    QCOMPARE(r.music.calls.mid(r.music.calls.size() - 2), (QStringList{"pause", "resume"}));
    // ... and the timer goes on from there, each photo once.
    r.runUntil(23000);
    QCOMPARE(r.width(), 60);
    r.runUntil(26000);
    QCOMPARE(r.width(), 40);
}

void TestSlideShow::emptyList()
{
    TestAlbum a(QStringList{});
    Rig r(a.album());
    r.show.start();
    r.show.back();
    r.show.forward();
    QCOMPARE(r.show.position(), 0);
    r.show.showTimerFired();
    QCOMPARE(r.show.message(), std::string("Sorry, Orvella incorrect..."));
    QVERIFY(r.show.messageVisible());
    QVERIFY(!r.show.showTimerActive());
    r.show.play();
    QVERIFY(r.show.showTimerActive()); // and its next tick says it again
}

void TestSlideShow::missingPhotoStopsOnItsTurn()
{
    TestAlbum a;
    QFile::remove(a.root + "Images/img1.jpg");
    Rig r(a.album());
    r.show.start();
    r.show.showTimerFired();
    r.show.showTimerFired();
    QVERIFY(r.show.messageVisible());
    QCOMPARE(r.show.message(), std::string("Sorry, Orvella incorrect..."));
    QVERIFY(!r.show.photo());
    QVERIFY(!r.show.showTimerActive());
    QCOMPARE(r.show.position(), 2); // already past it
    r.show.play();
    QCOMPARE(r.width(), 60); // the one after the missing one
    QVERIFY(!r.show.messageVisible());
}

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
    TestAlbum a;
    QVERIFY(Pictures::writeBytes(a.root + "Images/img1.jpg", content));
    Rig r(a.album());
    r.show.start();
    r.show.showTimerFired(); // A
    r.show.showTimerFired(); // the bad one
    QCOMPARE(r.platform.errors.size(), 1);
    QVERIFY(r.platform.errors.first().contains("img1.jpg"));
    QCOMPARE(r.width(), 40); // the previous photo stays
    QVERIFY(!r.show.messageVisible());
    QVERIFY(r.show.showTimerActive());
    QCOMPARE(r.show.position(), 2);
    r.show.showTimerFired();
    QCOMPARE(r.width(), 60);
}

void TestSlideShow::zeroDelayNeverTicks()
{
    for (int delay : {0, -5}) {
        TestAlbum a({"img0.jpg"}, delay);
        Rig r(a.album());
        r.show.start();
        QVERIFY(!r.show.showTimerActive());
        r.runUntil(60000);
        QCOMPARE(r.show.message(), std::string(Show::pleaseWaitText())); // the loading texts stay
        QVERIFY(r.show.messageVisible());
        r.show.play();
        QVERIFY(!r.show.showTimerActive());
    }
}

void TestSlideShow::previewModePaths()
{
    QTemporaryDir dir;
    const QString photo = dir.filePath("holiday.jpg");
    Pictures::save(Pictures::halves(70, 30), photo, "JPG");
    orv::IniFile cfg;
    cfg.parse("[Folders]\r\nImages=/nowhere/\r\n");
    Album album;
    album.paths = orv::resolveAlbum(dir.path().toStdString() + "/", true, cfg);
    album.photos = {photo.toStdString()};
    Rig r(album);
    r.show.start();
    r.show.showTimerFired(); // the entry as it stands
    QCOMPARE(r.width(), 70);
    r.show.forward(); // the folder value goes in front
    QVERIFY(r.show.messageVisible());
    QVERIFY(!r.show.photo());
}

void TestSlideShow::decodesAheadAndWaitsForSlowDecodes()
{
    TestAlbum a;
    Rig r(a.album());
    r.platform.deferred = true;
    r.show.start(); // A is decoded ahead
    QCOMPARE(r.platform.decoded, QStringList{a.root + "Images/img0.jpg"});
    r.platform.finish();
    r.show.showTimerFired(); // A was ready: on the screen at once, B asked for
    QCOMPARE(r.width(), 40);
    QCOMPARE(r.platform.decoded.size(), 2);
    r.show.showTimerFired(); // B not decoded yet: A stays until it is
    QCOMPARE(r.width(), 40);
    QVERIFY(r.show.decodePending());
    r.platform.finish(); // B arrives, C is asked for
    QCOMPARE(r.width(), 50);
    r.platform.finish();
    r.show.back(); // A again: decoded anew, nothing is decoded twice at once
    r.show.back();
    r.platform.finish();
    QCOMPARE(r.width(), 60);
    QCOMPARE(r.platform.decoded.count(a.root + "Images/img2.jpg"), 1); // C came from the decode ahead
}

// An arrow key held down: every press asks for a new photo while the last
// decode is still running. Only the photo at the position and the next one
// stay wanted; the rest are cancelled, and the last press's photo is the
// one that comes on the screen.
void TestSlideShow::heldArrowKeyDropsDecodesNoLongerWanted()
{
    QStringList entries;
    for (int i = 0; i < 10; ++i)
        entries << QString("img%1.jpg").arg(i);
    TestAlbum a(entries);
    Rig r(a.album());
    r.platform.deferred = true;
    r.show.start();
    r.platform.finish();
    r.show.showTimerFired(); // img0 on the screen
    for (int press = 0; press < 23; ++press) {
        r.show.key(Key::Right);
        QVERIFY2(r.platform.pending.size() <= 2, qPrintable(r.platform.pending.join(' ')));
    }
    // 23 presses from img0: img3 (23 mod 10) is awaited, img4 is the next.
    QCOMPARE(r.show.current(), 3);
    QCOMPARE(r.platform.pending, QStringList({a.root + "Images/img3.jpg", a.root + "Images/img4.jpg"}));
    QVERIFY(r.platform.cancelled.size() >= 20);
    QCOMPARE(r.width(), 40); // img0 until the awaited photo is there
    r.platform.finish();
    QCOMPARE(r.width(), 70);
    QCOMPARE(QString::fromStdString(r.show.photoPath()), a.root + "Images/img3.jpg");
    // A result that comes after all (a platform cannot always stop in time) changes nothing.
    r.show.photoDecoded((a.root + "Images/img2.jpg").toStdString(), FakePlatform::decode(a.root + "Images/img2.jpg"));
    QCOMPARE(r.width(), 70);
    const int asked = r.platform.decoded.count(a.root + "Images/img2.jpg");
    r.show.key(Key::Left);
    QCOMPARE(r.platform.decoded.count(a.root + "Images/img2.jpg"), asked + 1); // anew: the late result was dropped
}

void TestSlideShow::oversizedAlbumFilesAreNotRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("imglist.txt") << "imglist.txt";
    QTest::newRow("viewcfg.ini") << "viewcfg.ini";
}

void TestSlideShow::oversizedAlbumFilesAreNotRead()
{
    QFETCH(QString, file);
    TestAlbum a;
    {
        // 1.2 GB, sparse: costs nothing on the disk.
        QFile f(a.root + file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(qint64(1200) << 20));
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const Album album = a.album();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    QVERIFY(album.oversized);
    QVERIFY(album.photos.empty());
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 64 * 1024, "the file was read");
    Rig r(album);
    r.show.start();
    r.show.showTimerFired();
    QCOMPARE(r.show.message(), std::string(Show::incorrectText()));

    // A list of 100,000 photos is far below the limit.
    QByteArray list;
    for (int i = 0; i < 100000; ++i)
        list += QByteArray("img") + QByteArray::number(i) + ".jpg\r\n";
    QVERIFY(list.size() > 1000000);
    QVERIFY(Pictures::writeBytes(a.root + "imglist.txt", list));
    QVERIFY(Pictures::writeBytes(a.root + "viewcfg.ini", "[Settings]\r\nPicDelay=2000\r\n"));
    const Album big = a.album();
    QVERIFY(!big.oversized);
    QCOMPARE(int(big.photos.size()), 100000);
    QCOMPARE(big.paths.delay, 2000);
}

void TestSlideShow::soundDevice()
{
    for (bool device : {true, false}) {
        TestAlbum a;
        Rig r(a.album());
        r.music.initResult = device;
        r.show.initAudio();
        if (device) {
            QCOMPARE(r.music.calls, QStringList{"init 1"});
            QVERIFY(r.platform.boxes.isEmpty());
        } else {
            QCOMPARE(r.music.calls, (QStringList{"init 1", "init 0"}));
            QCOMPARE(r.platform.boxes,
                     QStringList{"No Sound Device|The Orvella Viewer can not find an available sound device to "
                                 "play the background music...sorry."});
        }
    }
}

void TestSlideShow::keysAndCommands()
{
    TestAlbum a;
    Rig r(a.album());
    r.show.start();
    r.show.key(Key::Right);
    QCOMPARE(r.width(), 40);
    QVERIFY(!r.show.showTimerActive());
    r.show.key(Key::Down);
    QCOMPARE(r.width(), 50);
    r.show.key(Key::Left);
    QCOMPARE(r.width(), 40);
    r.show.key(Key::Up);
    QCOMPARE(r.width(), 60);
    r.show.key(Key::Other);
    QCOMPARE(r.width(), 60);
    QCOMPARE(r.platform.exits, 0);
    r.show.key(Key::Escape);
    QCOMPARE(r.platform.exits, 1);

    const char* hints[] = {"Pause", "Play/Restart", "Previous", "Next", "Stop and Exit"};
    const char* captions[] = {"Pause", "Play", "Back", "Forward", "Exit"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(QString(kCommands[i].hint), QString(hints[i]));
        QCOMPARE(QString(kCommands[i].caption), QString(captions[i]));
    }
    r.show.run(Command::Pause);
    r.show.run(Command::Play);
    QCOMPARE(r.music.calls, (QStringList{"pause", "resume"}));
    QCOMPARE(r.width(), 40);
    r.show.run(Command::Exit);
    QCOMPARE(r.platform.exits, 2);
}

void TestSlideShow::repaintsOnlyWhatChanged()
{
    TestAlbum a;
    Rig r(a.album(), {1024, 768});
    r.show.start();
    r.platform.repaints.clear();
    r.show.showTimerFired();
    // The panel goes away, then the photo comes: nothing outside those.
    Rect all;
    for (const Rect& rc : r.platform.repaints)
        all = all.united(rc);
    QCOMPARE(all.x, 120);
    QCOMPARE(all.w, 1024 - 239);
    QVERIFY(r.show.photoRect() == (Rect{51 + (922 - 40) / 2, 38 + (691 - 30) / 2, 40, 30}));
    r.platform.repaints.clear();
    r.show.showTimerFired(); // B replaces A: the union of the two
    QCOMPARE(r.platform.repaints.size(), 1);
    QVERIFY(r.platform.repaints.first() == (Rect{51 + (922 - 50) / 2, 38 + (691 - 30) / 2, 50, 30}));
}

QTEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
