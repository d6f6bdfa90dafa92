#include "JpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <time.h>
#include <vector>

#include <jpeglib.h>

#include "Exif.h"

namespace orv {
namespace {

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64];
};

struct JpegProgress {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* abandon;
    const std::atomic<bool>* stop; // the other half of a split decode failed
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

void onMessage(j_common_ptr, int)
{ }

void checkAbandoned(j_common_ptr c)
{
    auto* p = reinterpret_cast<JpegProgress*>(c->progress);
    if ((p->abandon && p->abandon->load(std::memory_order_relaxed)) || (p->stop && p->stop->load()))
        failWith(c, "the decode was abandoned");
}

void onProgress(j_common_ptr c)
{
    checkAbandoned(c);
    auto* p = reinterpret_cast<JpegProgress*>(c->progress);
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > p->maxScans)
        failWith(c, "the picture has too many scans");
}

// One libjpeg decompressor. Everything a decode touches after setjmp lives
// here or in the caller's frame, never in a frame that longjmp skips.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegProgress progress;
    bool created = false;
    JpegJob() = default;
    JpegJob(const JpegJob&) = delete;
    JpegJob& operator=(const JpegJob&) = delete;
    ~JpegJob()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Runs libjpeg calls with its errors turned into a false return and a message.
template <class Work> bool guarded(JpegJob& j, std::string& error, Work&& work)
{
    if (setjmp(j.err.jump)) {
        error = j.err.message;
        return false;
    }
    work();
    return true;
}

j_common_ptr common(JpegJob& j)
{
    return reinterpret_cast<j_common_ptr>(&j.cinfo);
}

// How a JPEG is decoded, decided from its header.
struct JpegPlan {
    int orientation = 1;
    Size shown;            // in the stored orientation
    unsigned scaleNum = 8; // of 8
    bool cmyk = false;
    bool progressive = false;
    Size scaled; // what libjpeg puts out
    // One interleaved scan with restart markers every restartInterval MCUs
    // (rows of blocks mcuRows, mcusPerRow MCUs each), or restartInterval 0.
    unsigned restartInterval = 0;
    int mcusPerRow = 0, mcuRows = 0, mcuHeight = 0;
};

