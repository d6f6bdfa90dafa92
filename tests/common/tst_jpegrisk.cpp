#include <QtTest>

#include <QBuffer>
#include <QImageWriter>

#include "HostileJpegMarkers.h"
#include "JpegRisk.h"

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

private:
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
        quint32 seed = 7;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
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
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("acScans");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("scans");
    // Grey: two bytes per pixel of coefficients.
    QTest::newRow("30000 x 30000, 1.7 MB") << 30000 << 30000 << 1 << true << 0;
    QTest::newRow("just over the memory budget") << 11600 << 11600 << 1 << true << 0;
    QTest::newRow("just under the memory budget") << 11500 << 11500 << 1 << false << 2;
    QTest::newRow("4096 x 4096, 3000 scans") << 4096 << 4096 << 3000 << true << 96;
    QTest::newRow("1,000 scans at 64 x 64") << 64 << 64 << 999 << false << 1000;
    QTest::newRow("1,001 scans at 64 x 64") << 64 << 64 << 1000 << true << 1001;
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
    QTest::newRow("30000 x 30000 baseline grey, one scan") << hostile::baselineJpeg(30000, 30000, 1) << "";
    QTest::newRow("30000 x 30000 progressive") << hostile::progressiveJpeg(30000, 30000, 1)
                                               << "the picture (30000 x 30000) is too large: it needs more memory";
    QTest::newRow("64 x 64, 3000 progressive scans")
        << hostile::progressiveJpeg(64, 64, 3000) << "the picture has too many scans";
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
    QTest::newRow("zero length segment") << QByteArray("\xff\xd8\xff\xe0\x00\x00", 6);
    QTest::newRow("fill bytes forever") << QByteArray("\xff\xd8", 2) + QByteArray(100000, char(0xff));
    // Found by fuzz_jpegrisk: sizes read past the end as -1 and shifted.
    QTest::newRow("cut after the frame's precision") << QByteArray("\xff\xd8\xff\xcf\x01\x1d\xd8", 7);
    QTest::newRow("cut in the frame's components") << whole.left(whole.indexOf("\xff\xc2") + 12);
}

void TestJpegRisk::truncatedAndOddFiles()
{
    QFETCH(QByteArray, data);
    const QString path = write("odd.jpg", data);
    // Any verdict, no crash, no hang; such files are the decoder's to reject.
    QVERIFY(orv::jpegDecodeRisk(path.toStdString()).empty());
    QVERIFY(orv::jpegDecodeRisk(dir_.filePath("missing.jpg").toStdString()).empty());
    const orv::JpegShape s =
        orv::jpegShape(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    QVERIFY(s.width >= 0 && s.height >= 0 && s.components >= 0);
}

QTEST_GUILESS_MAIN(TestJpegRisk)
#include "tst_jpegrisk.moc"
