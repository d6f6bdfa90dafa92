/*
 * Checks HEIF decoding against libheif's own conversion to RGB, and counts how often a file is
 * parsed. Each data row writes a HEIF file with HeifWriter, giving a matrix, range and
 * orientation. The row skips when no HEVC encoder is there. PictureReader's result must then match
 * a reference built by libheif: the same size, a natural size with the sides swapped for turned
 * orientations, and channels within a small tolerance. A wrapper around libheif's file reader
 * bumps a shared counter. This lets parsedOncePerDecode confirm that a read, a thumbnail read and
 * a conversion each parse the file once.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>

#include <libheif/heif.h>

#include "HeifWriter.h"
#include "album/BoxShrink.h"
#include "album/HeifFile.h"
#include "album/PhotoCheck.h"
#include "album/PhotoConverter.h"
#include "album/PictureReader.h"
#include "common/PhotoFit.h"

// Every parse of a HEIF file goes through libheif's reader: counted here
// (the test links with --wrap for it).
namespace {
// Reset to zero before each measured call and read right after it. It is atomic so parses made on
// any thread are counted without a race.
std::atomic<int> parses{0};
}
// The linker resolves this name to libheif's own reader, so libheifReference can call it and not
// add to the counter.
extern "C" heif_error __real_heif_context_read_from_file(heif_context*, const char*, const heif_reading_options*);
extern "C" heif_error __wrap_heif_context_read_from_file(heif_context* context, const char* path,
                                                         const heif_reading_options* options)
{
    ++parses;
    return __real_heif_context_read_from_file(context, path, options);
}

namespace {

// Colours, edges and a gradient, so a wrong matrix, range, turn or
// subsampling shows.
QImage testPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Gives a band from 0 to 3 across the width, e.g. w = 96, x = 95 gives 380 / 96 = 3.
            // The max(1, w - 1) below keeps a one-pixel width from dividing by zero.
            const int band = x * 4 / w;
            const QRgb solid[] = {qRgb(220, 30, 40), qRgb(20, 190, 60), qRgb(30, 40, 230), qRgb(240, 240, 240)};
            img.setPixel(x, y, y < h / 2 ? solid[band] : qRgb(x * 255 / std::max(1, w - 1), y * 255 / h, 128));
        }
    return img;
}

// The picture as libheif turns it to RGB itself, brought to shown the way
// the reader brings a picture down: the reader before it decoded YCbCr.
QImage libheifReference(const QString& path, const QSize& box)
{
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* decoded = nullptr;
    QImage out;
    // The chain stops at the first failure and leaves out null, while the releases below still
    // free whatever was allocated.
    if (__real_heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
               == heif_error_Ok) {
        int stride = 0;
        const uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // This QImage only points at libheif's plane, so copy() is needed before
        // heif_image_release frees it.
        out = QImage(pixels, heif_image_get_width(decoded, heif_channel_interleaved),
                     heif_image_get_height(decoded, heif_channel_interleaved), stride, QImage::Format_RGB888)
                  .copy();
    }
    if (decoded)
        heif_image_release(decoded);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    // An empty box means the whole picture, returned at its natural size.
    if (out.isNull() || box.isEmpty())
        return out;
    const orv::Rect fit = orv::fitPhoto({out.width(), out.height()}, {box.width(), box.height()});
    const QSize shown(fit.w, fit.h);
    // k is the whole-number factor both sides can shrink by. For example, a 400 x 300 picture
    // shown at 100 x 75 gives k = min(4, 4) = 4: a box shrink by 4, then a smooth scale to the
    // exact shown size. When k < 2, only the smooth scale runs.
    const int k = std::min(out.width() / shown.width(), out.height() / shown.height());
    if (k >= 2) {
        BoxShrink boxes(out.width(), out.height(), k);
        for (int y = 0; y < out.height(); ++y)
            boxes.add(out.constScanLine(y));
        out = boxes.take();
    }
    return out.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// HEIF pictures decoded as YCbCr and turned to RGB a few rows at a time:
// the same pictures as libheif's own turn to RGB gave, parsed once.
class TestHeifFile : public QObject {
    Q_OBJECT
private slots:
    void sameAsLibheif_data();
    void sameAsLibheif();
    void parsedOncePerDecode();

private:
    QTemporaryDir dir_;
};

void TestHeifFile::sameAsLibheif_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("matrix");
    QTest::addColumn<bool>("fullRange");
    QTest::addColumn<QSize>("box"); // empty: whole
    const QSize whole;
    QTest::newRow("whole, JPEG's matrix") << QSize(96, 64) << 1 << 6 << true << whole;
    QTest::newRow("whole, BT.709 limited range") << QSize(96, 64) << 1 << 1 << false << whole;
    QTest::newRow("whole, BT.2020, turned a quarter") << QSize(80, 48) << 6 << 9 << true << whole;
    QTest::newRow("odd sides, upside down") << QSize(101, 77) << 3 << 6 << true << whole;
    QTest::newRow("odd sides, mirrored and turned") << QSize(53, 35) << 5 << 6 << false << whole;
    QTest::newRow("shown at a quarter") << QSize(400, 300) << 1 << 6 << true << QSize(100, 75);
    QTest::newRow("odd sides shown small, turned") << QSize(203, 151) << 8 << 1 << false << QSize(50, 50);
    QTest::newRow("shown small, turned, BT.709 limited range") << QSize(200, 150) << 8 << 1 << false << QSize(60, 60);
    QTest::newRow("shown at a little less") << QSize(160, 120) << 1 << 6 << true << QSize(150, 150);
}

void TestHeifFile::sameAsLibheif()
{
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QFETCH(int, matrix);
    QFETCH(bool, fullRange);
    QFETCH(QSize, box);
    // Named by the row's tag, so each row writes its own file in the shared folder.
    const QString path = dir_.filePath(QString("%1.heic").arg(QTest::currentDataTag()));
    heif_color_profile_nclx* colours = heif_nclx_color_profile_alloc();
    colours->matrix_coefficients = heif_matrix_coefficients(matrix);
    colours->full_range_flag = fullRange;
    const QString why =
        HeifWriter::write(path, testPicture(size.width(), size.height()), QImage(), 0, orientation, 90, colours);
    heif_nclx_color_profile_free(colours);
    // A missing encoder skips the row instead of failing it.
    if (!why.isEmpty())
        QSKIP(qPrintable("no HEVC encoder: " + why));
    const QImage reference = libheifReference(path, box);
    QVERIFY(!reference.isNull());
    PictureRequest request;
    request.path = path;
    request.box = box;
    const DecodedPicture read = PictureReader::read(request);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.image.size(), reference.size());
    // Orientations 5 to 8 swap width and height, so the upright natural size is the written size
    // transposed.
    const bool turned = orientation >= 5;
    QCOMPARE(read.natural, turned ? size.transposed() : size);
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = read.image.pixel(x, y), b = reference.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, d);
            sum += d;
        }
    // Rounding of the matrix apart, the same pixels.
    const double mean = sum / (reference.width() * reference.height());
    QVERIFY2(worst <= 4 && mean < 1.0,
             qPrintable(QString("channels differ by %1 at most, %2 on average").arg(worst).arg(mean)));
}

void TestHeifFile::parsedOncePerDecode()
{
    const QString path = dir_.filePath("once.heic");
    // Display P3: no JPEG as the file stores it, so the conversion goes
    // through RGB.
    heif_color_profile_nclx* colours = heif_nclx_color_profile_alloc();
    colours->color_primaries = heif_color_primaries_SMPTE_EG_432_1;
    const QString why = HeifWriter::write(path, testPicture(128, 96), testPicture(128, 96), 64, 1, 90, colours);
    heif_nclx_color_profile_free(colours);
    if (!why.isEmpty())
        QSKIP(qPrintable("no HEVC encoder: " + why));

    // Each reset makes the count that follows cover just one call.
    parses = 0;
    QVERIFY(PictureReader::read({path, QSize(300, 300)}).error.isEmpty());
    QCOMPARE(parses.load(), 1);
    parses = 0;
    // Reading the stored thumbnail, which is another image in the same file, must still cost only
    // one parse.
    QVERIFY(PictureReader::read({path, QSize(60, 60)}).error.isEmpty()); // the stored thumbnail
    QCOMPARE(parses.load(), 1);
    // Runs before the reset, so its own parse is not counted against the conversion that follows.
    PhotoCheck::of(path); // the look a compile makes first, kept
    parses = 0;
    const ConvertedPhoto converted = PhotoConverter::convert(path, true);
    QVERIFY2(converted.error.isEmpty(), qPrintable(converted.error));
    QVERIFY(QImage::fromData(converted.jpeg).size() == QSize(128, 96));
    QCOMPARE(parses.load(), 1);
}

QTEST_GUILESS_MAIN(TestHeifFile)
#include "tst_heiffile.moc"
