// The photo list's thumbnails: made from every kind of photo, upright and
// small, kept on disk while the file is unchanged, and the reason why when
// nothing can show a photo; made on threads, the rows wanted now first.
#include <QtTest>

#include <QProcess>
#include <QSignalSpy>

#include "Pictures.h"
#include "album/ThumbnailLoader.h"
#include "album/Thumbnailer.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Each channel may be off by up to 59, allowing for compression and scaling, while red and blue
// differ by 255 in two channels.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
}

// The colour a fraction of the way across and down.
QColor colourAt(const QImage& img, double x, double y)
{
    // The clamp keeps the point inside the image; for a width of 128, x 0.8 gives column 102 and x
    // 1.0 gives column 127.
    return img.pixelColor(std::min(img.width() - 1, int(img.width() * x)),
                          std::min(img.height() - 1, int(img.height() * y)));
}

} // namespace

// src_ holds the photos made for the rows, and each test uses its own cache folder under dir_.
// initTestCase must run before any data function, because they write into src_.
class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void nothingCanShow_data();
    void nothingCanShow();
    void cacheServesUnchangedFiles();
    void loaderWantedFirstAndOnce();
    void loaderClearDropsAnswers();

private:
    QString heic(const QString& name, const QImage& img, const QStringList& options = {});

    QTemporaryDir dir_;
    QString src_;
};

void TestThumbnails::initTestCase()
{
    QVERIFY(dir_.isValid());
    src_ = dir_.filePath("src/");
    QVERIFY(QDir().mkpath(src_));
}

// Saves img as a PNG, then runs heif-enc at quality 60 with the extra options. It returns the
// output path, or an empty string if the save, the start, the two-minute wait or the encoder
// fails.
QString TestThumbnails::heic(const QString& name, const QImage& img, const QStringList& options)
{
    const QString png = src_ + name + ".png", out = src_ + name;
    if (!img.save(png))
        return {};
    QProcess enc;
    enc.start("heif-enc", QStringList{"-q", "60"} + options + QStringList{"-o", out, png});
    if (!enc.waitForFinished(120000) || enc.exitCode() != 0) {
        qWarning() << "heif-enc:" << enc.readAllStandardError();
        return {};
    }
    return out;
}

// In a box of 128 the long side becomes 128: 1200×800 gives 128 and 800·128/1200 = 85.3, so
// 128×85. EXIF orientation 6 turns the photo a quarter clockwise, giving 800×1200 and 85×128, with
// the red half on top.
void TestThumbnails::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("thumbnail"); // in a box of 128
    QTest::addColumn<bool>("turned");     // the red half on top instead of on the left

    const QImage halves = Pictures::halves(1200, 800);
    QVERIFY(halves.save(src_ + "plain.jpg", nullptr, 90));
    QTest::newRow("JPEG") << src_ + "plain.jpg" << QSize(1200, 800) << QSize(128, 85) << false;
    QVERIFY(Pictures::saveJpegWithOrientation(halves, src_ + "phone.jpg", 6));
    QTest::newRow("JPEG turned by EXIF") << src_ + "phone.jpg" << QSize(800, 1200) << QSize(85, 128) << true;
    QVERIFY(halves.save(src_ + "png.jpg", "PNG"));
    QTest::newRow("PNG named .jpg") << src_ + "png.jpg" << QSize(1200, 800) << QSize(128, 85) << false;
    QVERIFY(Pictures::halves(64, 48).save(src_ + "small.bmp"));
    // The 64×48 bitmap already fits the box of 128, so it keeps its size.
    QTest::newRow("small bitmap, not enlarged") << src_ + "small.bmp" << QSize(64, 48) << QSize(64, 48) << false;
    const QString stored = heic("stored.heic", halves, {"-t", "200"});
    QVERIFY(!stored.isEmpty());
    QTest::newRow("HEIC with a stored thumbnail") << stored << QSize(1200, 800) << QSize(128, 85) << false;
    const QString whole = heic("whole.heic", halves);
    QVERIFY(!whole.isEmpty());
    QTest::newRow("HEIC without one") << whole << QSize(1200, 800) << QSize(128, 85) << false;
    // The stored thumbnail of 64 is smaller than the box, so the row still expects 128×85, made
    // from the full photo.
    const QString small = heic("small-thumb.heic", halves, {"-t", "64"});
    QTest::newRow("HEIC whose thumbnail is too small") << small << QSize(1200, 800) << QSize(128, 85) << false;
}

