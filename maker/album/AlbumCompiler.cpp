/*
 * Drives one album build over a staging area. compile() opens an AlbumFolderWriter on the target
 * root and sizes the work. It then runs the program-file, photo, background and music steps
 * through one AlbumCopier and writes the autorun, viewer and web-player files. It commits only if
 * nothing failed and nothing was cancelled. The writer, copier, listener and project exist only
 * for the call and are reached through member pointers that compile() sets and clears, so the step
 * methods work only inside it.
 */
#include "album/AlbumCompiler.h"

#include "project/NativePath.h"
#include "project/RegularFile.h"

#include "album/AlbumCopier.h"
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
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

// Converts paths to the file system's own encoding for the std::string helpers of orv.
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

// The files a build copies from, as device and inode: an earlier album's
// file that is one of them stays when the new album goes in.
std::set<std::pair<unsigned long long, unsigned long long>> sourceIds(const ProjectSnapshot& project)
{
    std::set<std::pair<unsigned long long, unsigned long long>> ids;
    struct stat st;
    QStringList paths = project.photos;
    paths << project.background << project.music;
    // Empty paths, and any the system cannot stat, are skipped, so they protect nothing at commit.
    for (const QString& p : std::as_const(paths))
        if (!p.isEmpty() && ::stat(NativePath::encode(p).constData(), &st) == 0)
            ids.insert({(unsigned long long)st.st_dev, (unsigned long long)st.st_ino});
    return ids;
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
    return copier_->stopped();
}

