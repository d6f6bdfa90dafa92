/*
 * Runs a pool of worker threads that take jobs from three queues under one mutex. First come quick
 * looks at the rows wanted now, then their decodes, then the surveyed pass once its hold time has
 * passed. A generation counter, bumped by clear(), marks earlier work as stale. Workers still
 * finish stale jobs, but nothing they produce updates the sets or reaches the owner. Finished
 * thumbnails queue up in answers_ and are handed to the owner's thread by deliver(), posted
 * through the event loop. At most one deliver() call is pending at a time.
 */
#include "album/ThumbnailLoader.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Niceness applied to each worker thread; higher numbers yield to other threads.
constexpr int kNiceness = 5;
// How long one delivery may hold the owner's thread.
constexpr qint64 kDeliveryMs = 4;
// How long a pass begun with nothing asked for waits for the rows on screen:
// a window paints, and asks, well within it.
constexpr auto kSurveyHold = std::chrono::milliseconds(100);
} // namespace

ThumbnailLoader::ThumbnailLoader(const QString& cacheFolder, int box, int threads, QObject* parent)
    : QObject(parent), thumbnailer_(ThumbnailCache(cacheFolder)), box_(box)
{
    // A function-local static, so the type is registered once per process; made() carries a
    // Thumbnail across threads.
    static const int registered = qRegisterMetaType<Thumbnail>();
    Q_UNUSED(registered);
    // Zero or less uses the core count, at least one, e.g. eight workers on eight cores.
    const int n = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < n; ++i)
        threads_.emplace_back([this] { run(); });
}

ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock and followed by notify_all, so every waiting worker sees it and
        // take() returns false; join() still waits for decodes already running.
        stop_ = true;
        preferred_.clear();
        preferredWhole_.clear();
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
    // clear() bumps the generation, so answers made for the old box are dropped by deliver().
    clear();
}

void ThumbnailLoader::survey(const QStringList& paths)
{
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hold is set only when the loader was idle, e.g. a survey at time t keeps the pass
        // back until t+100 ms unless prefer() releases it earlier.
        if (drained())
            surveyFrom_ = std::chrono::steady_clock::now() + kSurveyHold;
        for (const QString& p : paths) {
            // passed_ drops paths already surveyed this generation, across calls.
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

void ThumbnailLoader::prefer(const QStringList& paths, const QStringList& showingStandIns)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        preferred_.assign(paths.begin(), paths.end());
        preferredWhole_.clear();
        for (const QString& p : showingStandIns)
            preferredWhole_.push_back(Job{p, false, false});
        // A default time point lies in the past, so the held pass may run at once.
        if (!paths.isEmpty() || !showingStandIns.isEmpty())
            surveyFrom_ = {};
    }
    if (!paths.isEmpty() || !showingStandIns.isEmpty())
        wake_.notify_all();
}

void ThumbnailLoader::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Work still running for the old generation is recognised as stale when it finishes.
    ++generation_;
    preferred_.clear();
    preferredWhole_.clear();
    surveyed_.clear();
    passed_.clear();
    made_.clear();
    answered_.clear();
}

bool ThumbnailLoader::drained() const
{
    // Counts undelivered answers, so finished() is not emitted before the last made().
    return preferred_.empty() && preferredWhole_.empty() && surveyed_.empty() && busy_ == 0 && answers_.empty();
}

bool ThumbnailLoader::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return drained();
}

