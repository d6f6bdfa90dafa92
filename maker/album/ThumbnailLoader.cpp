#include "album/ThumbnailLoader.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kNiceness = 5;
// How long one delivery may hold the owner's thread.
constexpr qint64 kDeliveryMs = 4;
} // namespace

ThumbnailLoader::ThumbnailLoader(const QString& cacheFolder, int box, int threads, QObject* parent)
    : QObject(parent), thumbnailer_(ThumbnailCache(cacheFolder)), box_(box)
{
    static const int registered = qRegisterMetaType<Thumbnail>();
    Q_UNUSED(registered);
    const int n = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { run(); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        preferred_.clear();
        surveyed_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ThumbnailLoader::setBox(int box)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (box == box_)
            return;
        box_ = box;
    }
    clear();
}

void ThumbnailLoader::survey(const QStringList& paths)
{
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const QString& p : paths) {
            if (passed_.contains(p))
                continue;
            passed_.insert(p);
            surveyed_.push_back(p);
            added = true;
        }
    }
    if (added)
        wake_.notify_all();
}

void ThumbnailLoader::prefer(const QStringList& paths)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        preferred_.assign(paths.begin(), paths.end());
    }
    if (!paths.isEmpty())
        wake_.notify_all();
}

void ThumbnailLoader::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    preferred_.clear();
    surveyed_.clear();
    passed_.clear();
    made_.clear();
}

bool ThumbnailLoader::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return preferred_.empty() && surveyed_.empty() && busy_ == 0 && answers_.empty();
}

void ThumbnailLoader::run()
{
    // Thumbnails give way to the window thread: a busy machine delays
    // them, not the window's answers. (Linux sets niceness per thread.)
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kNiceness);
    for (;;) {
        QString path;
        quint64 generation;
        int box;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                wake_.wait(lock, [this] { return stop_ || !preferred_.empty() || !surveyed_.empty(); });
                if (stop_)
                    return;
                const bool wanted = !preferred_.empty();
                std::deque<QString>& queue = wanted ? preferred_ : surveyed_;
                path = std::move(queue.front());
                queue.pop_front();
                // Another thread on the same photo (it stands in the list
                // twice, or is wanted now and in the pass) answers for both;
                // the pass makes nothing that was made since it began.
                if (running_.value(path, 0) != generation_ + 1 && (wanted || !made_.contains(path)))
                    break;
            }
            made_.insert(path);
            running_.insert(path, generation_ + 1);
            generation = generation_;
            box = box_;
            ++busy_;
        }
        Thumbnail thumbnail = thumbnailer_.make(path, box);
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (running_.value(path) == generation + 1)
                running_.remove(path);
            --busy_;
            answers_.push_back(Answer{generation, std::move(path), std::move(thumbnail)});
            post = !deliveryPosted_;
            deliveryPosted_ = true;
        }
        if (post)
            QMetaObject::invokeMethod(this, &ThumbnailLoader::deliver, Qt::QueuedConnection);
    }
}

void ThumbnailLoader::deliver()
{
    QElapsedTimer spent;
    spent.start();
    for (;;) {
        Answer answer;
        bool current, done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (answers_.empty()) {
                deliveryPosted_ = false;
                return;
            }
            if (spent.elapsed() >= kDeliveryMs) {
                // The rest after the window's other events.
                QMetaObject::invokeMethod(this, &ThumbnailLoader::deliver, Qt::QueuedConnection);
                return;
            }
            answer = std::move(answers_.front());
            answers_.pop_front();
            current = answer.generation == generation_;
            done = preferred_.empty() && surveyed_.empty() && busy_ == 0 && answers_.empty();
        }
        if (current)
            emit made(answer.path, answer.thumbnail);
        if (done)
            emit finished();
    }
}
