#include "album/PhotoConverter.h"

#include "album/DecodeBudget.h"
#include "album/HeifFile.h"
#include "album/PhotoCheck.h"
#include "album/PictureReader.h"
#include "common/JpegShowRule.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The most coefficient memory optimised tables may take: a 12-megapixel
// phone photo's, a 4K screenshot's.
constexpr qint64 kLargestOptimised = qint64(64) << 20;

[[noreturn]] void onError(j_common_ptr c)
{
    ErrorExit* e = reinterpret_cast<ErrorExit*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void noMessages(j_common_ptr, int)
{ }

// One JPEG of our settings: setup chooses what goes in, write hands libjpeg
// the rows. libjpeg's errors come back as why.
QByteArray writeJpeg(int width, int height, J_COLOR_SPACE space, int components,
                     const std::function<void(jpeg_compress_struct&)>& setup,
                     const std::function<void(jpeg_compress_struct&)>& write, QString* why)
{
    jpeg_compress_struct c;
    ErrorExit e;
    c.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = onError;
    e.manager.emit_message = noMessages;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        *why = QStringLiteral("the JPEG cannot be written: %1").arg(QString::fromLocal8Bit(e.message));
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, PhotoConverter::kQuality, TRUE);
    c.dct_method = JDCT_ISLOW;
    setup(c);
    // Optimised tables hold every coefficient of the picture until its end
    // (two bytes a sample): a 48-megapixel photo's would take 150 to 300 MB
    // more. Above that the standard tables, a few per cent larger.
    int maxH = 1, maxV = 1;
    for (int i = 0; i < c.num_components; ++i)
        maxH = std::max(maxH, c.comp_info[i].h_samp_factor), maxV = std::max(maxV, c.comp_info[i].v_samp_factor);
    qint64 samples = 0;
    for (int i = 0; i < c.num_components; ++i)
        samples += qint64(width) * height * c.comp_info[i].h_samp_factor * c.comp_info[i].v_samp_factor / (maxH * maxV);
    c.optimize_coding = samples * 2 <= kLargestOptimised;
    jpeg_start_compress(&c, TRUE);
    write(c);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// A HEIC's own YCbCr 4:2:0 planes as JPEG stores them: no turn through RGB
// and back, the way heif-convert writes its JPEGs.
QByteArray encodePlanes(const HeifFile::Planes& p, QString* error)
{
    // Bands of 16 rows (8 of chroma), padded to whole blocks by repeating
    // the last column and row, as libjpeg reads them.
    const int yWidth = (p.width + 15) / 16 * 16, cWidth = yWidth / 2;
    std::vector<JSAMPLE> yBand(size_t(yWidth) * 16), cbBand(size_t(cWidth) * 8), crBand(size_t(cWidth) * 8);
    const auto setup = [](jpeg_compress_struct& c) {
        c.raw_data_in = TRUE;
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
        for (int i = 1; i < 3; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    };
    const auto write = [&](jpeg_compress_struct& c) {
        const int cHeight = (p.height + 1) / 2, cLast = (p.width + 1) / 2;
        const auto fill = [](JSAMPLE* row, const uint8_t* from, int have, int width) {
            std::memcpy(row, from, size_t(have));
            std::fill(row + have, row + width, from[have - 1]);
        };
        JSAMPROW yRows[16], cbRows[8], crRows[8];
        JSAMPARRAY planes[3] = {yRows, cbRows, crRows};
        for (int top = 0; top < p.height; top += 16) {
            for (int i = 0; i < 16; ++i) {
                yRows[i] = yBand.data() + size_t(i) * size_t(yWidth);
                fill(yRows[i], p.y + size_t(std::min(top + i, p.height - 1)) * size_t(p.yStride), p.width, yWidth);
            }
            for (int i = 0; i < 8; ++i) {
                const size_t row = size_t(std::min(top / 2 + i, cHeight - 1));
                cbRows[i] = cbBand.data() + size_t(i) * size_t(cWidth);
                crRows[i] = crBand.data() + size_t(i) * size_t(cWidth);
                fill(cbRows[i], p.cb + row * size_t(p.cStride), cLast, cWidth);
                fill(crRows[i], p.cr + row * size_t(p.cStride), cLast, cWidth);
            }
            jpeg_write_raw_data(&c, planes, 16);
        }
    };
    return writeJpeg(p.width, p.height, JCS_YCbCr, 3, setup, write, error);
}

} // namespace

QByteArray PhotoConverter::encode(const QImage& picture, bool fullChroma, QString* error)
{
    QImage image = picture;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int components = 0;
    switch (image.format()) {
    case QImage::Format_RGB888: space = JCS_RGB, components = 3; break;
    case QImage::Format_RGBX8888: space = JCS_EXT_RGBX, components = 4; break;
    case QImage::Format_Grayscale8: space = JCS_GRAYSCALE, components = 1; break;
    default:
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        // 0xffRRGGBB in memory order.
        space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB, components = 4;
        break;
    }
    if (image.isNull()) {
        *error = QStringLiteral("there is not enough memory");
        return {};
    }
    const auto setup = [&](jpeg_compress_struct& c) {
        if (components > 1 && fullChroma)
            c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    };
    const auto write = [&](jpeg_compress_struct& c) {
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(c.next_scanline)));
            jpeg_write_scanlines(&c, &row, 1);
        }
    };
    return writeJpeg(image.width(), image.height(), space, components, setup, write, error);
}

ConvertedPhoto PhotoConverter::convert(const QString& path, bool oneThread)
{
    ConvertedPhoto out;
    const PictureFormat format = PictureReader::formatOf(path);
    // A HEIF file is parsed once, here, for its size and its decode.
    std::unique_ptr<HeifFile> heif;
    if (format == PictureFormat::Heif || format == PictureFormat::Avif)
        heif = std::make_unique<HeifFile>(path, PictureReader::kMaxDecodedBytes);
    // The whole picture is decoded and held while its JPEG is written.
    const QSize size = heif ? heif->size() : PhotoCheck::of(path).header.size;
    const DecodeBudget::Hold budget = DecodeBudget::shared().reserve(qint64(size.width()) * size.height());
    // Within the players' one JPEG rule: a picture wider than any of them
    // shows is written smaller.
    int width = size.width(), height = size.height();
    orv::fitJpegShowLimits(width, height);
    const bool fitted = QSize(width, height) != size;
    if (heif && !fitted) {
        HeifFile::Planes planes;
        QString why;
        if (heif->decodeForJpeg(&planes, oneThread, &why)) {
            out.jpeg = encodePlanes(planes, &out.error);
            return out;
        }
        if (!why.isEmpty()) {
            PhotoCheck::remember(path, why);
            out.error = why;
            return out;
        }
    }
    PictureRequest request;
    request.path = path;
    request.oneThread = oneThread;
    if (fitted)
        request.box = QSize(width, height);
    request.reserved = true;
    DecodedPicture picture = heif ? PictureReader::read(request, *heif, format) : PictureReader::read(request);
    if (picture.image.isNull()) {
        out.error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return out;
    }
    out.jpeg = encode(picture.image, picture.fullChroma, &out.error);
    return out;
}
