#pragma once
// The JPEGs albums get for photos their players cannot show as they are,
// kept in a cache folder: converted once, used by the preview and by later
// compiles, and by the size count, while the source keeps its path, size
// and modification time. Sizes stay known after a JPEG has been cleared
// out to keep the folder within kLargest. Safe to use from any thread;
// signals arrive on the thread that made the object.

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CompileListener;

class ConvertedPhotos : public QObject {
    Q_OBJECT
public:
    // The cache keeps at most this many bytes of JPEGs.
    static constexpr qint64 kLargest = qint64(2) << 30;

    // folder ends in "/"; it is made when first needed.
    explicit ConvertedPhotos(const QString& folder, QObject* parent = nullptr);
    ~ConvertedPhotos() override;

    const QString& folder() const { return folder_; }

    // The cached JPEG of the photo as it is now, made now when there is
    // none (on the calling thread). Empty, with why, when it cannot be made.
    QString jpegFor(const QString& photo, QString* why, bool oneThread = false);
    // The cached JPEG when there is one for the photo as it is now.
    QString cachedJpeg(const QString& photo) const;
    // Makes the JPEGs of these photos that are not kept yet, on every core,
    // reporting to listener as a build does (bytes of the photos done) and
    // stopping between photos when it asks to. False when it stopped; the
    // photos whose JPEG could not be made are named in why.
    bool prepare(const QStringList& photos, CompileListener& listener, QStringList* why);
    // Bytes of the photo's JPEG when known for the photo as it is now;
    // -1 when not.
    qint64 knownBytes(const QString& photo) const;
    // A compile made the photo's JPEG (not kept here): its size is known.
    void recordBytes(const QString& photo, qint64 bytes);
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
    static QString keyOf(const QString& photo);
    void loadSizes() const;
    void keepSize(const QString& key, qint64 bytes);
    void trim();
    void survey();

    QString folder_;
    mutable QMutex lock_;
    mutable bool sizesLoaded_ = false;
    mutable QHash<QString, qint64> sizes_; // key -> JPEG bytes
    qint64 added_ = 0;                     // bytes of JPEGs made since the last trim

    mutable std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<QString> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};
