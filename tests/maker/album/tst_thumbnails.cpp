// The photo list's thumbnails: made from every kind of photo, upright and
// small, kept on disk while the file is unchanged, and the reason why when
// nothing can show a photo; made on threads, the rows wanted now first, a
// camera's EXIF thumbnail standing in until the real one comes.
#include <QtTest>

#include <QProcess>
#include <QSignalSpy>

#include "HeifWriter.h"
#include "Pictures.h"
#include "album/ThumbnailLoader.h"
#include "album/Thumbnailer.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
}

// The colour a fraction of the way across and down.
QColor colourAt(const QImage& img, double x, double y)
{
    return img.pixelColor(std::min(img.width() - 1, int(img.width() * x)),
                          std::min(img.height() - 1, int(img.height() * y)));
}

QColor colourAt(const QImage& img, const QPointF& at)
{
    return colourAt(img, at.x(), at.y());
}

// Another picture than Pictures::halves: green on the left, yellow on the
// right. What a photo file stores as its thumbnail, so a test sees which
// of the two was shown.
QImage otherHalves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::green);
    return img;
}

QByteArray jpegOf(const QImage& img)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return bytes;
}

} // namespace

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
    void exifStandIns_data();
    void exifStandIns();
    void loaderStandInsBeforeDecodes();
    void heifStoredThumbnail_data();
    void heifStoredThumbnail();

private:
    QString heic(const QString& name, const QImage& img);

    QTemporaryDir dir_;
    QString src_;
};

void TestThumbnails::initTestCase()
{
    QVERIFY(dir_.isValid());
    src_ = dir_.filePath("src/");
    QVERIFY(QDir().mkpath(src_));
}

QString TestThumbnails::heic(const QString& name, const QImage& img)
{
    const QString png = src_ + name + ".png", out = src_ + name;
    if (!img.save(png))
        return {};
    QProcess enc;
    enc.start("heif-enc", {"-q", "60", "-o", out, png});
    if (!enc.waitForFinished(120000) || enc.exitCode() != 0) {
        qWarning() << "heif-enc:" << enc.readAllStandardError();
        return {};
    }
    return out;
}

void TestThumbnails::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("thumbnail"); // in a box of 128
    QTest::addColumn<bool>("turned");     // the red half on top instead of on the left
    QTest::addColumn<bool>("stored");     // the file's own thumbnail shown (green and yellow, not red and blue)

    const QImage halves = Pictures::halves(1200, 800);
    QVERIFY(halves.save(src_ + "plain.jpg", nullptr, 90));
    QTest::newRow("JPEG") << src_ + "plain.jpg" << QSize(1200, 800) << QSize(128, 85) << false << false;
    QVERIFY(Pictures::saveJpegWithOrientation(halves, src_ + "phone.jpg", 6));
    QTest::newRow("JPEG turned by EXIF") << src_ + "phone.jpg" << QSize(800, 1200) << QSize(85, 128) << true << false;
    QVERIFY(halves.save(src_ + "png.jpg", "PNG"));
    QTest::newRow("PNG named .jpg") << src_ + "png.jpg" << QSize(1200, 800) << QSize(128, 85) << false << false;
    QVERIFY(Pictures::halves(64, 48).save(src_ + "small.bmp"));
    QTest::newRow("small bitmap, not enlarged")
        << src_ + "small.bmp" << QSize(64, 48) << QSize(64, 48) << false << false;
    // A HEIC's stored thumbnail is of another picture, so each row shows
    // whether it was used. Sides libheif keeps exact (it makes them even).
    const QString stored = src_ + "stored.heic";
    QCOMPARE(HeifWriter::write(stored, halves, otherHalves(480, 320), 240), QString());
    QTest::newRow("HEIC with a stored thumbnail") << stored << QSize(1200, 800) << QSize(128, 85) << false << true;
    const QString whole = heic("whole.heic", halves);
    QVERIFY(!whole.isEmpty());
    QTest::newRow("HEIC without one") << whole << QSize(1200, 800) << QSize(128, 85) << false << false;
    const QString small = src_ + "small-thumb.heic";
    QCOMPARE(HeifWriter::write(small, halves, otherHalves(480, 320), 60), QString());
    QTest::newRow("HEIC whose thumbnail is too small") << small << QSize(1200, 800) << QSize(128, 85) << false << false;
}

