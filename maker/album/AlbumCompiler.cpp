#include "album/AlbumCompiler.h"

#include "project/RegularFile.h"

#include "album/AlbumSettings.h"
#include "album/AlbumSize.h"
#include "album/ConvertedPhotos.h"
#include "album/PhotoConversions.h"
#include "common/AlbumFileNames.h"
#include "common/AlbumFormat.h"
#include "common/FileIo.h"
#include "common/PhotoListFile.h"
#include "common/WebPlayerData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string native(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("AlbumCompiler", text);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes size bytes, adding what went to *done: 0, or the error that
// stopped it (ENOSPC for a write that took nothing).
int writeAll(int out, const char* data, qint64 size, qint64* done)
{
    for (qint64 put = 0; put < size;) {
        const ssize_t w = ::write(out, data + put, size_t(size - put));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        put += w;
        *done += w;
    }
    return 0;
}

} // namespace

AlbumCompiler::AlbumCompiler(const QString& programFolder, ConvertedPhotos* cache)
    : programFolder_(programFolder), cache_(cache)
{ }

void AlbumCompiler::failed(const QString& what)
{
    result_.failures << what;
}

bool AlbumCompiler::stopped()
{
    // Every check after a stop is asked as well, so the listener hears each.
    if (listener_->stopRequested())
        result_.cancelled = true;
    return result_.cancelled;
}

CompileResult AlbumCompiler::compile(const ProjectSnapshot& project, const AlbumTarget& target,
                                     CompileListener& listener)
{
    project_ = &project;
    target_ = target;
    listener_ = &listener;
    result_ = CompileResult();
    plan_ = AlbumPlan::of(project, AlbumPlan::Look::Now, cache_);
    written_.clear();
    AlbumFolderWriter writer;
    writer_ = &writer;

    const QString photoRel = AlbumFolderWriter::relativeTo(target.root, target.photoFolder);
    const QString musicRel = AlbumFolderWriter::relativeTo(target.root, target.musicFolder);
    if (!writer.open(target.root))
        failed(writer.error());
    else
        for (const QString& rel : {photoRel, musicRel})
            if (!writer.makeFolder(rel))
                failed(writer.error());
    // A source that could not be kept aside would be lost by the build:
    // then nothing is written at all.
    const bool sourcesSafe = !writer.isOpen() || holdReplacedSources();
    result_.total = AlbumSize(programFolder_).of(plan_, project);
    listener.compileStarted(project.projectFile);

    const auto run = [&] {
        if (!writer.isOpen() || !sourcesSafe || stopped())
            return;
        copyProgramFiles();
        if (stopped())
            return;
        copyPhotos();
        if (stopped())
            return;
        copyBackground();
        if (stopped())
            return;
        copyMusic();
        if (stopped())
            return;
        const std::string root = native(target.root);
        orv::AlbumSettings settings = plan_.settings(project);
        // A background left out leaves the album's background black.
        if (!plan_.background.goesIn() && skipUnreadable_)
            settings.background.clear();
        const bool autorun =
            writeInAlbum(QLatin1String(orv::kAutorunFile),
                         [&](const std::string&, std::string* e) { return orv::writeAutorunFile(root, e); })
            && writeInAlbum(QLatin1String(orv::kAutorunScript),
                            [&](const std::string&, std::string* e) { return orv::writeAutorunScript(root, e); });
        if (stopped() || !autorun)
            return;
        writeInAlbum(QLatin1String(orv::kViewerConfig), [&](const std::string&, std::string* e) {
            return orv::writeViewerConfig(root, native(target.photoFolder), native(target.musicFolder), settings, e);
        });
        // The web player's show, beside its index.html: the photos the
        // album holds.
        const std::string title = native(QFileInfo(project.projectFile).completeBaseName());
        const std::string webData = orv::webPlayerScript(orv::webShowOfAlbum(settings, written_, title));
        if (writeInAlbum(QLatin1String(orv::kWebPlayerData), [&](const std::string& path, std::string* e) {
                return orv::writeFileAtomic(path, webData, e);
            })) {
            result_.done += qint64(webData.size());
            // The bar ends full, whatever the guesses were.
            result_.total = std::max(result_.total, result_.done);
            listener.progressed(result_.total, result_.done);
        }
    };
    run();
    result_.completed = !result_.cancelled && result_.failures.isEmpty();
    listener.compileEnded();

    heldSources_.clear();
    writer.releaseHeld();
    writer_ = nullptr;
    listener_ = nullptr;
    project_ = nullptr;
    return result_;
}

