/*
 * Checks orv::jpegShowRefusal and orv::fitJpegShowLimits against JPEGs made on the spot. Each row
 * encodes a small image or takes one from hostile::baselineJpeg, and may patch its frame header to
 * claim another size or sample precision. orv::jpegShape reads the bytes, and the refusal text is
 * matched only by its start.
 */
#include <QtTest>

#include <QImage>

#include "HostileJpegMarkers.h"
#include "JpegShowRule.h"
#include "JpegWriter.h"

// The one rule of what a JPEG may be for every player of an album to show
// it as it is, at its edges.
class TestJpegShowRule : public QObject {
    Q_OBJECT
private slots:
    void edges_data();
    void edges();
    void fittedWithinTheRule_data();
    void fittedWithinTheRule();

private:
    // A 96 x 64 picture of one flat colour, encoded with the given options; what matters is how it
    // is coded, not what it shows.
    static QByteArray written(const JpegWriter::Options& o, QSize size = QSize(96, 64))
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(25, 70, 225));
        return JpegWriter::encode(img, o);
    }
    static QByteArray inScans(int scans)
    {
        JpegWriter::Options o;
        o.restartRows = 0;
        o.scans = scans;
        return written(o);
    }
    // The same bytes with another frame header: size, or sample precision.
    static QByteArray withFrame(QByteArray jpeg, int width, int height, int precision = 8)
    {
        // Searches for all three frame-header markers and keeps the furthest one found. indexOf
        // gives -1 for an absent marker, so sof stays -1 only when none is there, and the empty
        // result then fails the isEmpty check in edges().
        int sof = -1;
        for (const char* marker : {"\xff\xc0", "\xff\xc1", "\xff\xc2"})
            sof = std::max<int>(sof, int(jpeg.indexOf(QByteArray(marker, 2))));
        if (sof < 0)
            return {};
        // The bytes after the marker follow the JPEG frame header: two length bytes, then
        // precision, then height and width, each big-endian. For example, 7000 is written as 27
        // then 88, since 27 * 256 + 88 = 7000.
        jpeg[sof + 4] = char(precision);
        jpeg[sof + 5] = char(height >> 8);
        jpeg[sof + 6] = char(height & 0xff);
        jpeg[sof + 7] = char(width >> 8);
        jpeg[sof + 8] = char(width & 0xff);
        return jpeg;
    }
};

