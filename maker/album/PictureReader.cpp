#include "album/PictureReader.h"

#include "album/BoxShrink.h"
#include "album/DecodeBudget.h"
#include "album/HeifFile.h"
#include "album/PhotoCheck.h"
#include "common/BitmapHeader.h"
#include "common/ColorKey.h"
#include "common/JpegRisk.h"
#include "common/JpegShowRule.h"
#include "common/PhotoFit.h"
#include "project/NativeFile.h"
#include "project/NativePath.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// A bitmap's bottom-left colour is see-through, so the background shows
// around a shaped picture, as in the album.
void keyOutBottomLeft(QImage& image)
{
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_ARGB32);
    orv::keyOutBottomLeft(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                          size_t(image.bytesPerLine() / 4));
}

bool startsWith(const QByteArray& head, int at, const char* text)
{
    return head.mid(at, qsizetype(qstrlen(text))) == text;
}

// Whether converting from space to sRGB would change anything one can see:
// an sRGB profile of another maker, or none at all, changes nothing.
bool looksLikeSrgb(const QColorSpace& space)
{
    if (!space.isValid() || space == QColorSpace::SRgb)
        return true;
    const QColorTransform toSrgb = space.transformationToColorSpace(QColorSpace::SRgb);
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const QRgb c = toSrgb.map(qRgb(r, g, b));
                if (std::abs(qRed(c) - r) > 2 || std::abs(qGreen(c) - g) > 2 || std::abs(qBlue(c) - b) > 2)
                    return false;
            }
    return true;
}

// Three bytes a pixel turned to sRGB a few rows at a time, in place: a
// second copy of a 48-megapixel picture would take another 200 MB.
void toSrgbInBands(QImage& image, const QColorSpace& space)
{
    const QColorTransform transform = space.transformationToColorSpace(QColorSpace::SRgb);
    constexpr int kRows = 64;
    image.bits(); // its own pixels, written below
    for (int top = 0; top < image.height(); top += kRows) {
        const int rows = std::min(kRows, image.height() - top);
        QImage band = QImage(image.constScanLine(top), image.width(), rows, image.bytesPerLine(), QImage::Format_RGB888)
                          .convertToFormat(QImage::Format_RGB32);
        band.applyColorTransform(transform);
        band.convertTo(QImage::Format_RGB888);
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.scanLine(top + y), band.constScanLine(y), size_t(image.width()) * 3);
    }
    image.setColorSpace(QColorSpace::SRgb);
}

// Three bytes a pixel brought down by whole boxes of pixels (their mean)
// to no less than shown, before the smooth scaling to shown: that scaling
// would first copy the whole picture at four bytes a pixel.
void shrinkByBoxes(QImage& image, const QSize& shown)
{
    const int k = std::min(image.width() / shown.width(), image.height() / shown.height());
    if (image.format() != QImage::Format_RGB888 || k < 2)
        return;
    BoxShrink boxes(image.width(), image.height(), k);
    for (int y = 0; y < image.height(); ++y)
        boxes.add(image.constScanLine(y));
    QImage small = boxes.take();
    small.setColorSpace(image.colorSpace());
    image = std::move(small);
}

// The picture's colours in sRGB, which every screen and player of the
// album assumes.
void toSrgb(QImage& image)
{
    const QColorSpace space = image.colorSpace();
    if (looksLikeSrgb(space))
        return;
    switch (image.format()) {
    case QImage::Format_RGB888: toSrgbInBands(image, space); return;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64: break;
    default:
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    }
    image.convertToColorSpace(QColorSpace::SRgb);
}

// Eight bits a channel in a format every later step takes: RGB32, RGB888
// or grey as decoded, anything else as RGB32 (ARGB32 with transparency).
void toEightBits(QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8: return;
    default: break;
    }
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Transparent parts on white: a JPEG has none, and the album's photo is one.
void flatten(QImage& image)
{
    if (!image.hasAlphaChannel())
        return;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    flat.setColorSpace(image.colorSpace());
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = std::move(flat);
}

QSize uprightOf(QImageReader& reader)
{
    const QSize raw = reader.size();
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? raw.transposed() : raw;
}

QString tooLarge(const QSize& size)
{
    return QStringLiteral("the picture (%1 x %2) is too large: it needs more memory than one picture may take")
        .arg(size.width())
        .arg(size.height());
}

// Qt's readers take up to twice the budget: a 16-bit picture is decoded at
// eight bytes a pixel before it comes down to four.
constexpr int kQtAllocationLimitMb = int((PictureReader::kMaxDecodedBytes * 2) >> 20);

} // namespace

const char* PictureReader::formatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Bitmap: return "bmp";
    case PictureFormat::Png: return "png";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::WebP: return "webp";
    case PictureFormat::Tiff: return "tiff";
    case PictureFormat::Heif: return "heif";
    case PictureFormat::Avif: return "avif";
    case PictureFormat::None: break;
    }
    return "";
}

