#pragma once
// JPEGs written through libjpeg with what Qt's writer does not offer:
// restart markers (every row of blocks, or every n blocks, as many cameras
// write them), progressive scans, and a progressive picture in exactly as
// many scans as asked (some web tools write hundreds).

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace JpegWriter {

struct Options {
    int quality = 90;
    int restartRows = 1;    // a marker every this many rows of blocks (0: use restartBlocks)
    int restartBlocks = 0;  // a marker every this many blocks (MCUs)
    bool subsampled = true; // 4:2:0; false: 4:4:4
    bool grey = false;
    bool progressive = false;
    bool arithmetic = false; // arithmetic coding instead of Huffman's
    int scans = 0; // progressive in exactly this many scans (2 to 11 * 63 * components + 1); 0: libjpeg's script
};

// A valid progressive script of exactly `count` scans: the DC coefficients of
// every component in one scan, then the AC coefficients of each component in
// bands (one coefficient a band once there are enough scans), each band sent
// in successive approximation steps when more scans are wanted still.
inline std::vector<jpeg_scan_info> scanScript(int count, int components)
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    const int ac = count - 1;
    const int bands = std::min(ac, 63 * components);
    if (bands <= 0)
        return script;
    // Steps of each band: every band the same, the first ones one more.
    const int steps = ac / bands, moreSteps = ac % bands;
    int band = 0;
    for (int c = 0; c < components; ++c) {
        const int ofThis = bands / components + (c < bands % components ? 1 : 0);
        for (int b = 0; b < ofThis; ++b, ++band) {
            const int from = 1 + 63 * b / ofThis, to = 63 * (b + 1) / ofThis;
            const int n = steps + (band < moreSteps ? 1 : 0);
            for (int s = 0; s < n; ++s) {
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.component_index[0] = c;
                scan.Ss = from;
                scan.Se = to;
                scan.Ah = s == 0 ? 0 : n - s;
                scan.Al = n - 1 - s;
                script.push_back(scan);
            }
        }
    }
    return script;
}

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
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> script;
    if (o.scans > 1) {
        script = scanScript(o.scans, c.num_components);
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    } else if (o.progressive) {
        jpeg_simple_progression(&c);
    }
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
