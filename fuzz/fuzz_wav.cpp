// Any bytes read as a music file by the audio layer's WAV reader: no crash,
// and what it plays holds together: a sane format, every frame it promised
// read in pieces of any size (twice, with a rewind between), and every
// sample a number in [-1, 1].
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WavSource.h"

namespace {

class MemoryWindow final : public orvsound::ByteWindow {
public:
    MemoryWindow(const uint8_t* data, size_t size) : m_data(data, data + size) { }
    uint64_t size() const override { return m_data.size(); }
    int64_t seek(int64_t off, int whence) override
    {
        const int64_t base = whence == SEEK_CUR ? m_pos : whence == SEEK_END ? int64_t(m_data.size()) : 0;
        if (base + off < 0)
            return -1;
        return m_pos = base + off;
    }
    int64_t read(void* ptr, uint64_t count) override
    {
        if (m_pos >= int64_t(m_data.size()))
            return 0;
        const uint64_t n = std::min<uint64_t>(count, m_data.size() - uint64_t(m_pos));
        std::memcpy(ptr, m_data.data() + m_pos, n);
        m_pos += int64_t(n);
        return int64_t(n);
    }

private:
    std::vector<uint8_t> m_data; // exactly the input: reads past it are caught
    int64_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryWindow bytes(data, size);
    orvsound::WavSource wav;
    if (wav.open(bytes) != OS_OK)
        return 0;
    if (wav.rate() < orvsound::kMinRate || wav.rate() > orvsound::kMaxRate || wav.channels() < 1
        || wav.channels() > orvsound::kMaxChannels || wav.frames() < 0 || uint64_t(wav.frames()) > size)
        std::abort();
    std::vector<float> out;
    for (int pass = 0; pass < 2; ++pass) {
        int64_t total = 0;
        for (int64_t piece = 1 + (size > 12 ? data[12] % 7 : 0);; piece = piece * 2 + 1) {
            out.assign(size_t(piece) * size_t(wav.channels()) + 1, 2.0f);
            const int64_t got = wav.read(out.data(), piece);
            if (got < 0 || got > piece)
                std::abort();
            if (got == 0)
                break;
            for (int64_t i = 0; i < got * wav.channels(); ++i)
                if (!(out[size_t(i)] >= -1.0f && out[size_t(i)] <= 1.0f))
                    std::abort();
            if (out[size_t(got * wav.channels())] != 2.0f) // wrote past what it returned
                std::abort();
            total += got;
        }
        if (total != wav.frames() || !wav.rewind())
            std::abort();
    }
    return 0;
}