void AlbumCompiler::clearEarlierAlbum(const QString& folder, const ProjectSnapshot& project)
{
    if (!QFileInfo(folder).isDir())
        return;
    // The coming build copies from the project's own files, wherever they
    // lie, so none of them goes.
    std::set<std::pair<unsigned long long, unsigned long long>> sources;
    struct stat st;
    QStringList paths = project.photos;
    paths << project.background << project.music;
    for (const QString& p : std::as_const(paths))
        if (!p.isEmpty() && ::stat(QFile::encodeName(p).constData(), &st) == 0)
            sources.insert({(unsigned long long)st.st_dev, (unsigned long long)st.st_ino});
    AlbumFolderWriter w;
    if (w.open(folder))
        w.clearOwnFiles([&](unsigned long long dev, unsigned long long ino) { return sources.count({dev, ino}) > 0; });
}

bool AlbumCompiler::holdReplacedSources()
{
    // A source that is itself a file this build replaces (photo 3 of the
    // album picked as photo 0) is read from a second name of it, so taking
    // its place never loses it, whatever the order of the copies.
    using Id = std::pair<unsigned long long, unsigned long long>;
    const auto idOf = [](const QByteArray& path, bool follow, Id* id) {
        struct stat st;
        if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0 || !S_ISREG(st.st_mode))
            return false;
        *id = {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino};
        return true;
    };
    const QString& root = target_.root;
    std::map<Id, QString> replaced; // file now in the album -> its place
    const auto target = [&](const QString& path, const QString& source) {
        const QString rel = AlbumFolderWriter::relativeTo(root, path);
        Id now, from;
        if (rel.isEmpty() || !idOf(QFile::encodeName(path), false, &now))
            return;
        if (source.isEmpty() || !idOf(QFile::encodeName(source), true, &from) || from != now)
            replaced.emplace(now, rel);
    };
    const ProjectSnapshot& project = *project_;
    for (const char* name : orv::kProgramFiles)
        target(root + QLatin1String(name), programFolder_ + QLatin1String(name));
    for (const PlannedPicture& p : std::as_const(plan_.photos))
        if (p.goesIn())
            target(target_.photoFolder + p.name, p.converted() ? QString() : p.source);
    if (plan_.background.goesIn())
        target(root + plan_.background.name, plan_.background.converted() ? QString() : plan_.background.source);
    if (!project.music.isEmpty())
        target(target_.musicFolder + fromNative(orv::fileNamePart(native(project.music))), project.music);
    for (const char* name :
         {orv::kPhotoList, orv::kAutorunFile, orv::kAutorunScript, orv::kViewerConfig, orv::kWebPlayerData})
        target(root + QLatin1String(name), QString());
    if (replaced.empty())
        return true;

    std::map<Id, QString> heldById;
    QStringList sources = project.photos;
    sources << project.background << project.music;
    for (const QString& source : std::as_const(sources)) {
        Id id;
        if (source.isEmpty() || heldSources_.contains(source) || !idOf(QFile::encodeName(source), true, &id))
            continue;
        const auto place = replaced.find(id);
        if (place == replaced.end())
            continue;
        auto held = heldById.find(id);
        if (held == heldById.end()) {
            const QString kept = writer_->hold(place->second);
            if (kept.isEmpty()) {
                failed(writer_->error());
                return false;
            }
            held = heldById.emplace(id, kept).first;
        }
        heldSources_.insert(source, held->second);
    }
    return true;
}

QString AlbumCompiler::copySource(const QString& source) const
{
    return heldSources_.value(source, source);
}

bool AlbumCompiler::writeInAlbum(const QString& relative,
                                 const std::function<bool(const std::string&, std::string*)>& write)
{
    const AlbumFolderWriter::Slot slot = writer_->slot(relative);
    if (slot != AlbumFolderWriter::Slot::Free && slot != AlbumFolderWriter::Slot::Ours) {
        failed(tr("\"%1\" is not a file of an earlier album and was left as it is.").arg(writer_->pathOf(relative)));
        return false;
    }
    std::string error;
    if (!write(native(writer_->pathOf(relative)), &error)) {
        failed(fromNative(error));
        return false;
    }
    writer_->record(relative);
    return true;
}

void AlbumCompiler::copyProgramFiles()
{
    for (const char* name : orv::kProgramFiles) {
        // The web player's page is the same in every album, but no program.
        const bool page = std::strcmp(name, orv::kWebPlayerPage) == 0;
        copyFile(programFolder_ + QLatin1String(name), target_.root + QLatin1String(name),
                 page ? AlbumFolderWriter::Kind::Data : AlbumFolderWriter::Kind::Program);
    }
}

