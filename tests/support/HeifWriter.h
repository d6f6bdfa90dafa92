#pragma once
// HEIC files as phones write them, through libheif's encoder: the picture,
// a thumbnail item beside it, and a turn (irot/imir) that applies to both.
// The thumbnail may be made of another picture, so a test can tell which
// of the two was shown.

#include <QFile>
#include <QImage>
#include <QString>

#include <cstring>

#include <libheif/heif.h>

namespace HeifWriter {

namespace detail {

inline heif_image* toHeif(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            != heif_error_Ok
        || heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
        return image;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return image;
}

} // namespace detail

// thumbnail: scaled down to fit thumbnailBox (libheif stores none of a
// picture that fits already); null: no thumbnail. orientation:
// as EXIF's, 1 to 8. colours: the matrix, range and primaries written
// (null: libheif's own). Returns why it failed; empty when written.
inline QString write(const QString& path, const QImage& picture, const QImage& thumbnail, int thumbnailBox,
                     int orientation = 1, int quality = 50, heif_color_profile_nclx* colours = nullptr)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    options->output_nclx_profile = colours;
    // libheif leaves the colour box out by default, for old macOS.
    options->macOS_compatibility_workaround_no_nclx_profile = colours ? 0 : 1;
    heif_image* image = detail::toHeif(picture);
    heif_image* small = thumbnail.isNull() ? nullptr : detail::toHeif(thumbnail);
    heif_image_handle* handle = nullptr;
    heif_error e = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (e.code == heif_error_Ok)
        e = heif_encoder_set_lossy_quality(encoder, quality);
    if (e.code == heif_error_Ok)
        e = heif_context_encode_image(context, image, encoder, options, &handle);
    if (e.code == heif_error_Ok && small)
        e = heif_context_encode_thumbnail(context, small, handle, encoder, options, thumbnailBox, nullptr);
    if (e.code == heif_error_Ok)
        e = heif_context_write_to_file(context, QFile::encodeName(path).constData());
    const QString why = e.code == heif_error_Ok ? QString() : QString::fromUtf8(e.message);
    if (handle)
        heif_image_handle_release(handle);
    if (small)
        heif_image_release(small);
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_encoding_options_free(options);
    heif_context_free(context);
    return why;
}

} // namespace HeifWriter
