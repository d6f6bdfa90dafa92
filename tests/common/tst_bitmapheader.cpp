// The look at a bitmap's headers that decides, before any pixel is
// allocated, whether it may be decoded.
#include <QtTest>

#include <QBuffer>
#include <QImageWriter>

#include <sys/stat.h>

#include "BitmapHeader.h"
#include "HostileBitmap.h"

using HostileBitmap::make;
using HostileBitmap::rows;

namespace {

// Hands the whole file to readBitmapHeader as both the head and the file's size, so the header
// reader sees every byte; onlyTheHeadIsNeeded calls it directly to pass a shorter head or a
// different size. The budget defaults to kBitmapMemoryBudget.
orv::BitmapHeader check(const QByteArray& file, std::uint64_t budget = orv::kBitmapMemoryBudget)
{
    return orv::readBitmapHeader(reinterpret_cast<const unsigned char*>(file.constData()), size_t(file.size()),
                                 std::uint64_t(file.size()), budget);
}

// Encodes through Qt's own BMP writer into memory, so the rows built from it test files that a
// real writer produced.
QByteArray written(const QImage& img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "bmp").write(img);
    return out;
}

} // namespace

class TestBitmapHeader : public QObject {
    Q_OBJECT
private slots:
    void acceptsRealBitmaps_data();
    void acceptsRealBitmaps();
    void refuses_data();
    void refuses();
    void memoryBudget();
    void onlyTheHeadIsNeeded();
    void files();
};

// The last argument to make, as the "old core header" and "version 5 header" rows show, is the
// info header's size. Compression codes as the rows use them: 0 none, 1 RLE8, 2 RLE4, 3 bit
// fields.
void TestBitmapHeader::acceptsRealBitmaps_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("compression");

    // Odd widths force row padding to four bytes: 301 x 3 = 903 bytes padded to 904, 33 one-bit
    // pixels = 5 bytes padded to 8, 65 grey bytes padded to 68.
    QImage rgb(301, 203, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    QImage mono(33, 7, QImage::Format_Mono);
    mono.fill(1);
    QImage grey(65, 3, QImage::Format_Grayscale8);
    grey.fill(128);
    // Qt writes rows bottom-up and saves RGB32 as 24 bits a pixel, hence false and 24.
    QTest::newRow("Qt's 24-bit") << written(rgb) << 301 << 203 << false << 24 << 0;
    QTest::newRow("Qt's 1-bit") << written(mono) << 33 << 7 << false << 1 << 0;
    QTest::newRow("Qt's 8-bit") << written(grey) << 65 << 3 << false << 8 << 0;

    QTest::newRow("RLE8") << HostileBitmap::rle8(300, 200) << 300 << 200 << false << 8 << 1;
    QTest::newRow("RLE4") << make(20, 4, 4, 2, QByteArray("\x14\x12\x00\x01", 4)) << 20 << 4 << false << 4 << 2;
    QTest::newRow("16-bit bit fields") << make(7, 5, 16, 3, rows(7, 5, 16)) << 7 << 5 << false << 16 << 3;
    // A negative height marks top-down rows; the header reports its magnitude, 6, and sets
    // topDown.
    QTest::newRow("top-down 24-bit") << make(10, -6, 24, 0, rows(10, 6, 24)) << 10 << 6 << true << 24 << 0;
    QTest::newRow("2-bit") << make(9, 2, 2, 0, rows(9, 2, 2)) << 9 << 2 << false << 2 << 0;
    QTest::newRow("old core header") << make(40, 30, 8, 0, rows(40, 30, 8), 12) << 40 << 30 << false << 8 << 0;
    QTest::newRow("version 5 header") << make(3, 3, 32, 3, rows(3, 3, 32), 124) << 3 << 3 << false << 32 << 3;
    // Some writers leave out the padding of the last row.
    QTest::newRow("last row unpadded") << make(5, 4, 24, 0, rows(5, 4, 24)).chopped(1) << 5 << 4 << false << 24 << 0;
}

void TestBitmapHeader::acceptsRealBitmaps()
{
    QFETCH(QByteArray, file);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, topDown);
    QFETCH(int, bits);
    QFETCH(int, compression);
    const orv::BitmapHeader h = check(file);
    QVERIFY2(h.refusal.empty(), h.refusal.c_str());
    QVERIFY(h.isBitmap);
    QCOMPARE(int(h.width), width);
    QCOMPARE(int(h.height), height);
    QCOMPARE(h.topDown, topDown);
    QCOMPARE(h.bitsPerPixel, bits);
    QCOMPARE(int(h.compression), compression);
    // decodedBytes counts four bytes a pixel whatever the file's depth: the 1-bit 33 x 7 row
    // expects 924, the 301 x 203 row 244,412.
    QCOMPARE(h.decodedBytes, std::uint64_t(width) * std::uint64_t(height) * 4);
}

