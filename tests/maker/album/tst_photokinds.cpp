// Every kind of photo people bring goes in: read upright and in its colours
// wherever the maker shows it, copied byte for byte or written as a JPEG
// into the album, counted as the album holds it. Photos that nothing can
// show count nothing and are named by the compile and the video export.
#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

#include "HostileJpegMarkers.h"
#include "MakerFixture.h"
#include "PhotoKinds.h"
#include "Pictures.h"
#include "album/AlbumPlan.h"
#include "album/PhotoCheck.h"
#include "album/PictureReader.h"
#include "commands/CommandLine.h"
#include "common/JpegShowRule.h"
#include "windows/PreviewPane.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

orv::JpegShape shapeOf(const QByteArray& jpeg)
{
    return orv::jpegShape(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()));
}

// Empty when every player of the album shows this JPEG as it is.
QString showRefusal(const QByteArray& jpeg)
{
    return QString::fromStdString(orv::jpegShowRefusal(shapeOf(jpeg), quint64(jpeg.size())));
}

// A maker over a program folder whose program files are small stand-ins.
struct Maker {
    PrivateSettings settings;
    QTemporaryDir root;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    QString program;
    std::unique_ptr<MakerParts> parts;

    Maker()
    {
        program = root.filePath("app/");
        for (const char* name : orv::kProgramFiles)
            writeAll(program + name, QByteArray(100, 'x'));
        parts = std::make_unique<MakerParts>(program, prompts, shell, dialogs, disc);
    }
    ProjectCommands& commands() { return parts->projectCommands; }
    AlbumCommands& album() { return parts->albumCommands; }
    // A saved project of these photos.
    QString save(const QStringList& photos, const QString& name = "Kinds.orv")
    {
        parts->havePhotos(photos);
        const QString file = root.filePath(name);
        return commands().saveTo(file) ? file : QString();
    }
    QString albumFolder() const { return parts->project.snapshot().albumFolder; }
};

} // namespace

class TestPhotoKinds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsUpright_data();
    void readsUpright();
    void previewPaneShowsIt_data();
    void previewPaneShowsIt();
    void albumGetsIt_data();
    void albumGetsIt();
    void namedByWhatItHolds();
    void largestPictures_data();
    void largestPictures();
    void bitmapLargerThanAViewerReads();
    void gaugeCountsWhatTheAlbumHolds();
    void previewPlaysConvertedPhotos();
    void unshowable_data();
    void unshowable();
    void hostileHeifIsRefused();

private:
    void kindRows();
    QTemporaryDir sources_;
    QVector<PhotoKinds::Kind> kinds_;
    std::unique_ptr<Maker> compiled_; // one album of every kind made
    QStringList madePhotos_;
};

void TestPhotoKinds::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    kinds_ = PhotoKinds::make(sources_.filePath("kinds/"));
    compiled_ = std::make_unique<Maker>();
    for (const PhotoKinds::Kind& k : std::as_const(kinds_))
        madePhotos_ << (k.skip.isEmpty() ? sources_.filePath("kinds/" + k.file) : QString());
    QStringList photos;
    for (const QString& p : std::as_const(madePhotos_))
        if (!p.isEmpty())
            photos << p;
    QVERIFY(!compiled_->save(photos).isEmpty());
    compiled_->album().compile();
    QCOMPARE(compiled_->prompts.messages.last().caption, QString("Success!"));
}

void TestPhotoKinds::kindRows()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < kinds_.size(); ++i)
        QTest::newRow(qPrintable(kinds_[i].name)) << i;
}

void TestPhotoKinds::readsUpright_data()
{
    kindRows();
}

