/*
 * Tests jpegShape, which walks a JPEG's markers from a path or from bytes in memory and reports
 * size, scans, components, colour profile and EXIF facts. It also tests jpegDecodeRisk, which
 * takes a path and returns a reason to refuse decoding, or an empty string. Files come from Qt's
 * JPEG writer and from the hostile builders, which can claim huge sizes or many scans in few
 * bytes. All slots write into one temporary directory through write, and later rows overwrite
 * earlier files of the same name.
 */
#include <QtTest>

#include <QBuffer>
#include <QImageWriter>

#include "HostileJpegMarkers.h"
#include "JpegRisk.h"
#include "Pictures.h"

// The look at a JPEG's markers that decides whether it may be decoded.
class TestJpegRisk : public QObject {
    Q_OBJECT
private slots:
    void shapeOfRealFiles_data();
    void shapeOfRealFiles();
    void risk_data();
    void risk();
    void reasons_data();
    void reasons();
    void truncatedAndOddFiles_data();
    void truncatedAndOddFiles();
    void colourAndExifFacts_data();
    void colourAndExifFacts();

private:
    // Lives as long as the test object, so paths from write stay valid for the whole run.
    QTemporaryDir dir_;
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(data);
        return path;
    }
    static QByteArray encoded(const QSize& size, bool progressive)
    {
        // Noise, so the entropy-coded data holds many 0xFF bytes.
        QImage img(size, QImage::Format_RGB32);
        // A fixed seed gives identical bytes on every call; shapeOfRealFiles encodes twice and
        // compares the results.
        quint32 seed = 7;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // A linear congruential step; seed >> 8 keeps its upper 24 bits as the pixel's
                // RGB.
                seed = seed * 1664525u + 1013904223u;
                img.setPixel(x, y, seed >> 8);
            }
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(95);
        w.setProgressiveScanWrite(progressive);
        w.write(img);
        return out;
    }
};

void TestJpegRisk::shapeOfRealFiles_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

void TestJpegRisk::shapeOfRealFiles()
{
    QFETCH(bool, progressive);
    // 301 x 203 is not a multiple of 8 or 16, so the frame ends in partial blocks.
    const QString path = write("real.jpg", encoded(QSize(301, 203), progressive));
    const orv::JpegShape s = orv::jpegShape(path.toStdString());
    QVERIFY(s.isJpeg);
    QCOMPARE(s.progressive, progressive);
    QCOMPARE(s.width, 301);
    QCOMPARE(s.height, 203);
    QCOMPARE(s.components, 3);
    if (progressive) {
        // libjpeg's own script for colour pictures: ten scans.
        QCOMPARE(s.scans, 10);
    } else {
        QCOMPARE(s.scans, 1);
    }
    QVERIFY(orv::jpegDecodeRisk(path.toStdString()).empty());
    // The same bytes in memory give the same shape.
    const QByteArray bytes = encoded(QSize(301, 203), progressive);
    const orv::JpegShape m =
        orv::jpegShape(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(m.scans, s.scans);
    QCOMPARE(m.coefficientBytes, s.coefficientBytes);
    QCOMPARE(m.width, 301);
}

void TestJpegRisk::risk_data()
{
    // acScans is what the builder is asked for; the rows show it adds one scan more (49 gives 50,
    // 999 gives 1000). scans is how many the reader counted before it stopped.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("acScans");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("scans");
    // Grey: two bytes per pixel of coefficients.
    QTest::newRow("30000 x 30000, 1.7 MB") << 30000 << 30000 << 1 << true << 0;
    // At two bytes a pixel, 11600 x 11600 is 269,120,000 bytes and 11500 x 11500 is 264,500,000:
    // the memory limit lies between. A refusal on memory comes before any scan (0).
    QTest::newRow("just over the memory budget") << 11600 << 11600 << 1 << true << 0;
    QTest::newRow("just under the memory budget") << 11500 << 11500 << 1 << false << 2;
    QTest::newRow("4096 x 4096, 3000 scans") << 4096 << 4096 << 3000 << true << 96;
    // 1000 scans are allowed and 1001 are not.
    QTest::newRow("1,000 scans at 64 x 64") << 64 << 64 << 999 << false << 1000;
    QTest::newRow("1,001 scans at 64 x 64") << 64 << 64 << 1000 << true << 1001;
    // At 4096 x 4096 the reader stops at the 96th scan whether 100 or 3001 are present, so the
    // limit on work is crossed there, while 50 scans stay under it.
    QTest::newRow("100 scans at 4096 x 4096: too much work") << 4096 << 4096 << 99 << true << 96;
    QTest::newRow("50 scans at 4096 x 4096") << 4096 << 4096 << 49 << false << 50;
}

void TestJpegRisk::risk()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, acScans);
    QFETCH(bool, refused);
    QFETCH(int, scans);
    const QString path = write("hostile.jpg", hostile::progressiveJpeg(width, height, acScans));
    const orv::JpegShape s = orv::jpegShape(path.toStdString());
    QVERIFY(s.progressive);
    QCOMPARE(s.width, width);
    QCOMPARE(s.height, height);
    // Reading stops as soon as the verdict is clear.
    QCOMPARE(s.scans, scans);
    QCOMPARE(!orv::jpegDecodeRisk(path.toStdString()).empty(), refused);
}

