/*
 * Opens a HEIC/HEIF or AVIF file through libheif and decodes it for display or for JPEG output.
 * The constructor first walks the file's top-level boxes with plain reads, so a file cut short is
 * refused before libheif parses it. It then records the primary image's size and alpha and refuses
 * pictures over the byte limit; decode and decodeForJpeg give up while error_ is set. decode()
 * takes the narrowest fitting stored thumbnail or the picture, turns 8-bit even-sided pictures
 * from YCbCr to RGB here a row at a time (optionally shrinking by boxes), and otherwise falls back
 * to libheif's own RGB. decodeForJpeg() hands out the decoder's 4:2:0 planes untouched when their
 * colours already match JPEG's.
 */
#include "album/HeifFile.h"

#include "album/BoxShrink.h"
#include "album/StoredThumbnail.h"
#include "project/NativePath.h"

#include <QFile>

#include <cmath>

#include <fcntl.h>
#include <libheif/heif.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void initialiseOnce()
{
    // Registers the codecs; kept for the life of the program.
    static std::once_flag once;
    // call_once makes threads that open their first picture at the same moment wait for a single
    // heif_init instead of racing it.
    std::call_once(once, [] { heif_init(nullptr); });
}

QString reason(const heif_error& e)
{
    // libheif may leave message null, which gives an empty text; the result is lowercased so it
    // can follow a colon in the sentences built around it.
    return QString::fromUtf8(e.message ? e.message : "").toLower();
}

std::uint64_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    // Reads bytes most significant first: the four bytes 00 00 01 08 give 264.
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

// The file is opened non-blocking and read only with pread; nothing is parsed beyond box headers
// and nothing is decoded.
QString HeifFile::truncation(const QString& path)
{
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened and one whose size cannot be read get the same sentence.
    if (fd < 0)
        return QStringLiteral("it cannot be read");
    struct stat st;
    QString why;
    if (::fstat(fd, &st) != 0) {
        why = QStringLiteral("it cannot be read");
    } else {
        const std::uint64_t end = std::uint64_t(st.st_size);
        std::uint64_t at = 0;
        // A picture's data lies in boxes one after the other; each says
        // how long it is.
        for (int boxes = 0; at < end && why.isEmpty() && boxes < 10000; ++boxes) {
            unsigned char head[16];
            // Each header is 4 bytes of size and 4 of type, plus 8 bytes of 64-bit size when the
            // size field is 1; reading 16 covers both. The walk stops at the first fault, at the
            // file's end, or after 10000 boxes, leaving the rest unchecked and the result empty.
            const ssize_t got = ::pread(fd, head, sizeof head, off_t(at));
            // Fewer than 8 bytes left where a box should start: the file ends inside a header.
            if (got < 8) {
                why = QStringLiteral("the file is incomplete");
                break;
            }
            std::uint64_t size = bigEndian(head, 4);
            // Size 1 means the real size follows the type as 8 more bytes, so all 16 header bytes
            // must be there.
            if (size == 1) {
                if (got < 16) {
                    why = QStringLiteral("the file is incomplete");
                    break;
                }
                size = bigEndian(head + 8, 8);
            } else if (size == 0) {
                // Size 0 means the box runs to the end of the file, so it always fits and ends the
                // walk.
                size = end - at; // up to the end of the file
            }
            // A box smaller than its own header, or one running past the end: at 990 in a
            // 1000-byte file, a box of 24 bytes needs 14 more than there are.
            if (size < 8 || size > end - at)
                why = QStringLiteral("the file is incomplete");
            // Advancing after a fault does no harm: why is set, so the loop ends before another
            // read.
            at += size;
        }
    }
    ::close(fd);
    return why;
}

