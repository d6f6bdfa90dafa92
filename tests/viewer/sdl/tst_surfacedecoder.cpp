// The viewer's pictures without a window: JPEG at the shown size and
// upright, BMP with its key colour, limits on hostile files, the text.
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

#include "ColorKey.h"
#include "Exif.h"
#include "HostileBitmap.h"
#include "HostileJpeg.h"
#include "JpegWriter.h"
#include "Pictures.h"
#include "SurfaceDecoder.h"
#include "Text.h"

using namespace orv;

namespace {

// Owns one decoded surface for a test's scope and frees it on destruction, keeping the error text
// for failure messages. pixel converts the whole surface to ARGB8888 on each call, so the channel
// helpers below read the same layout whatever format the decoder chose.
struct Decoded {
    SDL_Surface* s = nullptr;
    std::string error;
    explicit Decoded(DecodedSurface d) : s(d.surface), error(std::move(d.error)) { }
    ~Decoded() { SDL_FreeSurface(s); }
    // A failed decode gives a null QSize, which never equals an expected size.
    QSize size() const { return s ? QSize(s->w, s->h) : QSize(); }
    uint32_t pixel(int x, int y) const
    {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        // Rows are addressed through pitch, since a row may hold padding beyond w * 4 bytes.
        const uint32_t p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->pixels) + size_t(y) * c->pitch)[x];
        SDL_FreeSurface(c);
        return p;
    }
};

// In an ARGB8888 value, red sits in bits 16-23, blue in bits 0-7 and alpha in bits 24-31.
int red(uint32_t p)
{
    return (p >> 16) & 0xff;
}
int blue(uint32_t p)
{
    return p & 0xff;
}
int alpha(uint32_t p)
{
    return p >> 24;
}

// A picture with detail everywhere, so a misplaced row or column shows.
QImage textured(int w, int h, bool grey = false)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The (x / 9) ^ (y / 7) term changes every 9 columns and 7 rows, adding block edges on
            // top of the diagonal ramp; at x 9, y 0 it adds 29, giving v = 63 + 29 = 92.
            const int v = (x * 7 + y * 3 + ((x / 9) ^ (y / 7)) * 29) & 255;
            // Green follows x across the width and blue follows y, so colour also tells position.
            line[x] = grey ? qRgb(v, v, v) : qRgb(v, (x * 255 / w) & 255, (y * 255 / h + v / 4) & 255);
        }
    }
    // The grey variant is converted to single-channel Grayscale8 before it is returned.
    return grey ? img.convertToFormat(QImage::Format_Grayscale8) : img;
}

QImage toQImage(SDL_Surface* s)
{
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    // The QImage wraps the converted pixels without owning them; convertToFormat makes an
    // independent copy, which must happen before the surface is freed. RGB32 also keeps alpha out
    // of later comparisons.
    QImage img = QImage(static_cast<const uchar*>(c->pixels), c->w, c->h, c->pitch, QImage::Format_ARGB32)
                     .convertToFormat(QImage::Format_RGB32);
    SDL_FreeSurface(c);
    return img;
}

// Peak signal-to-noise ratio over red, green and blue; b must be at least as large as a.
double psnr(const QImage& a, const QImage& b)
{
    double se = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                se += double(d) * d;
        }
    const double mse = se / (3.0 * a.width() * a.height());
    // Identical pictures give mse 0 and a fixed 99 in place of an infinite log; mse 65, for
    // example, gives 10 * log10(65025 / 65), about 30 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class TestSurfaceDecoder : public QObject {
    Q_OBJECT
private slots:
    void decodeAtShownSize();
    void exifOrientation_data();
    void exifOrientation();
    void exifParserIsBounded();
    void bmpKeyColour();
    void targets();
    void notPictures_data();
    void notPictures();
    void hostileJpegs_data();
    void hostileJpegs();
    void abandonedDecodeEndsAtOnce();
    void hostileBitmaps_data();
    void hostileBitmaps();
    void stretchedInTheWindowsFormat_data();
    void stretchedInTheWindowsFormat();
    void twoCoresGiveTheSamePicture_data();
    void twoCoresGiveTheSamePicture();
    void reductionMatchesASmoothScale();
    void text();
};

