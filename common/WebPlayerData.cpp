#include "WebPlayerData.h"

#include "AlbumFileNames.h"
#include "FileIo.h"

namespace orv {

WebShow webShowOfAlbum(const AlbumSettings& settings, const std::vector<std::string>& photoNames,
                       const std::string& title)
{
    WebShow show;
    show.title = title;
    for (const std::string& name : photoNames)
        show.photos.push_back(kImagesDir + name);
    if (!settings.background.empty())
        show.background = backgroundNameInAlbum(settings.background, settings.backgroundKind);
    if (!settings.music.empty())
        show.music = kWavsDir + musicNameInAlbum(settings.music);
    show.tiled = settings.backgroundTiled;
    show.delay = settings.delay;
    return show;
}

namespace {

// Next code point of s from i on; U+FFFD (one byte eaten) where the bytes
// are not well-formed UTF-8: overlong forms, surrogates, beyond U+10FFFF.
char32_t nextCodePoint(const std::string& s, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + size_t(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + size_t(k));
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += size_t(extra) + 1;
    return cp;
}

void appendUnit(std::string& out, unsigned unit)
{
    static const char hex[] = "0123456789abcdef";
    const char escaped[6] = {'\\',          'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
                             hex[unit & 15]};
    out.append(escaped, 6);
}

// A JSON string of UTF-8 text, every character outside printable ASCII and
// every one of "<>&'" written as \uXXXX; bytes that are not valid UTF-8
// become U+FFFD.
void appendJsonString(std::string& out, const std::string& utf8)
{
    out += '"';
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // "<" would let "</script>" or "<!--" end or change the script
        // around the text; ">", "&" and "'" go the same way for good measure.
        if (cp >= 0x20 && cp < 0x7F && cp != '<' && cp != '>' && cp != '&' && cp != '\'') {
            out += char(cp);
        } else if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            appendUnit(out, unsigned(0xD800 + (v >> 10)));
            appendUnit(out, unsigned(0xDC00 + (v & 0x3FF)));
        } else {
            appendUnit(out, unsigned(cp));
        }
    }
    out += '"';
}

// A relative path as a URL: bytes other than letters, digits, "-._~" and
// the "/" between folders are percent-encoded, so "#", "?", "%" or a space
// in a file name stay part of the name.
void appendUrl(std::string& out, const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~' || b == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
}

// A URL is ASCII without quotes or backslashes: it stands in JSON as it is.
void appendUrlString(std::string& out, const std::string& path)
{
    out += '"';
    appendUrl(out, path);
    out += '"';
}

} // namespace

std::string webPlayerScript(const WebShow& show)
{
    std::string s;
    s.reserve(256 + show.title.size() * 6 + show.photos.size() * 24);
    s += "// The album for index.html, written by Orvella with every compile.\n"
         "window.orvellaShow = {\n\"title\": ";
    appendJsonString(s, show.title);
    s += ",\n\"delay\": " + std::to_string(show.delay) + ",\n\"background\": ";
    appendUrlString(s, show.background);
    s += show.tiled ? ",\n\"tiled\": true,\n\"music\": " : ",\n\"tiled\": false,\n\"music\": ";
    appendUrlString(s, show.music);
    s += ",\n\"photos\": [";
    for (size_t i = 0; i < show.photos.size(); ++i) {
        s += i ? ",\n" : "\n";
        appendUrlString(s, show.photos[i]);
    }
    s += show.photos.empty() ? "]\n};\n" : "\n]\n};\n";
    return s;
}

bool writeWebPlayerScript(const std::string& path, const WebShow& show, std::string* error)
{
    return writeFileAtomic(path, webPlayerScript(show), error);
}

} // namespace orv