PictureFormat PictureReader::formatOf(const QByteArray& head)
{
    if (startsWith(head, 0, "\xff\xd8\xff"))
        return PictureFormat::Jpeg;
    if (startsWith(head, 0, "BM"))
        return PictureFormat::Bitmap;
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n"))
        return PictureFormat::Png;
    if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a"))
        return PictureFormat::Gif;
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
        return PictureFormat::WebP;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return PictureFormat::Tiff;
    if (startsWith(head, 4, "ftyp") && head.size() >= 16) {
        // The brands the file declares: its major one and the compatible ones.
        const qint64 boxSize =
            qint64(uchar(head[0])) << 24 | uchar(head[1]) << 16 | uchar(head[2]) << 8 | uchar(head[3]);
        const qsizetype end = qsizetype(std::min<qint64>(boxSize, head.size()));
        bool heif = false, avif = false;
        for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
            const QByteArray brand = head.mid(at, 4);
            avif = avif || brand == "avif" || brand == "avis";
            heif = heif || brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc"
                   || brand == "hevx" || brand == "mif1" || brand == "msf1";
        }
        if (avif)
            return PictureFormat::Avif;
        if (heif)
            return PictureFormat::Heif;
    }
    return PictureFormat::None;
}

PictureFormat PictureReader::formatOf(const QString& path)
{
    QFile f;
    return NativeFile::open(f, path) ? formatOf(f.read(64)) : PictureFormat::None;
}

PictureHeader PictureReader::inspect(const QString& path)
{
    return inspect(path, nullptr);
}

PictureHeader PictureReader::headerOf(const HeifFile& heif, PictureFormat format)
{
    PictureHeader h;
    h.format = format;
    h.refusal = heif.error();
    h.size = heif.size();
    h.fullChroma = false;
    return h;
}

PictureHeader PictureReader::inspect(const QString& path, std::unique_ptr<HeifFile>* opened)
{
    PictureHeader h;
    struct stat st;
    if (::stat(NativePath::encode(path).constData(), &st) != 0) {
        h.refusal = QStringLiteral("the file is missing");
        return h;
    }
    if (!S_ISREG(st.st_mode)) {
        h.refusal = QStringLiteral("it is not a file");
        return h;
    }
    if (st.st_size == 0) {
        h.refusal = QStringLiteral("the file is empty");
        return h;
    }
    QFile file;
    QString why;
    if (!NativeFile::open(file, path, &why)) {
        h.refusal = QStringLiteral("it cannot be read: %1").arg(why);
        return h;
    }
    h.format = formatOf(file.read(64));
    file.close();
    const std::string native = NativePath::encode(path).toStdString();
    switch (h.format) {
    case PictureFormat::None:
        h.refusal = QStringLiteral("it is no picture Orvella reads (JPEG, bitmap, HEIC, AVIF, PNG, WebP, TIFF or GIF)");
        return h;
    case PictureFormat::Heif:
    case PictureFormat::Avif: {
        auto heif = std::make_unique<HeifFile>(path, kMaxDecodedBytes);
        h = headerOf(*heif, h.format);
        if (opened)
            *opened = std::move(heif);
        return h;
    }
    case PictureFormat::Jpeg: {
        // One walk over the markers tells it all. Too large or too slow
        // first: such a file is not read to its end.
        const orv::JpegShape shape = orv::jpegShape(native);
        h.refusal = QString::fromStdString(orv::jpegDecodeRisk(shape));
        if (!h.refusal.isEmpty())
            return h;
        if (shape.width <= 0 || shape.height <= 0 || shape.scans == 0) {
            h.refusal = QStringLiteral("the JPEG is damaged");
            return h;
        }
        // Four components are CMYK, which the album's players each show
        // their own way. Beyond the players' one rule (too many scans for a
        // browser, say) it is written anew as well.
        const QByteArray icc = QByteArray::fromStdString(shape.icc);
        h.playersShowAsIs = (shape.components == 1 || shape.components == 3)
                            && (icc.isEmpty() || looksLikeSrgb(QColorSpace::fromIccProfile(icc)))
                            && orv::jpegShowRefusal(shape, quint64(st.st_size)).empty();
        h.fullChroma = !shape.subsampled;
        break;
    }
    case PictureFormat::Bitmap:
        h.refusal = QString::fromStdString(orv::bitmapDecodeRisk(native));
        // The Linux viewer reads any picture file whole, no larger than a
        // JPEG may be.
        h.playersShowAsIs = quint64(st.st_size) <= orv::kJpegShowLimits.maxFileBytes;
        break;
    case PictureFormat::WebP: {
        // Lossy WebP stores its colours at half resolution ("VP8 "),
        // lossless at full ("VP8L"), either maybe behind a "VP8X" header.
        QFile f;
        const QByteArray head = NativeFile::open(f, path) ? f.read(4096) : QByteArray();
        h.fullChroma = !head.contains("VP8 ");
        break;
    }
    default: break;
    }
    if (h.refusal.isEmpty()) {
        NativeFile::open(file, path);
        QImageReader reader(&file, formatName(h.format));
        reader.setAutoTransform(true);
        h.size = uprightOf(reader);
        if (!h.size.isValid() || h.size.isEmpty())
            h.refusal = QStringLiteral("the picture is damaged: %1").arg(reader.errorString());
        else if (qint64(h.size.width()) * h.size.height() * 4 > kMaxDecodedBytes)
            h.refusal = tooLarge(h.size);
    }
    // No player shows what the maker refuses.
    if (!h.refusal.isEmpty())
        h.playersShowAsIs = false;
    return h;
}