void TestBitmapHeader::refuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");
    const QByteArray plain = make(100, 100, 24, 0, rows(100, 100, 24));
    QByteArray offsetBeyond = plain;
    // Offset 10 of the file header holds where pixels start; setting it to the file's size leaves
    // no pixel byte in the file.
    HostileBitmap::put32(offsetBeyond, 10, quint32(plain.size()));
    QByteArray offsetInHeader = plain;
    // 20 lies inside the 14-byte file header plus the 40-byte info header, so pixels would overlap
    // the header.
    HostileBitmap::put32(offsetInHeader, 10, 20);
    QByteArray oddHeader = plain;
    // Offset 14 holds the info header's size; 20 matches none of the sizes accepted above (12, 40,
    // 124).
    HostileBitmap::put32(oddHeader, 14, 20);
    QByteArray hugeHeader = plain;
    HostileBitmap::put32(hugeHeader, 14, 0xfffffff0u);

    // 15000 x 15000 x 4 is 900,000,000 bytes decoded from a tiny file, far over the
    // 268,435,456-byte budget.
    QTest::newRow("15000 x 15000 RLE8 in 1 kB") << HostileBitmap::rle8(15000, 15000) << "is too large";
    // No pixel data at all, yet the refusal is about size: the size check comes before the check
    // that the rows fit.
    QTest::newRow("65535 x 65535 core header") << make(65535, 65535, 24, 0, {}, 12) << "is too large";
    // 2^31 has no positive int32, so this height cannot simply be negated; the row expects it
    // reported as too large.
    QTest::newRow("height -2^31") << make(1, INT32_MIN, 24, 0, rows(1, 1, 24)) << "is too large";
    QTest::newRow("width 2^31-1") << make(INT32_MAX, 1, 1, 0, rows(1, 1, 24)) << "is too large";
    // Here the size passes (8000 x 8000 x 4 = 256,000,000, under budget) but the rows need 8000 x
    // 24000 = 192,000,000 bytes and only 10,000 are given.
    QTest::newRow("8000 x 8000 x 24 in 10 kB")
        << make(8000, 8000, 24, 0, QByteArray(10000, 'x')) << "the file ends before its last row";
    // Each 24-bit row of 100 pixels is 300 bytes, already a multiple of four, so the file is
    // exactly 300 bytes short.
    QTest::newRow("one row short") << make(100, 100, 24, 0, rows(100, 99, 24)) << "the file ends before its last row";
    QTest::newRow("pixels beyond the end") << offsetBeyond << "pixels would start outside the file";
    QTest::newRow("pixels inside the header") << offsetInHeader << "pixels would start outside the file";
    QTest::newRow("header of 20 bytes") << oddHeader << "unknown kind (20 bytes)";
    QTest::newRow("header larger than the file") << hugeHeader << "header is cut short";
    // 16 bytes end two bytes into the four-byte header-size field at offset 14.
    QTest::newRow("file header only") << plain.left(16) << "header is cut short";
    QTest::newRow("width 0") << make(0, 10, 24, 0, rows(1, 10, 24)) << "a size of 0 x 10";
    QTest::newRow("width negative") << make(-5, 10, 24, 0, rows(5, 10, 24)) << "a size of -5 x 10";
    QTest::newRow("height 0") << make(10, 0, 24, 0, rows(10, 1, 24)) << "a size of 10 x 0";
    // The acceptance rows cover 1, 2, 4, 8, 16, 24 and 32 bits; 0 and 7 are refused from the
    // header alone.
    QTest::newRow("0 bits") << make(10, 10, 0, 0, rows(10, 10, 24)) << "colour depth (0 bits)";
    QTest::newRow("7 bits") << make(10, 10, 7, 0, rows(10, 10, 8)) << "colour depth (7 bits)";
    QTest::newRow("JPEG inside") << make(10, 10, 24, 4, QByteArray(100, 'x')) << "cannot read (4)";
    QTest::newRow("PNG inside") << make(10, 10, 24, 5, QByteArray(100, 'x')) << "cannot read (5)";
    // RLE8 pairs with 8 bits and RLE4 with 4; bit fields, accepted at 16 and 32 bits, are refused
    // at 24.
    QTest::newRow("RLE8 of 24-bit pixels")
        << make(10, 10, 24, 1, HostileBitmap::runs(1, 1)) << "compression does not fit";
    QTest::newRow("RLE4 of 8-bit pixels")
        << make(10, 10, 8, 2, HostileBitmap::runs(1, 1)) << "compression does not fit";
    QTest::newRow("bit fields of 24-bit pixels") << make(10, 10, 24, 3, rows(10, 10, 24)) << "compression does not fit";
    QTest::newRow("RLE8 top-down") << make(10, -10, 8, 1, HostileBitmap::runs(1, 1)) << "top-down";
    QTest::newRow("RLE8 with no data") << make(10, 10, 8, 1, {}) << "pixels would start outside the file";
    // Only these last rows fail the signature check; a file that starts with BM but is too short
    // is still treated as a bitmap.
    QTest::newRow("PNG file") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "not a bitmap";
    QTest::newRow("empty") << QByteArray() << "not a bitmap";
    QTest::newRow("just BM") << QByteArray("BM") << "header is cut short";
}