void TestJpegShowRule::edges_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qint64>("fileBytes"); // 0: its own size
    QTest::addColumn<QString>("refusal");  // empty: every player shows it
    JpegWriter::Options plain;
    plain.restartRows = 0;
    JpegWriter::Options progressive = plain;
    progressive.progressive = true;
    JpegWriter::Options arithmetic = plain;
    arithmetic.arithmetic = true;
    JpegWriter::Options fullColour = progressive;
    fullColour.subsampled = false;

    // The 99, 100 and 101 rows place the scan limit's edge between 99 and 100; the larger counts
    // must be refused as well.
    QTest::newRow("baseline") << written(plain) << qint64(0) << "";
    QTest::newRow("progressive in libjpeg's ten scans") << written(progressive) << qint64(0) << "";
    QTest::newRow("99 scans") << inScans(99) << qint64(0) << "";
    QTest::newRow("100 scans") << inScans(100) << qint64(0) << "the picture has too many scans";
    QTest::newRow("101 scans") << inScans(101) << qint64(0) << "the picture has too many scans";
    QTest::newRow("190 scans") << inScans(190) << qint64(0) << "the picture has too many scans";
    QTest::newRow("946 scans") << inScans(946) << qint64(0) << "the picture has too many scans";
    QTest::newRow("1135 scans") << inScans(1135) << qint64(0) << "the picture has too many scans";
    // 8192 x 8192 passes while 8193 x 8192 is refused, so here the pixel count is what limits.
    // 65500 x 1024 has fewer pixels than that and tests the side limit on its own.
    QTest::newRow("8192 x 8192: every pixel the rule allows")
        << hostile::baselineJpeg(8192, 8192, 1) << qint64(0) << "";
    QTest::newRow("8193 x 8192") << hostile::baselineJpeg(8193, 8192, 1) << qint64(0)
                                 << "the picture (8193 x 8192) is too large";
    QTest::newRow("65500 x 1024: the widest") << hostile::baselineJpeg(65500, 1024, 1) << qint64(0) << "";
    QTest::newRow("65501 x 64") << hostile::baselineJpeg(65501, 64, 1) << qint64(0)
                                << "the picture (65501 x 64) is too large";
    QTest::newRow("64 x 65501") << hostile::baselineJpeg(64, 65501, 1) << qint64(0)
                                << "the picture (64 x 65501) is too large";
    // Six bytes of coefficients a pixel: 294 MB kept until the last scan.
    QTest::newRow("7000 x 7000 progressive, full colour") << withFrame(written(fullColour), 7000, 7000) << qint64(0)
                                                          << "the picture (7000 x 7000) is too large: it needs more";
    QTest::newRow("5000 x 5000 progressive, full colour")
        << withFrame(written(fullColour), 5000, 5000) << qint64(0) << "";
    QTest::newRow("arithmetic-coded") << written(arithmetic) << qint64(0)
                                      << "the picture is coded in a way not every player reads";
    QTest::newRow("12 bits a sample") << withFrame(written(plain), 96, 64, 12) << qint64(0)
                                      << "the picture is coded in a way not every player reads";
    // The same small file stands for one of the given size, so 134217728 bytes must pass and one
    // byte more must be refused.
    QTest::newRow("128 MB") << written(plain) << qint64(128) * 1024 * 1024 << "";
    QTest::newRow("a byte over 128 MB") << written(plain) << qint64(128) * 1024 * 1024 + 1 << "the file is too large";
    // Left to the decoder, which says what is wrong.
    QTest::newRow("no JPEG") << QByteArray("BM no JPEG at all") << qint64(0) << "";
    QTest::newRow("cut before its frame") << written(plain).left(30) << qint64(0) << "";
}

void TestJpegShowRule::edges()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qint64, fileBytes);
    QFETCH(QString, refusal);
    QVERIFY(!jpeg.isEmpty());
    const orv::JpegShape shape =
        orv::jpegShape(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()));
    const QString said =
        QString::fromStdString(orv::jpegShowRefusal(shape, quint64(fileBytes ? fileBytes : jpeg.size())));
    // Refusals are compared by prefix because the messages carry more after it, such as the size
    // or a reason after a colon.
    if (refusal.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.startsWith(refusal), qPrintable(said));
}

void TestJpegShowRule::fittedWithinTheRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("within") << QSize(6000, 4000) << QSize(6000, 4000);
    QTest::newRow("every pixel the rule allows") << QSize(8192, 8192) << QSize(8192, 8192);
    // The ratio is kept: the width drops to 65500 and the height becomes 900 * 65500 / 70000 =
    // 842.1, so 842.
    QTest::newRow("wider than any player shows") << QSize(70000, 900) << QSize(65500, 842);
    QTest::newRow("higher than any player shows") << QSize(900, 70000) << QSize(842, 65500);
    // Both sides shrink by one ratio, about 0.788 here: 12000 becomes 9459 and 9000 becomes 7094.
    // Then 9459 * 7094 = 67,102,146, which stays under 8192 * 8192 = 67,108,864.
    QTest::newRow("more pixels") << QSize(12000, 9000) << QSize(9459, 7094);
}

void TestJpegShowRule::fittedWithinTheRule()
{
    QFETCH(QSize, size);
    QFETCH(QSize, fitted);
    int w = size.width(), h = size.height();
    orv::fitJpegShowLimits(w, h);
    QCOMPARE(QSize(w, h), fitted);
    // The product is taken in 64 bits because sides up to 65500 would overflow int when
    // multiplied.
    QVERIFY(quint64(w) * quint64(h) <= orv::kJpegShowLimits.maxPixels);
}

QTEST_GUILESS_MAIN(TestJpegShowRule)
#include "tst_jpegshowrule.moc"
