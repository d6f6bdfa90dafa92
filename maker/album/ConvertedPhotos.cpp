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

// Part of every key: JPEGs made with other settings are not taken.
constexpr const char* kMadeWith = "jpeg q92 v1";
constexpr const char* kSizesFile = "sizes.txt";

void touch(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

} // namespace

ConvertedPhotos::ConvertedPhotos(const QString& folder, QObject* parent) : QObject(parent), folder_(folder)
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

QString ConvertedPhotos::keyOf(const QString& photo)
{
    struct stat st;
    const QByteArray name = NativePath::encode(photo);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(name);
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QByteArray::number(qint64(st.st_size)) + ' '
                 + QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec) + ' ' + kMadeWith);
    return QString::fromLatin1(hash.result().toHex());
}

void ConvertedPhotos::loadSizes() const
{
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
    if (sizes_.value(key, -1) == bytes)
        return;
    sizes_.insert(key, bytes);
    QDir().mkpath(folder_);
    QFile f(folder_ + QLatin1String(kSizesFile));
    if (f.open(QIODevice::Append))
        f.write(key.toLatin1() + '\t' + QByteArray::number(bytes) + '\n');
}

qint64 ConvertedPhotos::knownBytes(const QString& photo) const
{
    const QString key = keyOf(photo);
    if (key.isEmpty())
        return -1;
    QMutexLocker hold(&lock_);
    loadSizes();
    return sizes_.value(key, -1);
}

void ConvertedPhotos::recordBytes(const QString& photo, qint64 bytes)
{
    const QString key = keyOf(photo);
    if (!key.isEmpty() && bytes > 0)
        keepSize(key, bytes);
}

QString ConvertedPhotos::cachedJpeg(const QString& photo) const
{
    const QString key = keyOf(photo);
    if (key.isEmpty())
        return QString();
    const QString path = folder_ + key + QStringLiteral(".jpg");
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return QString();
    {
        // A JPEG cut short (a full disk) is not one.
        QMutexLocker hold(&lock_);
        loadSizes();
        const qint64 known = sizes_.value(key, -1);
        if (known >= 0 && known != info.size())
            return QString();
    }
    touch(path);
    return path;
}

QString ConvertedPhotos::jpegFor(const QString& photo, QString* why, bool oneThread)
{
    const QString cached = cachedJpeg(photo);
    if (!cached.isEmpty())
        return cached;
    const QString key = keyOf(photo);
    if (key.isEmpty()) {
        *why = QStringLiteral("the file is missing");
        return QString();
    }
    const ConvertedPhoto made = PhotoConverter::convert(photo, oneThread);
    if (!made.error.isEmpty()) {
        *why = made.error;
        return QString();
    }
    // Its size is known even when it cannot be kept.
    keepSize(key, made.jpeg.size());
    const QString path = folder_ + key + QStringLiteral(".jpg");
    QDir().mkpath(folder_);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(made.jpeg) != made.jpeg.size() || !out.commit()) {
        *why = QStringLiteral("\"%1\" cannot be written: %2").arg(path, out.errorString());
        return QString();
    }
    bool full;
    {
        QMutexLocker hold(&lock_);
        added_ += made.jpeg.size();
        full = added_ > kLargest / 8;
    }
    if (full)
        trim();
    return path;
}

bool ConvertedPhotos::prepare(const QStringList& photos, CompileListener& listener, QStringList* why)
{
    QStringList todo;
    qint64 total = 0;
    for (const QString& p : photos)
        if (!todo.contains(p) && cachedJpeg(p).isEmpty()) {
            todo << p;
            total += RegularFile::size(p);
        }
    if (todo.isEmpty())
        return true;
    PhotoConversions work(todo, std::max(1, QThread::idealThreadCount()), [this](const QString& photo) {
        ConvertedPhoto made;
        jpegFor(photo, &made.error, true);
        return made;
    });
    qint64 done = 0;
    for (int i = 0; i < todo.size(); ++i) {
        listener.copyStarted(todo[i], folder_);
        ConvertedPhoto made;
        while (!work.take(i, &made, PhotoConversions::kWaitStep)) {
            listener.progressed(total, done);
            if (listener.stopRequested())
                return false;
        }
        if (!made.error.isEmpty())
            *why << QStringLiteral("\"%1\" cannot be shown: %2").arg(todo[i], made.error);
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
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files)) {
        kept.push_back({f.filePath(), f.size(), f.lastModified().toMSecsSinceEpoch()});
        total += f.size();
    }
    {
        QMutexLocker hold(&lock_);
        added_ = 0;
    }
    if (total <= kLargest)
        return;
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; });
    for (const Kept& k : kept) {
        if (total <= kLargest * 3 / 4)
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
        if (!worker_.joinable())
            worker_ = std::thread([this] { survey(); });
    }
    queueChanged_.notify_all();
}

bool ConvertedPhotos::surveying() const
{
    std::lock_guard<std::mutex> hold(queueLock_);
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
