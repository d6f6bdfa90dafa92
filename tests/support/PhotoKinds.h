#pragma once
// Photos of every kind people bring, made at test time with Debian's tools
// (heif-enc, cwebp, ImageMagick's convert, libheif for a turned HEIC and
// libjpeg for JPEGs of many scans or the largest size, Qt): each shows,
// upright, a left half in kLeft and a right half in kRight, and each has a
// size of its own (Kind::size: kind i is sizeOf(i), but for the largest),
// so a screen can tell which one it shows and whether it stands upright. A
// kind whose tool is missing is made as nothing and says why.

#include <QBuffer>
#include <QColor>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTransform>
#include <QVector>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <libheif/heif.h>

#include "JpegWriter.h"
#include "Pictures.h"

namespace PhotoKinds {

// Saturated enough that Display P3 stores them visibly otherwise.
inline const QColor kLeft(225, 35, 25);
inline const QColor kRight(25, 70, 225);

struct Kind {
    QString name;          // what it is, for a test row
    QString file;          // its file name
    bool copied = false;   // the album carries it byte for byte
    bool whiteTop = false; // its top quarter is transparent: white in the album
    QString skip;          // why it could not be made; empty when made
    QSize size;            // upright: sizeOf(its index), but for the largest
};

// Kind i's upright size: wider than high, its own width.
inline QSize sizeOf(int index)
{
    return QSize(96 + 8 * index, 64);
}

inline QImage drawn(QSize s, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(s, format);
    img.fill(kRight);
    QPainter p(&img);
    p.fillRect(0, 0, s.width() / 2, s.height(), kLeft);
    return img;
}

inline QImage upright(int index, QImage::Format format = QImage::Format_RGB32)
{
    return drawn(sizeOf(index), format);
}

// Where to look in a picture of kind index shown at r: the middle of each
// half below the top quarter, and the middle of the top quarter.
inline QPoint leftSpot(const QRect& r)
{
    return QPoint(r.x() + r.width() / 4, r.y() + r.height() * 5 / 8);
}
inline QPoint rightSpot(const QRect& r)
{
    return QPoint(r.x() + r.width() * 3 / 4, r.y() + r.height() * 5 / 8);
}
inline QPoint topSpot(const QRect& r)
{
    return QPoint(r.x() + r.width() / 2, r.y() + r.height() / 8);
}

inline bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Empty when the picture shows kind k upright at r, in its colours; else what
// is wrong.
inline QString check(const QImage& shown, const QRect& r, const Kind& k, int tolerance = 12)
{
    const auto at = [&](QPoint p) { return QColor(shown.pixel(p)); };
    const auto name = [](QColor c) { return QString("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); };
    if (!shown.rect().contains(r))
        return QString("%1: the picture (%2 x %3) does not hold %4 x %5 at %6,%7")
            .arg(k.name)
            .arg(shown.width())
            .arg(shown.height())
            .arg(r.width())
            .arg(r.height())
            .arg(r.x())
            .arg(r.y());
    QStringList faults;
    if (!near(at(leftSpot(r)), kLeft, tolerance))
        faults << "left " + name(at(leftSpot(r)));
    if (!near(at(rightSpot(r)), kRight, tolerance))
        faults << "right " + name(at(rightSpot(r)));
    if (k.whiteTop && !near(at(topSpot(r)), Qt::white, tolerance))
        faults << "top " + name(at(topSpot(r)));
    return faults.isEmpty() ? QString()
                            : QString("%1 shows %2 (wanted left %3, right %4)")
                                  .arg(k.name, faults.join(", "), name(kLeft), name(kRight));
}

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + " failed: " + QString::fromLocal8Bit(p.readAll()).right(500);
    return QString();
}

// A picture as libheif takes it to encode: 8-bit RGB. The caller
// releases it.
inline heif_image* heifImageOf(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return image;
}

// A HEIC whose pixels are stored turned, with the rotation that stands it
// upright in the file (irot), as phones write portrait photos.
inline QString writeTurnedHeic(const QImage& stored, const QString& path)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_error e = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    if (e.code != heif_error_Ok) {
        heif_context_free(ctx);
        return QString("no HEVC encoder: %1").arg(e.message);
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = heifImageOf(stored);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    e = heif_context_encode_image(ctx, image, encoder, options, nullptr);
    if (e.code == heif_error_Ok)
        e = heif_context_write_to_file(ctx, QFile::encodeName(path).constData());
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(ctx);
    return e.code == heif_error_Ok ? QString() : QString("libheif: %1").arg(e.message);
}

// Makes every kind in folder (ending in "/").
inline QVector<Kind> make(const QString& folder)
{
    QDir().mkpath(folder);
    const auto tool = [](const char* name) { return QStandardPaths::findExecutable(name); };
    const QString heifEnc = tool("heif-enc"), cwebp = tool("cwebp"), convert = tool("convert");
    QVector<Kind> kinds;
    const auto add = [&](const QString& name, const QString& file, bool copied,
                         const std::function<QString(int, const QString&)>& makeIt) {
        Kind k{name, file, copied, false, QString(), sizeOf(int(kinds.size()))};
        k.skip = makeIt(int(kinds.size()), folder + file);
        kinds << k;
    };
    const auto png = [&](int i) {
        const QString p = folder + QString("source-%1.png").arg(i);
        upright(i).save(p);
        return p;
    };
    const auto needs = [](const QString& program, const char* name, const QString& package) {
        return program.isEmpty() ? QString("%1 is not installed (%2; scripts/deps installs it)").arg(name, package)
                                 : QString();
    };
    const auto turned = [](const QImage& img) { return img.transformed(QTransform().rotate(-90)); };

    add("JPEG", "plain.jpg", true,
        [&](int i, const QString& f) { return upright(i).save(f, "JPG", 95) ? QString() : QString("cannot write"); });
    add("JPEG turned by EXIF", "exif6.jpg", true, [&](int i, const QString& f) {
        return Pictures::saveJpegWithOrientation(turned(upright(i)), f, 6) ? QString() : QString("cannot write");
    });
    add("bitmap", "plain.bmp", true, [&](int i, const QString& f) {
        // A black corner: its key colour, see-through in the album.
        QImage img = upright(i);
        img.setPixelColor(0, img.height() - 1, Qt::black);
        return img.save(f, "BMP") ? QString() : QString("cannot write");
    });
    add("HEIC", "plain.heic", false, [&](int i, const QString& f) {
        const QString why = needs(heifEnc, "heif-enc", "libheif-examples");
        return why.isEmpty() ? run(heifEnc, {"-q", "90", "-o", f, png(i)}) : why;
    });
    add("HEIC turned by its rotation", "turned.heic", false,
        [&](int i, const QString& f) { return writeTurnedHeic(turned(upright(i)), f); });
    add("AVIF", "plain.avif", false, [&](int i, const QString& f) {
        const QString why = needs(heifEnc, "heif-enc", "libheif-examples");
        return why.isEmpty() ? run(heifEnc, {"-A", "-q", "90", "-o", f, png(i)}) : why;
    });
    add("PNG with transparency", "alpha.png", false, [&](int i, const QString& f) {
        QImage img = upright(i, QImage::Format_ARGB32);
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, img.width(), img.height() / 4, Qt::transparent);
        p.end();
        return img.save(f) ? QString() : QString("cannot write");
    });
    kinds.last().whiteTop = true;
    add("16-bit PNG", "deep.png", false, [&](int i, const QString& f) {
        const QString why = needs(convert, "convert", "imagemagick");
        return why.isEmpty() ? run(convert, {png(i), "-depth", "16", "PNG48:" + f}) : why;
    });
    add("1-bit palette PNG", "palette.png", false, [&](int i, const QString& f) {
        const QString why = needs(convert, "convert", "imagemagick");
        return why.isEmpty()
                   ? run(convert, {png(i), "-define", "png:bit-depth=1", "-define", "png:color-type=3", "PNG8:" + f})
                   : why;
    });
    add("PNG named .jpg", "png-named.jpg", false,
        [&](int i, const QString& f) { return upright(i).save(f, "PNG") ? QString() : QString("cannot write"); });
    add("WebP", "lossy.webp", false, [&](int i, const QString& f) {
        const QString why = needs(cwebp, "cwebp", "webp");
        return why.isEmpty() ? run(cwebp, {"-quiet", "-q", "90", png(i), "-o", f}) : why;
    });
    add("lossless WebP", "lossless.webp", false, [&](int i, const QString& f) {
        const QString why = needs(cwebp, "cwebp", "webp");
        return why.isEmpty() ? run(cwebp, {"-quiet", "-lossless", png(i), "-o", f}) : why;
    });
    add("TIFF", "plain.tiff", false, [&](int i, const QString& f) {
        const QString why = needs(convert, "convert", "imagemagick");
        return why.isEmpty() ? run(convert, {png(i), "TIFF:" + f}) : why;
    });
    add("GIF", "plain.gif", false, [&](int i, const QString& f) {
        const QString why = needs(convert, "convert", "imagemagick");
        return why.isEmpty() ? run(convert, {png(i), "GIF:" + f}) : why;
    });
    add("Display P3 JPEG", "p3.jpg", false, [&](int i, const QString& f) {
        // The same colours, written in Display P3 with its profile.
        QImage img = upright(i);
        img.setColorSpace(QColorSpace::SRgb);
        img.convertToColorSpace(QColorSpace::DisplayP3);
        return img.save(f, "JPG", 95) ? QString() : QString("cannot write");
    });
    add("CMYK JPEG", "cmyk.jpg", false, [&](int i, const QString& f) {
        const QString why = needs(convert, "convert", "imagemagick");
        return why.isEmpty() ? run(convert, {png(i), "-colorspace", "CMYK", "-quality", "95", "JPEG:" + f}) : why;
    });
    const auto writeJpeg = [](const QImage& picture, const QString& f, const JpegWriter::Options& o) {
        QFile file(f);
        const QByteArray jpeg = JpegWriter::encode(picture, o);
        return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() ? QString() : QString("cannot write");
    };
    // Progressive JPEGs in as many scans as some web tools write: Chromium
    // shows none of 100 scans or more, so from there on the album gets one
    // written anew.
    for (const int scans : {99, 100, 101, 190, 946}) {
        add(QString("progressive JPEG in %1 scans").arg(scans), QString("scans%1.jpg").arg(scans), scans < 100,
            [&](int i, const QString& f) {
                JpegWriter::Options o;
                o.restartRows = 0;
                o.scans = scans;
                return writeJpeg(upright(i), f, o);
            });
    }
    // Firefox shows no arithmetic-coded JPEG.
    add("arithmetic-coded JPEG", "arithmetic.jpg", false, [&](int i, const QString& f) {
        JpegWriter::Options o;
        o.restartRows = 0;
        o.arithmetic = true;
        return writeJpeg(upright(i), f, o);
    });
    // The largest JPEGs every player shows as they are: every pixel, and the
    // widest side.
    for (const QSize large : {QSize(8192, 8192), QSize(65500, 1024)}) {
        add(QString("JPEG of %1 x %2").arg(large.width()).arg(large.height()),
            QString("large%1.jpg").arg(large.width()), true, [&](int, const QString& f) {
                JpegWriter::Options o;
                o.restartRows = 0;
                return writeJpeg(drawn(large), f, o);
            });
        kinds.last().size = large;
    }
    return kinds;
}

} // namespace PhotoKinds
