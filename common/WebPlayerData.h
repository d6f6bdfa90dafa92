#pragma once
// The album's web player (index.html) reads the show from a script file
// beside it, because browsers will not read local files from a page. Each
// compile writes that script: the title, the photos, the background and its
// tiling, the music and the delay, as the viewer finds them in the album.

#include <cstdint>
#include <string>
#include <vector>

#include "AlbumFormat.h"

namespace orv {

// The show as the web player needs it. Paths are relative to the album
// root, with "/" between folders, as they lie in the album.
struct WebShow {
    std::string title; // UTF-8 as far as it is valid
    std::vector<std::string> photos;
    std::string background; // empty: none
    bool tiled = false;
    std::string music; // empty: none
    int32_t delay = kDefaultDelay;
};

// The show a compile of these settings and photos writes (the same names the
// album's photo list and configuration give).
WebShow webShowOf(const AlbumSettings& settings, const std::vector<std::string>& photoSources,
                  const std::string& title);
// The same from the names the photos have in the album's photo folder (the
// entries of its photo list).
WebShow webShowOfAlbum(const AlbumSettings& settings, const std::vector<std::string>& photoNames,
                       const std::string& title);

// The script: it sets window.orvellaShow to a JSON object. Every byte is
// printable ASCII or a line end and no "<" appears, so no name can end the
// script or the string it stands in: text is escaped (\uXXXX), file names
// become percent-encoded relative URLs, byte for byte.
std::string webPlayerScript(const WebShow& show);

bool writeWebPlayerScript(const std::string& path, const WebShow& show, std::string* error = nullptr);

} // namespace orv