void openJob(JpegJob& j, const std::string& data, const DecodeOptions& o, const std::atomic<bool>* stop)
{
    j.cinfo.err = jpeg_std_error(&j.err.pub);
    j.err.pub.error_exit = onError;
    j.err.pub.emit_message = onMessage;
    j.err.message[0] = 0;
    jpeg_create_decompress(&j.cinfo);
    j.created = true;
    // The rule let the coefficients in by their exact count; libjpeg pads
    // them to whole blocks of each component and adds its row buffers.
    j.cinfo.mem->max_memory_to_use = long(o.limits.maxMemory + o.limits.maxMemory / 4);
    j.progress.pub.progress_monitor = onProgress;
    j.progress.abandon = o.abandon;
    j.progress.stop = stop;
    j.progress.maxScans = o.limits.jpeg.maxScans;
    j.cinfo.progress = &j.progress.pub;
    jpeg_mem_src(&j.cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
}

void applyPlan(JpegJob& j, const JpegPlan& p, const JpegTuning& t)
{
    j.cinfo.scale_num = p.scaleNum;
    j.cinfo.scale_denom = 8;
    j.cinfo.out_color_space = p.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    j.cinfo.dct_method = t.fastIdct ? JDCT_IFAST : JDCT_ISLOW;
    j.cinfo.do_fancy_upsampling = t.fancyUpsampling ? TRUE : FALSE;
    jpeg_calc_output_dimensions(&j.cinfo);
}

// Reads the header and decides the scale; refuses what would not fit the limits.
void planJpeg(JpegJob& j, Fit fit, Size want, const DecodeOptions& o, JpegPlan& p)
{
    jpeg_save_markers(&j.cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&j.cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = j.cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && (p.orientation = exifOrientation(m->data, m->data_length)) != 1)
            break;
    const Size stored{int(j.cinfo.image_width), int(j.cinfo.image_height)};
    p.shown = decodeSize(fit, want, stored, p.orientation);
    if (p.shown.empty())
        failWith(common(j), "the picture has no size");
    // The smallest DCT scale that still gives at least the shown size (or,
    // to compare, a few steps from it).
    j.cinfo.scale_denom = 8;
    for (p.scaleNum = 1; p.scaleNum < 8; ++p.scaleNum) {
        j.cinfo.scale_num = p.scaleNum;
        jpeg_calc_output_dimensions(&j.cinfo);
        if (int(j.cinfo.output_width) >= p.shown.w && int(j.cinfo.output_height) >= p.shown.h)
            break;
    }
    p.scaleNum = unsigned(std::clamp(int(p.scaleNum) - o.jpeg.scaleSteps, 1, 8));
    p.cmyk = j.cinfo.jpeg_color_space == JCS_CMYK || j.cinfo.jpeg_color_space == JCS_YCCK;
    p.progressive = j.cinfo.progressive_mode;
    const bool interleaved =
        j.cinfo.comps_in_scan == j.cinfo.num_components
        && (j.cinfo.num_components > 1 || (j.cinfo.max_h_samp_factor == 1 && j.cinfo.max_v_samp_factor == 1));
    if (!p.progressive && interleaved && j.cinfo.restart_interval > 0) {
        p.restartInterval = j.cinfo.restart_interval;
        p.mcuHeight = 8 * j.cinfo.max_v_samp_factor;
        p.mcusPerRow = int((j.cinfo.image_width + 8 * j.cinfo.max_h_samp_factor - 1) / (8 * j.cinfo.max_h_samp_factor));
        p.mcuRows = int((j.cinfo.image_height + p.mcuHeight - 1) / p.mcuHeight);
    }
    applyPlan(j, p, o.jpeg);
    p.scaled = {int(j.cinfo.output_width), int(j.cinfo.output_height)};
    const uint64_t outBytes = uint64_t(p.scaled.w) * uint64_t(p.scaled.h) * 4;
    if (outBytes > o.limits.maxMemory)
        failWith(common(j), "the picture is too large");
}

// Area-averaging reduction of sw x sh pixels to dw x dh (no larger), in two
// passes: each source row is reduced across as it is decoded (any thread,
// any order), then the rows are reduced down. Every destination pixel takes
// the same number of source pixels (taps, some weighted 0), so the loops
// have a fixed length the compiler can unroll.
class Reducer {
public:
    Reducer(Size from, Size to)
        : to_(to), across_(new uint16_t[size_t(to.w) * size_t(from.h) * 4]), x_(spans(from.w, to.w)),
          y_(spans(from.h, to.h))
    { }

    // Source row sy (4 bytes a pixel) reduced across.
    void across(int sy, const uint8_t* row)
    {
        uint16_t* out = &across_[size_t(sy) * size_t(to_.w) * 4];
        switch (x_.taps) {
        case 1: acrossWith<1>(row, out); break;
        case 2: acrossWith<2>(row, out); break;
        case 3: acrossWith<3>(row, out); break;
        case 4: acrossWith<4>(row, out); break;
        default: acrossWith<0>(row, out); break;
        }
    }

    // Destination rows [first, last) from the rows reduced across.
    void down(int first, int last, SDL_Surface* out) const
    {
        switch (y_.taps) {
        case 1: downWith<1>(first, last, out); break;
        case 2: downWith<2>(first, last, out); break;
        case 3: downWith<3>(first, last, out); break;
        case 4: downWith<4>(first, last, out); break;
        default: downWith<0>(first, last, out); break;
        }
    }

    // The first destination row that needs source row sy or later.
    int firstRowNeeding(int sy) const
    {
        int y = 0;
        while (y < to_.h && lastSourceRow(y) < sy)
            ++y;
        return y;
    }
    // The first destination row that needs no source row before sy.
    int firstRowFrom(int sy) const
    {
        int y = 0;
        while (y < to_.h && y_.first[size_t(y)] < sy)
            ++y;
        return y;
    }
    int lastSourceRow(int y) const { return y_.first[size_t(y)] + y_.taps - 1; }

private:
    struct Spans {
        int taps = 1;
        std::vector<int> first;        // the first source pixel of each destination pixel
        std::vector<uint16_t> weights; // taps for each, adding up to 256
    };

    template <int Fixed> void acrossWith(const uint8_t* row, uint16_t* out) const
    {
        const int taps = Fixed ? Fixed : x_.taps;
        for (int x = 0; x < to_.w; ++x, out += 4) {
            const uint8_t* s = row + size_t(x_.first[size_t(x)]) * 4;
            const uint16_t* w = &x_.weights[size_t(x) * size_t(taps)];
            uint32_t b = 0, g = 0, r = 0, a = 0;
            for (int k = 0; k < taps; ++k, s += 4) {
                b += uint32_t(s[0]) * w[k];
                g += uint32_t(s[1]) * w[k];
                r += uint32_t(s[2]) * w[k];
                a += uint32_t(s[3]) * w[k];
            }
            out[0] = uint16_t(b); // at most 255 * 256
            out[1] = uint16_t(g);
            out[2] = uint16_t(r);
            out[3] = uint16_t(a);
        }
    }

    template <int Fixed> void downWith(int first, int last, SDL_Surface* out) const
    {
        const int taps = Fixed ? Fixed : y_.taps;
        const size_t stride = size_t(to_.w) * 4;
        for (int y = first; y < last; ++y) {
            auto* o = static_cast<uint8_t*>(out->pixels) + size_t(y) * size_t(out->pitch);
            const uint16_t* w = &y_.weights[size_t(y) * size_t(taps)];
            const uint16_t* rows = &across_[size_t(y_.first[size_t(y)]) * stride];
            uint32_t wk[Fixed ? Fixed : 16];
            if (!Fixed && taps > 16) {
                downSlow(rows, w, taps, o, stride);
                continue;
            }
            for (int k = 0; k < taps; ++k)
                wk[k] = w[k];
            for (size_t i = 0; i < stride; ++i) {
                uint32_t sum = 32768;
                for (int k = 0; k < taps; ++k)
                    sum += rows[size_t(k) * stride + i] * wk[k];
                o[i] = uint8_t(sum >> 16);
            }
        }
    }

    static void downSlow(const uint16_t* rows, const uint16_t* w, int taps, uint8_t* o, size_t stride)
    {
        for (size_t i = 0; i < stride; ++i) {
            uint32_t sum = 32768;
            for (int k = 0; k < taps; ++k)
                sum += rows[size_t(k) * stride + i] * uint32_t(w[k]);
            o[i] = uint8_t(sum >> 16);
        }
    }

    // Which source pixels each of m destination pixels covers (of n).
    static Spans spans(int n, int m)
    {
        std::vector<int> first(static_cast<size_t>(m)), count(static_cast<size_t>(m));
        Spans out;
        for (int i = 0; i < m; ++i) {
            const double b = double(i + 1) * n / m;
            first[size_t(i)] = int(double(i) * n / m);
            count[size_t(i)] = std::min(n, int(std::ceil(b))) - first[size_t(i)];
            out.taps = std::max(out.taps, count[size_t(i)]);
        }
        out.first.resize(size_t(m));
        out.weights.assign(size_t(m) * size_t(out.taps), 0);
        for (int i = 0; i < m; ++i) {
            const double a = double(i) * n / m, b = double(i + 1) * n / m;
            // Moved left where the taps would run past the last pixel.
            const int start = std::min(first[size_t(i)], n - out.taps);
            out.first[size_t(i)] = start;
            uint16_t* w = &out.weights[size_t(i) * size_t(out.taps)];
            int given = 0, largest = 0;
            for (int k = 0; k < out.taps; ++k) {
                const int s = start + k;
                const double cover = std::max(0.0, std::min<double>(s + 1, b) - std::max<double>(s, a));
                w[k] = uint16_t(std::lround(cover / (b - a) * 256));
                given += w[k];
                if (w[k] > w[largest])
                    largest = k;
            }
            // Rounding: the largest share takes the difference.
            w[largest] = uint16_t(w[largest] + 256 - given);
        }
        return out;
    }

    Size to_;
    std::unique_ptr<uint16_t[]> across_; // every row is written before it is read
    Spans x_, y_;
};

uint8_t* rowOf(SDL_Surface* s, int y)
{
    return static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
}

// The lower part of a picture with restart markers as a JPEG of its own:
// the same headers, the height cut, and the entropy data from a restart
// marker at a row of MCUs on (markers renumbered from 0). It decodes on
// its own thread without first reading the upper part.
struct LowerStream {
    std::string jpeg;
    int firstMcuRow = 0; // of the whole picture
};

bool cutAtRestart(const std::string& data, size_t headerEnd, const JpegPlan& p, int wantRow, LowerStream& out)
{
    if (p.restartInterval == 0 || headerEnd < 4 || headerEnd >= data.size())
        return false;
    // Rows of MCUs that begin with a restart marker: multiples of step.
    const unsigned long long perRow = unsigned(p.mcusPerRow), interval = p.restartInterval;
    unsigned long long step = interval, a = perRow, b = interval;
    while (b) {
        const unsigned long long t = a % b;
        a = b;
        b = t;
    }
    step = interval / a; // rows between restart-aligned rows
    const int row = int((unsigned long long)(wantRow) / step * step);
    if (row < 1 || row >= p.mcuRows - 1)
        return false;
    const unsigned long long markersBefore = (unsigned long long)(row)*perRow / interval;

    // The markers in the entropy data, in order: RST0..RST7 over and over.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const size_t size = data.size();
    size_t at = headerEnd;
    unsigned long long seen = 0;
    while (seen < markersBefore) {
        const void* ff = std::memchr(bytes + at, 0xff, size - at);
        if (!ff)
            return false;
        at = size_t(static_cast<const unsigned char*>(ff) - bytes) + 1;
        if (at >= size)
            return false;
        const unsigned char m = bytes[at];
        if (m == 0x00 || m == 0xff)
            continue; // a stuffed byte, or fill before a marker
        if (m < 0xd0 || m > 0xd7 || m - 0xd0 != int(seen % 8))
            return false; // the scan ends, or the markers are out of order
        ++seen;
        ++at;
    }
    // The headers with the height of the rows that are left.
    std::string head = data.substr(0, headerEnd);
    size_t i = 2;
    bool patched = false;
    while (i + 9 < head.size() && static_cast<unsigned char>(head[i]) == 0xff) {
        const unsigned char m = static_cast<unsigned char>(head[i + 1]);
        const size_t len =
            size_t(static_cast<unsigned char>(head[i + 2])) << 8 | static_cast<unsigned char>(head[i + 3]);
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            const unsigned height =
                (unsigned(static_cast<unsigned char>(head[i + 5])) << 8 | static_cast<unsigned char>(head[i + 6]))
                - unsigned(row * p.mcuHeight);
            head[i + 5] = char(height >> 8);
            head[i + 6] = char(height & 0xff);
            patched = true;
            break;
        }
        i += 2 + len;
    }
    if (!patched)
        return false;
    out.firstMcuRow = row;
    out.jpeg = std::move(head);
    const size_t tail = out.jpeg.size();
    out.jpeg.append(data, at, std::string::npos);
    const int shift = int(markersBefore % 8);
    auto* sub = reinterpret_cast<unsigned char*>(&out.jpeg[0]);
    for (size_t k = tail; k + 1 < out.jpeg.size();) {
        const void* ff = std::memchr(sub + k, 0xff, out.jpeg.size() - k);
        if (!ff)
            break;
        k = size_t(static_cast<const unsigned char*>(ff) - sub) + 1;
        if (k < out.jpeg.size() && sub[k] >= 0xd0 && sub[k] <= 0xd7)
            sub[k] = static_cast<unsigned char>(0xd0 + (sub[k] - 0xd0 + 8 - shift) % 8);
    }
    return true;
}