void TestSurfaceDecoder::decodeAtShownSize()
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.jpg");
    QVERIFY(Pictures::save(Pictures::halves(3000, 2000), big, "JPG"));
    // 3000 x 2000 into 922 x 691 is limited by width: 2000 * 922 / 3000 = 614.7, so the picture
    // gets 614 rows.
    Decoded d(decodeSurface(big.toStdString(), Fit::Box, {922, 691}));
    QVERIFY2(d.s, d.error.c_str());
    QCOMPARE(d.size(), QSize(922, 614));
    // Colours stay where they were: red left, blue right.
    QVERIFY(red(d.pixel(100, 300)) > 200 && blue(d.pixel(100, 300)) < 60);
    QVERIFY(blue(d.pixel(800, 300)) > 200 && red(d.pixel(800, 300)) < 60);

    const QString small = dir.filePath("small.bmp");
    QVERIFY(Pictures::save(Pictures::halves(400, 300), small, "BMP"));
    // A picture smaller than the box keeps its own size; it is not enlarged.
    QCOMPARE(Decoded(decodeSurface(small.toStdString(), Fit::Box, {922, 691})).size(), QSize(400, 300));
    // Upper-case extensions are the same picture types.
    QVERIFY(QFile::copy(big, dir.filePath("UP.JPG")));
    QCOMPARE(Decoded(decodeSurface(dir.filePath("UP.JPG").toStdString(), Fit::Box, {922, 691})).size(),
             QSize(922, 614));
}

void TestSurfaceDecoder::exifOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("redAt"); // where the stored left (red) half ends up
    QTest::newRow("1 upright") << 1 << QSize(922, 614) << QPoint(100, 300);
    QTest::newRow("3 upside down") << 3 << QSize(922, 614) << QPoint(800, 300);
    // Orientation 6 makes the picture upright at 2000 x 3000; fitted by height, 2000 * 691 / 3000
    // gives 460 wide, and the stored left half ends up on top.
    QTest::newRow("6 turned clockwise") << 6 << QSize(460, 691) << QPoint(230, 100);
    QTest::newRow("8 turned anticlockwise") << 8 << QSize(460, 691) << QPoint(230, 600);
    // Mirroring swaps left and right without changing the size, so red lands where orientation 3
    // puts it.
    QTest::newRow("2 mirrored") << 2 << QSize(922, 614) << QPoint(800, 300);
}

void TestSurfaceDecoder::exifOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, redAt);
    QTemporaryDir dir;
    const QString path = dir.filePath("phone.jpg");
    QVERIFY(Pictures::saveJpegWithOrientation(Pictures::halves(3000, 2000), path, quint16(orientation)));
    Decoded d(decodeSurface(path.toStdString(), Fit::Box, {922, 691}));
    QVERIFY2(d.s, d.error.c_str());
    QCOMPARE(d.size(), size);
    QVERIFY(red(d.pixel(redAt.x(), redAt.y())) > 200);
    // Tiles and the stretched background come from the upright picture too.
    if (orientation == 6) {
        // Natural size reports the upright 2000 x 3000, not the stored 3000 x 2000.
        QCOMPARE(Decoded(decodeSurface(path.toStdString(), Fit::Natural, {})).size(), QSize(2000, 3000));
        Decoded stretched(decodeSurface(path.toStdString(), Fit::Exact, {800, 600}));
        QCOMPARE(stretched.size(), QSize(800, 600));
        // Stretched to 800 x 600, the turned red half fills the top and the blue half the bottom.
        QVERIFY(red(stretched.pixel(400, 50)) > 200);
        QVERIFY(blue(stretched.pixel(400, 550)) > 200);
    }
}

void TestSurfaceDecoder::exifParserIsBounded()
{
    const uint8_t good[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 6,  0, 0, 0, 0, 0, 0};
    QCOMPARE(orv::exifOrientation(good, sizeof good), 6);
    // Every prefix shorter than 26 bytes must give 1, the value returned when no orientation is
    // found; from 26 bytes on, the 6 may be read.
    for (size_t cut = 0; cut < sizeof good; ++cut)
        QVERIFY(orv::exifOrientation(good, cut) == 1 || cut >= 26);
    uint8_t lying[sizeof good];
    std::memcpy(lying, good, sizeof good);
    lying[15] = 0xff; // 255 entries claimed, none of them the orientation
    lying[17] = 0x13;
    QCOMPARE(orv::exifOrientation(lying, sizeof lying), 1);
    lying[15] = 1;
    lying[17] = 0x12;
    lying[13] = 0xf0; // first IFD far outside
    QCOMPARE(orv::exifOrientation(lying, sizeof lying), 1);
    // A null buffer of length zero also gives 1.
    QCOMPARE(orv::exifOrientation(nullptr, 0), 1);
}

