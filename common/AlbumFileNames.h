#pragma once
// File and folder names shared by the maker and the viewer.

namespace orv {

inline constexpr const char* kViewerProgram = "viewer";
inline constexpr const char* kAudioLibrary = "liborvsound.so";
// The SDL2 library the viewer and the audio layer share, carried beside them.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
// The album's player on Windows; autorun.inf starts it.
inline constexpr const char* kWindowsViewer = "viewer.exe";
// The album's web player for any browser. The same page in every album, so
// it is copied like the programs; only it is not executable.
inline constexpr const char* kWebPlayerPage = "index.html";
// Every program file an album carries, copied from the maker's program
// folder under its own name and kept executable (all but the page).
inline constexpr const char* kProgramFiles[] = {kAudioLibrary, kViewerProgram, kSdlLibrary, kWindowsViewer,
                                                kWebPlayerPage};
// The show's data for the web player, written by each compile beside it.
inline constexpr const char* kWebPlayerData = "showdata.js";
inline constexpr const char* kViewerConfig = "viewcfg.ini";
inline constexpr const char* kPhotoList = "imglist.txt";
inline constexpr const char* kAutorunFile = "autorun.inf";
inline constexpr const char* kAutorunScript = "autorun.sh";
// The list of files a build wrote, in the album folder.
inline constexpr const char* kAlbumManifest = ".orvella-package";
inline constexpr const char* kPreviewConfig = "preview.ini";
inline constexpr const char* kPreviewList = "templist.txt";
inline constexpr const char* kDefaultBackground = "bg.jpg";
inline constexpr const char* kDefaultMusic = "viewsnd.wav";
// Folder values as they stand in viewcfg.ini; albums stay portable.
inline constexpr const char* kImagesValue = "Images\\";
inline constexpr const char* kWavsValue = "Wavs\\";
// The same folders on this file system.
inline constexpr const char* kImagesDir = "Images/";
inline constexpr const char* kWavsDir = "Wavs/";
// A photo's time on screen, in milliseconds, when nothing says otherwise.
inline constexpr int kDefaultDelay = 3000;

} // namespace orv
