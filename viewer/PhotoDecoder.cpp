/*
 * Decodes photos at the size they will be shown in the box, with at most one decode running in the
 * background. `prefetch` starts decoding a path on another thread. `take` returns that result when
 * the path matches, or else decodes at once on the caller's thread. The destructor waits for any
 * pending decode so that it never outlives the decoder.
 */
#include "PhotoDecoder.h"
#include "ViewerLayout.h"

#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

PhotoDecoder::~PhotoDecoder()
{
    if (pending_.isValid())
        pending_.waitForFinished();
}

DecodedPhoto PhotoDecoder::decode(const QString& path, const QSize& box)
{
    DecodedPhoto out;
    out.path = path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    QSize shown;
    if (stored.isValid()) {
        // For a photo stored 4000x3000 that must be turned a quarter, the upright size is
        // 3000x4000. If that fits as 600x800, the reader is given 800x600.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        shown = ViewerLayout::fitPhoto(upright, box).size();
        // The reader scales before it turns the picture upright.
        if (shown != upright && !shown.isEmpty())
            reader.setScaledSize(turned ? shown.transposed() : shown);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        out.error = QStringLiteral("The photo \"%1\" cannot be shown: %2").arg(path, reader.errorString());
        return out;
    }
    // This catches images whose size was unknown before reading, or whose reader ignored the
    // scaled size, so every result still fits the box.
    if (!stored.isValid() || image.size() != shown) {
        const QSize fit = ViewerLayout::fitPhoto(image.size(), box).size();
        if (fit != image.size() && !fit.isEmpty())
            image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Converted here, off the show's thread, to what paints fastest.
    out.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return out;
}

DecodedPhoto PhotoDecoder::take(const QString& path)
{
    if (pending_.isValid() && pendingPath_ == path) {
        DecodedPhoto photo = pending_.result();
        // The result is handed over once; clearing the future makes a second `take` of the same
        // path decode again.
        pending_ = {};
        pendingPath_.clear();
        return photo;
    }
    return decode(path, box_);
}

void PhotoDecoder::prefetch(const QString& path)
{
    if (pending_.isValid()) {
        if (pendingPath_ == path)
            return;
        // Prefetching a different path first waits for the current decode, whose result is then
        // dropped.
        pending_.waitForFinished();
    }
    pendingPath_ = path;
    pending_ = QtConcurrent::run(&PhotoDecoder::decode, path, box_);
}
