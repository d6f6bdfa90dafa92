#include "project/ProjectFile.h"

#include "common/FileIo.h"
#include "project/NativePath.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Byte for byte both ways: a name that is no UTF-8 is saved as it was read.
std::string native(const QString& s)
{
    return NativePath::encode(s).toStdString();
}

QString fromNative(std::string_view s)
{
    return NativePath::decode(QByteArrayView(s.data(), qsizetype(s.size())));
}

QString folderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

const char* kPhotoSection = "PhotoList";
// The background's and the music's paths where their one-line values
// cannot carry them (a line break, a space at an end), percent-encoded.
const char* kExactSection = "ExactPaths";

bool imageListCannotCarry(const QString& path)
{
    if (path.contains(QLatin1Char(',')) || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
        return true;
    return !path.isEmpty() && (path.front() <= QLatin1Char(' ') || path.back() <= QLatin1Char(' '));
}

// A value as one line of the file.
QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char('?'));
    value.replace(QLatin1Char('\n'), QLatin1Char('?'));
    return value;
}

// What the INI reader hands back for a written value.
QString asRead(const QString& value)
{
    const QString line = oneLine(value);
    int b = 0, e = line.size();
    while (b < e && line.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && line.at(e - 1) <= QLatin1Char(' '))
        --e;
    return line.mid(b, e - b);
}

QString imageListAsRead(const QStringList& photos)
{
    return asRead(ProjectFile::joinImageList(photos));
}

QStringList readPhotos(const orv::IniFile& ini)
{
    const std::string* imageList = ini.find("Paths", "ImageList");
    const QStringList listed = imageList ? ProjectFile::splitImageList(*imageList) : QStringList();

    // The exact section counts only while it matches ImageList: an older
    // program may have changed the list since.
    if (!ini.hasSection(kPhotoSection))
        return listed;
    const int count = ini.readInteger(kPhotoSection, "Count", -1);
    if (count < 0 || size_t(count) > ini.keyCount(kPhotoSection))
        return listed; // too few keys to hold them all
    // One pass over the section; the last of a repeated key counts.
    std::vector<const std::string*> values(size_t(count), nullptr);
    ini.forEachValue(kPhotoSection, [&](std::string_view key, const std::string& value) {
        if (key.size() < 6 || !orv::equalsNoCase(key.substr(0, 5), "Photo"))
            return;
        const std::string_view digits = key.substr(5);
        if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
            return;
        size_t index = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return;
            index = index * 10 + size_t(c - '0');
        }
        if (index < values.size())
            values[index] = &value;
    });
    QStringList exact;
    exact.reserve(count);
    for (const std::string* v : values) {
        if (!v)
            return listed;
        exact << NativePath::decode(QByteArray::fromPercentEncoding(QByteArray::fromStdString(*v)));
    }
    return imageListAsRead(exact) == fromNative(imageList ? *imageList : std::string()) ? exact : listed;
}

// A path key of [Paths]: its exact form where the one-line value still
// says the same, else the value as it stands (edited by hand, or by an
// older program).
QString readPath(const orv::IniFile& ini, const char* key)
{
    const QString line = fromNative(ini.readString("Paths", key, ""));
    const std::string* exact = ini.find(kExactSection, key);
    if (!exact)
        return line;
    const QString path = NativePath::decode(QByteArray::fromPercentEncoding(QByteArray::fromStdString(*exact)));
    return asRead(path) == line ? path : line;
}

void writePaths(orv::IniFile& ini, const std::vector<std::pair<const char*, QString>>& paths)
{
    std::vector<std::pair<std::string, std::string>> exact;
    for (const auto& [key, path] : paths) {
        ini.writeString("Paths", key, native(oneLine(path)));
        if (asRead(path) != path)
            exact.emplace_back(key, NativePath::encode(path).toPercentEncoding().toStdString());
    }
    if (exact.empty())
        ini.eraseSection(kExactSection);
    else
        ini.replaceSection(kExactSection, std::move(exact));
}

void writeImageList(orv::IniFile& ini, const QStringList& photos)
{
    ini.writeString("Paths", "ImageList", native(oneLine(ProjectFile::joinImageList(photos))));
}

