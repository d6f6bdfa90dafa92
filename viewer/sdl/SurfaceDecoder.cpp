#include "SurfaceDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "ColorKey.h"
#include "Exif.h"
#include "FileIo.h"

namespace orv {

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string e = path.substr(dot);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e;
}

namespace {

SDL_Surface* newSurface(int w, int h)
{
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

// 2x2 average, for reductions by more than half.
SDL_Surface* halve(SDL_Surface* src)
{
    const int w = std::max(1, src->w / 2), h = std::max(1, src->h / 2);
    SDL_Surface* dst = newSurface(w, h);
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

// Turns the picture upright by its EXIF orientation.
SDL_Surface* orient(SDL_Surface* src, int orientation)
{
    if (orientation <= 1 || orientation > 8)
        return src;
    const int w0 = src->w, h0 = src->h;
    const bool swap = swapsSides(orientation);
    const int W = swap ? h0 : w0, H = swap ? w0 : h0;
    SDL_Surface* dst = newSurface(W, H);
    if (!dst)
        return src;
    const auto at = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(src->pixels) + size_t(y) * src->pitch)[x];
    };
    for (int y = 0; y < H; ++y) {
        auto* o = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + size_t(y) * dst->pitch);
        for (int x = 0; x < W; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w0 - 1 - x; break;
            case 3: sx = w0 - 1 - x; sy = h0 - 1 - y; break;
            case 4: sy = h0 - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h0 - 1 - x; break;
            case 7: sx = w0 - 1 - y; sy = h0 - 1 - x; break;
            case 8: sx = w0 - 1 - y; sy = x; break;
            }
            o[x] = at(sx, sy);
        }
    }
    SDL_FreeSurface(src);
    return dst;
}

// Size to show, in the picture's stored orientation.
Size target(Fit fit, Size want, Size stored, int orientation)
{
    const bool swap = swapsSides(orientation);
    const Size upright = swap ? Size{stored.h, stored.w} : stored;
    Size shown = upright;
    if (fit == Fit::Box) {
        const Rect r = layout::fitPhoto(upright, want);
        shown = {r.w, r.h};
    } else if (fit == Fit::Exact) {
        shown = want;
    }
    return swap ? Size{shown.h, shown.w} : shown;
}

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64];
};

struct JpegProgress {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* abandon;
    int maxScans;
};

[[noreturn]] void failWith(j_common_ptr c, const char* text)
{
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "%s", text);
    std::longjmp(e->jump, 1);
}

void onError(j_common_ptr c)
{
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr, int) {}

void onProgress(j_common_ptr c)
{
    auto* p = reinterpret_cast<JpegProgress*>(c->progress);
    if (p->abandon && p->abandon->load(std::memory_order_relaxed))
        failWith(c, "the decode was abandoned");
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > p->maxScans)
        failWith(c, "the picture has too many scans");
}

// Everything the decode touches after setjmp lives here, not in locals.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegProgress progress;
    SDL_Surface* surface = nullptr;
    std::vector<uint8_t> cmykRow;
    int orientation = 1;
};