void TestSurfaceDecoder::bmpKeyColour()
{
    // Magenta around a green disc: magenta (the bottom-left colour) is see-through.
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            img.setPixel(x, y, qRgb(0, 160, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("shape.bmp");
    QVERIFY(img.save(path, "BMP"));
    Decoded d(decodeSurface(path.toStdString(), Fit::Box, {922, 691}));
    QVERIFY2(d.s, d.error.c_str());
    // (0, 39) is the bottom-left pixel itself and (5, 5) another magenta pixel; both become fully
    // transparent, while the green disc at (30, 20) stays opaque.
    QCOMPARE(alpha(d.pixel(0, 39)), 0);
    QCOMPARE(alpha(d.pixel(5, 5)), 0);
    QCOMPARE(alpha(d.pixel(30, 20)), 255);
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(d.s, &mode);
    // The surface must use alpha blending, or the cleared pixels would still be drawn.
    QCOMPARE(int(mode), int(SDL_BLENDMODE_BLEND));
    // A background's bitmap is not keyed.
    Decoded bg(decodeSurface(path.toStdString(), Fit::Natural, {}, nullptr, {}, false));
    QCOMPARE(alpha(bg.pixel(0, 39)), 255);

    // The shared rule on raw pixels.
    uint32_t px[4] = {0xff112233u, 0xff445566u, 0x00112233u, 0xff778899u}; // 2x2, bottom-left = px[2]
    // px[0] differs from the bottom-left px[2] only in alpha, yet it is cleared too, so the match
    // compares colour and ignores alpha; a keyed pixel becomes 0 as a whole, not only its alpha.
    keyOutBottomLeft(px, 2, 2, 2);
    QCOMPARE(px[0], 0u);
    QCOMPARE(px[1], 0xff445566u);
    QCOMPARE(px[2], 0u);
    QCOMPARE(px[3], 0xff778899u);
}

void TestSurfaceDecoder::targets()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    QVERIFY(Pictures::save(Pictures::halves(1000, 10), path, "JPG"));
    // Exact stretches to the target even when the aspect differs greatly: 1000 x 10 becomes 1920 x
    // 1080.
    QCOMPARE(Decoded(decodeSurface(path.toStdString(), Fit::Exact, {1920, 1080})).size(), QSize(1920, 1080));
    QCOMPARE(Decoded(decodeSurface(path.toStdString(), Fit::Natural, {})).size(), QSize(1000, 10));
    // A sliver keeps a pixel.
    QVERIFY(Pictures::save(Pictures::halves(5000, 2), path, "JPG"));
    // 5000 x 2 scaled to 922 wide would be 2 * 922 / 5000 = 0.37 rows; the height is held at 1.
    QCOMPARE(Decoded(decodeSurface(path.toStdString(), Fit::Box, {922, 691})).size(), QSize(922, 1));
}

// A stretched background comes in the window's format, whether the JPEG is
// enlarged (a small tile stretched) or reduced.
void TestSurfaceDecoder::stretchedInTheWindowsFormat_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("windowIsRgb888");
    QTest::newRow("96x96 enlarged, RGB888 window") << QSize(96, 96) << true;
    QTest::newRow("96x96 enlarged, ARGB8888 window") << QSize(96, 96) << false;
    QTest::newRow("4000x3000 reduced, RGB888 window") << QSize(4000, 3000) << true;
    // 1920 / 1000 and 1080 / 10 enlarge by 1.92 and by 108, very different factors in the two
    // directions.
    QTest::newRow("1000x10 enlarged unevenly, RGB888 window") << QSize(1000, 10) << true;
}

void TestSurfaceDecoder::stretchedInTheWindowsFormat()
{
    QFETCH(QSize, picture);
    QFETCH(bool, windowIsRgb888);
    QTemporaryDir dir;
    const QString path = dir.filePath("bg.jpg");
    QVERIFY(Pictures::save(Pictures::halves(picture.width(), picture.height()), path, "JPG"));
    DecodeOptions o;
    o.keyBmp = false;
    // The requested format must come back unchanged, with or without alpha.
    o.format = windowIsRgb888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    Decoded d(decodeSurface(path.toStdString(), Fit::Exact, {1920, 1080}, o));
    QVERIFY2(d.s, d.error.c_str());
    QCOMPARE(d.size(), QSize(1920, 1080));
    QCOMPARE(d.s->format->format, o.format);
    // Red on the left and blue on the right show that the halves were neither swapped nor shifted
    // by the stretch.
    QVERIFY(red(d.pixel(200, 540)) > 200 && blue(d.pixel(200, 540)) < 60);
    QVERIFY(blue(d.pixel(1700, 540)) > 200 && red(d.pixel(1700, 540)) < 60);
}