void TestThumbnails::kinds()
{
    QFETCH(QString, path);
    QFETCH(QSize, natural);
    QFETCH(QSize, thumbnail);
    QFETCH(bool, turned);
    QFETCH(bool, stored);
    const QColor left = stored ? QColor(Qt::green) : QColor(Qt::red),
                 right = stored ? QColor(Qt::yellow) : QColor(Qt::blue);
    const Thumbnailer maker(ThumbnailCache(dir_.filePath("cache-kinds/")));
    for (int round = 0; round < 2; ++round) { // made, then from the cache
        const Thumbnail t = maker.make(path, 128);
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(t.natural, natural);
        QCOMPARE(t.image.size(), thumbnail);
        QCOMPARE(t.bytes, QFileInfo(path).size());
        const QColor first = turned ? colourAt(t.image, 0.5, 0.2) : colourAt(t.image, 0.2, 0.5);
        const QColor second = turned ? colourAt(t.image, 0.5, 0.8) : colourAt(t.image, 0.8, 0.5);
        QVERIFY2(near(first, left) && near(second, right),
                 qPrintable(QString("round %1: %2 %3").arg(round).arg(first.name(), second.name())));
    }
    // A smaller box from the same kept thumbnail.
    const Thumbnail icon = maker.make(path, 32);
    QVERIFY(icon.image.width() <= 32 && icon.image.height() <= 32);
    QVERIFY(icon.image.width() == 32 || icon.image.height() == 32 || natural.width() < 32);
}

void TestThumbnails::nothingCanShow_data()
{
    QTest::addColumn<QString>("path");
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
    QVERIFY(Pictures::writeBytes(path, QByteArray(int(st.st_size), 'x')));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    const Thumbnail kept = maker.make(path, 128);
    QVERIFY2(kept.error.isEmpty(), qPrintable(kept.error));
    QCOMPARE(kept.natural, QSize(400, 300));

    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0) == 0);
    QVERIFY(!maker.make(path, 128).error.isEmpty());

    // A damaged entry is no answer: the photo is made again.
    QVERIFY(Pictures::halves(400, 300).save(path, nullptr, 90));
    QVERIFY(maker.make(path, 128).error.isEmpty());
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
    loader.survey(paths + paths.mid(2, 3));
    QVERIFY(finished.wait(60000) || !finished.isEmpty());
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), paths.size());
    QCOMPARE(made.first().at(0).toString(), paths[6]);
    QStringList order;
    for (const QList<QVariant>& m : std::as_const(made)) {
        order << m.at(0).toString();
        const Thumbnail t = m.at(1).value<Thumbnail>();
        QVERIFY(t.error.isEmpty());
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
    loader.clear(); // another project: nothing of the old one arrives
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), 0);
    // A new size starts the pass over.
    loader.survey(paths.mid(0, 2));
    loader.setBox(32);
    loader.survey(paths.mid(0, 2));
    QTRY_VERIFY(loader.idle());
    QCOMPARE(made.size(), 2);
    for (const QList<QVariant>& m : std::as_const(made))
        QCOMPARE(m.at(1).value<Thumbnail>().image.width(), 32);
}