ConvertedPhoto AlbumCompiler::jpegOf(const QString& source) const
{
    // Made once and kept, for the next compile and the preview too.
    return cache_ ? cache_->jpeg(source, true) : PhotoConverter::convert(source, true);
}

void AlbumCompiler::cannotGoIn(const PlannedPicture& p, const QString& what)
{
    if (skipUnreadable_)
        result_.notes << tr("%1 \"%2\" is left out: %3.").arg(what, p.source, p.why);
    else if (!RegularFile::exists(p.source))
        failed(tr("\"%1\" cannot be read: %2").arg(p.source, p.why)); // a drive unplugged, a folder
    else
        failed(tr("\"%1\" cannot be shown: %2").arg(p.source, p.why));
}

void AlbumCompiler::copyBackground()
{
    const PlannedPicture& bg = plan_.background;
    if (bg.source.isEmpty())
        return;
    if (!bg.goesIn()) {
        cannotGoIn(bg, tr("The background picture"));
        return;
    }
    const QString target = target_.root + bg.name;
    if (!bg.converted()) {
        copyFile(copySource(bg.source), target);
        return;
    }
    listener_->copyStarted(bg.source, target);
    PhotoConversions one({copySource(bg.source)}, 1, [this](const QString& s) { return jpegOf(s); });
    ConvertedPhoto made;
    while (!one.take(0, &made, PhotoConversions::kWaitStep)) {
        listener_->progressed(result_.total, result_.done);
        if (stopped())
            return;
    }
    if (!made.error.isEmpty()) {
        failed(tr("\"%1\" cannot be shown: %2").arg(bg.source, made.error));
        return;
    }
    result_.total += made.jpeg.size() - bg.bytes;
    writeMade(made.jpeg, target);
}

void AlbumCompiler::copyMusic()
{
    const QString& music = project_->music;
    if (!music.isEmpty())
        copyFile(copySource(music), target_.musicFolder + fromNative(orv::fileNamePart(native(music))));
}

void AlbumCompiler::copyPhotos()
{
    std::vector<std::string>& names = written_;
    if (QFileInfo(target_.photoFolder).isDir()) {
        // The photos to convert, in show order, into JPEGs on every core.
        QStringList toConvert;
        for (const PlannedPicture& p : std::as_const(plan_.photos))
            if (p.goesIn() && p.converted())
                toConvert << copySource(p.source);
        const int threads = threads_ > 0 ? threads_ : std::max(1, QThread::idealThreadCount());
        PhotoConversions conversions(toConvert, std::min(threads, int(toConvert.size())),
                                     [this](const QString& source) { return jpegOf(source); });
        int converted = 0;
        for (const PlannedPicture& p : std::as_const(plan_.photos)) {
            const QString target = target_.photoFolder + p.name;
            if (stopped())
                return;
            // A photo that cannot be shown or copied is left out of the
            // list, so the album plays the others; the result names it.
            if (!p.goesIn()) {
                cannotGoIn(p, tr("The photo"));
                continue;
            }
            if (!p.converted()) {
                if (copyFile(copySource(p.source), target))
                    names.push_back(orv::fileNamePart(native(target)));
                continue;
            }
            listener_->copyStarted(p.source, target);
            ConvertedPhoto made;
            while (!conversions.take(converted, &made, PhotoConversions::kWaitStep)) {
                listener_->progressed(result_.total, result_.done);
                if (stopped())
                    return;
            }
            ++converted;
            if (!made.error.isEmpty()) {
                failed(tr("\"%1\" cannot be shown: %2").arg(p.source, made.error));
                continue;
            }
            // The count guessed before it was made.
            result_.total += made.jpeg.size() - p.bytes;
            if (writeMade(made.jpeg, target))
                names.push_back(orv::fileNamePart(native(target)));
        }
    }
    writeInAlbum(QLatin1String(orv::kPhotoList),
                 [&](const std::string& path, std::string* e) { return orv::writePhotoListFile(path, names, e); });
}

bool AlbumCompiler::writeMade(const QByteArray& jpeg, const QString& target)
{
    const QString rel = AlbumFolderWriter::relativeTo(writer_->root(), target);
    if (rel.isEmpty()) {
        failed(tr("\"%1\" lies outside the album folder and was not written.").arg(target));
        return false;
    }
    const int out = writer_->create(rel);
    if (out < 0) {
        failed(writer_->error());
        return false;
    }
    // Written in chunks, each reported and each a chance to stop, as a copy.
    QString failure;
    bool cancelled = false;
    qint64 written = 0;
    while (written < jpeg.size() && failure.isEmpty() && !cancelled) {
        const qint64 step = std::min<qint64>(kCopyChunk, jpeg.size() - written);
        if (const int error = writeAll(out, jpeg.constData() + written, step, &written)) {
            failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(error));
            break;
        }
        result_.done += step;
        listener_->progressed(result_.total, result_.done);
        cancelled = stopped();
    }
    return closeWritten(out, rel, target, failure) && !cancelled;
}