void TestSurfaceDecoder::notPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a picture") << "a.jpg" << QByteArray("this is not a photo");
    QTest::newRow("empty file") << "a.jpg" << QByteArray();
    QTest::newRow("jpeg header only") << "a.jpg" << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    QTest::newRow("bad bmp") << "a.bmp" << QByteArray("BM not really");
    QTest::newRow("png by extension") << "a.png" << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("no extension") << "photo" << QByteArray("x");
}

void TestSurfaceDecoder::notPictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(Pictures::writeBytes(dir.filePath(name), content));
    Decoded d(decodeSurface(dir.filePath(name).toStdString(), Fit::Box, {922, 691}));
    // Each bad file must give no surface and a non-empty error, whatever its extension.
    QVERIFY(!d.s);
    QVERIFY(!d.error.empty());
    // A truncated JPEG still shows what it has (as libjpeg does).
    QVERIFY(Pictures::saveTruncatedJpeg(dir.filePath("cut.jpg")));
    Decoded cut(decodeSurface(dir.filePath("cut.jpg").toStdString(), Fit::Box, {922, 691}));
    // This check fails only when there is neither a surface nor an error; a partial picture and an
    // error are both accepted.
    QVERIFY(cut.s || !cut.error.empty());
}

void TestSurfaceDecoder::hostileJpegs_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("why");
    // Each why is a phrase that the decoder's error text must contain.
    QTest::newRow("30000x30000 progressive") << HostileJpeg::claimsSize(30000, 30000) << "too large";
    QTest::newRow("65000x65000 progressive") << HostileJpeg::claimsSize(65000, 65000) << "too large";
    QTest::newRow("4096x4096, 3000 scans") << HostileJpeg::manyScans(4096, 4096, 3000) << "too many scans";
    QTest::newRow("512x512, 150 scans") << HostileJpeg::manyScans(512, 512, 150) << "too many scans";
    // The album's one rule: what a browser cannot show, this viewer refuses too.
    QImage small(96, 64, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    JpegWriter::Options rule;
    // The same small picture is encoded twice: first with 100 scans, then with arithmetic coding
    // and scans reset to 0.
    rule.restartRows = 0;
    rule.scans = 100;
    QTest::newRow("96x64, 100 scans") << JpegWriter::encode(small, rule) << "the picture has too many scans";
    rule.scans = 0;
    rule.arithmetic = true;
    QTest::newRow("96x64, arithmetic-coded") << JpegWriter::encode(small, rule) << "not every player reads";
}

void TestSurfaceDecoder::hostileJpegs()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, why);
    QVERIFY(!jpeg.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.jpg");
    QVERIFY(Pictures::writeBytes(path, jpeg));
    // 1728 x 972 is the photo box of a 1920 x 1080 screen, as in the layout test.
    Decoded d(decodeSurface(path.toStdString(), Fit::Box, {1728, 972}));
    QVERIFY(!d.s);
    QVERIFY2(QString::fromStdString(d.error).contains(why), d.error.c_str());
    // The same file within its limits decodes.
    if (QByteArray(QTest::currentDataTag()).startsWith("512")) {
        DecodeLimits lenient;
        lenient.jpeg.maxScans = 1000;
        Decoded ok(decodeSurface(path.toStdString(), Fit::Box, {1728, 972}, nullptr, lenient));
        QVERIFY2(ok.s, ok.error.c_str());
        QCOMPARE(ok.size(), QSize(512, 512));
    }
}

void TestSurfaceDecoder::abandonedDecodeEndsAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.jpg");
    QVERIFY(Pictures::writeBytes(path, HostileJpeg::manyScans(2048, 2048, 3000)));
    std::atomic<bool> abandon{false};
    DecodeLimits lenient;
    // The limit is far above the file's 3000 scans, so only the flag can stop this decode.
    lenient.jpeg.maxScans = 100000;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abandon = true;
    });
    Decoded d(decodeSurface(path.toStdString(), Fit::Box, {1728, 972}, &abandon, lenient));
    // The join comes before the checks and before stopper is destroyed, since a std::thread that
    // is still joinable ends the program in its destructor.
    stopper.join();
    QVERIFY(!d.s);
    QVERIFY2(d.error.find("abandoned") != std::string::npos, d.error.c_str());

    // A big photo on two cores: both halves stop.
    const QString big = dir.filePath("big.jpg");
    QVERIFY(Pictures::save(textured(6000, 4000), big, "JPG"));
    DecodeOptions two;
    two.threads = 2;
    two.abandon = &abandon;
    // The flag is still true from the first part, so it must be cleared before the second decode
    // starts.
    abandon = false;
    std::thread stopper2([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        abandon = true;
    });
    // Here the flag travels inside DecodeOptions together with the thread count, not as a separate
    // argument.
    Decoded e(decodeSurface(big.toStdString(), Fit::Box, {1728, 972}, two));
    stopper2.join();
    QVERIFY(!e.s);
    QVERIFY2(e.error.find("abandoned") != std::string::npos, e.error.c_str());
}