DecodedPicture PictureReader::read(const PictureRequest& request)
{
    // A HEIF file is parsed once: the look at it is kept for the decode.
    std::unique_ptr<HeifFile> heif;
    const PictureHeader head = inspect(request.path, &heif);
    return read(request, head, heif.get());
}

DecodedPicture PictureReader::read(const PictureRequest& request, const HeifFile& heif, PictureFormat format)
{
    return read(request, headerOf(heif, format), &heif);
}

DecodedPicture PictureReader::read(const PictureRequest& request, const PictureHeader& head, const HeifFile* heif)
{
    DecodedPicture out;
    out.format = head.format;
    out.fullChroma = head.fullChroma;
    if (!head.refusal.isEmpty()) {
        out.error = head.refusal;
        return out;
    }
    const QSize upright = head.size;
    const bool keyed = head.format == PictureFormat::Bitmap && request.keyBitmap;
    // Large photos are decoded (or brought) down to the size they are
    // shown; a keyed bitmap is decoded whole so its key colour stays exact.
    QSize shown;
    if (!keyed && !request.box.isEmpty()) {
        const orv::Rect fit =
            orv::fitPhoto({upright.width(), upright.height()}, {request.box.width(), request.box.height()});
        if (fit.w > 0 && fit.h > 0 && fit.w < upright.width() && fit.h <= upright.height())
            shown = QSize(fit.w, fit.h);
    }

    QImage image;
    QString why;
    // What is decoded is taken from the budget all large decodes share, until
    // the picture is what the caller asked for.
    DecodeBudget::Hold budget;
    const auto reserve = [&](const QSize& decoded) {
        if (!request.reserved)
            budget = DecodeBudget::shared().reserve(qint64(decoded.width()) * decoded.height());
    };
    if (heif) {
        const QSize decoded = heif->decodedSize(shown);
        reserve(decoded);
        // Brought down by whole boxes while it is turned to RGB.
        const int boxes =
            shown.isEmpty() ? 1 : std::min(decoded.width() / shown.width(), decoded.height() / shown.height());
        image = heif->decode(shown, request.oneThread, &why, boxes);
    } else {
        // A JPEG scaled while decoding comes out at most twice as wide and
        // high as asked.
        const bool scaledJpeg = head.format == PictureFormat::Jpeg && !shown.isEmpty();
        reserve(scaledJpeg ? upright.boundedTo(shown * 2) : upright);
        QFile file;
        NativeFile::open(file, request.path);
        QImageReader reader(&file, formatName(head.format));
        reader.setAutoTransform(true); // phone photos stand upright
        reader.setAllocationLimit(kQtAllocationLimitMb);
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // JPEG scales while decoding.
        if (head.format == PictureFormat::Jpeg && !shown.isEmpty())
            reader.setScaledSize(turned ? shown.transposed() : shown);
        image = reader.read();
        if (image.isNull())
            why = reader.errorString();
    }
    if (image.isNull()) {
        out.error = why.isEmpty() ? QStringLiteral("it cannot be decoded") : why;
        PhotoCheck::remember(request.path, out.error);
        return out;
    }
    out.natural = upright;
    if (keyed) {
        keyOutBottomLeft(image);
        out.image = std::move(image);
        return out;
    }
    // Sixteen bits a channel are brought to sRGB before they become eight.
    if (image.depth() == 64)
        toSrgb(image);
    toEightBits(image);
    if (!shown.isEmpty() && image.size() != shown) {
        shrinkByBoxes(image, shown);
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    out.scaled = !shown.isEmpty();
    toSrgb(image);
    flatten(image);
    out.image = std::move(image);
    return out;
}

bool PictureReader::canRead(const QString& path, QString* error)
{
    const PhotoStatus status = PhotoCheck::of(path);
    if (!status.showable && error)
        *error = status.why;
    return status.showable;
}
