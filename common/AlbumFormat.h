#pragma once
// Album contents shared by the maker (writing) and the viewer
// (reading): photo copy names, relative folder values, the configuration
// writers and the viewer's path resolution.

#include <cstdint>
#include <string>
#include <vector>

#include "AlbumFileNames.h"
#include "IniFile.h"

namespace orv {

// How a picture goes into the album. The album's players tell a JPEG from a
// bitmap by the file's extension, so a picture is named after what it holds;
// a photo in any other format goes in as a JPEG the maker writes.
enum class AlbumPicture {
    AsNamed,   // by the extension it has
    Jpeg,      // holds a JPEG: copied byte for byte
    Bitmap,    // holds a bitmap: copied byte for byte
    Converted, // written as a JPEG
};

// What an album or preview needs to know of a project.
struct AlbumSettings {
    std::string background; // full path, empty when none
    AlbumPicture backgroundKind = AlbumPicture::AsNamed;
    bool backgroundTiled = false;
    std::string music; // full path, empty when none
    int32_t delay = kDefaultDelay;
};

// Text after the last "/" of a path.
std::string fileNamePart(const std::string& path);
// "img" + index + the source file name's extension as written (from its last
// dot on, or nothing).
std::string photoCopyName(size_t index, const std::string& sourcePath);
std::vector<std::string> photoCopyNames(const std::vector<std::string>& sources);
// The name photo index gets in the album: "img" + index + an extension that
// says what the file holds (its own where it already does).
std::string photoNameInAlbum(size_t index, const std::string& sourcePath, AlbumPicture kind);

// True when a file of this name in the album folder would take the place of
// one of the album's own files or folders (letter case ignored: albums
// also go onto case-blind disks).
bool isReservedAlbumName(const std::string& name);
// The background's name in the album folder: its own file name, or, when
// that is reserved, "background" with its extension (and a number when
// needed), so it never collides with the album's own files.
std::string backgroundNameInAlbum(const std::string& background, AlbumPicture kind = AlbumPicture::AsNamed);
// The music's name in the album's music folder: its own file name. In
// both, a line break or other control character and a backslash become
// "_": the album's text files hold one name a line, and a backslash
// divides folders for the players.
std::string musicNameInAlbum(const std::string& music);

// Folder value of target relative to root, in the album's own notation:
// backslash separators, a trailing backslash, "..\" per level up.
std::string relativeFolderValue(const std::string& root, const std::string& target);

// Setters in the documented key order; they keep every key already there.
void setViewerConfig(IniFile& ini, const AlbumSettings& s, const std::string& imagesValue,
                     const std::string& wavsValue);
void setPreviewConfig(IniFile& ini, const AlbumSettings& s);

// Writers: each loads the file already at the target first, sets its keys
// and rewrites the file. root and programFolder end with "/".
bool writeViewerConfig(const std::string& root, const std::string& photoFolder, const std::string& musicFolder,
                       const AlbumSettings& s, std::string* error = nullptr);
bool writeAutorunFile(const std::string& root, std::string* error = nullptr);
// Desktop autorun: start the viewer from the disc's own folder.
bool writeAutorunScript(const std::string& root, std::string* error = nullptr);
bool writePreviewConfig(const std::string& programFolder, const AlbumSettings& s, std::string* error = nullptr);
bool writePreviewList(const std::string& programFolder, const std::vector<std::string>& photos,
                      std::string* error = nullptr);

std::string autorunScriptText();

// --- viewer side ---

// True when any argument is exactly "preview".
bool isPreviewMode(int argc, const char* const* argv);

struct AlbumPaths {
    bool previewMode = false;
    std::string albumFolder;
    std::string configFile;
    std::string listFile;
    std::string imagesFolder;
    std::string wavsFolder;
    std::string backgroundFile;
    std::string musicFile;
    bool tiledBackground = false;
    int32_t delay = kDefaultDelay;
};

// Resolves the album's paths from an already read configuration.
AlbumPaths resolveAlbum(const std::string& albumFolder, bool previewMode, const IniFile& config);
// Reads the configuration and list files of the album folder.
AlbumPaths loadAlbumConfig(const std::string& albumFolder, bool previewMode);
std::vector<std::string> loadAlbumPhotoList(const AlbumPaths& paths);

// Path of a photo list entry. In preview mode the timed advance uses the
// entry alone while Back and Forward put the folder prefix in front.
std::string photoPath(const AlbumPaths& paths, const std::string& entry, bool timedAdvance);

// Album values use "\" as separator; on Linux that is "/", on Windows
// they stand as written.
std::string albumValueToPath(std::string value);

} // namespace orv
