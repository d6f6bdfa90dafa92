// Any bytes as a JPEG the Linux viewer decodes on two cores: a picture
// with restart markers has its lower part cut out as a JPEG of its own and
// decoded beside the upper one. No crash, no hang, no read outside the
// file, and the same answer as a decode on one core: both refuse, or both
// give the very same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "JpegDecoder.h"

namespace {

struct Surface {
    explicit Surface(SDL_Surface* s) : s(s) { }
    ~Surface() { SDL_FreeSurface(s); }
    SDL_Surface* s;
};

bool samePixels(const SDL_Surface* a, const SDL_Surface* b)
{
    if (a->w != b->w || a->h != b->h || a->format->format != b->format->format)
        return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const uint8_t*>(a->pixels) + size_t(y) * size_t(a->pitch),
                        static_cast<const uint8_t*>(b->pixels) + size_t(y) * size_t(b->pitch), size_t(a->w) * 4))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so a read past the end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    orv::DecodeOptions one;
    // Pictures of a few hundred rows split like large ones (256 rows are
    // enough); larger ones only cost time.
    one.limits.maxMemory = size_t(512) << 10;
    if (!orv::jpegShowRefusal(orv::jpegShape(data, size), size, one.limits.jpeg).empty())
        return 0;
    orv::DecodeOptions two = one;
    two.threads = 2;
    // Its own size (tiles), or reduced into a box, as the input's length says.
    const orv::Fit fit = size % 2 ? orv::Fit::Natural : orv::Fit::Box;
    const orv::Size box{40, 300};
    orv::DecodedSurface howOne, howTwo;
    const Surface whole(orv::decodeJpeg(bytes, fit, box, one, howOne));
    const Surface halves(orv::decodeJpeg(bytes, fit, box, two, howTwo));
    if (bool(whole.s) != bool(halves.s))
        std::abort();
    if (whole.s && !samePixels(whole.s, halves.s))
        std::abort();
    return 0;
}