void TestSurfaceDecoder::hostileBitmaps_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QSize>("size");
    // An empty why means the file must decode to size; otherwise why is a phrase of the expected
    // error.
    QTest::newRow("15000x15000 RLE8 in 1 kB")
        << HostileBitmap::rle8(15000, 15000) << "(15000 x 15000) is too large" << QSize();
    QTest::newRow("8000x8000 24-bit in 10 kB") << HostileBitmap::make(8000, 8000, 24, 0, QByteArray(10000, 'x'))
                                               << "the file ends before its last row" << QSize();
    QTest::newRow("RLE8 stored top-down")
        << HostileBitmap::make(300, -200, 8, 1, HostileBitmap::runs(4, 2)) << "top-down" << QSize();
    QTest::newRow("300x200 RLE8") << HostileBitmap::rle8(300, 200) << "" << QSize(300, 200);
    QTest::newRow("20x4 RLE4") << HostileBitmap::make(20, 4, 4, 2, QByteArray("\x14\x12\x00\x01", 4)) << ""
                               << QSize(20, 4);
}

void TestSurfaceDecoder::hostileBitmaps()
{
    QFETCH(QByteArray, bmp);
    QFETCH(QString, why);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("img0.bmp");
    QVERIFY(Pictures::writeBytes(path, bmp));
    // Natural fit keeps the bitmap's own size, so size is compared directly.
    Decoded d(decodeSurface(path.toStdString(), Fit::Natural, {}));
    if (!why.isEmpty()) {
        QVERIFY(!d.s);
        QVERIFY2(QString::fromStdString(d.error).contains(why), d.error.c_str());
        return;
    }
    QVERIFY2(d.s, d.error.c_str());
    QCOMPARE(d.size(), size);
    // The bitmap's own budget is the decode's: one byte less refuses it.
    DecodeLimits tight;
    // Four bytes per pixel, one byte short: for 300 x 200 that is 240000 - 1 = 239999 bytes, and
    // the decode must refuse it.
    tight.maxMemory = size_t(size.width()) * size_t(size.height()) * 4 - 1;
    Decoded refused(decodeSurface(path.toStdString(), Fit::Natural, {}, nullptr, tight));
    QVERIFY(!refused.s);
    QVERIFY2(refused.error.find("too large") != std::string::npos, refused.error.c_str());
}

// A big picture's lower half decoded on a second core: the very same pixels.
void TestSurfaceDecoder::twoCoresGiveTheSamePicture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fit");
    QTest::addColumn<bool>("windowFormat");
    QTest::addColumn<int>("split");
    // split is the Split that the two-thread decode must report: Skip for the plainly saved files,
    // Restart for those written with restart markers.
    const int skip = int(Split::Skip), restart = int(Split::Restart);
    QTest::newRow("colour photo, reduced to the box") << "colour" << int(Fit::Box) << false << skip;
    QTest::newRow("into the window's format") << "colour" << int(Fit::Box) << true << skip;
    QTest::newRow("grey photo") << "grey" << int(Fit::Box) << false << skip;
    QTest::newRow("turned by EXIF") << "turned" << int(Fit::Box) << false << skip;
    QTest::newRow("own size (tiles)") << "colour" << int(Fit::Natural) << false << skip;
    QTest::newRow("stretched to the screen") << "colour" << int(Fit::Exact) << false << skip;
    QTest::newRow("restart markers every row, reduced") << "rows" << int(Fit::Box) << false << restart;
    QTest::newRow("restart markers every row, own size") << "rows" << int(Fit::Natural) << false << restart;
    QTest::newRow("restart markers every 7 blocks") << "7 blocks" << int(Fit::Box) << false << restart;
    QTest::newRow("restart markers, 4:4:4") << "4:4:4" << int(Fit::Box) << true << restart;
    QTest::newRow("restart markers, grey") << "grey rows" << int(Fit::Natural) << false << restart;
}