SDL_Surface* decodeJpeg(const std::string& data, Fit fit, Size want, const std::atomic<bool>* abandon,
                        const DecodeLimits& limits, std::string& error)
{
    auto job = std::make_unique<JpegJob>();
    JpegJob* j = job.get();
    j->cinfo.err = jpeg_std_error(&j->err.pub);
    j->err.pub.error_exit = onError;
    j->err.pub.emit_message = onMessage;
    j->err.message[0] = 0;
    if (setjmp(j->err.jump)) {
        error = j->err.message;
        if (j->surface)
            SDL_FreeSurface(j->surface);
        j->surface = nullptr;
        jpeg_destroy_decompress(&j->cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&j->cinfo);
    j->cinfo.mem->max_memory_to_use = long(limits.maxMemory);
    j->progress.pub.progress_monitor = onProgress;
    j->progress.abandon = abandon;
    j->progress.maxScans = limits.maxScans;
    j->cinfo.progress = &j->progress.pub;
    jpeg_mem_src(&j->cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&j->cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&j->cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = j->cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && (j->orientation = exifOrientation(m->data, m->data_length)) != 1)
            break;

    const Size stored{int(j->cinfo.image_width), int(j->cinfo.image_height)};
    const Size shown = target(fit, want, stored, j->orientation);
    if (shown.empty())
        failWith(reinterpret_cast<j_common_ptr>(&j->cinfo), "the picture has no size");
    // The smallest DCT scale that still gives at least the shown size.
    j->cinfo.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        j->cinfo.scale_num = num;
        jpeg_calc_output_dimensions(&j->cinfo);
        if (int(j->cinfo.output_width) >= shown.w && int(j->cinfo.output_height) >= shown.h)
            break;
    }
    const bool cmyk = j->cinfo.jpeg_color_space == JCS_CMYK || j->cinfo.jpeg_color_space == JCS_YCCK;
    j->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    j->cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&j->cinfo);
    const uint64_t outBytes = uint64_t(j->cinfo.output_width) * j->cinfo.output_height * 4;
    if (outBytes > limits.maxMemory)
        failWith(reinterpret_cast<j_common_ptr>(&j->cinfo), "the picture is too large");
    // A progressive picture keeps every coefficient until its last scan.
    if (j->cinfo.progressive_mode) {
        uint64_t coef = 0;
        for (int c = 0; c < j->cinfo.num_components; ++c)
            coef += uint64_t(j->cinfo.comp_info[c].width_in_blocks + 1) * (j->cinfo.comp_info[c].height_in_blocks + 1) *
                    64 * sizeof(JCOEF);
        if (coef > limits.maxMemory)
            failWith(reinterpret_cast<j_common_ptr>(&j->cinfo), "the picture is too large");
    }
    jpeg_start_decompress(&j->cinfo);
    j->surface = newSurface(int(j->cinfo.output_width), int(j->cinfo.output_height));
    if (!j->surface)
        failWith(reinterpret_cast<j_common_ptr>(&j->cinfo), "out of memory");
    if (cmyk)
        j->cmykRow.resize(size_t(j->cinfo.output_width) * 4);
    while (j->cinfo.output_scanline < j->cinfo.output_height) {
        auto* line = static_cast<uint8_t*>(j->surface->pixels) + size_t(j->cinfo.output_scanline) * j->surface->pitch;
        JSAMPROW row = cmyk ? j->cmykRow.data() : line;
        jpeg_read_scanlines(&j->cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted.
            auto* o = reinterpret_cast<uint32_t*>(line);
            const uint8_t* s = j->cmykRow.data();
            for (JDIMENSION x = 0; x < j->cinfo.output_width; ++x, s += 4) {
                const uint32_t k = s[3];
                o[x] = 0xff000000u | (s[0] * k / 255) << 16 | (s[1] * k / 255) << 8 | (s[2] * k / 255);
            }
        }
        if (abandon && abandon->load(std::memory_order_relaxed))
            failWith(reinterpret_cast<j_common_ptr>(&j->cinfo), "the decode was abandoned");
    }
    jpeg_finish_decompress(&j->cinfo);
    jpeg_destroy_decompress(&j->cinfo);
    SDL_Surface* out = j->surface;
    j->surface = nullptr;
    if (out->w != shown.w || out->h != shown.h) {
        SDL_Surface* scaled = scaleSurface(out, shown.w, shown.h);
        SDL_FreeSurface(out);
        out = scaled;
        if (!out) {
            error = "out of memory";
            return nullptr;
        }
    }
    out = orient(out, j->orientation);
    SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_NONE);
    return out;
}

SDL_Surface* decodeBmp(const std::string& data, Fit fit, Size want, bool key, std::string& error)
{
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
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
    SDL_SetSurfaceBlendMode(s, key ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const Size shown = target(fit, want, {s->w, s->h}, 1);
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

SDL_Surface* scaleSurface(SDL_Surface* src, int w, int h)
{
    SDL_Surface* cur = src;
    while (cur->w >= 2 * w && cur->h >= 2 * h && cur->w > 1 && cur->h > 1) {
        SDL_Surface* next = halve(cur);
        if (cur != src)
            SDL_FreeSurface(cur);
        if (!next)
            return nullptr;
        cur = next;
    }
    SDL_Surface* dst = newSurface(w, h);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(src, &mode);
    if (dst)
        SDL_SetSurfaceBlendMode(dst, mode);
    if (dst && SDL_SoftStretchLinear(cur, nullptr, dst, nullptr) != 0) {
        SDL_FreeSurface(dst);
        dst = nullptr;
    }
    if (cur != src)
        SDL_FreeSurface(cur);
    return dst;
}

DecodedSurface decodeSurface(const std::string& path, Fit fit, Size size, const std::atomic<bool>* abandon,
                             const DecodeLimits& limits, bool keyBmp)
{
    DecodedSurface out;
    const std::string ext = extensionOf(path);
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!jpeg && ext != ".bmp") {
        out.error = "unknown picture file extension (" + (ext.empty() ? std::string("none") : ext) + ")";
        return out;
    }
    std::string data;
    switch (readFile(path, data, limits.maxFileBytes)) {
    case ReadResult::Ok:
        break;
    case ReadResult::TooLarge:
        out.error = "the file is too large";
        return out;
    default:
        out.error = std::strerror(errno);
        return out;
    }
    if (jpeg)
        out.surface = decodeJpeg(data, fit, size, abandon, limits, out.error);
    else
        out.surface = decodeBmp(data, fit, size, keyBmp, out.error);
    if (!out.surface && out.error.empty())
        out.error = "the picture cannot be decoded";
    return out;
}

} // namespace orv
