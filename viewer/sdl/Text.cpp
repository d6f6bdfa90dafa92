/*
 * Renders UTF-8 text in the embedded DejaVu Sans through stb_truetype, whose implementation is
 * compiled static into this file. width() and render() walk the codepoints the same way, adding
 * each glyph's advance plus the kerning to the next one. Because of that, render's surface is
 * width() + 2 wide and glyphs land where width() measured them. The font is parsed once in the
 * constructor. If parsing fails, ok_ stays false, width() returns 0 and render() returns null.
 * Copies of a TextRenderer share Impl through the shared_ptr.
 */
#include "Text.h"

#include <cmath>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

extern "C" const unsigned char orv_dejavu_sans[];
extern "C" const unsigned int orv_dejavu_sans_size;

namespace orv {

struct TextRenderer::Impl {
    stbtt_fontinfo font;
};

namespace {

// Decodes UTF-8 without validating it. The lead byte gives the payload bits and the length, and
// each following byte adds its low 6 bits. For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29
// = 0xE9. A sequence cut short at the end yields what was read.
std::vector<int> codepoints(const std::string& s)
{
    std::vector<int> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int cp = c, extra = 0;
        // The lead-byte checks run from the highest range down, so each byte matches only its own
        // range.
        if (c >= 0xf0) {
            cp = c & 0x07;
            extra = 3;
        } else if (c >= 0xe0) {
            cp = c & 0x0f;
            extra = 2;
        } else if (c >= 0xc0) {
            cp = c & 0x1f;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
        out.push_back(cp);
    }
    return out;
}

} // namespace

TextRenderer::TextRenderer() : impl_(std::make_shared<Impl>())
{
    ok_ = stbtt_InitFont(&impl_->font, orv_dejavu_sans, stbtt_GetFontOffsetForIndex(orv_dejavu_sans, 0)) != 0;
}

int TextRenderer::width(const std::string& utf8, int px) const
{
    if (!ok_)
        return 0;
    const stbtt_fontinfo* f = &impl_->font;
    const float scale = stbtt_ScaleForMappingEmToPixels(f, float(px));
    float x = 0;
    const std::vector<int> cps = codepoints(utf8);
    for (size_t i = 0; i < cps.size(); ++i) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(f, cps[i], &adv, &lsb);
        x += adv * scale;
        if (i + 1 < cps.size())
            x += scale * stbtt_GetCodepointKernAdvance(f, cps[i], cps[i + 1]);
    }
    // The fractional pen position is rounded up, so 10.2 px is reported as 11.
    return int(std::ceil(x));
}

SDL_Surface* TextRenderer::render(const std::string& utf8, int px) const
{
    if (!ok_ || utf8.empty())
        return nullptr;
    const stbtt_fontinfo* f = &impl_->font;
    const float scale = stbtt_ScaleForMappingEmToPixels(f, float(px));
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(f, &ascent, &descent, &gap);
    // The baseline sits at the ascent in pixels, rounded up. The height adds the descent, also
    // rounded up, plus one spare row.
    const int base = int(std::ceil(ascent * scale));
    const int h = base + int(std::ceil(-descent * scale)) + 1;
    // Two spare columns leave room for glyph edges that reach past the summed advances.
    const int w = width(utf8, px) + 2;
    std::vector<unsigned char> cover(size_t(w) * h, 0);
    const std::vector<int> cps = codepoints(utf8);
    float x = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(f, cps[i], &adv, &lsb);
        // The pen's fractional part is passed as a subpixel shift, and the glyph box is placed
        // from the floor of the pen position.
        const float shift = x - std::floor(x);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(f, cps[i], scale, scale, shift, 0, &x0, &y0, &x1, &y1);
        const int gx = int(std::floor(x)) + x0, gy = base + y0;
        const int gw = x1 - x0, gh = y1 - y0;
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> glyph(size_t(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(f, glyph.data(), gw, gh, gw, scale, scale, shift, 0, cps[i]);
            for (int yy = 0; yy < gh; ++yy)
                for (int xx = 0; xx < gw; ++xx) {
                    const int tx = gx + xx, ty = gy + yy;
                    // Glyph pixels that fall outside the surface are dropped.
                    if (tx < 0 || ty < 0 || tx >= w || ty >= h)
                        continue;
                    unsigned char& c = cover[size_t(ty) * w + tx];
                    // Where glyphs overlap, coverage is summed and capped at 255.
                    c = static_cast<unsigned char>(std::min(255, c + glyph[size_t(yy) * gw + xx]));
                }
        }
        x += adv * scale;
        if (i + 1 < cps.size())
            x += scale * stbtt_GetCodepointKernAdvance(f, cps[i], cps[i + 1]);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
        for (int xx = 0; xx < w; ++xx)
            line[xx] = uint32_t(cover[size_t(y) * w + xx]) << 24 | 0x00ffffffu;
    }
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
}

} // namespace orv