void TestBitmapHeader::refuses()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    const orv::BitmapHeader h = check(file);
    // Matched as a substring, so a row names only the distinctive part of the message.
    QVERIFY2(QString::fromStdString(h.refusal).contains(why), h.refusal.c_str());
    // Refused from the header alone, whatever the rest holds.
    QCOMPARE(h.isBitmap, !why.contains("not a bitmap"));
}

// The budget is inclusive, and a refused header still carries the width it read.
void TestBitmapHeader::memoryBudget()
{
    // 8192 x 8192 at four bytes a pixel is the 256 MB budget exactly.
    QCOMPARE(orv::kBitmapMemoryBudget, std::uint64_t(256) << 20);
    const orv::BitmapHeader atBudget = check(HostileBitmap::rle8(8192, 8192));
    QVERIFY2(atBudget.refusal.empty(), atBudget.refusal.c_str());
    QCOMPARE(atBudget.decodedBytes, orv::kBitmapMemoryBudget);
    // 8193 x 8192 x 4 = 268,468,224 bytes, 256.03 MB, reported as 257: megabytes are rounded up.
    const orv::BitmapHeader over = check(HostileBitmap::rle8(8193, 8192));
    QCOMPARE(over.refusal, std::string("the picture (8193 x 8192) is too large: it needs 257 MB, "
                                       "more than the 256 MB one picture may take"));
    QCOMPARE(int(over.width), 8193);
    // The caller's own budget.
    QVERIFY(!check(HostileBitmap::rle8(300, 200), 300 * 200 * 4 - 1).refusal.empty());
    QVERIFY(check(HostileBitmap::rle8(300, 200), 300 * 200 * 4).refusal.empty());
}

void TestBitmapHeader::onlyTheHeadIsNeeded()
{
    // The viewers read only the first bytes and the file's size.
    const QByteArray file = make(640, 480, 24, 0, rows(640, 480, 24), 124);
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    // The 124-byte header must fit in kBitmapHeadBytes, while the 640 x 480 x 24 rows (921,600
    // bytes) are checked against the file's size only.
    QVERIFY(orv::readBitmapHeader(p, orv::kBitmapHeadBytes, std::uint64_t(file.size())).refusal.empty());
    // With the claimed size 100 bytes too small, the last row no longer fits and the head alone is
    // refused.
    QVERIFY(!orv::readBitmapHeader(p, orv::kBitmapHeadBytes, std::uint64_t(file.size()) - 100).refusal.empty());
    // A head longer than the file it claims to be from is read as the file.
    QVERIFY(!orv::readBitmapHeader(p, size_t(file.size()), 100).refusal.empty());
}

// bitmapDecodeRisk takes a path and returns a refusal, or an empty string when it has nothing
// against the file; a file it cannot judge, or that is no bitmap, gets the empty string.
void TestBitmapHeader::files()
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        // Returns the path as a std::string ready for bitmapDecodeRisk.
        return dir.filePath(name).toStdString();
    };
    QVERIFY(orv::bitmapDecodeRisk(write("fine.bmp", HostileBitmap::rle8(300, 200))).empty());
    const std::string huge = orv::bitmapDecodeRisk(write("huge.bmp", HostileBitmap::rle8(15000, 15000)));
    QVERIFY2(QString::fromStdString(huge).contains("(15000 x 15000) is too large"), huge.c_str());
    // 800 rows claimed, 10 present: refused on length, as in refuses().
    QVERIFY(!orv::bitmapDecodeRisk(write("short.bmp", make(800, 800, 24, 0, rows(800, 10, 24)))).empty());
    // Not bitmaps: for another decoder to judge.
    QVERIFY(orv::bitmapDecodeRisk(write("photo.jpg", QByteArray("\xff\xd8\xff\xe0", 4))).empty());
    QVERIFY(orv::bitmapDecodeRisk(write("empty.bmp", {})).empty());
    QVERIFY(orv::bitmapDecodeRisk(dir.filePath("missing.bmp").toStdString()).empty());
    QVERIFY(orv::bitmapDecodeRisk(dir.path().toStdString()).empty());
    // A FIFO is not opened (the open would wait for a writer).
    const QString fifo = dir.filePath("fifo.bmp");
    // mkfifo needs the name in the local file system encoding, which QFile::encodeName gives. If
    // the check opened the FIFO, this test would hang rather than fail.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(orv::bitmapDecodeRisk(fifo.toStdString()).empty());
}

QTEST_GUILESS_MAIN(TestBitmapHeader)
#include "tst_bitmapheader.moc"
