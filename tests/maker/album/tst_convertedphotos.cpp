// The JPEGs made of photos the album's players cannot show as they are,
// kept between runs: taken again by a recompile and by a second maker,
// made again when the photo or the converter changes, never taken when
// damaged, and kept within their size.

#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

#include "album/AlbumCompiler.h"
#include "album/ConvertedPhotos.h"
#include "album/PhotoConverter.h"
#include "common/AlbumFileNames.h"

namespace {

class QuietListener : public CompileListener {
public:
    void compileStarted(const QString&) override { }
    void copyStarted(const QString&, const QString&) override { }
    void progressed(qint64, qint64) override { }
    bool stopRequested() override { return false; }
    void compileEnded() override { }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Sets a file's modification time, seconds from now.
void age(const QString& path, int seconds)
{
    const time_t when = time(nullptr) + seconds;
    struct utimbuf t {
        when, when
    };
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &t), 0);
}

} // namespace

class TestConvertedPhotos : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::atomic<int> conversions_{0};

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString cacheFolder() const { return dir_.filePath("cache/"); }
    // A PNG: the album gets it as a JPEG we make.
    QString png(const QString& name, int seed, QSize size = QSize(48, 32))
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(seed * 40 % 360, 200, 200));
        const QString p = path(name);
        img.save(p, "PNG");
        return p;
    }
    // A cache whose conversions are counted.
    std::unique_ptr<ConvertedPhotos> cache(const QString& version = "test v1")
    {
        auto c = std::make_unique<ConvertedPhotos>(cacheFolder());
        c->setConverter(
            [this](const QString& photo, bool oneThread) {
                ++conversions_;
                return PhotoConverter::convert(photo, oneThread);
            },
            version);
        return c;
    }

private slots:
    void init()
    {
        conversions_ = 0;
        QDir(cacheFolder()).removeRecursively();
    }

    void recompileConvertsNothing();
    void changesMakeItAgain_data();
    void changesMakeItAgain();
    void damagedEntryIsNotTaken_data();
    void damagedEntryIsNotTaken();
    void oldestGoFirst();
    void oneConversionForThreadsAndMakers();
};

void TestConvertedPhotos::recompileConvertsNothing()
{
    const QString program = path("program/");
    QDir().mkpath(program);
    for (const char* name : orv::kProgramFiles)
        write(program + name, QByteArray(100, 'x'));
    ProjectSnapshot project;
    project.projectFile = path("Trip.orv");
    for (int i = 0; i < 4; ++i)
        project.photos << png(QString("photo%1.png").arg(i), i);
    project.photos << project.photos[1]; // twice in the show: one conversion
    project.albumFolder = path("Trip/");
    project.photoFolder = project.albumFolder + "Images/";
    project.musicFolder = project.albumFolder + "Wavs/";
    const AlbumTarget target{project.albumFolder, project.photoFolder, project.musicFolder};

    const auto compile = [&](ConvertedPhotos& kept) {
        QuietListener listener;
        const CompileResult result = AlbumCompiler(program, &kept).compile(project, target, listener);
        QVERIFY2(result.completed, qPrintable(result.failures.join('\n')));
    };
    auto first = cache();
    compile(*first);
    QVERIFY(conversions_ >= 4 && conversions_ <= 5);
    const QByteArray made = readAll(project.photoFolder + "img2.jpg");
    QVERIFY(made.startsWith("\xff\xd8"));
    QCOMPARE(readAll(first->cachedJpeg(project.photos[2])), made);

    conversions_ = 0;
    compile(*first);
    QCOMPARE(int(conversions_), 0);
    QCOMPARE(readAll(project.photoFolder + "img2.jpg"), made);

    // The next run of the maker finds them too.
    auto next = cache();
    compile(*next);
    QCOMPARE(int(conversions_), 0);
    QCOMPARE(readAll(project.photoFolder + "img4.jpg"), readAll(project.photoFolder + "img1.jpg"));
    QCOMPARE(next->knownBytes(project.photos[3]), QFileInfo(project.photoFolder + "img3.jpg").size());
}

void TestConvertedPhotos::changesMakeItAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("madeAgain");
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("rewritten, same size, another time") << "touch" << true;
    QTest::newRow("another picture") << "picture" << true;
    QTest::newRow("another converter version") << "version" << true;
}

void TestConvertedPhotos::changesMakeItAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, madeAgain);
    const QString photo = png("a.png", 1);
    age(photo, -100);
    const QByteArray first = cache()->jpeg(photo).jpeg;
    QVERIFY(!first.isEmpty());
    QCOMPARE(int(conversions_), 1);

    if (change == "touch")
        age(photo, -50);
    else if (change == "picture")
        png("a.png", 5, QSize(50, 30));
    auto again = cache(change == "version" ? "test v2" : "test v1");
    const ConvertedPhoto second = again->jpeg(photo);
    QVERIFY(second.error.isEmpty());
    QCOMPARE(int(conversions_), madeAgain ? 2 : 1);
    QCOMPARE(second.jpeg == first, change != "picture");
    QCOMPARE(QImage::fromData(second.jpeg).width(), change == "picture" ? 50 : 48);
}

