#include "album/PhotoConverter.h"

#include "album/PictureReader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr c)
{
    ErrorExit* e = reinterpret_cast<ErrorExit*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void noMessages(j_common_ptr, int)
{ }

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
        *error = QStringLiteral("the JPEG cannot be written: %1").arg(QString::fromLocal8Bit(e.message));
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(image.width());
    c.image_height = JDIMENSION(image.height());
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    c.optimize_coding = TRUE;
    c.dct_method = JDCT_ISLOW;
    if (components > 1 && fullChroma)
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

ConvertedPhoto PhotoConverter::convert(const QString& path, bool oneThread)
{
    ConvertedPhoto out;
    PictureRequest request;
    request.path = path;
    request.oneThread = oneThread;
    DecodedPicture picture = PictureReader::read(request);
    if (picture.image.isNull()) {
        out.error = picture.error.isEmpty() ? QStringLiteral("it cannot be decoded") : picture.error;
        return out;
    }
    out.jpeg = encode(picture.image, picture.fullChroma, &out.error);
    return out;
}
