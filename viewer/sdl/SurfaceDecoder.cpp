/*
 * Chooses a decoder from the path's extension, reads the file within the size limit, checks a
 * JPEG's shape against the album rule before decoding, and then decodes a JPEG with decodeJpeg or
 * a BMP through SDL. Large reductions first go through repeated 2x2 halving and then SDL's linear
 * stretch. turnUpright wraps the pixel-level turn in a new surface of the same format and blend
 * mode. Failures end as a null surface with an error string.
 */
#include "SurfaceDecoder.h"

#include <cstring>

#include "BitmapHeader.h"
#include "ColorKey.h"
#include "FileIo.h"
#include "JpegDecoder.h"

namespace orv {

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory name, so "dir.x/file" has no extension.
    // Only ASCII letters are lowered, so "/a/B.JPG" gives ".jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string e = path.substr(dot);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e;
}

namespace {

SDL_Surface* newSurface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888)
{
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
}

// 2x2 average, for reductions by more than half.
SDL_Surface* halve(SDL_Surface* src)
{
    // Each side is halved but kept at least 1. An odd last row or column is clamped, so it is
    // averaged with itself.
    const int w = std::max(1, src->w / 2), h = std::max(1, src->h / 2);
    SDL_Surface* dst = newSurface(w, h, src->format->format);
    if (!dst)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        const int y0 = std::min(2 * y, src->h - 1), y1 = std::min(2 * y + 1, src->h - 1);
        const auto* a = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(src->pixels) + size_t(y0) * src->pitch);
        const auto* b = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(src->pixels) + size_t(y1) * src->pitch);
        auto* o = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + size_t(y) * dst->pitch);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, src->w - 1), x1 = std::min(2 * x + 1, src->w - 1);
            const uint32_t p[4] = {a[x0], a[x1], b[x0], b[x1]};
            uint32_t out = 0;
            // Each of the four 8-bit channels is averaged on its own, rounded to nearest. For
            // example, 1, 2, 2, 2 sums to 7, and (7 + 2) / 4 = 2.
            for (int s = 0; s < 32; s += 8) {
                uint32_t sum = 0;
                for (uint32_t q : p)
                    sum += (q >> s) & 0xff;
                out |= ((sum + 2) / 4) << s;
            }
            o[x] = out;
        }
    }
    return dst;
}

SDL_Surface* decodeBmp(const std::string& data, Fit fit, Size want, bool key, const DecodeLimits& limits,
                       std::string& error)
{
    // SDL allocates the whole picture before it reads a pixel.
    const BitmapHeader header = readBitmapHeader(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                                 data.size(), limits.maxMemory);
    // A refusal from the header check stops the decode before SDL allocates anything.
    if (!header.refusal.empty()) {
        error = header.refusal;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    // Passing 1 makes SDL_LoadBMP_RW close rw itself.
    SDL_Surface* raw = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!raw) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        error = SDL_GetError();
        return nullptr;
    }
    // Drawn transparently, as the maker's preview draws it.
    if (key)
        keyOutBottomLeft(static_cast<uint32_t*>(s->pixels), s->w, s->h, size_t(s->pitch) / 4);
    // Blending is on only for a keyed bitmap. Otherwise the surface is copied opaque.
    SDL_SetSurfaceBlendMode(s, key ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const Size shown = decodeSize(fit, want, {s->w, s->h}, 1);
    // Scaling happens only when a non-empty shown size differs from the decoded one. If scaling
    // fails, the unscaled surface has already been freed.
    if (!shown.empty() && (shown.w != s->w || shown.h != s->h)) {
        SDL_Surface* scaled = scaleSurface(s, shown.w, shown.h);
        SDL_FreeSurface(s);
        s = scaled;
        if (!s)
            error = "out of memory";
    }
    return s;
}

} // namespace

