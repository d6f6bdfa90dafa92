/*
 * Makes a thumbnail of a HEIF picture by its own short path through libheif: open the file, choose
 * the narrowest stored thumbnail no smaller than the picture's fitted size (else the primary
 * image), decode it to 8-bit RGB or RGBA and scale it to that fitted size. Every libheif object
 * sits in a unique_ptr with HeifFree, so each early return frees whatever was made. Failures come
 * back as translated text in Result.error.
 */
#include "album/HeifThumbnail.h"

#include "common/PhotoFit.h"
#include "project/NativePath.h"

#include <QCoreApplication>

#include <libheif/heif.h>

#include <memory>

namespace {

// One overload per libheif type, each calling that type's own release or free.
struct HeifFree {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
using Context = std::unique_ptr<heif_context, HeifFree>;
using Handle = std::unique_ptr<heif_image_handle, HeifFree>;
using Image = std::unique_ptr<heif_image, HeifFree>;
using Options = std::unique_ptr<heif_decoding_options, HeifFree>;

// libheif's words, after ours where the file itself is at fault.
QString said(const heif_error& e)
{
    // detail is empty when libheif gives no message; the parentheses in the sentences below are
    // then empty too.
    const QString detail = QString::fromUtf8(e.message ? e.message : "").trimmed();
    switch (e.code) {
    case heif_error_Invalid_input:
        return QCoreApplication::translate("HeifThumbnail", "the HEIF file is damaged or incomplete (%1)").arg(detail);
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return QCoreApplication::translate("HeifThumbnail", "this kind of HEIF file cannot be read (%1)").arg(detail);
    default: return detail;
    }
}

// Only the width and height of fitPhoto's rectangle are kept; its position is dropped.
QSize fitted(const QSize& picture, const QSize& box)
{
    const orv::Rect r = orv::fitPhoto({picture.width(), picture.height()}, {box.width(), box.height()});
    return QSize(r.w, r.h);
}

// The smallest stored thumbnail that still fills the box as well as the
// photo would.
Handle bestThumbnail(heif_image_handle* primary, const QSize& want)
{
    const int n = heif_image_handle_get_number_of_thumbnails(primary);
    if (n <= 0)
        return nullptr;
    std::unique_ptr<heif_item_id[]> ids(new heif_item_id[size_t(n)]);
    // Only as many IDs as libheif reports filling are walked.
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.get(), n);
    Handle best;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* t = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &t).code != heif_error_Ok || !t)
            continue;
        // Owning t at once means a thumbnail that is too small or beaten is released when thumb
        // goes out of scope.
        Handle thumb(t);
        const int w = heif_image_handle_get_width(t), h = heif_image_handle_get_height(t);
        if (w < want.width() || h < want.height())
            continue;
        if (!best || w < heif_image_handle_get_width(best.get()))
            best = std::move(thumb);
    }
    return best;
}

} // namespace

namespace HeifThumbnail {

bool isHeif(QByteArrayView head)
{
    // Fewer than 12 bytes answers false without asking libheif; at most 64 bytes are passed to it.
    if (head.size() < 12)
        return false;
    const heif_filetype_result r =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), int(std::min<qsizetype>(head.size(), 64)));
    // A HEIF that libheif cannot decode still counts, so such a file still comes to read(), whose
    // error then names it.
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

Result read(const QString& path, const QSize& box)
{
    Result out;
    Context ctx(heif_context_alloc());
    if (!ctx) {
        out.error = QCoreApplication::translate("HeifThumbnail", "out of memory");
        return out;
    }
    heif_error e = heif_context_read_from_file(ctx.get(), NativePath::encode(path).constData(), nullptr);
    if (e.code != heif_error_Ok) {
        out.error = said(e);
        return out;
    }
    heif_image_handle* p = nullptr;
    e = heif_context_get_primary_image_handle(ctx.get(), &p);
    if (e.code != heif_error_Ok || !p) {
        out.error = said(e);
        return out;
    }
    Handle primary(p);
    // natural is set before decoding, so it is filled in even when a later step fails.
    out.natural = QSize(heif_image_handle_get_width(p), heif_image_handle_get_height(p));
    if (out.natural.isEmpty()) {
        out.error = QCoreApplication::translate("HeifThumbnail", "the picture has no size");
        return out;
    }
    const QSize want = fitted(out.natural, box);
    Handle thumb = bestThumbnail(p, want);
    heif_image_handle* source = thumb ? thumb.get() : p;

    const bool alpha = heif_image_handle_has_alpha_channel(source);
    Options options(heif_decoding_options_alloc());
    // Deeper pictures are reduced to 8 bits, the depth the QImage formats below expect.
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    e = heif_decode_image(source, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (e.code != heif_error_Ok || !decoded) {
        out.error = said(e);
        return out;
    }
    Image image(decoded);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!data || w <= 0 || h <= 0) {
        out.error = QCoreApplication::translate("HeifThumbnail", "the picture has no pixels");
        return out;
    }
    // view wraps libheif's buffer without copying; out.image must be a copy or a scaled image
    // before image frees that buffer on return.
    const QImage view(data, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // A stored thumbnail may be cut to even sides: the photo's own shape
    // decides the size.
    const QSize shown = fitted(out.natural, box);
    // Scaled when the decoded source differs from the fitted size, as with a thumbnail larger than
    // needed or the full photo.
    if (shown.isEmpty() || shown == view.size())
        out.image = view.copy();
    else
        out.image = view.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

} // namespace HeifThumbnail
