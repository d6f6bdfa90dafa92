/*
 * Decodes pictures on one worker thread. request puts its job into a single pending slot under the
 * mutex, replacing any job not yet taken, and returns a new ticket. run waits for a job, decodes
 * it outside the lock and posts the result to the loader's thread. There decoded is emitted only
 * while the ticket is still latest_, which forget and newer requests raise.
 */
#include "windows/PictureLoader.h"

PictureLoader::PictureLoader(QObject* parent) : QObject(parent)
{
    // Registered once per process so DecodedPicture can travel through queued connections to
    // decoded.
    static const int registered = qRegisterMetaType<DecodedPicture>();
    Q_UNUSED(registered);
    // thread_ is the last member, so the mutex and everything else run uses already exist when the
    // thread starts.
    thread_ = std::thread([this] { run(); });
}

PictureLoader::~PictureLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    // Waits for any decode in progress to finish.
    thread_.join();
}

quint64 PictureLoader::request(const PictureRequest& request)
{
    quint64 ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ticket = ++latest_;
        pending_ = request;
        pendingTicket_ = ticket;
    }
    wake_.notify_one();
    return ticket;
}

void PictureLoader::forget()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++latest_;
    pending_.reset();
}

bool PictureLoader::busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays true from request until the answer is handled on the owner's thread, since running_ is
    // cleared only there.
    return pending_.has_value() || running_ != 0;
}

void PictureLoader::run()
{
    for (;;) {
        PictureRequest job;
        quint64 ticket;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A stop ends the thread even when a job waits.
            wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
            if (stop_)
                return;
            job = std::move(*pending_);
            pending_.reset();
            ticket = pendingTicket_;
            // Marks the decode as running so busy stays true while it is read.
            running_ = ticket;
        }
        DecodedPicture picture = PictureReader::read(job);
        // Handed to the owner's thread; a newer request by then wins.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, picture = std::move(picture)] {
                bool current;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // A later request or forget has raised latest_: with ticket 3 decoding and
                    // forget raising latest_ to 4, this answer is dropped.
                    current = ticket == latest_;
                    // When a newer job waits, running_ is left for the worker to set to that job's
                    // ticket.
                    if (running_ == ticket && !pending_)
                        running_ = 0;
                }
                if (current)
                    emit decoded(ticket, picture);
            },
            Qt::QueuedConnection);
    }
}