SDL_Surface* turnUpright(SDL_Surface* src, int orientation)
{
    // Orientation 1, or any value outside 2-8, returns src unchanged.
    if (orientation <= 1 || orientation > 8)
        return src;
    const Size up = uprightSize({src->w, src->h}, orientation);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, up.w, up.h, 32, src->format->format);
    // If no surface can be made, src comes back unturned and still owned by the caller.
    if (!dst)
        return src;
    // The blend mode is copied so that a keyed bitmap keeps blending after the turn.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(src, &mode);
    SDL_SetSurfaceBlendMode(dst, mode);
    orv::turnUpright(static_cast<const uint32_t*>(src->pixels), size_t(src->pitch) / 4, {src->w, src->h},
                     static_cast<uint32_t*>(dst->pixels), size_t(dst->pitch) / 4, orientation);
    SDL_FreeSurface(src);
    return dst;
}

SDL_Surface* scaleSurface(SDL_Surface* src, int w, int h)
{
    SDL_Surface* cur = src;
    // Halves while both sides are at least twice the target. For example, 4000x3000 to 900x600
    // goes to 2000x1500, then 1000x750, and then stretches.
    while (cur->w >= 2 * w && cur->h >= 2 * h && cur->w > 1 && cur->h > 1) {
        SDL_Surface* next = halve(cur);
        // Only intermediate surfaces are freed. src stays with the caller whether this succeeds or
        // not.
        if (cur != src)
            SDL_FreeSurface(cur);
        if (!next)
            return nullptr;
        cur = next;
    }
    // SDL's stretch takes only surfaces of one format; a JPEG may come in
    // the window's.
    SDL_Surface* dst = newSurface(w, h, src->format->format);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(src, &mode);
    if (dst)
        SDL_SetSurfaceBlendMode(dst, mode);
    // A failed stretch frees dst and returns null.
    if (dst && SDL_SoftStretchLinear(cur, nullptr, dst, nullptr) != 0) {
        SDL_FreeSurface(dst);
        dst = nullptr;
    }
    if (cur != src)
        SDL_FreeSurface(cur);
    return dst;
}

DecodedSurface decodeSurface(const std::string& path, Fit fit, Size size, const DecodeOptions& options)
{
    DecodedSurface out;
    const std::string ext = extensionOf(path);
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    // The extension alone picks the decoder. Any other extension is refused before the file is
    // read.
    if (!jpeg && ext != ".bmp") {
        out.error = "unknown picture file extension (" + (ext.empty() ? std::string("none") : ext) + ")";
        return out;
    }
    std::string data;
    switch (readFile(path, data, options.limits.maxFileBytes)) {
    case ReadResult::Ok: break;
    case ReadResult::TooLarge: out.error = "the file is too large"; return out;
    // Any other read failure reports errno as the read left it.
    default: out.error = std::strerror(errno); return out;
    }
    if (jpeg) {
        const JpegShape shape = jpegShape(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        out.error = jpegShowRefusal(shape, data.size(), options.limits.jpeg);
        if (!out.error.empty())
            return out;
    }
    // An abandon flag already set means no decode starts at all.
    if (options.abandon && *options.abandon)
        out.error = "the decode was abandoned";
    else if (jpeg)
        out.surface = decodeJpeg(data, fit, size, options, out);
    else
        out.surface = decodeBmp(data, fit, size, options.keyBmp, options.limits, out.error);
    // A decoder that failed without saying why still gets a message.
    if (!out.surface && out.error.empty())
        out.error = "the picture cannot be decoded";
    return out;
}

// Builds DecodeOptions from these arguments. Format, threads and JPEG tuning keep their defaults.
DecodedSurface decodeSurface(const std::string& path, Fit fit, Size size, const std::atomic<bool>* abandon,
                             const DecodeLimits& limits, bool keyBmp)
{
    DecodeOptions o;
    o.abandon = abandon;
    o.limits = limits;
    o.keyBmp = keyBmp;
    return decodeSurface(path, fit, size, o);
}

} // namespace orv
