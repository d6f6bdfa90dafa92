/*
 * Keeps converted JPEGs in a cache folder under a key made from the photo's path, size,
 * modification time and the converter's version. A JPEG sits at folder/key.jpg, and its size is
 * also logged to sizes.txt, which is read lazily into sizes_ and outlives the JPEG. make lets only
 * one thread convert a given key while the others wait for it. keep writes each JPEG through
 * QSaveFile and runs trim once enough bytes have been added. A background worker takes photos from
 * queue_ one at a time and converts those whose JPEG size is not yet known.
 */
#include "album/ConvertedPhotos.h"

#include "album/CompileListener.h"
#include "album/PhotoCheck.h"
#include "album/PhotoConversions.h"
#include "project/NativeFile.h"
#include "project/NativePath.h"
#include "project/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// One line per key: the 40-character hex key, a tab, then the byte count. Later lines for the same
// key replace earlier ones when loaded.
constexpr const char* kSizesFile = "sizes.txt";

// A null times pointer sets both times to now. trim orders files by modification time, so this is
// the record of use. Failure is ignored.
void touch(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

// A whole JPEG starts with its start marker and ends with its end marker:
// one cut short (a full disk, a crash before the rename was safe) does not.
bool looksWhole(const QByteArray& head, const QByteArray& tail)
{
    // keptJpeg passes the whole buffer as both head and tail.
    return head.startsWith("\xff\xd8") && tail.endsWith("\xff\xd9");
}

} // namespace

// The quality and converter version are part of every key, so changing either means JPEGs kept
// before are no longer found.
ConvertedPhotos::ConvertedPhotos(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), convert_(&PhotoConverter::convert),
      version_(QStringLiteral("jpeg q%1 v%2").arg(PhotoConverter::kQuality).arg(PhotoConverter::kVersion))
{ }

ConvertedPhotos::~ConvertedPhotos()
{
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        stop_ = true;
        queue_.clear();
    }
    queueChanged_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void ConvertedPhotos::setConverter(Convert convert, const QString& version)
{
    // The version goes into keyOf from here on, so JPEGs made under the old version stop matching.
    convert_ = std::move(convert);
    version_ = version;
}

QString ConvertedPhotos::keyOf(const QString& photo) const
{
    const QByteArray path = NativePath::encode(photo);
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    // The hash covers the path bytes, a NUL so the path cannot run into the next text, then "size
    // mtime-in-nanoseconds version". Any change to size or time gives a new key. The hex of the
    // 20-byte SHA-1 is 40 characters, which is the length loadSizes accepts.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(path);
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QByteArray::number(qint64(st.st_size)) + ' '
                 + QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec) + ' '
                 + version_.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QString ConvertedPhotos::entryOf(const QString& key) const
{
    return folder_ + key + QStringLiteral(".jpg");
}

void ConvertedPhotos::loadSizes() const
{
    // Callers hold lock_. The file is read once per object: a missing file leaves the map empty
    // and is not tried again. Malformed lines and non-positive sizes are skipped.
    if (sizesLoaded_)
        return;
    sizesLoaded_ = true;
    QFile f(folder_ + QLatin1String(kSizesFile));
    if (!f.open(QIODevice::ReadOnly))
        return;
    while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split('\t');
        bool ok = false;
        const qint64 bytes = parts.size() == 2 ? parts[1].toLongLong(&ok) : 0;
        if (ok && bytes > 0 && parts[0].size() == 40)
            sizes_.insert(QString::fromLatin1(parts[0]), bytes);
    }
}

void ConvertedPhotos::keepSize(const QString& key, qint64 bytes)
{
    QMutexLocker hold(&lock_);
    loadSizes();
    // An unchanged size is not written again, so repeated conversions do not grow the file.
    if (sizes_.value(key, -1) == bytes)
        return;
    sizes_.insert(key, bytes);
    QDir().mkpath(folder_);
    // One short line in one write at the end of the file: a second maker
    // appending at the same time cannot mix its lines into ours.
    QFile f(folder_ + QLatin1String(kSizesFile));
    if (f.open(QIODevice::Append | QIODevice::Unbuffered))
        f.write(key.toLatin1() + '\t' + QByteArray::number(bytes) + '\n');
}

qint64 ConvertedPhotos::knownBytes(const QString& photo) const
{
    // stat is done before taking the lock. A missing photo gives -1 without reading sizes.txt.
    const QString key = keyOf(photo);
    if (key.isEmpty())
        return -1;
    QMutexLocker hold(&lock_);
    loadSizes();
    return sizes_.value(key, -1);
}

QString ConvertedPhotos::soundEntry(const QString& key) const
{
    const QString path = entryOf(key);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // A sound entry opens, holds at least the two 2-byte markers, matches any recorded size, and
    // starts and ends with the markers. The lock is dropped before the file is read.
    const qint64 size = f.size();
    {
        QMutexLocker hold(&lock_);
        loadSizes();
        const qint64 known = sizes_.value(key, -1);
        if (size < 4 || (known >= 0 && known != size))
            return QString();
    }
    const QByteArray head = f.read(2);
    // Reads the last two bytes.
    if (!f.seek(size - 2) || !looksWhole(head, f.read(2)))
        return QString();
    return path;
}