CompileResult AlbumCompiler::compile(const ProjectSnapshot& project, const AlbumTarget& target,
                                     CompileListener& listener)
{
    project_ = &project;
    target_ = target;
    listener_ = &listener;
    // Each call starts from an empty result and an empty photo list, so one compiler can build
    // again.
    result_ = CompileResult();
    plan_ = AlbumPlan::of(project, AlbumPlan::Look::Now, cache_);
    written_.clear();
    AlbumFolderWriter writer;
    writer_ = &writer;
    AlbumCopier copier(writer, listener, result_);
    copier_ = &copier;

    const QString photoRel = AlbumFolderWriter::relativeTo(target.root, target.photoFolder);
    const QString musicRel = AlbumFolderWriter::relativeTo(target.root, target.musicFolder);
    // If the root cannot be opened, no folders are made and run() returns at once, leaving a
    // single failure.
    if (!writer.open(target.root))
        failed(writer.error());
    else
        for (const QString& rel : {photoRel, musicRel})
            if (!writer.makeFolder(rel))
                failed(writer.error());
    // This total is a guess made before any conversion; the steps that write JPEGs correct it as
    // each one is made.
    result_.total = AlbumSize(programFolder_).of(plan_, project);
    listener.compileStarted(project.projectFile);

    const auto run = [&] {
        if (!writer.isOpen() || stopped())
            return;
        // Each step is followed by a stop check, which also marks the result cancelled when the
        // listener asks to stop.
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
        // Written aside; the album goes in place once it is complete.
        const std::string root = native(writer.stagedPathOf(QString()));
        orv::AlbumSettings settings = plan_.settings(project);
        // A background left out leaves the album's background black.
        if (!plan_.background.goesIn() && skipUnreadable_)
            settings.background.clear();
        // Because of the &&, the script is tried only after the autorun file went in; without
        // both, nothing else is written.
        const bool autorun =
            writeInAlbum(QLatin1String(orv::kAutorunFile),
                         [&](const std::string&, std::string* e) { return orv::writeAutorunFile(root, e); })
            && writeInAlbum(QLatin1String(orv::kAutorunScript),
                            [&](const std::string&, std::string* e) { return orv::writeAutorunScript(root, e); });
        if (stopped() || !autorun)
            return;
        // The viewer gets the staged photo and music folders, each ending in a slash.
        writeInAlbum(QLatin1String(orv::kViewerConfig), [&](const std::string&, std::string* e) {
            return orv::writeViewerConfig(root, native(writer.stagedPathOf(photoRel) + QLatin1Char('/')),
                                          native(writer.stagedPathOf(musicRel) + QLatin1Char('/')), settings, e);
        });
        // The web player's show, beside its index.html: the photos the
        // album holds.
        const std::string title = native(QFileInfo(project.projectFile).completeBaseName());
        // The show is built from written_, so it lists only the photos that went in, and it must
        // follow copyPhotos.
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
    // Commit moves the staged album into place; the callback marks an earlier file to keep when
    // its device and inode match a source of this build.
    result_.completed = !result_.cancelled && result_.failures.isEmpty();
    if (result_.completed) {
        const auto sources = sourceIds(project);
        result_.completed = writer.commit([&](unsigned long long dev, unsigned long long ino) {
            return sources.count({dev, ino}) > 0;
        });
        if (!result_.completed)
            failed(writer.error());
    }
    // Otherwise the writer takes what it staged away again: the earlier
    // album stays as it was.
    listener.compileEnded();

    // The writer and copier are locals of this call and the listener belongs to the caller, so the
    // pointers must not outlive it.
    copier_ = nullptr;
    writer_ = nullptr;
    listener_ = nullptr;
    project_ = nullptr;
    return result_;
}

bool AlbumCompiler::writeInAlbum(const QString& relative,
                                 const std::function<bool(const std::string&, std::string*)>& write)
{
    const AlbumFolderWriter::Slot slot = writer_->slot(relative);
    // A path held by anything other than a free slot or an earlier build's file is left alone and
    // counts as a failure.
    if (slot != AlbumFolderWriter::Slot::Free && slot != AlbumFolderWriter::Slot::Ours) {
        failed(tr("\"%1\" is not a file of an earlier album and was left as it is.").arg(writer_->pathOf(relative)));
        return false;
    }
    std::string error;
    if (!write(native(writer_->stagedPathOf(relative)), &error)) {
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
        copier_->copy(programFolder_ + QLatin1String(name), target_.root + QLatin1String(name),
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
    // With skipping on, the picture becomes a note and the build can still complete; otherwise a
    // missing file and an unshowable one are reported in different words.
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
    // No background was chosen, so there is nothing to copy and nothing to report.
    if (bg.source.isEmpty())
        return;
    if (!bg.goesIn()) {
        cannotGoIn(bg, tr("The background picture"));
        return;
    }
    const QString target = target_.root + bg.name;
    if (!bg.converted()) {
        copier_->copy(bg.source, target);
        return;
    }
    listener_->copyStarted(bg.source, target);
    // A one-source, one-thread pool lets this wait report progress and honour a stop, as the
    // photos do.
    PhotoConversions one({bg.source}, 1, [this](const QString& s) { return jpegOf(s); });
    ConvertedPhoto made;
    // take returns false after waiting up to kWaitStep without a result; each miss reports
    // progress and checks for a stop.
    while (!one.take(0, &made, PhotoConversions::kWaitStep)) {
        listener_->progressed(result_.total, result_.done);
        if (stopped())
            return;
    }
    if (!made.error.isEmpty()) {
        failed(tr("\"%1\" cannot be shown: %2").arg(bg.source, made.error));
        return;
    }
    // Replaces the planned size with the real one: a plan of 500000 bytes and a 300000-byte JPEG
    // lower the total by 200000.
    result_.total += made.jpeg.size() - bg.bytes;
    copier_->write(made.jpeg, target);
}

void AlbumCompiler::copyMusic()
{
    const QString& music = project_->music;
    // The file name in the music folder comes from orv::musicNameInAlbum; with no music, nothing
    // is copied.
    if (!music.isEmpty())
        copier_->copy(music, target_.musicFolder + fromNative(orv::musicNameInAlbum(native(music))));
}

void AlbumCompiler::copyPhotos()
{
    // An alias of written_, which the web player's show is built from later.
    std::vector<std::string>& names = written_;
    const QString photoRel = AlbumFolderWriter::relativeTo(target_.root, target_.photoFolder);
    // If the photo folder was not made in the staging area, no photo is copied and the list below
    // is written empty.
    if (!photoRel.isEmpty() && QFileInfo(writer_->stagedPathOf(photoRel)).isDir()) {
        // The photos to convert, in show order, into JPEGs on every core.
        QStringList toConvert;
        for (const PlannedPicture& p : std::as_const(plan_.photos))
            if (p.goesIn() && p.converted())
                toConvert << p.source;
        // No more threads than there are cores or photos to convert.
        const int threads = std::max(1, QThread::idealThreadCount());
        PhotoConversions conversions(toConvert, std::min(threads, int(toConvert.size())),
                                     [this](const QString& source) { return jpegOf(source); });
        // Index of the next conversion to take. toConvert was built with the same filter in the
        // same order, so the n-th converted photo here is the n-th conversion.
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
                if (copier_->copy(p.source, target))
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
            // The index is advanced before the error check, so a failed conversion still keeps it
            // in step with the list.
            ++converted;
            if (!made.error.isEmpty()) {
                failed(tr("\"%1\" cannot be shown: %2").arg(p.source, made.error));
                continue;
            }
            // The count guessed before it was made.
            result_.total += made.jpeg.size() - p.bytes;
            // Only photos that were actually written get a name in the list.
            if (copier_->write(made.jpeg, target))
                names.push_back(orv::fileNamePart(native(target)));
        }
    }
    // Reached after all the photos, or when the folder is missing; a stop inside the loop returns
    // before the list is written.
    writeInAlbum(QLatin1String(orv::kPhotoList),
                 [&](const std::string& path, std::string* e) { return orv::writePhotoListFile(path, names, e); });
}