void TestThumbnails::kinds()
{
    QFETCH(QString, path);
    QFETCH(QSize, natural);
    QFETCH(QSize, thumbnail);
    QFETCH(bool, turned);
    const Thumbnailer maker(ThumbnailCache(dir_.filePath("cache-kinds/")));
    // The second round comes from the cache and must match the first in size, natural size, byte
    // count and colours.
    for (int round = 0; round < 2; ++round) { // made, then from the cache
        const Thumbnail t = maker.make(path, 128);
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(t.natural, natural);
        QCOMPARE(t.image.size(), thumbnail);
        QCOMPARE(t.bytes, QFileInfo(path).size());
        const QColor first = turned ? colourAt(t.image, 0.5, 0.2) : colourAt(t.image, 0.2, 0.5);
        const QColor second = turned ? colourAt(t.image, 0.5, 0.8) : colourAt(t.image, 0.8, 0.5);
        QVERIFY2(near(first, Qt::red) && near(second, Qt::blue),
                 qPrintable(QString("round %1: %2 %3").arg(round).arg(first.name(), second.name())));
    }
    // A smaller box from the same kept thumbnail.
    const Thumbnail icon = maker.make(path, 32);
    QVERIFY(icon.image.width() <= 32 && icon.image.height() <= 32);
    // One side must reach 32 unless the photo is narrower than the box; every photo here is wider
    // than 32.
    QVERIFY(icon.image.width() == 32 || icon.image.height() == 32 || natural.width() < 32);
}

void TestThumbnails::nothingCanShow_data()
{
    QTest::addColumn<QString>("path");
    // A row with no word only checks that some reason is given.
    QTest::addColumn<QString>("said"); // a word of the reason
    QTest::addColumn<bool>("missing");

    QVERIFY(Pictures::writeBytes(src_ + "empty.jpg", QByteArray()));
    QTest::newRow("empty file") << src_ + "empty.jpg"
                                << "empty" << false;
    QVERIFY(Pictures::writeBytes(src_ + "notes.jpg", "Shopping: milk, bread\n"));
    QTest::newRow("text named .jpg") << src_ + "notes.jpg"
                                     << "" << false;
    QVERIFY(Pictures::writeBytes(src_ + "noise.heic", QByteArray(3000, '\x5a')));
    QTest::newRow("noise named .heic") << src_ + "noise.heic"
                                       << "" << false;
    const QString whole = heic("cut-source.heic", Pictures::halves(600, 400));
    QVERIFY(!whole.isEmpty());
    QFile in(whole);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Keeps the first half of a valid HEIC file's bytes.
    QVERIFY(Pictures::writeBytes(src_ + "cut.heic", in.read(in.size() / 2)));
    QTest::newRow("truncated HEIC") << src_ + "cut.heic"
                                    << "" << false;
    QTest::newRow("no file") << src_ + "gone.jpg"
                             << "no file" << true;
}

void TestThumbnails::nothingCanShow()
{
    QFETCH(QString, path);
    QFETCH(QString, said);
    QFETCH(bool, missing);
    const Thumbnailer maker(ThumbnailCache(dir_.filePath("cache-bad/")));
    // A failure comes back the same way in both rounds, with the same reason and the same missing
    // flag.
    for (int round = 0; round < 2; ++round) { // found, then from the cache
        const Thumbnail t = maker.make(path, 128);
        QVERIFY(t.image.isNull());
        QVERIFY(!t.error.isEmpty());
        QVERIFY2(t.error.contains(said), qPrintable(t.error));
        QCOMPARE(t.missing, missing);
    }
}