void TestJpegRisk::reasons_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("reason"); // empty: decoded
    QTest::newRow("30000 x 30000 baseline colour, one scan")
        << hostile::baselineJpeg(30000, 30000, 3) << "the picture (30000 x 30000) is too large to decode";
    // Grey baseline in one scan is accepted at a size where colour baseline is refused, and
    // progressive at the same size is refused for memory, with its own wording.
    QTest::newRow("30000 x 30000 baseline grey, one scan") << hostile::baselineJpeg(30000, 30000, 1) << "";
    QTest::newRow("30000 x 30000 progressive") << hostile::progressiveJpeg(30000, 30000, 1)
                                               << "the picture (30000 x 30000) is too large: it needs more memory";
    QTest::newRow("64 x 64, 3000 progressive scans")
        << hostile::progressiveJpeg(64, 64, 3000) << "the picture has too many scans";
    // Even at 4096 x 4096, 3000 scans are refused as too many scans, not as too much work.
    QTest::newRow("4096 x 4096, 3000 progressive scans")
        << hostile::progressiveJpeg(4096, 4096, 3000) << "the picture has too many scans";
}

void TestJpegRisk::reasons()
{
    // Every refusal says why: too large, or too many scans.
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, reason);
    const QString path = write("reason.jpg", jpeg);
    const QString said = QString::fromStdString(orv::jpegDecodeRisk(path.toStdString()));
    // startsWith, because the message goes on after the part the row names.
    QVERIFY2(reason.isEmpty() ? said.isEmpty() : said.startsWith(reason), qPrintable(said));
}

void TestJpegRisk::truncatedAndOddFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray whole = hostile::progressiveJpeg(64, 64, 3);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no JPEG") << QByteArray("BM not a jpeg at all");
    QTest::newRow("start marker only") << QByteArray("\xff\xd8", 2);
    QTest::newRow("cut in the frame header") << whole.left(30);
    QTest::newRow("cut in a scan") << whole.left(whole.size() - 10);
    // A segment length counts its own two bytes, so 0 cannot be valid.
    QTest::newRow("zero length segment") << QByteArray("\xff\xd8\xff\xe0\x00\x00", 6);
    // 100,000 0xFF bytes with no marker code after them: the walk must end at the file's end, not
    // loop.
    QTest::newRow("fill bytes forever") << QByteArray("\xff\xd8", 2) + QByteArray(100000, char(0xff));
    // Found by fuzz_jpegrisk: sizes read past the end as -1 and shifted.
    QTest::newRow("cut after the frame's precision") << QByteArray("\xff\xd8\xff\xcf\x01\x1d\xd8", 7);
    // SOF2's marker, length, precision, height, width and component count take 10 bytes; +12 stops
    // two bytes into the first three-byte component entry.
    QTest::newRow("cut in the frame's components") << whole.left(whole.indexOf("\xff\xc2") + 12);
}

