#include "album/PreviewWriter.h"

#include "album/AlbumSettings.h"
#include "common/FileIo.h"
#include "common/AlbumFormat.h"

#include <QFile>

PreviewWriter::PreviewWriter(const QString& folder) : folder_(folder)
{ }

bool PreviewWriter::write(const ProjectSnapshot& project, QString* error) const
{
    // A photo that is not there now is left out, as a compile leaves it
    // out: the viewer would stop the show at it.
    std::vector<std::string> list;
    list.reserve(size_t(project.photos.size()));
    for (const QString& p : project.photos) {
        std::string path = QFile::encodeName(p).toStdString();
        if (orv::isRegularFile(path))
            list.push_back(std::move(path));
    }
    const std::string folder = QFile::encodeName(folder_).toStdString();
    std::string why;
    if (orv::writePreviewList(folder, list, &why) && orv::writePreviewConfig(folder, albumSettingsOf(project), &why))
        return true;
    if (error)
        *error = QFile::decodeName(QByteArray::fromStdString(why));
    return false;
}