void writeExactPhotoList(orv::IniFile& ini, const QStringList& photos)
{
    if (std::none_of(photos.begin(), photos.end(), imageListCannotCarry)) {
        ini.eraseSection(kPhotoSection);
        return;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(size_t(photos.size()) + 1);
    entries.emplace_back("Count", std::to_string(photos.size()));
    for (int i = 0; i < photos.size(); ++i)
        entries.emplace_back("Photo" + std::to_string(i),
                             NativePath::encode(photos[i]).toPercentEncoding().toStdString());
    ini.replaceSection(kPhotoSection, std::move(entries));
}

} // namespace

ProjectFile::Loaded ProjectFile::load(const QString& path)
{
    Loaded out;
    std::string text;
    switch (orv::readFile(native(path), text, size_t(kLargestFile))) {
    case orv::ReadResult::Ok: break;
    case orv::ReadResult::TooLarge:
        out.error = QCoreApplication::translate("ProjectFile",
                                                "at %1 MB it is larger than a project file can be (%2 MB at most)")
                        .arg((QFileInfo(path).size() + (1 << 20) - 1) >> 20)
                        .arg(kLargestFile >> 20);
        return out;
    default: out.error = QString::fromLocal8Bit(std::strerror(errno)); return out;
    }
    Content& c = out.content;
    c.document.parse(text);
    text.clear();
    const orv::IniFile& ini = c.document;
    c.albumFolder = fromNative(ini.readString("Paths", "Folder", ""));
    c.photoFolder = fromNative(ini.readString("Paths", "Images", ""));
    c.musicFolder = fromNative(ini.readString("Paths", "Wavs", ""));
    c.photos = readPhotos(ini);
    c.music = readPath(ini, "WavFile");
    c.background = readPath(ini, "BgImageFile");
    c.backgroundTiled = ini.readBool("Settings", "BgImgIsTiled", false);
    c.delay = ini.readInteger("Settings", "PicDelay", orv::kDefaultDelay);
    out.ok = true;
    return out;
}

bool ProjectFile::save(const QString& path, Content& c, QString* error)
{
    c.albumFolder = albumFolderFor(path);
    c.photoFolder = c.albumFolder + QLatin1String(orv::kImagesDir);
    c.musicFolder = c.albumFolder + QLatin1String(orv::kWavsDir);
    orv::IniFile& ini = c.document;
    ini.writeString("Paths", "Folder", native(c.albumFolder));
    ini.writeString("Paths", "Images", native(c.photoFolder));
    ini.writeString("Paths", "Wavs", native(c.musicFolder));
    writeImageList(ini, c.photos);
    writePaths(ini, {{"WavFile", c.music}, {"BgImageFile", c.background}});
    ini.writeBool("Settings", "BgImgIsTiled", c.backgroundTiled);
    ini.writeInteger("Settings", "PicDelay", c.delay);
    writeExactPhotoList(ini, c.photos);

    // (QSaveFile commits a short write on a full file system as success,
    // so the write is checked here.)
    std::string why;
    if (!orv::writeFileAtomic(native(path), ini.serialize(), &why)) {
        if (error)
            *error = fromNative(why);
        return false;
    }
    return true;
}

QString ProjectFile::albumFolderFor(const QString& projectFile)
{
    const QString folder = folderPart(projectFile);
    const QString name = projectFile.mid(folder.size());
    QString base = name.size() > 4 ? name.left(name.size() - 4) : QString();
    // Never the project's own folder or its parent.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = name + QStringLiteral(" Album");
    return folder + base + QLatin1Char('/');
}

QString ProjectFile::joinImageList(const QStringList& photos)
{
    QString text;
    for (const QString& p : photos)
        text += p + QLatin1Char(',');
    return text;
}

QStringList ProjectFile::splitImageList(const QString& value)
{
    return splitImageList(native(value));
}

QStringList ProjectFile::splitImageList(std::string_view value)
{
    // (A value of millions of commas stays cheap.)
    QStringList photos;
    size_t start = 0;
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ',' && value[i] != '\r' && value[i] != '\n')
            continue;
        if (i > start)
            photos << fromNative(value.substr(start, i - start));
        start = i + 1;
    }
    return photos;
}