void TestJpegRisk::truncatedAndOddFiles()
{
    QFETCH(QByteArray, data);
    const QString path = write("odd.jpg", data);
    // Any verdict, no crash, no hang; such files are the decoder's to reject.
    QVERIFY(orv::jpegDecodeRisk(path.toStdString()).empty());
    // A missing file is likewise left to the decoder: no reason is given.
    QVERIFY(orv::jpegDecodeRisk(dir_.filePath("missing.jpg").toStdString()).empty());
    const orv::JpegShape s =
        orv::jpegShape(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    // Whatever garbage is read, the shape's counts are never negative.
    QVERIFY(s.width >= 0 && s.height >= 0 && s.components >= 0);
}

void TestJpegRisk::colourAndExifFacts_data()
{
    // What one walk over the markers tells beside the shape: the EXIF
    // block and its orientation, the colour profile's pieces joined in
    // order, whether colours are subsampled; a damaged block tells nothing.
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("subsampled");
    QTest::addColumn<bool>("whole"); // the frame header was reached
    QImage picture(40, 24, QImage::Format_RGB32);
    picture.fill(qRgb(200, 60, 20));
    QByteArray plain;
    {
        QBuffer buf(&plain);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        // 4:2:0 halves the colour resolution, so subsampled is true; the grey file has one
        // component and is not subsampled.
        w.setSubType("4:2:0");
        w.write(picture);
    }
    QByteArray grey;
    {
        QBuffer buf(&grey);
        buf.open(QIODevice::WriteOnly);
        picture.convertToFormat(QImage::Format_Grayscale8).save(&buf, "jpeg");
    }
    const auto afterStart = [](const QByteArray& jpeg, const QByteArray& segments) {
        // Puts segments right after the two-byte start marker, ahead of every segment of the file.
        return jpeg.left(2) + segments + jpeg.mid(2);
    };
    const auto iccPiece = [](int number, int count, const QByteArray& bytes) {
        // Each profile piece is an APP2 segment: the ICC_PROFILE tag, its number, the count of
        // pieces, then the piece's bytes.
        return hostile::segment(0xe2, QByteArray("ICC_PROFILE\0", 12) + char(number) + char(count) + bytes);
    };
    const QByteArray turned = Pictures::withExif(plain, 6);
    QTest::newRow("EXIF turned a quarter") << turned << 6 << QByteArray() << true << true;
    QTest::newRow("EXIF upside down, grey") << Pictures::withExif(grey, 3) << 3 << QByteArray() << false << true;
    QTest::newRow("profile in two pieces, out of order")
        << afterStart(plain, iccPiece(2, 2, "world") + iccPiece(1, 2, "hello ")) << 1 << QByteArray("hello world")
        << true << true;
    // Piece 2 of 3 is missing, so no profile is returned at all, not a partial one.
    QTest::newRow("profile with a piece missing")
        << afterStart(plain, iccPiece(1, 3, "a") + iccPiece(3, 3, "c")) << 1 << QByteArray() << true << true;
    QTest::newRow("APP2 of another kind")
        << afterStart(plain, hostile::segment(0xe2, "MPF\0 not a profile")) << 1 << QByteArray() << true << true;
    QTest::newRow("EXIF block cut short by the file's end")
        << turned.left(turned.indexOf("Exif") + 20) << 1 << QByteArray() << false << false;
    QTest::newRow("profile cut short by the file's end")
        << afterStart(plain, iccPiece(1, 1, QByteArray(300, 'p'))).left(200) << 1 << QByteArray() << false << false;
    QTest::newRow("EXIF without its header")
        << afterStart(plain, hostile::segment(0xe1, "Exif")) << 1 << QByteArray() << true << true;
    QTest::newRow("EXIF after the first scan is not looked for")
        << plain.left(plain.size() - 2) + hostile::segment(0xe1, QByteArray("Exif\0\0II*\0", 10) + QByteArray(30, '\0'))
               + "\xff\xd9"
        << 1 << QByteArray() << true << true;
}

void TestJpegRisk::colourAndExifFacts()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QFETCH(QByteArray, icc);
    QFETCH(bool, subsampled);
    QFETCH(bool, whole);
    const QString path = write("facts.jpg", jpeg);
    // The file and the same bytes in memory tell the same.
    for (const orv::JpegShape& s :
         {orv::jpegShape(path.toStdString()),
          orv::jpegShape(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()))}) {
        QVERIFY(s.isJpeg);
        QCOMPARE(s.orientation, orientation);
        QCOMPARE(QByteArray::fromStdString(s.icc), icc);
        QCOMPARE(s.subsampled, subsampled);
        QCOMPARE(s.width > 0, whole);
        // The EXIF bytes and exifSize agree: empty exactly when the size is 0, and otherwise equal
        // to the file's bytes at exifAt.
        QCOMPARE(s.exif.empty(), s.exifSize == 0);
        if (!s.exif.empty())
            QCOMPARE(QByteArray::fromStdString(s.exif), jpeg.mid(qsizetype(s.exifAt), qsizetype(s.exifSize)));
    }
}

QTEST_GUILESS_MAIN(TestJpegRisk)
#include "tst_jpegrisk.moc"