void TestPhotoKinds::readsUpright()
{
    QFETCH(int, index);
    const PhotoKinds::Kind& k = kinds_[index];
    if (!k.skip.isEmpty())
        QSKIP(qPrintable(k.skip));
    const QString path = madePhotos_[index];
    QVERIFY2(PictureReader::canRead(path), qPrintable(PhotoCheck::of(path).why));
    const PictureHeader header = PictureReader::inspect(path);
    QCOMPARE(header.size, kinds_[index].size);
    QCOMPARE(header.playersShowAsIs, k.copied);

    if (k.file == "p3.jpg") {
        // The file's own numbers are not the colours: only converting them
        // from its profile shows them right.
        QImage raw(path);
        QVERIFY(raw.colorSpace().isValid() && raw.colorSpace() != QColorSpace::SRgb);
        const QString rawFault = PhotoKinds::check(raw, raw.rect(), k);
        QVERIFY2(!rawFault.isEmpty(), qPrintable(PhotoKinds::check(raw, raw.rect(), k, 0)));
    }
    // Whole, as a compile reads it, and fitted into a smaller box, as the
    // preview and the video read it.
    const DecodedPicture whole = PictureReader::read({path, QSize(), true});
    QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
    QCOMPARE(whole.natural, kinds_[index].size);
    QCOMPARE(whole.image.size(), kinds_[index].size);
    QVERIFY(!whole.image.hasAlphaChannel() || k.file.endsWith(".bmp"));
    QString fault = PhotoKinds::check(whole.image, whole.image.rect(), k);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const QSize box = kinds_[index].size / 2;
    const DecodedPicture small = PictureReader::read({path, box, true});
    QVERIFY2(small.error.isEmpty(), qPrintable(small.error));
    QCOMPARE(small.natural, kinds_[index].size);
    // (A bitmap keyed by its corner is decoded whole, so its key stays exact.)
    if (!k.file.endsWith(".bmp"))
        QVERIFY(small.image.width() <= box.width() && small.image.height() <= box.height());
    fault = PhotoKinds::check(small.image, small.image.rect(), k);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPhotoKinds::previewPaneShowsIt_data()
{
    kindRows();
}

void TestPhotoKinds::previewPaneShowsIt()
{
    QFETCH(int, index);
    const PhotoKinds::Kind& k = kinds_[index];
    if (!k.skip.isEmpty())
        QSKIP(qPrintable(k.skip));
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QSignalSpy shown(&pane, &PreviewPane::photoShown);
    QSignalSpy failed(&pane, &PreviewPane::photoFailed);
    pane.showPhoto(madePhotos_[index]);
    QTRY_VERIFY(shown.size() + failed.size() > 0);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed.first().at(1).toString()));
    QCOMPARE(pane.photoSize(), kinds_[index].size);
    const QImage screen = pane.grab().toImage();
    const QString fault = PhotoKinds::check(screen, pane.photoRect(), k);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPhotoKinds::albumGetsIt_data()
{
    kindRows();
}