void TestThumbnails::exifStandIns_data()
{
    QTest::addColumn<QSize>("stored"); // the EXIF thumbnail; empty: none
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("cut");        // its JPEG cut in half
    QTest::addColumn<qint64>("claimed");  // the length its tag says; -1: its own
    QTest::addColumn<QSize>("natural");   // of the 1200 x 900 photo, upright
    QTest::addColumn<QPointF>("greenAt"); // where its green half shows; null: not used

    const QSize camera(160, 120);
    const QSize wide(1200, 900), tall(900, 1200);
    QTest::newRow("camera's") << camera << 1 << false << qint64(-1) << wide << QPointF(0.2, 0.5);
    QTest::newRow("a side rounded up") << QSize(160, 121) << 1 << false << qint64(-1) << wide << QPointF(0.2, 0.5);
    QTest::newRow("orientation 6") << camera << 6 << false << qint64(-1) << tall << QPointF(0.5, 0.2);
    QTest::newRow("orientation 8") << camera << 8 << false << qint64(-1) << tall << QPointF(0.5, 0.8);
    QTest::newRow("orientation 3") << camera << 3 << false << qint64(-1) << wide << QPointF(0.8, 0.5);
    QTest::newRow("orientation 2, mirrored") << camera << 2 << false << qint64(-1) << wide << QPointF(0.8, 0.5);
    QTest::newRow("3:2, letterboxed frame") << QSize(160, 107) << 1 << false << qint64(-1) << wide << QPointF();
    QTest::newRow("tiny") << QSize(32, 24) << 1 << false << qint64(-1) << wide << QPointF();
    QTest::newRow("cut short") << camera << 1 << true << qint64(-1) << wide << QPointF();
    QTest::newRow("length past the block") << camera << 1 << false << qint64(60000) << wide << QPointF();
    QTest::newRow("none") << QSize() << 6 << false << qint64(-1) << tall << QPointF();
}

void TestThumbnails::exifStandIns()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(bool, cut);
    QFETCH(qint64, claimed);
    QFETCH(QSize, natural);
    QFETCH(QPointF, greenAt);
    static int n = 0;
    const QString path = src_ + QString("camera%1.jpg").arg(++n);
    QByteArray thumbnail = stored.isEmpty() ? QByteArray() : jpegOf(otherHalves(stored.width(), stored.height()));
    if (cut)
        thumbnail.truncate(thumbnail.size() / 2);
    QVERIFY(Pictures::saveJpegWithExif(Pictures::halves(1200, 900), path, quint16(orientation), thumbnail, claimed));

    const Thumbnail standIn = Thumbnailer::standIn(path, 128);
    QVERIFY(standIn.standIn);
    const bool used = !greenAt.isNull();
    QCOMPARE(!standIn.image.isNull(), used);
    const QSize shown = natural.width() > natural.height() ? QSize(128, 96) : QSize(96, 128);
    if (used) {
        QCOMPARE(standIn.natural, natural);
        QCOMPARE(standIn.image.size(), shown); // as large as the real one will be
        QVERIFY2(near(colourAt(standIn.image, greenAt), Qt::green),
                 qPrintable(colourAt(standIn.image, greenAt).name()));
    }

    // The real thumbnail is the photo itself, and the cache holds it alone.
    const Thumbnailer maker{ThumbnailCache(dir_.filePath("cache-standins/"))};
    QVERIFY(!maker.kept(path, 128));
    const Thumbnail real = maker.make(path, 128);
    QVERIFY(!real.standIn);
    QCOMPARE(real.natural, natural);
    QCOMPARE(real.image.size(), shown);
    const std::optional<Thumbnail> kept = maker.kept(path, 128);
    QVERIFY(kept && !kept->standIn);
    for (const QImage& img : {real.image, kept->image}) {
        // Turned alike: the photo's red half lies where the stand-in's green did.
        const QPointF red = used ? greenAt : orientation == 6 ? QPointF(0.5, 0.2) : QPointF(0.2, 0.5);
        QVERIFY2(near(colourAt(img, red), Qt::red), qPrintable(colourAt(img, red).name()));
        QVERIFY(!near(colourAt(img, 0.5, 0.5), Qt::green) && !near(colourAt(img, 0.9, 0.9), Qt::yellow));
    }
}