void TestConvertedPhotos::damagedEntryIsNotTaken_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut short") << "cut";
    QTest::newRow("empty") << "empty";
    QTest::newRow("not a JPEG") << "text";
    QTest::newRow("another size than was made") << "longer";
}

void TestConvertedPhotos::damagedEntryIsNotTaken()
{
    QFETCH(QString, damage);
    const QString photo = png("b.png", 2, QSize(64, 64));
    auto kept = cache();
    const QByteArray made = kept->jpeg(photo).jpeg;
    const QString entry = kept->cachedJpeg(photo);
    QVERIFY(!entry.isEmpty());
    if (damage == "cut")
        write(entry, made.left(made.size() / 2));
    else if (damage == "empty")
        write(entry, QByteArray());
    else if (damage == "text")
        write(entry, QByteArray(made.size(), 'x'));
    else
        write(entry, made + made.right(2)); // still ends as a JPEG does

    // Neither this maker nor the next takes it; it is made again whole.
    QVERIFY(kept->cachedJpeg(photo).isEmpty());
    QVERIFY(cache()->cachedJpeg(photo).isEmpty());
    QCOMPARE(kept->jpeg(photo).jpeg, made);
    QCOMPARE(int(conversions_), 2);
    QCOMPARE(readAll(kept->cachedJpeg(photo)), made);
}

void TestConvertedPhotos::oldestGoFirst()
{
    auto kept = cache();
    QStringList photos;
    qint64 each = 0;
    for (int i = 0; i < 3; ++i) {
        photos << png(QString("old%1.png").arg(i), i, QSize(96, 96));
        each = std::max<qint64>(each, kept->jpeg(photos[i]).jpeg.size());
    }
    // Used long ago, recently, a while ago.
    age(kept->cachedJpeg(photos[0]), -300);
    age(kept->cachedJpeg(photos[1]), -10);
    age(kept->cachedJpeg(photos[2]), -100);
    // Room for three and a half: the next one drops what was used longest ago.
    kept->setLargest(each * 7 / 2);
    const QString fourth = png("new.png", 9, QSize(96, 96));
    QVERIFY(!kept->jpeg(fourth).jpeg.isEmpty());
    QVERIFY(kept->cachedJpeg(photos[0]).isEmpty());
    QVERIFY(!kept->cachedJpeg(photos[1]).isEmpty());
    QVERIFY(!kept->cachedJpeg(fourth).isEmpty());
    qint64 total = 0;
    for (const QFileInfo& f : QDir(cacheFolder()).entryInfoList({"*.jpg"}, QDir::Files))
        total += f.size();
    QVERIFY(total <= each * 7 / 2);
    // Its size is still known, for the count.
    QVERIFY(kept->knownBytes(photos[0]) > 0);
}

void TestConvertedPhotos::oneConversionForThreadsAndMakers()
{
    // Four threads of one maker ask for the same photos at once: each is
    // converted once. A second maker on the same folder at the same time
    // converts them at most once more, and every kept JPEG is whole.
    QStringList photos;
    for (int i = 0; i < 6; ++i)
        photos << png(QString("c%1.png").arg(i), i, QSize(160, 120));
    auto one = cache();
    std::atomic<int> failures{0};
    const auto ask = [&](ConvertedPhotos* kept) {
        for (const QString& p : photos) {
            const ConvertedPhoto made = kept->jpeg(p, true);
            if (!made.error.isEmpty() || !made.jpeg.endsWith("\xff\xd9"))
                ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(ask, one.get());
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(int(failures), 0);
    QCOMPARE(int(conversions_), photos.size());

    QDir(cacheFolder()).removeRecursively();
    conversions_ = 0;
    auto a = cache(), b = cache();
    std::thread first(ask, a.get()), second(ask, b.get());
    first.join();
    second.join();
    QCOMPARE(int(failures), 0);
    QVERIFY(conversions_ <= 2 * photos.size());
    for (const QString& p : photos) {
        const QByteArray kept = readAll(cache()->cachedJpeg(p));
        QVERIFY(kept.startsWith("\xff\xd8") && kept.endsWith("\xff\xd9"));
        QCOMPARE(QImage::fromData(kept).size(), QSize(160, 120));
    }
    // No half-written file is left beside them.
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files).size(), photos.size() + 1); // and sizes.txt
}

QTEST_MAIN(TestConvertedPhotos)
#include "tst_convertedphotos.moc"
