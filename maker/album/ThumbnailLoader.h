#pragma once
// Makes thumbnails on threads of their own, so the window never waits for
// a decode: first the photos asked for now (the rows on screen), then the
// rest of the list in its order (the pass that finds photos nothing can
// show). The rows asked for get what costs no decode first (the cache, a
// camera's EXIF thumbnail as a stand-in) before any of them is decoded.
// Each thumbnail arrives through made(), a stand-in before the real one; a
// photo is made once per pass, however often it stands in the list.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "album/Thumbnailer.h"

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // threads: 0 for one per core.
    ThumbnailLoader(const QString& cacheFolder, int box, int threads = 0, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Device pixels the thumbnails fit into. A new size starts over: what
    // is queued is dropped, and answers for the old size are not delivered.
    void setBox(int box);
    int box() const { return box_; }

    // The pass: each of these not yet made, in this order, after what is
    // wanted now.
    void survey(const QStringList& paths);
    // These before anything else, in this order; replaces the last such
    // list (rows scrolled away are no longer urgent). Made again even when
    // the pass made them before (the window let go of its copy). A pass
    // begun with nothing asked for waits a moment for this call, so the
    // rows on screen are not kept waiting behind decodes of the first rows.
    // showingStandIns: rows on screen that show a stand-in; their decodes
    // come first of all decodes, in this order.
    void prefer(const QStringList& paths, const QStringList& showingStandIns = {});
    // Drops everything queued and forgets what the pass made (another
    // project); answers to earlier requests are not delivered.
    void clear();

    // Nothing queued and nothing being made.
    bool idle() const;

signals:
    void made(const QString& path, const Thumbnail& thumbnail);
    // The queue has run empty.
    void finished();

private:
    struct Job {
        QString path;
        bool quick = false; // the cache or a stand-in, no decode
        bool again = false; // decoded even when made before (the window let go of it)
    };
    // The next job, or false when the loader stops. Holds the lock.
    bool take(std::unique_lock<std::mutex>& lock, Job* job);
    // Nothing queued, none being made, none on its way: under the lock.
    bool drained() const;
    void run();
    // Hands the answers that came in to the owner's thread, a few
    // milliseconds' worth at a time: a burst of cached thumbnails must not
    // hold the window thread in one go.
    void deliver();

    struct Answer {
        quint64 generation = 0;
        QString path;
        Thumbnail thumbnail;
    };

    Thumbnailer thumbnailer_;
    int box_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> preferred_;  // wanted now: their quick look
    std::deque<Job> preferredWhole_; // wanted now: their decode, after every quick look
    std::deque<QString> surveyed_;
    std::chrono::steady_clock::time_point surveyFrom_; // the pass waits for prefer() until then
    QSet<QString> passed_;                             // surveyed this generation (queued or made)
    QSet<QString> made_;                               // made this generation, wanted or surveyed
    QSet<QString> answered_;          // their real thumbnail is on its way (a later stand-in is dropped)
    QHash<QString, quint64> running_; // being made now, for this generation
    quint64 generation_ = 0;
    int busy_ = 0;               // threads making a thumbnail
    std::deque<Answer> answers_; // on their way to the owner's thread
    bool deliveryPosted_ = false;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

Q_DECLARE_METATYPE(Thumbnail)