bool ThumbnailLoader::take(std::unique_lock<std::mutex>& lock, Job* job)
{
    for (;;) {
        if (stop_)
            return false;
        // Another thread on the same photo (it stands in the list twice, or
        // is wanted now and in the pass) answers for both; the pass makes
        // nothing that was made since it began.
        const auto running = [this](const QString& path) { return running_.value(path, 0) == generation_ + 1; };
        if (!preferred_.empty()) {
            *job = Job{std::move(preferred_.front()), true, false};
            preferred_.pop_front();
            return true;
        }
        if (!preferredWhole_.empty()) {
            *job = std::move(preferredWhole_.front());
            preferredWhole_.pop_front();
            // again bypasses made_ but not a decode of the same photo already running.
            if (!running(job->path) && (job->again || !made_.contains(job->path)))
                return true;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!surveyed_.empty() && now >= surveyFrom_) {
            *job = Job{std::move(surveyed_.front()), false, false};
            surveyed_.pop_front();
            if (!running(job->path) && !made_.contains(job->path))
                return true;
            continue;
        }
        // wait_until also returns on notify or spuriously; the loop re-checks every queue.
        if (!surveyed_.empty())
            wake_.wait_until(lock, surveyFrom_);
        else
            wake_.wait(lock);
    }
}

void ThumbnailLoader::run()
{
    // Thumbnails give way to the window thread: a busy machine delays
    // them, not the window's answers. (Linux sets niceness per thread.)
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kNiceness);
    for (;;) {
        Job job;
        quint64 generation;
        int box;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!take(lock, &job))
                return;
            // Generation and box are read under the lock and the work is done outside it, so the
            // result can be checked against a later clear().
            generation = generation_;
            box = box_;
            if (!job.quick) {
                // Marked before the decode, so other workers skip this path while it runs.
                made_.insert(job.path);
                running_.insert(job.path, generation_ + 1);
            }
            ++busy_;
        }
        Thumbnail thumbnail;
        bool answer = true;
        if (!job.quick) {
            thumbnail = thumbnailer_.make(job.path, box);
        } else if (std::optional<Thumbnail> known = thumbnailer_.kept(job.path, box)) {
            thumbnail = std::move(*known);
        } else {
            thumbnail = Thumbnailer::standIn(job.path, box);
            answer = !thumbnail.image.isNull();
        }
        bool post = false, queued = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            // Removes only this generation's mark; an entry written by a newer generation's worker
            // stays.
            if (!job.quick && running_.value(job.path) == generation + 1)
                running_.remove(job.path);
            // Stale results leave made_ and answered_ alone; they may still be queued, and
            // deliver() drops them.
            if (generation == generation_) {
                if (job.quick && !thumbnail.standIn) {
                    made_.insert(job.path); // the cache answered
                } else if (job.quick) {
                    // The decode after every quick look; decoded again only
                    // when the window let go of an earlier real one.
                    const bool again = answered_.contains(job.path);
                    preferredWhole_.push_back(Job{job.path, false, again});
                    queued = true;
                    // A real thumbnail already on its way is not covered up.
                    answer = answer && !again;
                }
                if (!thumbnail.standIn)
                    answered_.insert(job.path);
            }
            if (answer) {
                // deliveryPosted_ keeps at most one deliver() call pending, however many workers
                // answer.
                answers_.push_back(Answer{generation, std::move(job.path), std::move(thumbnail)});
                post = !deliveryPosted_;
                deliveryPosted_ = true;
            }
        }
        if (post)
            QMetaObject::invokeMethod(this, &ThumbnailLoader::deliver, Qt::QueuedConnection);
        if (queued)
            wake_.notify_one();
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
            // The timer starts just above, so each call delivers at least one answer before
            // yielding.
            if (spent.elapsed() >= kDeliveryMs) {
                // The rest after the window's other events.
                QMetaObject::invokeMethod(this, &ThumbnailLoader::deliver, Qt::QueuedConnection);
                return;
            }
            answer = std::move(answers_.front());
            answers_.pop_front();
            // Stale answers are popped but not emitted.
            current = answer.generation == generation_;
            done = drained();
        }
        // Emitted outside the lock: a slot that calls prefer() or clear() would otherwise deadlock
        // on the non-recursive mutex.
        if (current)
            emit made(answer.path, answer.thumbnail);
        if (done)
            emit finished();
    }
}
