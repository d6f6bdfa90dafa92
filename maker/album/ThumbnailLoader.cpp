#include "album/ThumbnailLoader.h"

#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kNiceness = 5;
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
    return preferred_.empty() && surveyed_.empty() && busy_ == 0 && undelivered_ == 0;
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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (running_.value(path) == generation + 1)
                running_.remove(path);
            --busy_;
            ++undelivered_;
        }
        QMetaObject::invokeMethod(
            this, [this, generation, path, thumbnail = std::move(thumbnail)] { deliver(generation, path, thumbnail); },
            Qt::QueuedConnection);
    }
}

void ThumbnailLoader::deliver(quint64 generation, const QString& path, const Thumbnail& thumbnail)
{
    bool current, done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --undelivered_;
        current = generation == generation_;
        done = preferred_.empty() && surveyed_.empty() && busy_ == 0 && undelivered_ == 0;
    }
    if (current)
        emit made(path, thumbnail);
    if (done)
        emit finished();
}
