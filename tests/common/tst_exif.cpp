// A JPEG's EXIF block: found among the markers wherever it lies, and the
// thumbnail it points to, never outside the block however it lies.
#include <QtTest>

#include <QBuffer>

#include "Exif.h"
#include "JpegRisk.h"
#include "Pictures.h"

class TestExif : public QObject {
    Q_OBJECT
private slots:
    void blockFoundInFile_data();
    void blockFoundInFile();
    void thumbnailBounded();
};

namespace {

QByteArray smallJpeg(int w, int h)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    Pictures::halves(w, h).save(&b, "JPG", 80);
    return bytes;
}

// An APP2 segment of n bytes of payload, put before everything else.
QByteArray withSegmentFirst(QByteArray jpeg, int n)
{
    QByteArray segment("\xff\xe2", 2);
    segment += char((n + 2) >> 8);
    segment += char((n + 2) & 0xff);
    segment += QByteArray(n, 'x');
    jpeg.insert(2, segment);
    return jpeg;
}

} // namespace

void TestExif::blockFoundInFile_data()
{
    QTest::addColumn<int>("before"); // bytes of another segment before it
    QTest::newRow("first") << 0;
    // Across the reader's 64 KB blocks.
    QTest::newRow("past the first block") << 65000;
}

void TestExif::blockFoundInFile()
{
    QFETCH(int, before);
    const QByteArray thumbnail = smallJpeg(160, 120);
    QByteArray jpeg = Pictures::withExif(smallJpeg(640, 480), 6, thumbnail);
    // Our block follows the APP2 segment that goes in front of it.
    if (before > 0)
        jpeg = withSegmentFirst(jpeg, before);
    QTemporaryDir dir;
    const QString path = dir.filePath("camera.jpg");
    QVERIFY(Pictures::writeBytes(path, jpeg));
    for (const orv::JpegShape& s :
         {orv::jpegShape(path.toStdString()),
          orv::jpegShape(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()))}) {
        QCOMPARE(s.width, 640);
        QVERIFY(s.exifSize > 0);
        QVERIFY(s.exifAt + s.exifSize <= quint64(jpeg.size()));
        const QByteArray block = jpeg.mid(qsizetype(s.exifAt), qsizetype(s.exifSize));
        QVERIFY(block.startsWith(QByteArray("Exif\0\0", 6)));
        const orv::ExifFacts facts = orv::readExif(reinterpret_cast<const uint8_t*>(block.constData()), block.size());
        QCOMPARE(facts.orientation, 6);
        QCOMPARE(block.mid(qsizetype(facts.thumbnailAt), qsizetype(facts.thumbnailSize)), thumbnail);
    }
    // None in a JPEG without one.
    QCOMPARE(orv::jpegShape(reinterpret_cast<const unsigned char*>(thumbnail.constData()), size_t(thumbnail.size()))
                 .exifSize,
             0u);
}

void TestExif::thumbnailBounded()
{
    const QByteArray thumbnail = smallJpeg(160, 120);
    const QByteArray jpeg = Pictures::withExif(smallJpeg(64, 48), 3, thumbnail);
    const QByteArray block = jpeg.mid(6, (uchar(jpeg[4]) << 8 | uchar(jpeg[5])) - 2);
    QVERIFY(block.startsWith("Exif"));
    const auto read = [](const QByteArray& b) {
        return orv::readExif(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    };
    QCOMPARE(read(block).thumbnailSize, size_t(thumbnail.size()));
    // Cut anywhere: a thumbnail is found only whole, the orientation only
    // once its entry is in.
    for (qsizetype cut = 0; cut < block.size(); ++cut) {
        const orv::ExifFacts f = read(block.left(cut));
        QVERIFY(f.thumbnailSize == 0);
        QVERIFY(f.orientation == 1 || f.orientation == 3);
    }
    // A length past the block, or IFD1 pointing back at IFD0: none.
    QCOMPARE(read(Pictures::withExif(smallJpeg(64, 48), 1, thumbnail, thumbnail.size() + 1).mid(6, block.size()))
                 .thumbnailSize,
             size_t(0));
    QByteArray lying = block;
    lying[6 + 8 + 2 + 12] = 8; // IFD1 at 8, where IFD0 is
    lying[6 + 8 + 2 + 12 + 1] = 0;
    QCOMPARE(read(lying).thumbnailSize, size_t(0));
    QCOMPARE(read(lying).orientation, 3);
}

QTEST_GUILESS_MAIN(TestExif)
#include "tst_exif.moc"
