#pragma once
// JPEGs written through libjpeg with what Qt's writer does not offer:
// restart markers (every row of blocks, or every n blocks, as many cameras
// write them) and progressive scans.

#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <jpeglib.h>

namespace JpegWriter {

struct Options {
    int quality = 90;
    int restartRows = 1;    // a marker every this many rows of blocks (0: use restartBlocks)
    int restartBlocks = 0;  // a marker every this many blocks (MCUs)
    bool subsampled = true; // 4:2:0; false: 4:4:4
    bool grey = false;
    bool progressive = false;
};

inline QByteArray encode(const QImage& image, const Options& o = {})
{
    const QImage img = image.convertToFormat(o.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(img.width());
    c.image_height = JDIMENSION(img.height());
    c.input_components = o.grey ? 1 : 3;
    c.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (!o.grey && !o.subsampled)
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    c.restart_in_rows = o.restartRows;
    c.restart_interval = o.restartRows ? 0 : unsigned(o.restartBlocks);
    if (o.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < img.height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(y));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buf), int(size));
    std::free(buf);
    return out;
}

} // namespace JpegWriter
