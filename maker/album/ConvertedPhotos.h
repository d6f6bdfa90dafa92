#pragma once
// The JPEGs albums get for photos their players cannot show as they are,
// kept in the user's cache folder between runs: converted once, then used
// by every compile, the preview and the size count while the source keeps
// its path, size and modification time and the converter its version.
// The folder is kept within a size (the JPEGs used longest ago go first);
// sizes stay known after a JPEG has been cleared out. Each JPEG is written
// beside and renamed into place, so neither a crash nor a second maker
// working on the same folder leaves half of one; one that is damaged all
// the same (cut short, not a JPEG) is never used. Safe to use from any
// thread; signals arrive on the thread that made the object.

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "album/PhotoConverter.h"

class CompileListener;

class ConvertedPhotos : public QObject {
    Q_OBJECT
public:
    // The folder keeps at most this many bytes of JPEGs unless told
    // otherwise: a thousand phone photos of 12 megapixels.
    static constexpr qint64 kLargest = qint64(4) << 30;

    // folder ends in "/"; it is made when first needed.
    explicit ConvertedPhotos(const QString& folder, QObject* parent = nullptr);
    ~ConvertedPhotos() override;

    const QString& folder() const { return folder_; }
    void setLargest(qint64 bytes) { largest_ = bytes; }

    // What makes the JPEGs, and its version, part of every key (tests count
    // conversions through it). PhotoConverter's by default.
    using Convert = std::function<ConvertedPhoto(const QString& photo, bool oneThread)>;
    void setConverter(Convert convert, const QString& version);

    // The photo's JPEG, kept or made now (on the calling thread) and kept.
    // oneThread: several photos are converted side by side.
    ConvertedPhoto jpeg(const QString& photo, bool oneThread = false);
    // The kept JPEG's file, made now when there is none. Empty, with why,
    // when it cannot be made or kept.
    QString jpegFor(const QString& photo, QString* why, bool oneThread = false);
    // The kept JPEG's file when there is a sound one for the photo as it is
    // now.
    QString cachedJpeg(const QString& photo) const;
    // Makes the JPEGs of these photos that are not kept yet, on every core,
    // reporting to listener as a build does (bytes of the photos done) and
    // stopping between photos when it asks to. False when it stopped; the
    // photos whose JPEG could not be made are named in why.
    bool prepare(const QStringList& photos, CompileListener& listener, QStringList* why);
    // Bytes of the photo's JPEG when known for the photo as it is now;
    // -1 when not.
    qint64 knownBytes(const QString& photo) const;
    // A second name for the photo ending in extension (".jpg", ".bmp"),
    // for a player that goes by the name; empty when it cannot be made.
    QString namedLink(const QString& photo, const QString& extension);

    // Looks at these photos in the background (one thread, low priority),
    // converting those whose JPEG size is not known yet; surveyed() comes
    // after each batch is done. Paths already waiting are not added twice.
    void surveyLater(const QStringList& photos);
    bool surveying() const;

signals:
    void surveyed();

private:
    // The photo's key while it keeps its size and modification time; empty
    // when it is no file.
    QString keyOf(const QString& photo) const;
    QString entryOf(const QString& key) const;
    QString soundEntry(const QString& key) const;
    // The kept JPEG's bytes; empty when there is no sound one.
    ConvertedPhoto keptJpeg(const QString& key) const;
    void loadSizes() const;
    void keepSize(const QString& key, qint64 bytes);
    // Makes the photo's JPEG once however many threads ask for it at once.
    ConvertedPhoto make(const QString& photo, const QString& key, bool oneThread);
    bool keep(const QString& key, const QByteArray& jpeg, QString* why);
    void trim();
    void survey();

    QString folder_;
    qint64 largest_ = kLargest;
    Convert convert_;
    QString version_;
    mutable QMutex lock_;
    mutable bool sizesLoaded_ = false;
    mutable QHash<QString, qint64> sizes_; // key -> JPEG bytes
    qint64 added_ = 0;                     // bytes of JPEGs made since the last trim

    std::mutex makingLock_;
    std::condition_variable made_;
    QSet<QString> making_; // keys being made now

    mutable std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<QString> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};
