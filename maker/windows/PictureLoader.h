#pragma once
// Pictures are read on a thread of their own, so a large or hostile file
// never holds up the window: only the newest request counts, and an answer
// to an older one is dropped.

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "album/PictureReader.h"

class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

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
    quint64 latest_ = 0;  // newest ticket handed out
    quint64 running_ = 0; // ticket being decoded, 0 when idle
    bool stop_ = false;
    std::thread thread_;
};