void TestThumbnails::cacheServesUnchangedFiles()
{
    // The cache answers for a file of the same size and time; a file that
    // changed is read again.
    const QString path = src_ + "kept.jpg", cache = dir_.filePath("cache-kept/");
    QVERIFY(Pictures::halves(400, 300).save(path, nullptr, 90));
    const Thumbnailer maker{ThumbnailCache(cache)};
    QVERIFY(maker.make(path, 128).error.isEmpty());
    QVERIFY(QFileInfo::exists(ThumbnailCache(cache).entryFile(path, 128)));

    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // The file is overwritten with the same number of 'x' bytes, then given its old access and
    // modification times back. Size and time still match the entry, so the 400×300 answer can only
    // have come from the cache.
    QVERIFY(Pictures::writeBytes(path, QByteArray(int(st.st_size), 'x')));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    const Thumbnail kept = maker.make(path, 128);
    QVERIFY2(kept.error.isEmpty(), qPrintable(kept.error));
    QCOMPARE(kept.natural, QSize(400, 300));

    // Moving the time five seconds later breaks the match. The file is read again, and its 'x'
    // bytes give an error.
    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0) == 0);
    QVERIFY(!maker.make(path, 128).error.isEmpty());

    // A damaged entry is no answer: the photo is made again.
    QVERIFY(Pictures::halves(400, 300).save(path, nullptr, 90));
    QVERIFY(maker.make(path, 128).error.isEmpty());
    // The entry is replaced with a header-like line followed by junk; make must not trust it and
    // reads the photo again.
    QVERIFY(Pictures::writeBytes(ThumbnailCache(cache).entryFile(path, 128), "orvthumb 1 garbage\n"));
    QCOMPARE(maker.make(path, 128).natural, QSize(400, 300));
}

void TestThumbnails::loaderWantedFirstAndOnce()
{
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << src_ + QString("list%1.jpg").arg(i);
        QVERIFY(Pictures::halves(200 + i, 100).save(paths.last()));
    }
    ThumbnailLoader loader(dir_.filePath("cache-loader/"), 64, 1);
    QSignalSpy made(&loader, &ThumbnailLoader::made);
    QSignalSpy finished(&loader, &ThumbnailLoader::finished);
    // The row on screen before the pass; every photo once, however often
    // it stands in the list.
    loader.prefer({paths[6]});
    // Eight paths plus paths 2, 3 and 4 again make 11 entries, yet only 8 made signals may arrive.
    // Because prefer came first, paths[6] arrives before the rest.
    loader.survey(paths + paths.mid(2, 3));
    // finished may already have been emitted before wait starts listening, so an earlier capture
    // also counts.
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), paths.size());
    QCOMPARE(made.first().at(0).toString(), paths[6]);
    QStringList order;
    for (const QList<QVariant>& m : std::as_const(made)) {
        order << m.at(0).toString();
        const Thumbnail t = m.at(1).value<Thumbnail>();
        QVERIFY(t.error.isEmpty());
        // Each photo is 200 to 207 wide and 100 high, so the width is the long side and becomes
        // 64.
        QVERIFY(t.image.width() == 64);
    }
    order.removeFirst();
    QStringList rest = paths;
    rest.removeAt(6);
    QCOMPARE(order, rest); // then the list in its order

    // Surveyed again: nothing new. Wanted again: made again (from the cache).
    made.clear();
    loader.survey(paths);
    loader.prefer({paths[1]});
    QTRY_VERIFY(loader.idle());
    // The repeated survey adds nothing; preferring paths[1] gives exactly one more made signal.
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().at(0).toString(), paths[1]);
}

void TestThumbnails::loaderClearDropsAnswers()
{
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << src_ + QString("drop%1.jpg").arg(i);
        QVERIFY(Pictures::halves(300, 200 + i).save(paths.last()));
    }
    ThumbnailLoader loader(dir_.filePath("cache-drop/"), 64, 2);
    QSignalSpy made(&loader, &ThumbnailLoader::made);
    loader.survey(paths);
    // clear comes straight after survey, so no answer may arrive even for work already started.
    loader.clear(); // another project: nothing of the old one arrives
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), 0);
    // A new size starts the pass over.
    loader.survey(paths.mid(0, 2));
    // Changing the box between the two surveys drops the 64-pixel answers still due. Exactly two
    // signals arrive, both made for 32: 300×200 gives 32×21.
    loader.setBox(32);
    loader.survey(paths.mid(0, 2));
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), 2);
    for (const QList<QVariant>& m : std::as_const(made))
        QCOMPARE(m.at(1).value<Thumbnail>().image.width(), 32);
}

QTEST_GUILESS_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