QString ConvertedPhotos::cachedJpeg(const QString& photo) const
{
    const QString key = keyOf(photo);
    const QString path = key.isEmpty() ? QString() : soundEntry(key);
    if (!path.isEmpty())
        touch(path); // used now: the last to go
    return path;
}

ConvertedPhoto ConvertedPhotos::jpeg(const QString& photo, bool oneThread)
{
    ConvertedPhoto out;
    const QString key = keyOf(photo);
    if (key.isEmpty()) {
        out.error = QStringLiteral("the file is missing");
        return out;
    }
    // A sound kept JPEG is returned as it is. Otherwise it is made, which waits if another thread
    // is already making it.
    out = keptJpeg(key);
    if (!out.jpeg.isEmpty())
        return out;
    return make(photo, key, oneThread);
}

ConvertedPhoto ConvertedPhotos::keptJpeg(const QString& key) const
{
    ConvertedPhoto out;
    QFile kept(soundEntry(key));
    if (kept.fileName().isEmpty() || !kept.open(QIODevice::ReadOnly))
        return out;
    out.jpeg = kept.readAll();
    // It may have been replaced or cut since it was looked at.
    QMutexLocker hold(&lock_);
    const qint64 known = sizes_.value(key, -1);
    // The whole file is read again because it may have been swapped or cut short since soundEntry
    // checked it.
    if (!looksWhole(out.jpeg, out.jpeg) || (known >= 0 && known != out.jpeg.size()))
        out.jpeg.clear();
    else
        touch(kept.fileName()); // used now: the last to go
    return out;
}

QString ConvertedPhotos::jpegFor(const QString& photo, QString* why, bool oneThread)
{
    const QString key = keyOf(photo);
    if (key.isEmpty()) {
        *why = QStringLiteral("the file is missing");
        return QString();
    }
    const QString cached = soundEntry(key);
    if (!cached.isEmpty()) {
        touch(cached);
        return cached;
    }
    // make drops keep's error, so the entry is checked again: a conversion that succeeded but
    // could not be written shows up here.
    const ConvertedPhoto made = make(photo, key, oneThread);
    if (!made.error.isEmpty()) {
        *why = made.error;
        return QString();
    }
    const QString path = soundEntry(key);
    if (path.isEmpty())
        *why = QStringLiteral("\"%1\" cannot be written").arg(entryOf(key));
    return path;
}

ConvertedPhoto ConvertedPhotos::make(const QString& photo, const QString& key, bool oneThread)
{
    {
        // Another thread making the same JPEG (the survey, a compile) is
        // waited for; its JPEG is then taken.
        std::unique_lock<std::mutex> hold(makingLock_);
        // The loop waits while another thread holds the key. Once that thread is done, its JPEG is
        // taken if it was kept; if not (it failed, or could not keep it), the lock is taken again
        // and the key checked once more before this thread claims it.
        while (making_.contains(key)) {
            made_.wait(hold);
            if (making_.contains(key))
                continue;
            hold.unlock();
            ConvertedPhoto kept = keptJpeg(key);
            if (!kept.jpeg.isEmpty())
                return kept;
            hold.lock();
        }
        making_.insert(key);
    }
    // Made by another thread since this one looked.
    ConvertedPhoto out = keptJpeg(key);
    if (out.jpeg.isEmpty()) {
        // Converting happens outside every lock, so different keys convert side by side.
        out = convert_(photo, oneThread);
        if (out.error.isEmpty()) {
            // Its size is known even when it cannot be kept.
            keepSize(key, out.jpeg.size());
            QString why;
            keep(key, out.jpeg, &why);
        }
    }
    {
        std::lock_guard<std::mutex> hold(makingLock_);
        making_.remove(key);
    }
    // Waiters are woken on failure too, so each one retries the conversion itself.
    made_.notify_all();
    return out;
}

bool ConvertedPhotos::keep(const QString& key, const QByteArray& jpeg, QString* why)
{
    // Written beside and renamed into place: readers, and a second maker
    // keeping the same JPEG, see the old file or the whole new one.
    const QString path = entryOf(key);
    QDir().mkpath(folder_);
    QSaveFile out(path);
    // With the fallback off, a folder that cannot hold a temporary file makes the write fail
    // instead of writing over the old JPEG in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) {
        *why = QStringLiteral("\"%1\" cannot be written: %2").arg(path, out.errorString());
        return false;
    }
    bool full;
    {
        QMutexLocker hold(&lock_);
        added_ += jpeg.size();
        // Trimming waits for an eighth of the limit in new bytes: with 4 GiB, that is after 512
        // MiB.
        full = added_ > largest_ / 8;
    }
    if (full)
        trim();
    return true;
}