void TestPhotoKinds::albumGetsIt()
{
    QFETCH(int, index);
    const PhotoKinds::Kind& k = kinds_[index];
    if (!k.skip.isEmpty())
        QSKIP(qPrintable(k.skip));
    // Its place in the album's photo list.
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += madePhotos_[i].isEmpty() ? 0 : 1;
    const QString source = madePhotos_[index];
    const QString images = compiled_->albumFolder() + "Images/";
    const QList<QByteArray> list = readAll(compiled_->albumFolder() + "imglist.txt").split('\n');
    QVERIFY(position < list.size());
    const QString name = QString::fromUtf8(list[position]).trimmed();
    if (k.copied) {
        // Byte for byte, named as it was.
        QCOMPARE(name, "img" + QString::number(position) + source.mid(source.lastIndexOf('.')));
        QCOMPARE(readAll(images + name), readAll(source));
        return;
    }
    // A JPEG we wrote: upright without any turning to do, in sRGB, full size,
    // baseline, within what every player shows.
    QCOMPARE(name, QString("img%1.jpg").arg(position));
    const QByteArray jpeg = readAll(images + name);
    QVERIFY(jpeg.startsWith("\xff\xd8\xff"));
    QVERIFY2(showRefusal(jpeg).isEmpty(), qPrintable(showRefusal(jpeg)));
    QCOMPARE(shapeOf(jpeg).frame, 0xc0);
    QVERIFY2(!jpeg.contains("Exif"), "no orientation left to apply");
    QImageReader reader(images + name);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    QCOMPARE(image.size(), kinds_[index].size);
    QVERIFY(!image.colorSpace().isValid() || image.colorSpace() == QColorSpace::SRgb);
    const QString fault = PhotoKinds::check(image, image.rect(), k);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPhotoKinds::namedByWhatItHolds()
{
    // A JPEG or bitmap is copied byte for byte, under a name whose extension
    // says what it holds: the players go by it.
    Maker m;
    const QString dir = m.root.filePath("photos/");
    const QByteArray jpeg = Pictures::jpegOfSize(2000);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    PhotoKinds::upright(0).save(&buffer, "BMP");
    const QList<std::pair<QString, QByteArray>> files = {
        {"Dog.JPG", jpeg}, {"photo.", jpeg}, {"noext", jpeg}, {"jpeg-named.png", jpeg}, {"bitmap-named.jpg", bmp}};
    QStringList photos;
    for (const auto& [name, bytes] : files) {
        QVERIFY(writeAll(dir + name, bytes));
        photos << dir + name;
    }
    QVERIFY(!m.save(photos).isEmpty());
    m.album().compile();
    QCOMPARE(m.prompts.messages.last().caption, QString("Success!"));
    const QString images = m.albumFolder() + "Images/";
    QCOMPARE(readAll(m.albumFolder() + "imglist.txt"),
             QByteArray("img0.JPG\r\nimg1.jpg\r\nimg2.jpg\r\nimg3.jpg\r\nimg4.bmp\r\n"));
    const QStringList names = {"img0.JPG", "img1.jpg", "img2.jpg", "img3.jpg", "img4.bmp"};
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(readAll(images + names[i]), files[i].second);
}

void TestPhotoKinds::largestPictures_data()
{
    // A JPEG of as many pixels, or as wide, as every player shows is copied;
    // a picture wider than any shows is written within the players' limits.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("inAlbum"); // the largest it is written at; empty: copied byte for byte
    QTest::newRow("8192 x 8192 JPEG") << "square.jpg" << hostile::baselineJpeg(8192, 8192, 1) << QSize();
    QTest::newRow("65500 x 1024 JPEG") << "wide.jpg" << hostile::baselineJpeg(65500, 1024, 1) << QSize();
    QImage wider(70000, 16, QImage::Format_Grayscale8);
    wider.fill(128);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wider.save(&buffer, "PNG");
    QTest::newRow("70000 x 16 PNG") << "wider.png" << png << QSize(65500, 14);
}

void TestPhotoKinds::largestPictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, inAlbum);
    Maker m;
    const QString photo = m.root.filePath("photos/" + name);
    QVERIFY(writeAll(photo, content));
    QVERIFY(!m.save({photo}).isEmpty());
    m.album().compile();
    QCOMPARE(m.prompts.messages.last().caption, QString("Success!"));
    const QByteArray listed = readAll(m.albumFolder() + "imglist.txt").trimmed();
    const QByteArray jpeg = readAll(m.albumFolder() + "Images/" + QString::fromUtf8(listed));
    if (inAlbum.isEmpty()) {
        QCOMPARE(listed, QByteArray("img0.jpg"));
        QCOMPARE(jpeg, content);
        return;
    }
    QCOMPARE(listed, QByteArray("img0.jpg"));
    QVERIFY2(showRefusal(jpeg).isEmpty(), qPrintable(showRefusal(jpeg)));
    // Fitted by the fit rule: as large as the limits allow, within a pixel or so.
    const QSize size = QImageReader(m.albumFolder() + "Images/img0.jpg").size();
    QVERIFY2(size.width() <= inAlbum.width() && size.height() <= inAlbum.height()
                 && size.width() * 1.001 >= inAlbum.width() && size.height() + 1 >= inAlbum.height(),
             qPrintable(QString("%1 x %2").arg(size.width()).arg(size.height())));
}

void TestPhotoKinds::bitmapLargerThanAViewerReads()
{
    // A small picture in a file of more than the 128 MB the Linux viewer
    // reads (sparse on the disk).
    Maker m;
    const QString photo = m.root.filePath("photos/large.bmp");
    QVERIFY(QDir().mkpath(m.root.filePath("photos")));
    QVERIFY(PhotoKinds::upright(0).save(photo, "BMP"));
    QFile file(photo);
    QVERIFY(file.resize((qint64(128) << 20) + 1));

    QVERIFY(!m.save({photo}).isEmpty());
    m.album().compile();
    QCOMPARE(m.prompts.messages.last().caption, QString("Success!"));
    QCOMPARE(readAll(m.albumFolder() + "imglist.txt"), QByteArray("img0.jpg\r\n"));
    QCOMPARE(QImageReader(m.albumFolder() + "Images/img0.jpg").size(), PhotoKinds::sizeOf(0));
}