void TestThumbnails::loaderStandInsBeforeDecodes()
{
    // Rows 0 to 3 on screen: each stand-in there is, before any photo is
    // decoded; then their real thumbnails, then the rest of the list.
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths << src_ + QString("screen%1.jpg").arg(i);
        const QByteArray thumbnail = i == 3 ? QByteArray() : jpegOf(otherHalves(160, 120));
        QVERIFY(Pictures::saveJpegWithExif(Pictures::halves(1200, 900), paths.last(), 1, thumbnail));
    }
    const QString cache = dir_.filePath("cache-screen/");
    ThumbnailLoader loader(cache, 64, 1);
    QSignalSpy made(&loader, &ThumbnailLoader::made);
    loader.survey(paths);           // the list, as a project opens
    loader.prefer(paths.mid(0, 4)); // then its first paint
    QTRY_VERIFY_WITH_TIMEOUT(loader.idle() && made.size() >= 8, 30000);
    QStringList order;
    for (const QList<QVariant>& m : std::as_const(made)) {
        const Thumbnail t = m.at(1).value<Thumbnail>();
        order << (t.standIn ? "stand-in " : "real ") + QString::number(paths.indexOf(m.at(0).toString()));
        QVERIFY(near(colourAt(t.image, 0.2, 0.5), t.standIn ? Qt::green : Qt::red));
    }
    QCOMPARE(order,
             QStringList({"stand-in 0", "stand-in 1", "stand-in 2", "real 0", "real 1", "real 2", "real 3", "real 4"}));
    const Thumbnailer maker{ThumbnailCache(cache)};
    for (const QString& p : paths) {
        const std::optional<Thumbnail> kept = maker.kept(p, 64);
        QVERIFY(kept && near(colourAt(kept->image, 0.2, 0.5), Qt::red));
    }
}

void TestThumbnails::heifStoredThumbnail_data()
{
    QTest::addColumn<QSize>("stored"); // the thumbnail as stored (libheif scales it down to fit)
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("natural");   // of the 480 x 360 picture, turned
    QTest::addColumn<QPointF>("greenAt"); // where the thumbnail's green shows; null: the picture is decoded

    QTest::newRow("phone's thumbnail") << QSize(160, 120) << 1 << QSize(480, 360) << QPointF(0.2, 0.5);
    QTest::newRow("both turned (6), as a phone held upright")
        << QSize(160, 120) << 6 << QSize(360, 480) << QPointF(0.5, 0.2);
    QTest::newRow("thumbnail of another frame") << QSize(240, 135) << 1 << QSize(480, 360) << QPointF();
    QTest::newRow("thumbnail smaller than the list keeps") << QSize(100, 75) << 1 << QSize(480, 360) << QPointF();
}

void TestThumbnails::heifStoredThumbnail()
{
    // The stored thumbnail is what the list shows when it is the photo's
    // frame and large enough: the picture itself is never decoded then.
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, natural);
    QFETCH(QPointF, greenAt);
    static int n = 0;
    const QString path = src_ + QString("phone%1.heic").arg(++n);
    const QString why =
        HeifWriter::write(path, Pictures::halves(480, 360), otherHalves(stored.width() * 2, stored.height() * 2),
                          stored.width(), orientation);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const Thumbnail t = Thumbnailer(ThumbnailCache(QString())).make(path, 128);
    QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
    QCOMPARE(t.natural, natural);
    QCOMPARE(t.image.size(), natural.width() > natural.height() ? QSize(128, 96) : QSize(96, 128));
    const QPointF at = greenAt.isNull() ? QPointF(0.2, 0.5) : greenAt;
    QVERIFY2(near(colourAt(t.image, at), greenAt.isNull() ? Qt::red : Qt::green),
             qPrintable(colourAt(t.image, at).name()));
}

QTEST_GUILESS_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
