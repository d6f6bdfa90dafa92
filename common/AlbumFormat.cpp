/*
 * Turns a project's settings into the files of an album folder and reads them back for the viewer.
 * On the maker side, the naming helpers give each photo, background and music copy its album name,
 * relativeFolderValue writes folders in backslash notation, and each ini writer loads the file
 * already there, sets its keys and saves it. On the viewer side, loadAlbumConfig reads viewcfg.ini
 * or preview.ini and resolveAlbum turns its values into paths. Album values are joined to the
 * album folder, with backslashes turned into slashes off Windows; preview values stand as written.
 * photoPath and loadAlbumPhotoList then work from the AlbumPaths that resolveAlbum returns.
 */
#include "AlbumFormat.h"
#include "AlbumFileNames.h"
#include "FileIo.h"
#include "PhotoListFile.h"

#include <algorithm>
#include <sys/stat.h>

namespace orv {

std::string fileNamePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A path with no slash is returned whole, and one ending in "/" gives an empty name: "a/b.jpg"
    // gives "b.jpg".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The extension (dot included) a file of this kind takes in the album, given
// the one it has.
std::string extensionInAlbum(const std::string& own, AlbumPicture kind)
{
    const auto is = [&](const char* ext) { return equalsNoCase(own, ext); };
    switch (kind) {
    case AlbumPicture::AsNamed: return own;
    // A JPEG keeps ".jpeg" or ".JPG" as it stands, and only a foreign extension is replaced:
    // ".png" with Jpeg gives ".jpg".
    case AlbumPicture::Jpeg: return is(".jpg") || is(".jpeg") ? own : ".jpg";
    case AlbumPicture::Bitmap: return is(".bmp") ? own : ".bmp";
    case AlbumPicture::Converted: break;
    }
    // Converted, and any value outside the enum, is always written as a JPEG.
    return ".jpg";
}

// The name as one name in the album's text files and for every player: a
// line break would end its line in viewcfg.ini, and a backslash divides
// folders for the players.
std::string singleName(std::string name)
{
    // The cast makes bytes of 0x80 and up compare as large, so UTF-8 letters survive and only
    // control bytes, DEL and backslashes become "_".
    for (char& c : name)
        if ((unsigned char)c < 0x20 || c == 0x7f || c == '\\')
            c = '_';
    return name;
}

std::string extensionOf(const std::string& name)
{
    // Callers pass a file name part, so a dot in a folder name is never seen; "README" gives ""
    // and ".hidden" gives ".hidden".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

} // namespace

std::string photoNameInAlbum(size_t index, const std::string& sourcePath, AlbumPicture kind)
{
    // Index 3 with "/p/cat.PNG" gives "img3.jpg" as Jpeg and "img3.PNG" as AsNamed.
    return "img" + std::to_string(index) + extensionInAlbum(extensionOf(fileNamePart(sourcePath)), kind);
}

bool isReservedAlbumName(const std::string& name)
{
    std::vector<std::string> reserved = {kViewerConfig,  kPhotoList,     kAutorunFile,
                                         kAutorunScript, kAlbumManifest, kWebPlayerData};
    for (const char* program : kProgramFiles)
        reserved.emplace_back(program);
    // The folder names lose their trailing "/" so that a file called "images" matches "Images".
    for (const char* folder : {kImagesDir, kWavsDir}) {
        std::string f = folder;
        while (!f.empty() && f.back() == '/')
            f.pop_back();
        reserved.push_back(f);
    }
    return std::any_of(reserved.begin(), reserved.end(), [&](const std::string& r) { return equalsNoCase(r, name); });
}

std::string backgroundNameInAlbum(const std::string& background, AlbumPicture kind)
{
    std::string name = singleName(fileNamePart(background));
    const std::string own = extensionOf(name);
    const std::string ext = extensionInAlbum(own, kind);
    // The stem is rebuilt only when the extension changes: "/x/Sky.png" as Jpeg becomes "Sky.jpg",
    // and a bare ".png" becomes "background.jpg".
    if (!name.empty() && ext != own) {
        const std::string stem = name.substr(0, name.size() - own.size());
        name = (stem.empty() ? std::string("background") : stem) + ext;
    }
    // The reserved check runs on the final name, after any change of extension: "viewer.exe" taken
    // AsNamed becomes "background.exe", and a file named "Images" becomes "background".
    if (name.empty() || !isReservedAlbumName(name))
        return name;
    std::string candidate = "background" + ext;
    for (int n = 1; isReservedAlbumName(candidate); ++n)
        candidate = "background" + std::to_string(n) + ext;
    return candidate;
}

std::string musicNameInAlbum(const std::string& music)
{
    return singleName(fileNamePart(music));
}

static std::vector<std::string> folderParts(const std::string& folder)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are dropped, so "/a//b/" gives {"a", "b"}; the "<=" lets the text after the last
    // slash be taken before start passes the end.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos)
            slash = folder.size();
        if (slash > start)
            parts.push_back(folder.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Parts are compared exactly, with no case folding. Root "/m/album/" with "/m/album/Images/" gives
// "Images\", with "/m/pics/" gives "..\pics\", and with itself gives "".
std::string relativeFolderValue(const std::string& root, const std::string& target)
{
    const auto from = folderParts(root);
    const auto to = folderParts(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i)
        out += "..\\";
    for (size_t i = common; i < to.size(); ++i)
        out += to[i] + "\\";
    return out;
}

void setViewerConfig(IniFile& ini, const AlbumSettings& s, const std::string& imagesValue, const std::string& wavsValue)
{
    // BgImage holds the album name of the background, not its path, so the viewer finds it in the
    // album folder.
    ini.writeString("Files", "BgImage",
                    s.background.empty() ? std::string() : backgroundNameInAlbum(s.background, s.backgroundKind));
    ini.writeString("Folders", "Images", imagesValue);
    ini.writeString("Folders", "Wavs", wavsValue);
    ini.writeString("Files", "ImageList", kPhotoList);
    ini.writeString("Files", "WavFile", s.music.empty() ? std::string() : musicNameInAlbum(s.music));
    ini.writeBool("Settings", "TiledBg", s.backgroundTiled);
    ini.writeInteger("Settings", "PicDelay", s.delay);
}

void setPreviewConfig(IniFile& ini, const AlbumSettings& s)
{
    // Preview writes full paths and empty folder values, because resolveAlbum in preview mode uses
    // them without any prefix.
    ini.writeString("Files", "BgImage", s.background);
    ini.writeString("Folders", "Images", "");
    ini.writeString("Folders", "Wavs", "");
    ini.writeString("Files", "ImageList", kPreviewList);
    ini.writeString("Files", "WavFile", s.music);
    ini.writeBool("Settings", "TiledBg", s.backgroundTiled);
    ini.writeInteger("Settings", "PicDelay", s.delay);
}

static bool loadForWriting(IniFile& ini, const std::string& path, std::string* error)
{
    if (ini.load(path))
        return true;
    // Rewriting a file we could not read would drop its other keys.
    if (error)
        *error = "Cannot read \"" + path + "\"";
    return false;
}

bool writeViewerConfig(const std::string& root, const std::string& photoFolder, const std::string& musicFolder,
                       const AlbumSettings& s, std::string* error)
{
    const std::string path = root + kViewerConfig;
    IniFile ini;
    if (!loadForWriting(ini, path, error))
        return false;
    setViewerConfig(ini, s, relativeFolderValue(root, photoFolder), relativeFolderValue(root, musicFolder));
    return ini.save(path, error);
}

bool writeAutorunFile(const std::string& root, std::string* error)
{
    const std::string path = root + kAutorunFile;
    IniFile ini;
    if (!loadForWriting(ini, path, error))
        return false;
    // OPEN names the Windows player, which sits at the album root.
    ini.writeString("autorun", "OPEN", kWindowsViewer);
    return ini.save(path, error);
}

std::string autorunScriptText()
{
    // The cd makes the viewer start in the album folder, so the album's relative values resolve
    // from there.
    return std::string("#!/bin/sh\n"
                       "# Starts the album from wherever this folder is mounted.\n"
                       "cd \"$(dirname \"$0\")\" && exec ./")
           + kViewerProgram + "\n";
}

bool writeAutorunScript(const std::string& root, std::string* error)
{
    const std::string path = root + kAutorunScript;
    if (!writeFileAtomic(path, autorunScriptText(), error))
        return false;
    ::chmod(path.c_str(), 0755);
    return true;
}

bool writePreviewConfig(const std::string& programFolder, const AlbumSettings& s, std::string* error)
{
    const std::string path = programFolder + kPreviewConfig;
    IniFile ini;
    if (!loadForWriting(ini, path, error))
        return false;
    setPreviewConfig(ini, s);
    return ini.save(path, error);
}

bool writePreviewList(const std::string& programFolder, const std::vector<std::string>& photos, std::string* error)
{
    return writePhotoListFile(programFolder + kPreviewList, photos, error);
}

bool isPreviewMode(int argc, const char* const* argv)
{
    // argv[0] is checked as well, and null entries are skipped.
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::string(argv[i]) == "preview")
            return true;
    return false;
}

std::string albumValueToPath(std::string value)
{
#ifndef _WIN32
    // "Images\" becomes "Images/", ready to join to the album folder.
    std::replace(value.begin(), value.end(), '\\', '/');
#endif
    return value;
}

AlbumPaths resolveAlbum(const std::string& albumFolder, bool previewMode, const IniFile& config)
{
    AlbumPaths p;
    p.previewMode = previewMode;
    p.albumFolder = albumFolder;
    if (previewMode) {
        p.listFile = albumFolder + kPreviewList;
        p.configFile = albumFolder + kPreviewConfig;
        // Preview values are taken as they stand, with neither the album folder in front nor any
        // separator change.
        p.imagesFolder = config.readString("Folders", "Images", "");
        p.wavsFolder = config.readString("Folders", "Wavs", "");
        p.backgroundFile = config.readString("Files", "BgImage", "");
        p.musicFile = config.readString("Files", "WavFile", "");
    } else {
        p.listFile = albumFolder + kPhotoList;
        p.configFile = albumFolder + kViewerConfig;
        // A missing key falls back to the album's standard folder: "Images\" gives albumFolder +
        // "Images/".
        p.imagesFolder = albumFolder + albumValueToPath(config.readString("Folders", "Images", kImagesValue));
        p.wavsFolder = albumFolder + albumValueToPath(config.readString("Folders", "Wavs", kWavsValue));
        p.backgroundFile = albumFolder + albumValueToPath(config.readString("Files", "BgImage", kDefaultBackground));
        // The music is looked up inside the wavs folder, while the background sits in the album
        // folder itself; this relies on the folder value ending with a separator, as
        // relativeFolderValue writes it.
        p.musicFile = p.wavsFolder + albumValueToPath(config.readString("Files", "WavFile", kDefaultMusic));
    }
    p.tiledBackground = config.readBool("Settings", "TiledBg", false);
    p.delay = config.readInteger("Settings", "PicDelay", kDefaultDelay);
    return p;
}

AlbumPaths loadAlbumConfig(const std::string& albumFolder, bool previewMode)
{
    IniFile config;
    // The load result is not checked; resolution goes ahead with whatever the IniFile holds.
    config.load(albumFolder + (previewMode ? kPreviewConfig : kViewerConfig));
    return resolveAlbum(albumFolder, previewMode, config);
}

std::vector<std::string> loadAlbumPhotoList(const AlbumPaths& paths)
{
    return readPhotoListFile(paths.listFile);
}

std::string photoPath(const AlbumPaths& paths, const std::string& entry, bool timedAdvance)
{
    // With the empty Images value that setPreviewConfig writes, both forms give the same path.
    if (paths.previewMode)
        return timedAdvance ? entry : paths.imagesFolder + entry;
    return paths.imagesFolder + albumValueToPath(entry);
}

} // namespace orv