// Output rows in one row of blocks (of the largest sampling factor).
int rowsPerBlockRow(JpegJob& j)
{
    return std::max(1, j.cinfo.max_v_samp_factor * j.cinfo.min_DCT_scaled_size);
}

// Where decoded rows go: straight into the surface when it has the decoded
// size, else reduced across, and the destination rows [firstDown, endDown)
// reduced down as soon as their source rows are there (while in the cache).
struct RowSink {
    SDL_Surface* surface = nullptr;
    Reducer* reducer = nullptr;
    int firstDown = 0, endDown = 0;
};

// Decodes rows [first, last) of a planned job (rows before first are only
// entropy-decoded) into the sink. row and cmykRow hold one row each.
void decodeRows(JpegJob& j, bool cmyk, int first, int last, const RowSink& sink, uint8_t* row, uint8_t* cmykRow,
                int rowOffset = 0)
{
    jpeg_start_decompress(&j.cinfo);
    // Skipped some rows of blocks at a time, so an abandon is heard.
    const int chunk = 32 * rowsPerBlockRow(j);
    while (int(j.cinfo.output_scanline) < first) {
        jpeg_skip_scanlines(&j.cinfo, JDIMENSION(std::min(chunk, first - int(j.cinfo.output_scanline))));
        checkAbandoned(common(j));
    }
    const JDIMENSION width = j.cinfo.output_width;
    int down = sink.firstDown;
    while (int(j.cinfo.output_scanline) < last) {
        const int y = int(j.cinfo.output_scanline) + rowOffset;
        uint8_t* out = sink.reducer ? row : rowOf(sink.surface, y);
        JSAMPROW raw = cmyk ? cmykRow : out;
        if (jpeg_read_scanlines(&j.cinfo, &raw, 1) != 1)
            failWith(common(j), "the picture ends too soon");
        if (cmyk) {
            // Adobe writes CMYK inverted.
            auto* o = reinterpret_cast<uint32_t*>(out);
            const uint8_t* s = cmykRow;
            for (JDIMENSION x = 0; x < width; ++x, s += 4) {
                const uint32_t k = s[3];
                o[x] = 0xff000000u | (s[0] * k / 255) << 16 | (s[1] * k / 255) << 8 | (s[2] * k / 255);
            }
        }
        if (sink.reducer) {
            sink.reducer->across(y, out);
            for (; down < sink.endDown && sink.reducer->lastSourceRow(down) <= y; ++down)
                sink.reducer->down(down, down + 1, sink.surface);
        }
        checkAbandoned(common(j));
    }
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A decode of the rows [first, last) on a thread of its own, for the lower
// half of a big picture while the caller decodes the upper one.
struct LowerHalf {
    const std::string* data; // the whole picture, or a LowerStream's
    const DecodeOptions* options;
    const JpegPlan* plan;
    RowSink sink;
    int first, last; // rows of data's picture
    int rowOffset;   // where data's rows are in the whole picture
    std::atomic<bool>* stop;
    std::string error;
    bool ok = false;

    double cpuMs = 0;

    void run()
    {
        const double started = threadCpuMs();
        JpegJob j;
        std::vector<uint8_t> row(size_t(plan->scaled.w) * 4), cmykRow(plan->cmyk ? row.size() : 0);
        uint8_t* rowp = row.data();
        uint8_t* cmykp = cmykRow.data();
        ok = guarded(j, error, [&] {
            openJob(j, *data, *options, stop);
            jpeg_read_header(&j.cinfo, TRUE);
            applyPlan(j, *plan, options->jpeg);
            decodeRows(j, plan->cmyk, first, last, sink, rowp, cmykp, rowOffset);
        });
        if (!ok)
            stop->store(true);
        cpuMs = threadCpuMs() - started;
    }
};

} // namespace

