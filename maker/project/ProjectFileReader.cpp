/*
 * Reads a project file's show settings without the maker's document. The whole file is read into
 * memory and parsed as INI. The photo list comes from the exact [PhotoList] section when that
 * section still agrees with Paths/ImageList, and otherwise from ImageList split on its separators.
 * Music, background, tiling and delay come from their keys, with empty, false and the default
 * delay when a key is absent.
 */
#include "project/ProjectFileReader.h"

#include "FileIo.h"
#include "IniFile.h"
#include "PackageNames.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

QString fromNative(std::string_view s)
{
    return QFile::decodeName(QByteArray(s.data(), qsizetype(s.size())));
}

// ImageList: the paths, each followed by ","; empty entries name nothing.
QStringList splitImageList(std::string_view value)
{
    QStringList photos;
    size_t start = 0;
    // Runs one step past the end so the last entry is taken even without a trailing comma; "a,,b"
    // and "a,b," both give a and b, because empty spans are skipped.
    for (size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ',' && value[i] != '\r' && value[i] != '\n')
            continue;
        if (i > start)
            photos << fromNative(value.substr(start, i - start));
        start = i + 1;
    }
    return photos;
}

// [PhotoList] keeps names the ImageList form cannot carry (commas, line
// breaks, blanks at the ends), percent-encoded, with their count. It
// counts only when complete.
bool readExactList(const orv::IniFile& ini, QStringList* photos)
{
    const int count = ini.readInteger("PhotoList", "Count", -1);
    // Checking Count against the keys actually present keeps a huge Count from driving the loop; a
    // missing or negative Count means there is no exact list.
    if (count < 0 || size_t(count) > ini.keyCount("PhotoList"))
        return false;
    QStringList exact;
    for (int i = 0; i < count; ++i) {
        const std::string* v = ini.find("PhotoList", "Photo" + std::to_string(i));
        if (!v)
            return false;
        exact << QFile::decodeName(QByteArray::fromPercentEncoding(QByteArray::fromStdString(*v)));
    }
    // Written together with ImageList: a list edited by hand since then
    // no longer matches, and ImageList wins.
    QString joined;
    for (const QString& p : exact)
        joined += p + QLatin1Char(',');
    // Rebuilds ImageList the way it is stored: each name followed by a comma, line breaks as '?',
    // then trimmed at both ends. The names " a" and "b\nc" give "a,b?c,", which must equal the
    // stored value.
    joined.replace(QLatin1Char('\r'), QLatin1Char('?')).replace(QLatin1Char('\n'), QLatin1Char('?'));
    qsizetype b = 0, e = joined.size(); // the INI reader's trimming
    while (b < e && joined.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && joined.at(e - 1) <= QLatin1Char(' '))
        --e;
    if (joined.mid(b, e - b) != fromNative(ini.readString("Paths", "ImageList", "")))
        return false;
    *photos = exact;
    return true;
}

} // namespace

bool ProjectFileReader::read(const QString& path, ProjectFileContent* content, QString* error)
{
    std::string text;
    switch (orv::readFile(QFile::encodeName(path).toStdString(), text)) {
    case orv::ReadResult::Ok:
        break;
    case orv::ReadResult::Missing:
        *error = QStringLiteral("the file does not exist");
        return false;
    // Any other result reports the system text for errno as readFile left it.
    default:
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    orv::IniFile ini;
    // The keys found in the text are used whatever it holds, and the content is reset right after
    // parsing, so a key that is absent reads as its default rather than as a value from an earlier
    // read.
    ini.parse(text);
    *content = {};
    if (!readExactList(ini, &content->photos)) {
        const std::string* list = ini.find("Paths", "ImageList");
        content->photos = list ? splitImageList(*list) : QStringList();
    }
    content->music = fromNative(ini.readString("Paths", "WavFile", ""));
    content->background = fromNative(ini.readString("Paths", "BgImageFile", ""));
    content->tiled = ini.readBool("Settings", "BgImgIsTiled", false);
    content->delayMs = ini.readInteger("Settings", "PicDelay", orv::kDefaultDelay);
    return true;
}