HeifFile::HeifFile(const QString& path, qint64 maxBytes)
{
    // The box walk comes before libheif sees the file; its sentence becomes error_ unchanged.
    error_ = truncation(path);
    if (!error_.isEmpty())
        return;
    initialiseOnce();
    context_ = heif_context_alloc();
    if (!context_) {
        error_ = QStringLiteral("there is not enough memory");
        return;
    }
    // Only the file's structure is parsed here; pixels are decoded later by heif_decode_image.
    heif_error e = heif_context_read_from_file(context_, NativePath::encode(path).constData(), nullptr);
    if (e.code == heif_error_Ok)
        e = heif_context_get_primary_image_handle(context_, &primary_);
    if (e.code != heif_error_Ok) {
        error_ = QStringLiteral("the HEIF picture cannot be read: %1").arg(reason(e));
        return;
    }
    // The handle's width and height are the picture as shown, after the file's turn; stored sides
    // (ispe) are read separately in decode.
    size_ = QSize(heif_image_handle_get_width(primary_), heif_image_handle_get_height(primary_));
    alpha_ = heif_image_handle_has_alpha_channel(primary_) != 0;
    // Four bytes a pixel in 64 bits: an 8064 x 6048 photo needs 195,084,288 bytes and is refused
    // when maxBytes is smaller.
    const qint64 bytes = qint64(size_.width()) * size_.height() * 4;
    if (size_.isEmpty())
        error_ = QStringLiteral("the HEIF picture has no size");
    else if (bytes > maxBytes)
        error_ = QStringLiteral("the picture (%1 x %2) is too large: it needs more memory than one picture may take")
                     .arg(size_.width())
                     .arg(size_.height());
}

// Either pointer is null when construction stopped early; the handle is released before the
// context that produced it is freed.
HeifFile::~HeifFile()
{
    if (primary_)
        heif_image_handle_release(primary_);
    if (context_)
        heif_context_free(context_);
}

// ICC profiles are copied byte for byte; an nclx profile gives a space only for primaries other
// than BT.709 or unspecified, since those are sRGB's own. Any failure or other profile type gives
// an invalid QColorSpace.
static QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_rICC:
    case heif_color_profile_type_prof: {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        // An empty profile or a failed copy gives an invalid space rather than one built from a
        // partial ICC.
        if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
            return {};
        // The nclx transfer characteristics are not read: a space built here always has sRGB's
        // transfer function.
        QColorSpace space;
        // Primaries other than sRGB's (Display P3 from phones, BT.2020)
        // come as their coordinates.
        if (nclx->color_primaries != heif_color_primaries_ITU_R_BT_709_5
            && nclx->color_primaries != heif_color_primaries_unspecified)
            space = QColorSpace(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
                                QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
                                QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
                                QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y),
                                QColorSpace::TransferFunction::SRgb);
        // The nclx struct was allocated by libheif and is freed here once its primaries are copied
        // into space.
        heif_nclx_color_profile_free(nclx);
        return space;
    }
    default: return {};
    }
}

// Worked out again from the profile on each call; nothing is cached.
QColorSpace HeifFile::colorSpace() const
{
    return primary_ ? colorSpaceOf(primary_) : QColorSpace();
}

