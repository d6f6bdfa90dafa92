#pragma once
// A HEIC laid out as phones write them: the picture a grid of 512 x 512
// tiles, each an HEVC picture of its own, with a 320-pixel thumbnail and
// Display P3 colours. libheif of Debian 12 writes no grids, so the tiles
// are encoded by libheif one by one and the file is put together here.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include "PhotoKinds.h"

#include <cstdint>
#include <cstring>
#include <libheif/heif.h>
#include <vector>

namespace gridheic {

inline QByteArray u8(int v)
{
    return QByteArray(1, char(v));
}
inline QByteArray u16(int v)
{
    return u8(v >> 8) + u8(v);
}
inline QByteArray u32(quint32 v)
{
    return u16(int(v >> 16)) + u16(int(v & 0xffff));
}
inline QByteArray box(const char* type, const QByteArray& body)
{
    return u32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}
inline QByteArray fullBox(const char* type, int version, int flags, const QByteArray& body)
{
    return box(type, u8(version) + u8(flags >> 16) + u16(flags) + body);
}

// The boxes of a file: the first one of this type at the top level, or
// inside meta/iprp/ipco; its body (after the header).
inline QByteArray findBox(const QByteArray& data, const char* type)
{
    for (qsizetype at = 0; at + 8 <= data.size();) {
        const quint32 size =
            quint32(uchar(data[at])) << 24 | uchar(data[at + 1]) << 16 | uchar(data[at + 2]) << 8 | uchar(data[at + 3]);
        if (size < 8 || at + size > data.size())
            return {};
        const QByteArray t = data.mid(at + 4, 4);
        const QByteArray body = data.mid(at + 8, size - 8);
        if (t == type)
            return body;
        QByteArray inner;
        if (t == "meta")
            inner = findBox(body.mid(4), type);
        else if (t == "iprp" || t == "ipco")
            inner = findBox(body, type);
        if (!inner.isEmpty())
            return inner;
        at += size;
    }
    return {};
}

// One picture as HEVC: its decoder configuration (hvcC body) and its data.
struct Coded {
    QByteArray hvcC;
    QByteArray data;
};

inline heif_error writeToBuffer(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

inline Coded encode(const QImage& picture, int quality)
{
    heif_image* image = PhotoKinds::heifImageOf(picture);
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, quality);
    heif_encoder_set_parameter(encoder, "preset", "ultrafast");
    heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    QByteArray file;
    heif_writer writer{1, &writeToBuffer};
    heif_context_write(ctx, &writer, &file);
    heif_context_free(ctx);
    heif_image_release(image);
    // One picture in the file: its data is all of mdat.
    return Coded{findBox(file, "hvcC"), findBox(file, "mdat")};
}

// Writes the grid HEIC of picture to path; false when it cannot.
inline bool write(const QImage& picture, const QString& path, int quality = 50)
{
    constexpr int kTile = 512;
    const int columns = (picture.width() + kTile - 1) / kTile, rows = (picture.height() + kTile - 1) / kTile;
    std::vector<Coded> tiles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // copy() fills what lies outside the picture with black.
            tiles.push_back(encode(picture.copy(c * kTile, r * kTile, kTile, kTile), quality));
            if (tiles.back().hvcC.isEmpty() || tiles.back().data.isEmpty())
                return false;
        }
    const QImage small = picture.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const Coded thumb = encode(small, quality);
    if (thumb.hvcC.isEmpty())
        return false;

    // Items: 1 the grid, 2.. the tiles (hidden), last the thumbnail.
    const int n = int(tiles.size()), thumbId = n + 2;
    QByteArray gridData = u8(0) + u8(0) + u8(rows - 1) + u8(columns - 1) + u16(picture.width()) + u16(picture.height());
    QByteArray infos;
    infos += fullBox("infe", 2, 0, u16(1) + u16(0) + QByteArray("grid") + u8(0));
    for (int i = 0; i < n; ++i)
        infos += fullBox("infe", 2, 1, u16(2 + i) + u16(0) + QByteArray("hvc1") + u8(0));
    infos += fullBox("infe", 2, 0, u16(thumbId) + u16(0) + QByteArray("hvc1") + u8(0));
    QByteArray dimg = u16(1) + u16(n);
    for (int i = 0; i < n; ++i)
        dimg += u16(2 + i);
    const QByteArray iref = fullBox("iref", 0, 0, box("dimg", dimg) + box("thmb", u16(thumbId) + u16(1) + u16(1)));
    // Properties: 1 tiles' hvcC, 2 tiles' ispe, 3 the grid's ispe, 4 P3
    // colours, 5 the thumbnail's hvcC, 6 its ispe.
    const QByteArray nclx = QByteArray("nclx") + u16(12) + u16(13) + u16(6) + u8(0x80);
    const QByteArray ipco =
        box("ipco", box("hvcC", tiles[0].hvcC) + fullBox("ispe", 0, 0, u32(kTile) + u32(kTile))
                        + fullBox("ispe", 0, 0, u32(quint32(picture.width())) + u32(quint32(picture.height())))
                        + box("colr", nclx) + box("hvcC", thumb.hvcC)
                        + fullBox("ispe", 0, 0, u32(quint32(small.width())) + u32(quint32(small.height()))));
    QByteArray ipmaBody = u32(quint32(n + 2));
    ipmaBody += u16(1) + u8(2) + u8(3) + u8(4);
    for (int i = 0; i < n; ++i)
        ipmaBody += u16(2 + i) + u8(2) + u8(0x80 | 1) + u8(2);
    ipmaBody += u16(thumbId) + u8(3) + u8(0x80 | 5) + u8(6) + u8(4);
    const QByteArray iprp = box("iprp", ipco + fullBox("ipma", 0, 0, ipmaBody));

    const QByteArray ftyp = box("ftyp", QByteArray("heic") + u32(0) + QByteArray("mif1heic"));
    const auto meta = [&](quint32 mdatStart) {
        QByteArray iloc = u8(0x44) + u8(0x00) + u16(n + 2); // offsets and lengths of 4 bytes
        quint32 at = mdatStart + 8;
        const auto entry = [&](int id, const QByteArray& data) {
            iloc += u16(id) + u16(0) + u16(1) + u32(at) + u32(quint32(data.size()));
            at += quint32(data.size());
        };
        entry(1, gridData);
        for (int i = 0; i < n; ++i)
            entry(2 + i, tiles[size_t(i)].data);
        entry(thumbId, thumb.data);
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, u32(0) + QByteArray("pict") + u32(0) + u32(0) + u32(0) + u8(0))
                           + fullBox("pitm", 0, 0, u16(1)) + fullBox("iloc", 0, 0, iloc)
                           + fullBox("iinf", 0, 0, u16(n + 2) + infos) + iref + iprp);
    };
    const quint32 mdatStart = quint32(ftyp.size() + meta(0).size());
    QByteArray mdat = gridData;
    for (const Coded& t : tiles)
        mdat += t.data;
    mdat += thumb.data;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(ftyp + meta(mdatStart) + box("mdat", mdat)) > 0;
}

} // namespace gridheic
