#include "album/PreviewWriter.h"

#include "album/AlbumSettings.h"
#include "common/PackageFormat.h"

#include <QFile>

PreviewWriter::PreviewWriter(const QString& folder) : folder_(folder) {}

bool PreviewWriter::write(const ProjectSnapshot& project, QString* error) const
{
    std::vector<std::string> list;
    list.reserve(size_t(project.photos.size()));
    for (const QString& p : project.photos)
        list.push_back(QFile::encodeName(p).toStdString());
    const std::string folder = QFile::encodeName(folder_).toStdString();
    std::string why;
    if (orv::writePreviewList(folder, list, &why) && orv::writePreviewConfig(folder, albumSettingsOf(project), &why))
        return true;
    if (error)
        *error = QFile::decodeName(QByteArray::fromStdString(why));
    return false;
}