// why must be non-null, since a failed decode writes to it. Every refusal before decoding leaves
// why untouched: alpha, more than 8 bits, an ICC profile, or nclx values whose samples would need
// changing to be JPEG's.
bool HeifFile::decodeForJpeg(Planes* planes, bool oneThread, QString* why) const
{
    if (!error_.isEmpty() || !primary_ || alpha_ || heif_image_handle_get_luma_bits_per_pixel(primary_) != 8
        || heif_image_handle_get_chroma_bits_per_pixel(primary_) != 8)
        return false;
    // Without a colour box libheif takes sRGB with JPEG's matrix and range.
    switch (heif_image_handle_get_color_profile_type(primary_)) {
    case heif_color_profile_type_not_present: break;
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(primary_, &nclx).code != heif_error_Ok || !nclx)
            return false;
        // BT.601 and BT.470 System B/G share JPEG's matrix; with BT.709 or unspecified primaries
        // and full range, the decoded samples are what JPEG stores.
        const bool asJpeg = (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
                             || nclx->color_primaries == heif_color_primaries_unspecified)
                            && (nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_601_6
                                || nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G)
                            && nclx->full_range_flag;
        heif_nclx_color_profile_free(nclx);
        if (!asJpeg)
            return false;
        break;
    }
    default: return false; // a profile of its own: through RGB
    }
    // Set on the shared context, so it holds for later decodes until set again; 0 when oneThread,
    // else at most 4 threads.
    heif_context_set_max_decoding_threads(context_, oneThread ? 0 : 4);
    heif_decoding_options* options = heif_decoding_options_alloc();
    heif_image* decoded = nullptr;
    // Asking for YCbCr 4:2:0 keeps the picture from any turn through RGB.
    const heif_error e = heif_decode_image(primary_, &decoded, heif_colorspace_YCbCr, heif_chroma_420, options);
    heif_decoding_options_free(options);
    // A failed decode may still have produced an image; it is released here so nothing leaks.
    if (e.code != heif_error_Ok || !decoded) {
        *why = QStringLiteral("the HEIF picture cannot be decoded: %1").arg(reason(e));
        if (decoded)
            heif_image_release(decoded);
        return false;
    }
    // From here the shared_ptr owns the heif_image; y, cb and cr point into it and stay valid only
    // while some copy of planes->image lives.
    planes->image.reset(decoded, [](heif_image* i) { heif_image_release(i); });
    planes->y = heif_image_get_plane_readonly(decoded, heif_channel_Y, &planes->yStride);
    int crStride = 0;
    planes->cb = heif_image_get_plane_readonly(decoded, heif_channel_Cb, &planes->cStride);
    planes->cr = heif_image_get_plane_readonly(decoded, heif_channel_Cr, &crStride);
    planes->width = heif_image_get_width(decoded, heif_channel_Y);
    planes->height = heif_image_get_height(decoded, heif_channel_Y);
    // The checks make the planes usable as 4:2:0: one stride for both chroma planes, chroma sides
    // half the luma's rounded up, so 4033 x 3025 luma needs 2017 x 1513 chroma.
    if (!planes->y || !planes->cb || !planes->cr || crStride != planes->cStride || planes->width <= 0
        || planes->height <= 0 || heif_image_get_width(decoded, heif_channel_Cb) != (planes->width + 1) / 2
        || heif_image_get_height(decoded, heif_channel_Cb) != (planes->height + 1) / 2) {
        // Dropping the image frees the decoded picture; the plane pointers left in planes then
        // point at freed memory, so callers must go by the false return.
        planes->image.reset();
        *why = QStringLiteral("the HEIF picture cannot be decoded");
        return false;
    }
    return true;
}

// The caller owns the returned handle and must release it. Each thumbnail is opened to read its
// size; all but the narrowest fitting one are released at once, so atLeast 320 x 240 with fitting
// thumbnails of 320 x 240 and 1024 x 768 picks 320 x 240.
heif_image_handle* HeifFile::thumbnailFor(const QSize& atLeast) const
{
    if (atLeast.isEmpty() || !primary_)
        return nullptr;
    heif_image_handle* thumbnail = nullptr;
    const int count = heif_image_handle_get_number_of_thumbnails(primary_);
    // max keeps a negative count from wrapping into a huge vector size.
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    if (count > 0)
        heif_image_handle_get_list_of_thumbnail_IDs(primary_, ids.data(), count);
    for (heif_item_id id : ids) {
        heif_image_handle* t = nullptr;
        if (heif_image_handle_get_thumbnail(primary_, id, &t).code != heif_error_Ok)
            continue;
        const int w = heif_image_handle_get_width(t), h = heif_image_handle_get_height(t);
        // The picture's own frame, turned the same way, and no smaller.
        const bool fits = w >= atLeast.width() && h >= atLeast.height() && storedThumbnailMatches(QSize(w, h), size_);
        // Compared by width alone; a fitting thumbnail replaces the current one only when
        // narrower, and the loser is released.
        if (fits && (!thumbnail || w < heif_image_handle_get_width(thumbnail))) {
            if (thumbnail)
                heif_image_handle_release(thumbnail);
            thumbnail = t;
        } else {
            heif_image_handle_release(t);
        }
    }
    return thumbnail;
}