void TestSurfaceDecoder::twoCoresGiveTheSamePicture()
{
    QFETCH(QString, kind);
    QFETCH(int, fit);
    QFETCH(bool, windowFormat);
    QFETCH(int, split);
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    // Kinds starting with grey use a grey source picture.
    const QImage img = textured(2400, 1800, kind.startsWith("grey"));
    // turned is saved with orientation 6; Restart kinds go through JpegWriter with their own
    // options; the rest are saved plainly.
    if (kind == "turned") {
        QVERIFY(Pictures::saveJpegWithOrientation(img, path, 6));
    } else if (Split(split) == Split::Restart) {
        JpegWriter::Options c;
        c.grey = kind == "grey rows";
        // Only 4:4:4 turns chroma subsampling off.
        c.subsampled = kind != "4:4:4";
        if (kind == "7 blocks") {
            // Markers are placed by blocks instead of by rows: restartRows 0 and restartBlocks 7.
            c.restartRows = 0;
            c.restartBlocks = 7;
        }
        QVERIFY(Pictures::writeBytes(path, JpegWriter::encode(img, c)));
    } else {
        QVERIFY(Pictures::save(img, path, "JPG"));
    }
    DecodeOptions one;
    one.format = windowFormat ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    DecodeOptions two = one;
    two.threads = 2;
    // Exact is stretched to a full 1920 x 1080 screen; the other fits get 922 x 691.
    const Size size = Fit(fit) == Fit::Exact ? Size{1920, 1080} : Size{922, 691};
    Decoded a(decodeSurface(path.toStdString(), Fit(fit), size, one));
    const DecodedSurface halves = decodeSurface(path.toStdString(), Fit(fit), size, two);
    QCOMPARE(int(halves.split), split);
    // The DecodedSurface is kept apart so its split can be checked before b takes over the
    // surface.
    Decoded b(halves);
    QVERIFY2(a.s && b.s, (a.error + b.error).c_str());
    QCOMPARE(b.s->format->format, one.format);
    QCOMPARE(b.size(), a.size());
    // One thread and two threads must give pixel-identical pictures, not merely similar ones.
    QCOMPARE(toQImage(b.s), toQImage(a.s));
}

// The reduction after the DCT scaling looks like a careful scale of the
// whole picture, not like dropped rows and columns.
void TestSurfaceDecoder::reductionMatchesASmoothScale()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const QImage img = textured(3000, 2000);
    QVERIFY(Pictures::save(img, path, "JPG"));
    Decoded d(decodeSurface(path.toStdString(), Fit::Box, {922, 691}));
    QVERIFY2(d.s, d.error.c_str());
    QCOMPARE(d.size(), QSize(922, 614));
    // Qt's smooth scale of the source, at the same 922 x 614, is the reference.
    const QImage want = img.scaled(922, 614, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double db = psnr(toQImage(d.s), want);
    qInfo("PSNR against Qt's smooth scale of the original: %.1f dB", db);
    // The measured value is printed, so a result close to the 25 dB mark can be seen.
    QVERIFY2(db > 25, qPrintable(QString::number(db)));
}

void TestSurfaceDecoder::text()
{
    TextRenderer font;
    QVERIFY(font.ok());
    // The web address fits its 112-pixel label, the hint and label texts theirs.
    QVERIFY(font.width("quillmont.example", 11) <= 112);
    QVERIFY(font.width("www.quillmont.example", 11) > 112); // why the address is short
    QVERIFY(font.width("Press Escape to Exit", 11) <= 129);
    SDL_Surface* s = font.render("Loading... The Show starts in moments...", 29);
    QVERIFY(s);
    // At size 29 the loading line must be wider than 400 px and narrower than 785 px, and between
    // 29 and 39 px tall.
    QVERIFY(s->w > 400 && s->w < 785);
    QVERIFY(s->h >= 29 && s->h < 40);
    // Counts pixels more than half opaque; over 500 shows that glyphs were drawn, not just an
    // empty surface of the right size.
    int inked = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            inked +=
                alpha(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch)[x]) > 128;
    QVERIFY(inked > 500);
    SDL_FreeSurface(s);
    // An empty string renders no surface.
    QVERIFY(!font.render("", 11));
}

QTEST_APPLESS_MAIN(TestSurfaceDecoder)
#include "tst_surfacedecoder.moc"
