#include "album/PreviewWriter.h"

#include "album/AlbumSettings.h"
#include "album/ConvertedPhotos.h"
#include "common/AlbumFormat.h"
#include "common/FileIo.h"
#include "project/NativePath.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The preview's files hold one name a line: a name with a line break in it
// goes to the viewer as a second name, a link.
bool fitsALine(const QString& path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

// The file the viewer plays for a picture: its own, a second name that says
// what it holds, or its JPEG; empty when there is none.
QString playedFile(const PlannedPicture& p, ConvertedPhotos& converted)
{
    if (!p.goesIn())
        return QString();
    if (p.converted())
        return converted.cachedJpeg(p.source);
    const QString own = QFileInfo(p.source).fileName();
    const QString ext = p.name.mid(p.name.lastIndexOf(QLatin1Char('.')));
    if (own.endsWith(ext) && own.size() > ext.size() && fitsALine(p.source))
        return p.source;
    return converted.namedLink(p.source, ext);
}

QString playedMusic(const QString& music, ConvertedPhotos& converted)
{
    if (music.isEmpty() || fitsALine(music))
        return music;
    const QString suffix = QFileInfo(music).suffix();
    const QString link = converted.namedLink(music, fitsALine(suffix) ? QLatin1Char('.') + suffix : QString());
    return link.isEmpty() ? music : link;
}

} // namespace

PreviewWriter::PreviewWriter(const QString& folder) : folder_(folder)
{ }

bool PreviewWriter::write(const ProjectSnapshot& project, const AlbumPlan& plan, ConvertedPhotos& converted,
                          QString* error) const
{
    // A photo that is not there now is left out, as a compile leaves it
    // out: the viewer would stop the show at it.
    std::vector<std::string> list;
    list.reserve(size_t(plan.photos.size()));
    for (const PlannedPicture& p : plan.photos) {
        const QString played = playedFile(p, converted);
        if (!played.isEmpty())
            list.push_back(NativePath::encode(played).toStdString());
    }
    orv::AlbumSettings settings = albumSettingsOf(project);
    if (!project.background.isEmpty())
        settings.background = NativePath::encode(playedFile(plan.background, converted)).toStdString();
    settings.music = NativePath::encode(playedMusic(project.music, converted)).toStdString();
    const std::string folder = QFile::encodeName(folder_).toStdString();
    std::string why;
    if (orv::writePreviewList(folder, list, &why) && orv::writePreviewConfig(folder, settings, &why))
        return true;
    if (error)
        *error = QFile::decodeName(QByteArray::fromStdString(why));
    return false;
}
