#pragma once
// Makes thumbnails on threads of their own, so the window never waits for
// a decode: first the photos asked for now (the rows on screen), then the
// rest of the list in its order (the pass that finds photos nothing can
// show). Each thumbnail arrives through made(); a photo is made once per
// pass, however often it stands in the list.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>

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
    // the pass made them before (the window let go of its copy).
    void prefer(const QStringList& paths);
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
    std::deque<QString> preferred_;
    std::deque<QString> surveyed_;
    QSet<QString> passed_;            // surveyed this generation (queued or made)
    QSet<QString> made_;              // made this generation, wanted or surveyed
    QHash<QString, quint64> running_; // being made now, for this generation
    quint64 generation_ = 0;
    int busy_ = 0;               // threads making a thumbnail
    std::deque<Answer> answers_; // on their way to the owner's thread
    bool deliveryPosted_ = false;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

Q_DECLARE_METATYPE(Thumbnail)