SDL_Surface* decodeJpeg(const std::string& data, Fit fit, Size want, const DecodeOptions& o, DecodedSurface& how)
{
    std::string& error = how.error;
    Split& split = how.split;
    JpegJob j;
    JpegPlan plan;
    std::atomic<bool> stop{false};
    if (!guarded(j, error, [&] {
            openJob(j, data, o, &stop);
            planJpeg(j, fit, want, o, plan);
            checkAbandoned(common(j));
        }))
        return nullptr;

    // Opaque pictures are decoded straight into the window's format when
    // it has libjpeg's byte order (BGRA or BGRX), so painting only copies.
    const Uint32 format = o.format == SDL_PIXELFORMAT_RGB888 ? o.format : Uint32(SDL_PIXELFORMAT_ARGB8888);
    const bool reduce = plan.scaled.w >= plan.shown.w && plan.scaled.h >= plan.shown.h
                        && (plan.scaled.w != plan.shown.w || plan.scaled.h != plan.shown.h);
    const bool direct = plan.scaled.w == plan.shown.w && plan.scaled.h == plan.shown.h;
    // Enlarged (only to compare scales) or stretched unevenly: decoded whole, then scaled.
    const Size into = reduce ? plan.shown : plan.scaled;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> out(
        SDL_CreateRGBSurfaceWithFormat(0, into.w, into.h, 32, format), SDL_FreeSurface);
    if (!out) {
        error = "out of memory";
        return nullptr;
    }
    std::unique_ptr<Reducer> reducer;
    if (reduce)
        reducer = std::make_unique<Reducer>(plan.scaled, plan.shown);
    const int shownRows = reduce ? plan.shown.h : 0;
    RowSink sink{out.get(), reducer.get(), 0, shownRows};
    std::vector<uint8_t> row(size_t(plan.scaled.w) * 4), cmykRow(plan.cmyk ? row.size() : 0);
    uint8_t* rowp = row.data();
    uint8_t* cmykp = cmykRow.data();

    // A big single-scan picture: the lower half on a second core. With
    // restart markers its thread starts at one half way down; without, it
    // must first entropy-decode the upper half to find where the lower one
    // starts, and only the rest of the work runs side by side.
    const int rows = plan.scaled.h;
    const int block = rowsPerBlockRow(j);
    int splitRow = rows;
    LowerHalf lower{&data, &o, &plan, sink, 0, rows, 0, &stop, {}, false};
    LowerStream cut;
    std::thread helper;
    if (o.threads >= 2 && !plan.progressive && rows >= 256 && (reduce || direct)) {
        const size_t headerEnd = size_t(j.cinfo.src->next_input_byte - reinterpret_cast<const JOCTET*>(data.data()));
        if (cutAtRestart(data, headerEnd, plan, plan.mcuRows / 2 - 1, cut)) {
            // Its first row of blocks lacks the one above: decoded for the
            // colours of the next, then dropped.
            lower.data = &cut.jpeg;
            lower.rowOffset = cut.firstMcuRow * block;
            lower.first = block;
            lower.last = rows - lower.rowOffset;
            splitRow = lower.rowOffset + block;
            split = Split::Restart;
        } else if (o.jpeg.skipToSplit) {
            splitRow = rows / 2 / block * block;
            lower.first = splitRow;
            split = Split::Skip;
        }
        if (splitRow < rows) {
            // Each half reduces down the destination rows it alone feeds;
            // the one or two rows across the seam come after.
            if (reducer) {
                sink.endDown = reducer->firstRowNeeding(splitRow);
                lower.sink.firstDown = reducer->firstRowFrom(splitRow);
            }
            try {
                helper = std::thread([&lower] { lower.run(); });
            } catch (const std::system_error&) {
                splitRow = rows;
                split = Split::None;
                sink.endDown = shownRows;
            }
        }
    }
    const bool ok = guarded(j, error, [&] { decodeRows(j, plan.cmyk, 0, splitRow, sink, rowp, cmykp); });
    if (!ok)
        stop = true;
    if (helper.joinable()) {
        helper.join();
        how.secondCoreMs = lower.cpuMs;
        if (ok && !lower.ok) {
            error = lower.error;
            return nullptr;
        }
    }
    if (!ok)
        return nullptr;
    if (reducer && splitRow < rows) // the seam
        reducer->down(sink.endDown, lower.sink.firstDown, out.get());

    SDL_Surface* result = out.release();
    if (!reduce && !direct) {
        SDL_Surface* scaled = scaleSurface(result, plan.shown.w, plan.shown.h);
        SDL_FreeSurface(result);
        result = scaled;
        if (!result) {
            error = "out of memory";
            return nullptr;
        }
    }
    result = turnUpright(result, plan.orientation);
    if (result->format->format != format) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(result, format, 0);
        SDL_FreeSurface(result);
        result = c;
        if (!result) {
            error = "out of memory";
            return nullptr;
        }
    }
    SDL_SetSurfaceBlendMode(result, SDL_BLENDMODE_NONE);
    return result;
}

} // namespace orv