// Opens the thumbnail decode would choose only to read its size, then releases it; with atLeast
// empty the answer is always size_.
QSize HeifFile::decodedSize(const QSize& atLeast) const
{
    heif_image_handle* thumbnail = thumbnailFor(atLeast);
    if (!thumbnail)
        return size_;
    const QSize size(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail));
    heif_image_handle_release(thumbnail);
    return size;
}

namespace {

// A decoded picture as the decoder leaves it, 8-bit YCbCr at any
// subsampling or grey, turned to RGB a row at a time with the picture's
// own matrix and range, chroma taken from the nearest sample, as libheif
// does it.
class YcbcrRows {
public:
    // False when the picture is not such a one.
    bool take(const heif_image* image)
    {
        // Only 8-bit YCbCr or monochrome is taken; anything else returns false so decode falls
        // back to libheif's RGB.
        const heif_colorspace space = heif_image_get_colorspace(image);
        if (space != heif_colorspace_YCbCr && space != heif_colorspace_monochrome)
            return false;
        y_ = heif_image_get_plane_readonly(image, heif_channel_Y, &yStride_);
        width_ = heif_image_get_width(image, heif_channel_Y);
        height_ = heif_image_get_height(image, heif_channel_Y);
        if (!y_ || width_ <= 0 || height_ <= 0 || heif_image_get_bits_per_pixel(image, heif_channel_Y) != 8)
            return false;
        // Grey pictures skip chroma: cb_ stays null and row() writes luma to all three channels.
        if (space == heif_colorspace_YCbCr) {
            int crStride = 0;
            cb_ = heif_image_get_plane_readonly(image, heif_channel_Cb, &cStride_);
            cr_ = heif_image_get_plane_readonly(image, heif_channel_Cr, &crStride);
            // shiftX_ and shiftY_ count how many times chroma is halved across and down: 4:2:0
            // halves both, 4:2:2 only across, 4:4:4 neither.
            switch (heif_image_get_chroma_format(image)) {
            case heif_chroma_420: shiftX_ = shiftY_ = 1; break;
            case heif_chroma_422: shiftX_ = 1; break;
            case heif_chroma_444: break;
            default: return false;
            }
            const int cw = heif_image_get_width(image, heif_channel_Cb);
            const int ch = heif_image_get_height(image, heif_channel_Cb);
            // Chroma must cover every luma pixel after halving, rounded up: 4033 wide at 4:2:0
            // needs 2017 chroma columns, so x >> 1 never reads past a row.
            if (!cb_ || !cr_ || crStride != cStride_ || heif_image_get_bits_per_pixel(image, heif_channel_Cb) != 8
                || heif_image_get_bits_per_pixel(image, heif_channel_Cr) != 8
                || cw < (width_ + (1 << shiftX_) - 1) >> shiftX_ || ch < (height_ + (1 << shiftY_) - 1) >> shiftY_)
                return false;
        }
        // Without a colour box: JPEG's matrix and full range.
        double kr = 0.299, kb = 0.114;
        bool full = true;
        heif_color_profile_nclx* nclx = nullptr;
        // The profile is read from the decoded image; a BT.601-family or unspecified matrix keeps
        // the defaults, and any matrix not listed returns false.
        if (heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx) {
            full = nclx->full_range_flag != 0;
            const int matrix = nclx->matrix_coefficients;
            heif_nclx_color_profile_free(nclx);
            switch (matrix) {
            case heif_matrix_coefficients_ITU_R_BT_709_5: kr = 0.2126, kb = 0.0722; break;
            case heif_matrix_coefficients_US_FCC_T47: kr = 0.30, kb = 0.11; break;
            case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
            case heif_matrix_coefficients_ITU_R_BT_601_6:
            case heif_matrix_coefficients_unspecified: break;
            case heif_matrix_coefficients_SMPTE_240M: kr = 0.212, kb = 0.087; break;
            case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance: kr = 0.2627, kb = 0.0593; break;
            default: return false; // left to libheif
            }
        }
        // kg follows from kr + kg + kb = 1.
        const double kg = 1 - kr - kb;
        // Limited range spreads luma 16..235 and chroma 16..240 over the full 0..255: factors
        // 255/219 and 255/224.
        const double ys = full ? 1.0 : 255.0 / 219.0, cs = full ? 1.0 : 255.0 / 224.0;
        // Coefficients are 16.16 fixed point: 1.0 becomes 65536.
        const auto fixed = [](double v) { return int(std::lround(v * 65536)); };
        yOffset_ = full ? 0 : 16;
        yScale_ = fixed(ys);
        // For full-range BT.601 these come to rCr 91881 (1.402), gCb 22553 (0.344), gCr 46802
        // (0.714) and bCb 116130 (1.772).
        rCr_ = fixed(2 * (1 - kr) * cs);
        gCb_ = fixed(2 * kb * (1 - kb) / kg * cs);
        gCr_ = fixed(2 * kr * (1 - kr) / kg * cs);
        bCb_ = fixed(2 * (1 - kb) * cs);
        return true;
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // Writes width() RGB triplets for row y, which must be below height().
    void row(int y, uchar* out) const
    {
        const uint8_t* luma = y_ + size_t(y) * size_t(yStride_);
        const auto clip = [](int v) { return uchar(v < 0 ? 0 : v > 255 ? 255 : v); };
        if (!cb_) {
            for (int x = 0; x < width_; ++x, out += 3)
                out[0] = out[1] = out[2] = clip(((luma[x] - yOffset_) * yScale_ + 32768) >> 16);
            return;
        }
        // Chroma comes from the nearest sample, row y >> shiftY_ and column x >> shiftX_, with no
        // interpolation.
        const size_t c = size_t(y >> shiftY_) * size_t(cStride_);
        const uint8_t *cb = cb_ + c, *cr = cr_ + c;
        for (int x = 0; x < width_; ++x, out += 3) {
            // Luma and chroma terms together stay below 40 million, far inside int; clip then
            // brings each channel into 0..255.
            const int l = (luma[x] - yOffset_) * yScale_ + 32768;
            const int u = cb[x >> shiftX_] - 128, v = cr[x >> shiftX_] - 128;
            out[0] = clip((l + rCr_ * v) >> 16);
            out[1] = clip((l - gCb_ * u - gCr_ * v) >> 16);
            out[2] = clip((l + bCb_ * u) >> 16);
        }
    }

private:
    const uint8_t *y_ = nullptr, *cb_ = nullptr, *cr_ = nullptr;
    int yStride_ = 0, cStride_ = 0, width_ = 0, height_ = 0, shiftX_ = 0, shiftY_ = 0;
    int yOffset_ = 0, yScale_ = 0, rCr_ = 0, gCb_ = 0, gCr_ = 0, bCb_ = 0;
};

// The rows in RGB, brought down by k x k boxes; null when there is not
// memory for it.
QImage rgbOf(const YcbcrRows& rows, int k)
{
    // One line of RGB, the only full-width RGB held when shrinking.
    std::vector<uchar> line(size_t(rows.width()) * 3);
    if (k <= 1) {
        // A failed allocation leaves the image null, so the loop writes nothing and null comes
        // back.
        QImage image(rows.width(), rows.height(), QImage::Format_RGB888);
        for (int y = 0; y < rows.height() && !image.isNull(); ++y)
            rows.row(y, image.scanLine(y));
        return image;
    }
    // Rows go to BoxShrink one at a time, so only one line of RGB exists at once besides its
    // output.
    BoxShrink boxes(rows.width(), rows.height(), k);
    // Only whole bands of k rows are fed: height 4033 with k 4 feeds 4032 rows and drops the last.
    for (int y = 0; y < rows.height() / k * k; ++y) {
        rows.row(y, line.data());
        boxes.add(line.data());
    }
    return boxes.take();
}

} // namespace

// error must be non-null. At most two tries: the YCbCr path when the picture allows it, then
// libheif's RGB; a failed libheif decode ends the tries instead of retrying.
QImage HeifFile::decode(const QSize& atLeast, bool oneThread, QString* error, int shrink) const
{
    if (!error_.isEmpty() || !primary_) {
        *error = error_;
        return {};
    }
    // Set on each call because the context is shared with decodeForJpeg and oneThread may differ
    // between calls.
    heif_context_set_max_decoding_threads(context_, oneThread ? 0 : 4);
    // The file's own thumbnail, where it is large enough, spares decoding
    // the whole picture.
    heif_image_handle* thumbnail = thumbnailFor(atLeast);
    // thumbnail, when not null, is this call's to release after the loop.
    heif_image_handle* handle = thumbnail ? thumbnail : primary_;
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // libheif's own turn to RGB holds the picture twice more: as planes of
    // RGB, then interleaved (290 MB for a 48-megapixel photo).
    // A turn or mirror of 4:2:0 planes keeps each pixel's chroma only when
    // the sides are even; a crop may move it too: such pictures go through
    // libheif's turn to RGB.
    const int storedW = heif_image_handle_get_ispe_width(handle), storedH = heif_image_handle_get_ispe_height(handle);
    const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
    // Stored 4032 x 3024 shown as 3024 x 4032 after a turn qualifies; stored 4033 wide, or shown
    // 4000 x 3000 after a crop, does not.
    bool planar = !alpha && heif_image_handle_get_luma_bits_per_pixel(handle) == 8 && storedW % 2 == 0
                  && storedH % 2 == 0 && ((w == storedW && h == storedH) || (w == storedH && h == storedW));
    QImage image;
    heif_error e{};
    // Each pass ends by clearing planar, so a second pass always asks libheif for RGB; the loop
    // stops as soon as image is made.
    for (int attempt = 0; attempt < 2 && image.isNull(); ++attempt, planar = false) {
        heif_decoding_options* options = heif_decoding_options_alloc();
        // Pictures of more than 8 bits are brought down to 8 by libheif.
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        e = planar ? heif_decode_image(handle, &decoded, heif_colorspace_YCbCr, heif_chroma_420, options)
                   : heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                       alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
        heif_decoding_options_free(options);
        if (e.code != heif_error_Ok || !decoded) {
            if (decoded)
                heif_image_release(decoded);
            break;
        }
        if (planar) {
            YcbcrRows rows;
            // If take refuses the format, continue goes on to the RGB try; if it takes it but
            // memory runs out, there is no second try.
            const bool taken = rows.take(decoded);
            if (taken)
                image = rgbOf(rows, shrink);
            heif_image_release(decoded);
            if (taken && image.isNull()) {
                *error = QStringLiteral("there is not enough memory");
                break;
            }
            continue; // a form of its own: libheif turns it
        }
        int stride = 0;
        uint8_t* pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(decoded, heif_channel_interleaved);
        const int h = heif_image_get_height(decoded, heif_channel_interleaved);
        // e is still Ok here, so the generic sentence is reported below.
        if (!pixels || w <= 0 || h <= 0) {
            heif_image_release(decoded);
            break;
        }
        // The pixels stay libheif's; the picture lets go of them when it goes.
        image = QImage(
            pixels, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
            [](void* d) { heif_image_release(static_cast<heif_image*>(d)); }, decoded);
    }
    // The thumbnail handle is released whether or not decoding succeeded.
    if (thumbnail)
        heif_image_handle_release(thumbnail);
    if (image.isNull()) {
        // A message already set (not enough memory) is kept; otherwise libheif's reason is added
        // when it gave an error code.
        if (error->isEmpty())
            *error = e.code != heif_error_Ok ? QStringLiteral("the HEIF picture cannot be decoded: %1").arg(reason(e))
                                             : QStringLiteral("the HEIF picture cannot be decoded");
        return {};
    }
    // The colour space comes from the primary image's profile even when a thumbnail was decoded.
    image.setColorSpace(colorSpaceOf(primary_));
    return image;
}
