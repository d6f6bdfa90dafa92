#pragma once
// RIFF WAVE files through our own streaming reader. Apart from the other
// file streams so that it can be driven without any sound output or MP3
// decoder (the fuzz target does).

#include <cstdint>
#include <vector>

#include "Source.h"

namespace orvsound {

// The bytes a decoder reads: a window of an open file, or of memory.
class ByteWindow {
public:
    virtual ~ByteWindow() = default;
    virtual uint64_t size() const = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END. The new position, -1 before the start.
    virtual int64_t seek(int64_t off, int whence) = 0;
    // Bytes read (short only at the end of the window), -1 on a read error.
    virtual int64_t read(void* ptr, uint64_t count) = 0;
};

// PCM 8/16/24/32-bit, IEEE float 32/64, plain or WAVE_FORMAT_EXTENSIBLE.
// Reads the sample data in pieces as asked.
class WavSource final : public Source {
public:
    static bool looksLikeWav(const unsigned char* head, int64_t n);

    // Reads the chunks up to the sample data; an OS_ERROR_* code. The
    // bytes must outlive the source.
    int32_t open(ByteWindow& bytes);

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames; }
    int64_t read(float* out, int64_t count) override;
    bool rewind() override;

private:
    int32_t readFormat(ByteWindow& bytes, uint32_t size);
    void convert(float* out, int64_t frames) const;

    ByteWindow* m_bytes = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    bool m_float = false;
    uint32_t m_blockAlign = 0;
    uint64_t m_dataStart = 0;
    uint64_t m_dataSize = 0;
    int64_t m_frames = 0;
    int64_t m_next = 0;
    std::vector<unsigned char> m_raw;
};

} // namespace orvsound