void TestPhotoKinds::gaugeCountsWhatTheAlbumHolds()
{
    // The count the window shows, once the background look is done, is
    // what the compile wrote.
    Maker m;
    QStringList photos;
    for (const QString& p : std::as_const(madePhotos_))
        if (!p.isEmpty())
            photos << p;
    QVERIFY(!m.save(photos).isEmpty());
    QSignalSpy refined(&m.commands().sizeCount(), &ProjectSizeCount::refined);
    m.commands().updateProjectSize();
    QTRY_VERIFY_WITH_TIMEOUT(!m.commands().sizeCount().refining(), 60000);
    m.album().compile();
    QCOMPARE(m.prompts.messages.last().caption, QString("Success!"));
    QCOMPARE(m.album().lastResult().done, m.album().lastResult().total);
    QCOMPARE(m.commands().sizeCount().bytes(), m.album().lastResult().done);
    // Counted again from what is known: at once, and the same.
    m.commands().updateProjectSize();
    QCOMPARE(m.commands().sizeCount().bytes(), m.album().lastResult().done);
    QVERIFY(!m.commands().sizeCount().refining());
}

void TestPhotoKinds::previewPlaysConvertedPhotos()
{
    Maker m;
    QStringList photos;
    for (const QString& p : std::as_const(madePhotos_))
        if (!p.isEmpty())
            photos << p;
    m.parts->havePhotos(photos);
    m.album().preview();
    QCOMPARE(m.shell.started.size(), 1);
    const QList<QByteArray> list = readAll(m.program + "templist.txt").split('\n');
    int position = 0;
    for (int i = 0; i < kinds_.size(); ++i) {
        if (madePhotos_[i].isEmpty())
            continue;
        const QString played = QString::fromUtf8(list[position++]).trimmed();
        if (kinds_[i].copied) {
            QCOMPARE(played, madePhotos_[i]); // played where it is
            continue;
        }
        // From the cache, as the JPEG an album gets.
        QVERIFY2(played.startsWith(m.parts->folders.photoCache()) && played.endsWith(".jpg"), qPrintable(played));
        QCOMPARE(QImageReader(played).size(), kinds_[i].size);
    }
    // Made once: a second preview plays the same file, not one made again.
    QString converted;
    for (const QByteArray& line : list)
        if (line.contains("/PhotoCache/") && converted.isEmpty())
            converted = QString::fromUtf8(line).trimmed();
    QVERIFY(!converted.isEmpty());
    struct stat before, after;
    QCOMPARE(::stat(QFile::encodeName(converted).constData(), &before), 0);
    m.album().preview();
    QVERIFY(readAll(m.program + "templist.txt").contains(QFile::encodeName(converted)));
    QCOMPARE(::stat(QFile::encodeName(converted).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

void TestPhotoKinds::unshowable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("0 bytes") << "empty.jpg" << QByteArray() << "the file is empty";
    QTest::newRow("a text file") << "notes.txt" << QByteArray("shopping list\n") << "no picture Orvella reads";
    QTest::newRow("an extension that lies over no picture")
        << "holiday.png" << QByteArray(3000, 'x') << "no picture Orvella reads";
    QTest::newRow("a name ending in a dot") << "photo." << QByteArray("not a picture either") << "no picture";
    QTest::newRow("a JPEG cut before its first scan")
        << "cut.jpg" << Pictures::jpegOfSize(400).left(40) << "the JPEG is damaged";
    QTest::newRow("a truncated HEIC") << "cut.heic" << QByteArray() << "incomplete";
    QByteArray bitmap;
    QBuffer into(&bitmap);
    QImage pixels(8, 6, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QVERIFY(into.open(QIODevice::WriteOnly) && pixels.save(&into, "BMP"));
    bitmap.chop(24);
    QTest::newRow("a bitmap cut before its last row") << "cut.bmp" << bitmap << "the bitmap is damaged";
    // Beyond the maker's own budgets, which no player's limit reaches.
    JpegWriter::Options manyScans;
    manyScans.restartRows = 0;
    manyScans.scans = 1135;
    QTest::newRow("a JPEG in 1135 scans")
        << "scans.jpg" << JpegWriter::encode(PhotoKinds::upright(0), manyScans) << "the picture has too many scans";
    QTest::newRow("a JPEG of 8193 x 8192")
        << "large.jpg" << hostile::baselineJpeg(8193, 8192, 1) << "the picture (8193 x 8192) is too large";
}

void TestPhotoKinds::unshowable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    Maker m;
    const QString bad = m.root.filePath("photos/" + name);
    if (name.endsWith(".heic")) {
        const int heic = 3; // the kinds' plain HEIC
        if (!kinds_[heic].skip.isEmpty())
            QSKIP(qPrintable(kinds_[heic].skip));
        content = readAll(madePhotos_[heic]);
        content.chop(content.size() / 3);
    }
    QVERIFY(writeAll(bad, content));
    const QString good = m.root.filePath("photos/good.jpg");
    QVERIFY(writeAll(good, Pictures::jpegOfSize(5000)));

    const PhotoStatus status = PhotoCheck::of(bad);
    QVERIFY(!status.showable);
    QVERIFY2(status.why.contains(why), qPrintable(status.why));
    QVERIFY(!status.header.playersShowAsIs);

    // Counted nothing, once it has been looked at.
    const QString project = m.save({bad, good});
    QVERIFY(!project.isEmpty());
    QTRY_VERIFY(!m.commands().sizeCount().refining());
    Maker justGood;
    QVERIFY(!justGood.save({good}, "Good.orv").isEmpty());
    const qint64 goodOnly =
        m.commands().sizeCount().bytes() - AlbumSize::webPlayerDataSize(m.parts->project.snapshot())
        - (justGood.commands().sizeCount().bytes() - AlbumSize::webPlayerDataSize(justGood.parts->project.snapshot()));
    QCOMPARE(goodOnly, qint64(0));

    // The compile names it and writes no album (nor half of one).
    m.album().compile();
    QCOMPARE(m.prompts.messages.last().caption, QString("Compile Failed"));
    QVERIFY2(m.prompts.messages.last().text.contains("\"" + bad + "\" cannot be shown: "),
             qPrintable(m.prompts.messages.last().text));
    QVERIFY(!QFileInfo::exists(m.albumFolder() + "imglist.txt"));

    // On the command line: status 1 with its name; --skip-unreadable leaves
    // it out, says so, and completes the album.
    for (const bool skip : {false, true}) {
        QByteArrayList words{"orvbuild", "--compile", QFile::encodeName(project)};
        if (skip)
            words << "--skip-unreadable";
        std::vector<char*> argv;
        for (QByteArray& w : words)
            argv.push_back(w.data());
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        const int status = CommandLine::run(int(argv.size()), argv.data(), m.program, out, err);
        const auto readBack = [](FILE* f) {
            std::rewind(f);
            QByteArray text(65536, '\0');
            text.resize(qsizetype(std::fread(text.data(), 1, size_t(text.size()), f)));
            std::fclose(f);
            return text;
        };
        const QByteArray said = readBack(err), printed = readBack(out);
        QCOMPARE(status, skip ? int(CommandLine::Succeeded) : int(CommandLine::Failed));
        if (skip)
            QVERIFY2(said.contains("\"" + QFile::encodeName(bad) + "\" is left out"), said.constData());
        // The failure on the error stream given; the output stream holds the
        // album folder alone, and only when there is one.
        if (!skip)
            QVERIFY2(said.contains("\"" + QFile::encodeName(bad) + "\" cannot be shown: "), said.constData());
        QCOMPARE(printed, skip ? QFile::encodeName(m.albumFolder()) + "\n" : QByteArray());
    }

    // The video export names it instead of making a video that stops there.
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.outputPath = m.root.filePath("Kinds.mp4");
    m.album().exportVideoWith(options);
    const VideoExportResult& video = m.album().lastVideo();
    QCOMPARE(video.outcome, VideoExportResult::Outcome::Failed);
    QVERIFY2(video.failures.join('\n').contains(bad), qPrintable(video.failures.join('\n')));
    QVERIFY(!QFileInfo::exists(options.outputPath));
}

void TestPhotoKinds::hostileHeifIsRefused()
{
    // A HEIF box that claims more bytes than the file holds is refused from
    // the boxes alone, before libheif sees it.
    QTemporaryDir dir;
    QByteArray boxes("\0\0\0\x18"
                     "ftypheic\0\0\0\0mif1heic",
                     24);
    boxes += QByteArray("\x7f\xff\xff\xff"
                        "mdat",
                        8)
             + QByteArray(100, '\0');
    QVERIFY(writeAll(dir.filePath("claims.heic"), boxes));
    QCOMPARE(PictureReader::formatOf(dir.filePath("claims.heic")), PictureFormat::Heif);
    QString why;
    QVERIFY(!PictureReader::canRead(dir.filePath("claims.heic"), &why));
    QVERIFY2(why.contains("incomplete"), qPrintable(why));
    const DecodedPicture d = PictureReader::read({dir.filePath("claims.heic"), QSize(), false});
    QVERIFY(d.image.isNull());
    QVERIFY(!d.error.isEmpty());
}

QTEST_MAIN(TestPhotoKinds)
#include "tst_photokinds.moc"
