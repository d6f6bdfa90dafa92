#pragma once
// Pictures are decoded on a thread of their own, so a large or hostile
// file never holds up the window: only the newest request counts, and an
// answer to an older one is dropped.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct DecodedPicture {
    QImage image;
    QSize natural;       // upright size before any scaling
    bool scaled = false; // decoded smaller than natural
    QString error;       // why it cannot be shown; empty when shown
};

struct PictureRequest {
    QString path;
    // Device pixels the picture is fitted into (never enlarged); empty
    // decodes it whole.
    QSize box;
    // A bitmap's bottom-left colour becomes see-through.
    bool keyBitmap = false;
};

// The decode itself, on whatever thread calls it.
DecodedPicture decodePicture(const PictureRequest& request);

// Fits photo into box: a photo smaller than the box in both directions
// keeps its size; any other is scaled to the largest whole-pixel size
// that fits, aspect kept.
QSize fitSize(const QSize& photo, const QSize& box);

class PictureDecoder : public QObject {
    Q_OBJECT
public:
    explicit PictureDecoder(QObject* parent = nullptr);
    ~PictureDecoder() override;

    // Replaces any request not yet started; the answer arrives through
    // decoded() with the ticket returned here.
    quint64 request(const PictureRequest& request);
    // Answers to every earlier request are dropped.
    void forget();
    bool busy() const;

signals:
    void decoded(quint64 ticket, const DecodedPicture& picture);

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<PictureRequest> pending_;
    quint64 pendingTicket_ = 0;
    quint64 latest_ = 0;   // newest ticket handed out
    quint64 running_ = 0;  // ticket being decoded, 0 when idle
    bool stop_ = false;
    std::thread thread_;
};

Q_DECLARE_METATYPE(DecodedPicture)
