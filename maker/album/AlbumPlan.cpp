/*
 * Decides, for each photo of a project and for its background, the name it gets in the album, how
 * it goes in and how many bytes it takes. AlbumPlan::of runs the local plan function on every
 * picture, either checking it now or using only earlier checks, and takes converted sizes from
 * ConvertedPhotos when a cache is given. photoNames, settings and webPlayerScript then read that
 * one finished plan, so a build and the web player's data name pictures the same way.
 */
#include "album/AlbumPlan.h"

#include "album/AlbumSettings.h"
#include "album/ConvertedPhotos.h"
#include "album/PhotoCheck.h"
#include "common/WebPlayerData.h"
#include "project/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::string native(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

// What a JPEG we write of a picture of this size will take, before it is
// made: bytes a pixel at our quality, measured on phone photos.
qint64 guessJpegBytes(const PictureHeader& header)
{
    const qint64 pixels = qint64(header.size.width()) * header.size.height();
    // Bytes a pixel are 0.5 with full chroma and 0.3 without: a 4000 x 3000 photo (12,000,000
    // pixels) is guessed at 6,000,000 or 3,600,000 bytes. The product is taken in qint64 so large
    // sides cannot overflow int.
    return header.fullChroma ? pixels / 2 : pixels * 3 / 10;
}

PlannedPicture plan(const QString& source, AlbumPlan::Look look, const ConvertedPhotos* cache)
{
    PlannedPicture p;
    p.source = source;
    if (source.isEmpty())
        return p;
    PhotoStatus status;
    // With Now the comma expression runs the check and counts the picture as looked at; with
    // KnownOnly only an earlier result is used, and false means there is none.
    const bool looked =
        look == AlbumPlan::Look::Now ? (status = PhotoCheck::of(source), true) : PhotoCheck::known(source, &status);
    if (!looked) {
        // Counted as it is until it is looked at.
        if (RegularFile::exists(source)) {
            p.bytes = RegularFile::size(source);
            p.estimated = true;
        } else {
            p.why = RegularFile::why(RegularFile::stateOf(source));
        }
        return p;
    }
    if (!status.showable) {
        p.why = status.why;
        return p;
    }
    const PictureHeader& h = status.header;
    if (h.playersShowAsIs) {
        p.kind = h.format == PictureFormat::Bitmap ? orv::AlbumPicture::Bitmap : orv::AlbumPicture::Jpeg;
        p.bytes = RegularFile::size(source);
        return p;
    }
    p.kind = orv::AlbumPicture::Converted;
    // A size recorded for the converted JPEG wins; -1 (no cache, or nothing recorded) falls back
    // to the guess and marks the picture estimated.
    const qint64 known = cache ? cache->knownBytes(source) : -1;
    p.estimated = known < 0;
    p.bytes = known < 0 ? guessJpegBytes(h) : known;
    return p;
}

} // namespace

AlbumPlan AlbumPlan::of(const ProjectSnapshot& project, Look look, const ConvertedPhotos* cache)
{
    AlbumPlan out;
    out.photos.reserve(project.photos.size());
    for (int i = 0; i < project.photos.size(); ++i) {
        PlannedPicture p = plan(project.photos[i], look, cache);
        // The index is the photo's place in the project, counted over pictures that cannot go in
        // too.
        p.name =
            QFile::decodeName(QByteArray::fromStdString(orv::photoNameInAlbum(size_t(i), native(p.source), p.kind)));
        out.photos.push_back(std::move(p));
    }
    out.background = plan(project.background, look, cache);
    if (!project.background.isEmpty())
        out.background.name = QFile::decodeName(
            QByteArray::fromStdString(orv::backgroundNameInAlbum(native(project.background), out.background.kind)));
    return out;
}

std::vector<std::string> AlbumPlan::photoNames() const
{
    std::vector<std::string> names;
    names.reserve(size_t(photos.size()));
    for (const PlannedPicture& p : photos)
        if (p.goesIn())
            names.push_back(native(p.name));
    return names;
}

orv::AlbumSettings AlbumPlan::settings(const ProjectSnapshot& project) const
{
    orv::AlbumSettings s = albumSettingsOf(project);
    s.backgroundKind = background.kind;
    return s;
}

std::string AlbumPlan::webPlayerScript(const ProjectSnapshot& project) const
{
    // completeBaseName drops only the last suffix: "trip.v2.album" gives the title "trip.v2".
    const std::string title = native(QFileInfo(project.projectFile).completeBaseName());
    return orv::webPlayerScript(orv::webShowOfAlbum(settings(project), photoNames(), title));
}

QStringList AlbumPlan::estimated() const
{
    QStringList out;
    for (const PlannedPicture& p : photos)
        if (p.estimated)
            out << p.source;
    if (background.estimated)
        out << background.source;
    return out;
}