bool AlbumCompiler::closeWritten(int out, const QString& rel, const QString& target, QString failure)
{
    if (::close(out) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(errno));
    if (!failure.isEmpty()) {
        // An incomplete file would break the album; it goes.
        writer_->discard(rel);
        failed(failure);
        return false;
    }
    writer_->record(rel);
    return true;
}

bool AlbumCompiler::copyFile(const QString& source, const QString& target, AlbumFolderWriter::Kind kind)
{
    listener_->copyStarted(source, target);
    const QString rel = AlbumFolderWriter::relativeTo(writer_->root(), target);
    if (rel.isEmpty()) {
        failed(tr("\"%1\" lies outside the album folder and was not written.").arg(target));
        return false;
    }
    if (writer_->slot(rel, source) == AlbumFolderWriter::Slot::SameAsSource) {
        // The file already is where the album needs it.
        result_.done += RegularFile::size(source);
        listener_->progressed(result_.total, result_.done);
        return true;
    }
    const int in =
        RegularFile::exists(source) ? ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (in < 0) {
        const int err = errno;
        const QString why = RegularFile::exists(source) ? systemError(err)
                            : QFileInfo::exists(source) ? tr("it is not a file")
                                                        : tr("the file is missing");
        failed(tr("\"%1\" cannot be read: %2").arg(source, why));
        return false;
    }
    // What the source is at the start: a file that changes while it is
    // copied (a photo still being written) would give a broken copy.
    struct stat before;
    if (::fstat(in, &before) != 0) {
        failed(tr("\"%1\" cannot be read: %2").arg(source, systemError(errno)));
        ::close(in);
        return false;
    }
    const qint64 expected = qint64(before.st_size);
    const int out = writer_->create(rel, kind);
    if (out < 0) {
        ::close(in);
        failed(writer_->error());
        return false;
    }
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Read and written in large blocks (few system calls), reported in
    // steps of one chunk each: progress and stopping behave as with
    // chunk-sized copies, and a stopped copy is cut back to the chunk it
    // stopped at.
    constexpr qint64 kBlock = qint64(kCopyChunk) * 100;
    QByteArray buffer(int(std::min<qint64>(kBlock, std::max<qint64>(expected, kCopyChunk))), Qt::Uninitialized);
    qint64 copied = 0;
    QString failure;
    bool cancelled = false;
    // The kernel copies without the bytes passing through this program
    // where it can; any error there is left to read and write to name.
    bool inKernel = true;
    for (bool more = true; more;) {
        // A kernel copy moves more at once; it is a few milliseconds all the same.
        const qint64 block = inKernel ? kBlock * 8 : buffer.size();
        const qint64 want = expected > copied ? std::min<qint64>(block, expected - copied) : kCopyChunk;
        ssize_t got;
        qint64 written = 0;
        if (inKernel) {
            got = ::copy_file_range(in, nullptr, out, nullptr, size_t(want), 0);
            if (got < 0) {
                if (errno != EINTR)
                    inKernel = false;
                continue;
            }
            written = got;
        } else {
            got = ::read(in, buffer.data(), size_t(want));
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failure = tr("\"%1\" cannot be read: %2").arg(source, systemError(errno));
            break;
        }
        if (const int error = writeAll(out, buffer.constData() + written, got - written, &written))
            failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(error));
        qint64 shown = 0;
        do {
            const qint64 step = std::min<qint64>(kCopyChunk, written - shown);
            shown += step;
            copied += step;
            result_.done += step;
            listener_->progressed(result_.total, result_.done);
            if (stopped()) {
                cancelled = true;
                more = false;
            } else if (!failure.isEmpty() || copied >= expected || got == 0) {
                more = false;
            }
        } while (more && shown < written);
    }
    if (cancelled && ::ftruncate(out, off_t(copied)) != 0 && failure.isEmpty())
        failure = tr("\"%1\" cannot be written: %2").arg(target, systemError(errno));
    struct stat after;
    if (failure.isEmpty() && !cancelled
        && (::fstat(in, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec
            || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || copied != expected))
        failure = tr("\"%1\" changed while it was copied; compile again once it is complete.").arg(source);
    ::close(in);
    return closeWritten(out, rel, target, failure);
}
