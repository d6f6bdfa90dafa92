#include "WebPlayerData.h"

#include <cstdio>

#include "FileIo.h"
#include "PackageNames.h"

namespace orv {

WebShow webShowOf(const AlbumSettings& settings, const std::vector<std::string>& photoSources,
                  const std::string& title)
{
    WebShow show;
    show.title = title;
    for (const std::string& name : photoCopyNames(photoSources))
        show.photos.push_back(kImagesDir + name);
    if (!settings.bgPicture.empty())
        show.background = backgroundPackageName(settings.bgPicture);
    if (!settings.bgSound.empty())
        show.music = kWavsDir + fileNamePart(settings.bgSound);
    show.tiled = settings.bgTiled;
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
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
    out += buf;
}

} // namespace

std::string jsonStringLiteral(const std::string& utf8)
{
    std::string out = "\"";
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
    return out + "\"";
}

std::string relativeUrl(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string webPlayerScript(const WebShow& show)
{
    std::string s = "// The album for index.html, written by Orvella with every compile.\n"
                    "window.orvellaShow = {\n";
    s += "\"title\": " + jsonStringLiteral(show.title) + ",\n";
    s += "\"delay\": " + std::to_string(show.delay) + ",\n";
    s += "\"background\": " + jsonStringLiteral(relativeUrl(show.background)) + ",\n";
    s += std::string("\"tiled\": ") + (show.tiled ? "true" : "false") + ",\n";
    s += "\"music\": " + jsonStringLiteral(relativeUrl(show.music)) + ",\n";
    s += "\"photos\": [";
    for (size_t i = 0; i < show.photos.size(); ++i)
        s += (i ? ",\n" : "\n") + jsonStringLiteral(relativeUrl(show.photos[i]));
    s += show.photos.empty() ? "]\n" : "\n]\n";
    s += "};\n";
    return s;
}

bool writeWebPlayerScript(const std::string& path, const WebShow& show, std::string* error)
{
    return writeFileAtomic(path, webPlayerScript(show), error);
}

} // namespace orv
