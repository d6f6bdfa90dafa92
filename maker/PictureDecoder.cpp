/*
 * Decodes pictures away from the window's thread. decodePicture screens a file, reads it upright
 * and, when a box is given, at its shown size, and keys out a bitmap on request. PictureDecoder
 * keeps one worker thread and one pending slot, both guarded by mutex_. request overwrites the
 * slot and hands out a rising ticket, and run takes the slot and decodes outside the lock. The
 * result is posted back to the object's own thread and emitted only if its ticket still equals
 * latest_. forget and the destructor empty the slot, and the destructor joins the worker once any
 * decode under way ends.
 */
#include "PictureDecoder.h"

#include "ColorKey.h"
#include "JpegRisk.h"

#include <QFile>
#include <QImageReader>
#include <QMetaObject>

namespace {

// A bitmap's bottom-left colour is see-through, so the background shows
// around a shaped picture, as in the album.
void keyOutBottomLeft(QImage& image)
{
    if (image.isNull())
        return;
    // The conversion gives 32-bit pixels with an alpha channel, so the key colour can turn
    // transparent; bytesPerLine / 4 turns the row stride from bytes into pixels.
    image = image.convertToFormat(QImage::Format_ARGB32);
    orv::keyOutBottomLeft(reinterpret_cast<uint32_t*>(image.bits()), image.width(), image.height(),
                          size_t(image.bytesPerLine() / 4));
}

} // namespace

QSize fitSize(const QSize& photo, const QSize& box)
{
    if (photo.isEmpty() || box.isEmpty())
        return QSize();
    // A photo is kept as it is only when it is smaller in both directions. One that matches the
    // box on a side goes through the scaling below and comes back the same size: 800x600 in an
    // 800x800 box gives 800x600.
    if (photo.width() < box.width() && photo.height() < box.height())
        return photo;
    // Compare the aspect ratios in whole numbers: which side limits?
    if (qint64(photo.width()) * box.height() > qint64(photo.height()) * box.width())
        return QSize(box.width(), int(qint64(photo.height()) * box.width() / photo.width()));
    // The cross products decide which side limits, in 64 bits so large sizes cannot overflow int,
    // and the division rounds down. For 4000x3000 into 800x800, 3,200,000 > 2,400,000, so the
    // width limits and the result is 800x600. For 3000x4000 the height limits and the result is
    // 600x800.
    return QSize(int(qint64(photo.width()) * box.height() / photo.height()), box.height());
}

DecodedPicture decodePicture(const PictureRequest& request)
{
    DecodedPicture out;
    // A non-empty answer from the risk check becomes the error, and the file is never handed to
    // the image reader. The path is passed in the local file-name encoding.
    const std::string risk = orv::jpegDecodeRisk(QFile::encodeName(request.path).toStdString());
    if (!risk.empty()) {
        out.error = QString::fromStdString(risk);
        return out;
    }
    QImageReader reader(request.path);
    reader.setAutoTransform(true); // phone photos stand upright
    const bool bitmap = reader.format() == "bmp";
    const QSize raw = reader.size();
    // With auto-transform on, a stored 90-degree rotation swaps width and height, so upright is
    // the size as it will be displayed.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize upright = turned ? raw.transposed() : raw;

    // Large photos are decoded at the size they are shown (JPEG scales
    // while decoding); a keyed bitmap is decoded whole so its key colour
    // stays exact.
    if (!(bitmap && request.keyBitmap) && raw.isValid() && !request.box.isEmpty()) {
        const QSize shown = fitSize(upright, request.box);
        // The picture is scaled only when that shrinks it: narrower than upright and no taller. A
        // small photo comes back from fitSize at its own size, fails the width test, and is
        // decoded whole.
        if (!shown.isEmpty() && shown.width() < upright.width() && shown.height() <= upright.height()) {
            // The scaled size is given in the file's stored orientation, before the rotation is
            // applied, so a turned photo gets it transposed back.
            reader.setScaledSize(turned ? shown.transposed() : shown);
            out.scaled = true;
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        out.error = reader.errorString();
        // On a failed read, scaled is cleared so the answer never claims a size it does not hold.
        out.scaled = false;
        return out;
    }
    // When the header gave no size, the decoded image's own size is used as the natural size.
    if (!upright.isValid())
        upright = image.size();
    if (bitmap && request.keyBitmap)
        keyOutBottomLeft(image);
    out.image = std::move(image);
    out.natural = upright;
    return out;
}

PictureDecoder::PictureDecoder(QObject* parent) : QObject(parent)
{
    // Registered once, on the first construction, so that DecodedPicture can be carried through
    // queued signal connections.
    static const int registered = qRegisterMetaType<DecodedPicture>();
    Q_UNUSED(registered);
    // The worker is started last in the constructor body, after every member it reads has been
    // initialised.
    thread_ = std::thread([this] { run(); });
}

PictureDecoder::~PictureDecoder()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Dropping the pending request lets the worker exit at its next wait instead of decoding
        // it. A decode already under way runs to its end before join returns.
        pending_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

quint64 PictureDecoder::request(const PictureRequest& request)
{
    quint64 ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tickets start at 1, which lets running_ use 0 for idle. An older request still waiting
        // in pending_ is overwritten here and never answered.
        ticket = ++latest_;
        pending_ = request;
        pendingTicket_ = ticket;
    }
    wake_.notify_one();
    return ticket;
}

void PictureDecoder::forget()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Raising latest_ without handing the ticket out means no answer still in flight matches it,
    // so none is emitted.
    ++latest_;
    pending_.reset();
}

bool PictureDecoder::busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // running_ is cleared only when an answer is handled on the owner's thread. busy therefore
    // stays true until then, even when that answer is dropped.
    return pending_.has_value() || running_ != 0;
}

void PictureDecoder::run()
{
    for (;;) {
        PictureRequest job;
        quint64 ticket;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // stop_ is tested first, so shutdown wins over a waiting request.
            wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            if (stop_)
                return;
            job = std::move(*pending_);
            pending_.reset();
            ticket = pendingTicket_;
            running_ = ticket;
        }
        // The decode runs without the lock held, so request, forget and busy never wait on it.
        DecodedPicture picture = decodePicture(job);
        // Handed to the owner's thread; a newer request by then wins.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, picture = std::move(picture)] {
                bool current;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    current = ticket == latest_;
                    // running_ is cleared only while it still names this ticket and nothing newer
                    // waits. Otherwise the worker overwrites it on taking the next job, and in the
                    // meantime busy reports true through pending_.
                    if (running_ == ticket && !pending_)
                        running_ = 0;
                }
                if (current)
                    emit decoded(ticket, picture);
            },
            Qt::QueuedConnection);
    }
}