bool ConvertedPhotos::prepare(const QStringList& photos, CompileListener& listener, QStringList* why)
{
    QStringList todo;
    qint64 total = 0;
    // A path listed twice is counted once. Photos already kept cost nothing, and total counts the
    // sources' bytes.
    for (const QString& p : photos)
        if (!todo.contains(p) && cachedJpeg(p).isEmpty()) {
            todo << p;
            total += RegularFile::size(p);
        }
    if (todo.isEmpty())
        return true;
    // Each worker thread calls jpegFor with oneThread set. Errors come back in made.error.
    PhotoConversions work(todo, std::max(1, QThread::idealThreadCount()), [this](const QString& photo) {
        ConvertedPhoto made;
        jpegFor(photo, &made.error, true);
        return made;
    });
    qint64 done = 0;
    for (int i = 0; i < todo.size(); ++i) {
        listener.copyStarted(todo[i], folder_);
        ConvertedPhoto made;
        // Results are taken in list order. While photo i is not ready, progress is reported and a
        // stop is checked every wait step.
        while (!work.take(i, &made, PhotoConversions::kWaitStep)) {
            listener.progressed(total, done);
            if (listener.stopRequested())
                return false;
        }
        if (!made.error.isEmpty())
            *why << QStringLiteral("\"%1\" cannot be shown: %2").arg(todo[i], made.error);
        // done counts the source's bytes, the same measure as total, so progress reaches total
        // exactly.
        done += RegularFile::size(todo[i]);
        listener.progressed(total, done);
        if (listener.stopRequested())
            return false;
    }
    return true;
}

QString ConvertedPhotos::namedLink(const QString& photo, const QString& extension)
{
    const QString key = keyOf(photo);
    if (key.isEmpty())
        return QString();
    // The link is named by the photo's key, so a changed photo gets a new link. A link that
    // already points at the photo is reused.
    const QString link = folder_ + key + extension;
    if (NativeFile::linksTo(link, photo))
        return link;
    QDir().mkpath(folder_);
    return NativeFile::makeLink(photo, link) ? link : QString();
}

void ConvertedPhotos::trim()
{
    // The JPEGs used longest ago go first (each use touches its file).
    struct Kept {
        QString path;
        qint64 bytes;
        qint64 used;
    };
    std::vector<Kept> kept;
    qint64 total = 0;
    const QDir dir(folder_);
    // The second names of photos (links) are no JPEGs of ours.
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::NoSymLinks)) {
        // lastModified reads the time that touch sets on each use.
        kept.push_back({f.filePath(), f.size(), f.lastModified().toMSecsSinceEpoch()});
        total += f.size();
    }
    {
        QMutexLocker hold(&lock_);
        // The counter is cleared even when nothing is removed, so keep waits for another eighth
        // before the next scan.
        added_ = 0;
    }
    if (total <= largest_)
        return;
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    for (const Kept& k : kept) {
        // Removal goes down to three quarters of the limit, so trims do not follow each write:
        // with 4 GiB and 4.5 GiB held, files go until 3 GiB or less is left. A file that cannot be
        // removed does not lower total.
        if (total <= largest_ * 3 / 4)
            break;
        if (QFile::remove(k.path))
            total -= k.bytes;
    }
}

void ConvertedPhotos::surveyLater(const QStringList& photos)
{
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        for (const QString& p : photos)
            if (std::find(queue_.begin(), queue_.end(), p) == queue_.end())
                queue_.push_back(p);
        if (queue_.empty())
            return;
        // The worker is started on first use and then runs until the destructor stops it.
        if (!worker_.joinable())
            worker_ = std::thread([this] { survey(); });
    }
    queueChanged_.notify_all();
}

bool ConvertedPhotos::surveying() const
{
    std::lock_guard<std::mutex> hold(queueLock_);
    // busy_ stays true from when a photo is taken until the worker finds the queue empty again.
    return busy_ || !queue_.empty();
}

void ConvertedPhotos::survey()
{
    // The window and a compile come first.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
    int sinceSaid = 0;
    for (;;) {
        QString photo;
        {
            std::unique_lock<std::mutex> hold(queueLock_);
            if (queue_.empty() && busy_) {
                busy_ = false;
                sinceSaid = 0;
                // surveyed is queued to the object's thread, where the slots run. It is sent once
                // per batch, when the queue has run dry after work.
                QMetaObject::invokeMethod(this, &ConvertedPhotos::surveyed, Qt::QueuedConnection);
            }
            queueChanged_.wait(hold, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            photo = queue_.front();
            queue_.pop_front();
            busy_ = true;
        }
        const PhotoStatus status = PhotoCheck::of(photo);
        // Photos shown as they are, photos that cannot be shown, and those whose size is already
        // known are checked only. The size survives trimming, so a cleared JPEG is not made again.
        if (status.showable && !status.header.playersShowAsIs && knownBytes(photo) < 0) {
            QString why;
            jpegFor(photo, &why);
            // A long survey tells what it found now and then.
            if (++sinceSaid == 8) {
                sinceSaid = 0;
                QMetaObject::invokeMethod(this, &ConvertedPhotos::surveyed, Qt::QueuedConnection);
            }
        }
    }
}
