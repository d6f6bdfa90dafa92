// Music files: WAV through our own streaming reader, MP3 through mpg123.
// Neither reads a file whole; both read through a byte window of an open
// file (or of a private copy of the caller's memory).

#include "Source.h"

#include "OrvSound.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvsound {
namespace {

// Rates outside these are damage, not music (a 1 Hz file would make the
// resampler's buffers huge).
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr int kMaxChannels = 64;

// The bytes a decoder sees: a window of an open file, or a private copy of
// the caller's memory (the caller may free its block after creating).
class ByteRange {
public:
    ~ByteRange()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int32_t openFile(const char* path, uint64_t offset, uint64_t length)
    {
        // Non-blocking: a FIFO would otherwise hold the open until a writer
        // comes. Only regular files are music files.
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0)
            return OS_ERROR_FILEOPEN;
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return OS_ERROR_FILEOPEN;
        const int fl = ::fcntl(m_fd, F_GETFL);
        if (fl != -1)
            ::fcntl(m_fd, F_SETFL, fl & ~O_NONBLOCK);
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        m_base = std::min(offset, size);
        m_size = size - m_base;
        if (length != 0 && length < m_size)
            m_size = length;
        return OS_OK;
    }

    int32_t copyMemory(const void* data, uint64_t offset, uint64_t length)
    {
        if (!data || length == 0)
            return OS_ERROR_ILLPARAM;
        try {
            const auto* p = static_cast<const unsigned char*>(data) + offset;
            m_mem.assign(p, p + length);
        } catch (const std::bad_alloc&) {
            return OS_ERROR_MEM;
        }
        m_size = length;
        return OS_OK;
    }

    uint64_t size() const { return m_size; }
    uint64_t pos() const { return m_pos; }

    int64_t seek(int64_t off, int whence)
    {
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<int64_t>(m_pos);
        else if (whence == SEEK_END)
            base = static_cast<int64_t>(m_size);
        else if (whence != SEEK_SET)
            return -1;
        const int64_t to = base + off;
        if (to < 0)
            return -1;
        m_pos = static_cast<uint64_t>(to);
        return to;
    }

    // Bytes read (short only at the end of the window), -1 on a read error.
    int64_t read(void* ptr, uint64_t count)
    {
        if (count == 0 || m_pos >= m_size)
            return 0;
        const uint64_t n = std::min<uint64_t>(count, m_size - m_pos);
        if (m_fd < 0) {
            std::memcpy(ptr, m_mem.data() + m_pos, n);
            m_pos += n;
            return static_cast<int64_t>(n);
        }
        uint64_t done = 0;
        while (done < n) {
            const ssize_t r =
                ::pread(m_fd, static_cast<char*>(ptr) + done, n - done, static_cast<off_t>(m_base + m_pos + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                if (done == 0)
                    return -1;
                break;
            }
            if (r == 0)
                break;
            done += static_cast<uint64_t>(r);
        }
        m_pos += done;
        return static_cast<int64_t>(done);
    }

    int32_t open(bool inMemory, const char* path, uint64_t offset, uint64_t length)
    {
        if (!path)
            return inMemory ? OS_ERROR_ILLPARAM : OS_ERROR_FILEOPEN;
        return inMemory ? copyMemory(path, offset, length) : openFile(path, offset, length);
    }

private:
    int m_fd = -1;
    uint64_t m_base = 0;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    std::vector<unsigned char> m_mem;
};

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

float clean(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

// RIFF WAVE: PCM 8/16/24/32-bit, IEEE float 32/64, plain or
// WAVE_FORMAT_EXTENSIBLE. Reads the sample data in pieces as asked.
class WavSource final : public Source {
public:
    static bool looksLikeWav(const unsigned char* head, int64_t n)
    {
        return n >= 12 && (!std::memcmp(head, "RIFF", 4) || !std::memcmp(head, "RF64", 4)) &&
               !std::memcmp(head + 8, "WAVE", 4);
    }

    int32_t open(ByteRange& bytes)
    {
        m_bytes = &bytes;
        unsigned char head[12];
        if (bytes.seek(0, SEEK_SET) != 0 || bytes.read(head, 12) != 12 || !looksLikeWav(head, 12))
            return OS_ERROR_FILEFORM;
        const uint64_t fileSize = bytes.size();
        uint64_t pos = 12;
        bool haveFmt = false, haveData = false;
        while (pos + 8 <= fileSize && !(haveFmt && haveData)) {
            unsigned char ch[8];
            bytes.seek(static_cast<int64_t>(pos), SEEK_SET);
            if (bytes.read(ch, 8) != 8)
                break;
            const uint32_t size = le32(ch + 4);
            const uint64_t body = pos + 8;
            if (!std::memcmp(ch, "fmt ", 4)) {
                const int32_t e = readFormat(bytes, size);
                if (e != OS_OK)
                    return e;
                haveFmt = true;
            } else if (!std::memcmp(ch, "data", 4)) {
                m_dataStart = body;
                // Writers that stream (or crash) leave 0 or 0xFFFFFFFF here,
                // and a cut file holds less than it says: read what is there.
                if (size == 0 || size == 0xFFFFFFFFu || body + size > fileSize) {
                    m_dataSize = fileSize - body;
                    haveData = true;
                    break; // the data runs to the end; no chunk can follow
                }
                m_dataSize = size;
                haveData = true;
            }
            pos = body + size + (size & 1); // chunks are padded to even sizes
        }
        if (!haveFmt || !haveData)
            return OS_ERROR_FILEFORM;
        if (m_channels > kMaxChannels)
            return OS_ERROR_FORMAT;
        m_frames = static_cast<int64_t>(m_dataSize / m_blockAlign);
        m_next = 0;
        return OS_OK;
    }

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames; }

    int64_t read(float* out, int64_t count) override
    {
        count = std::min(count, m_frames - m_next);
        if (count <= 0)
            return 0;
        const uint64_t want = static_cast<uint64_t>(count) * m_blockAlign;
        if (m_raw.size() < want)
            m_raw.resize(want);
        m_bytes->seek(static_cast<int64_t>(m_dataStart + static_cast<uint64_t>(m_next) * m_blockAlign), SEEK_SET);
        const int64_t got = m_bytes->read(m_raw.data(), want);
        if (got < 0)
            return -1;
        const int64_t frames = got / m_blockAlign;
        if (frames == 0) {
            m_frames = m_next; // the file was shorter than it was
            return 0;
        }
        convert(out, frames);
        m_next += frames;
        return frames;
    }

    bool rewind() override
    {
        m_next = 0;
        return true;
    }

private:
    int32_t readFormat(ByteRange& bytes, uint32_t size)
    {
        if (size < 16)
            return OS_ERROR_FILEFORM;
        unsigned char f[40] = {};
        const uint32_t take = std::min<uint32_t>(size, sizeof f);
        if (bytes.read(f, take) != take)
            return OS_ERROR_FILEFORM;
        uint16_t tag = le16(f);
        m_channels = le16(f + 2);
        const uint32_t rate = le32(f + 4);
        m_blockAlign = le16(f + 12);
        m_bits = le16(f + 14);
        if (tag == 0xFFFE) { // WAVE_FORMAT_EXTENSIBLE: the real format is in the GUID
            static const unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            if (take < 40 || std::memcmp(f + 26, kTail, sizeof kTail) != 0)
                return OS_ERROR_FILEFORM;
            tag = le16(f + 24);
        }
        if (m_channels == 0 || rate == 0 || m_bits == 0)
            return OS_ERROR_FILEFORM;
        if (tag == 1 && (m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32))
            m_float = false;
        else if (tag == 3 && (m_bits == 32 || m_bits == 64))
            m_float = true;
        else
            return OS_ERROR_FILEFORM; // compressed or odd layouts: not ours
        if (m_blockAlign != static_cast<uint32_t>(m_channels * (m_bits / 8)))
            return OS_ERROR_FILEFORM;
        if (rate < kMinRate || rate > kMaxRate)
            return OS_ERROR_FORMAT;
        m_rate = static_cast<int>(rate);
        return OS_OK;
    }

    void convert(float* out, int64_t frames) const
    {
        const unsigned char* p = m_raw.data();
        const int64_t n = frames * m_channels;
        switch (m_bits + (m_float ? 1000 : 0)) {
        case 8:
            for (int64_t i = 0; i < n; ++i)
                out[i] = static_cast<float>(int(p[i]) - 128) / 128.0f;
            break;
        case 16:
            for (int64_t i = 0; i < n; ++i, p += 2)
                out[i] = static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
            break;
        case 24:
            for (int64_t i = 0; i < n; ++i, p += 3) {
                const int32_t v = static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
                out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            }
            break;
        case 32:
            for (int64_t i = 0; i < n; ++i, p += 4)
                out[i] = static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
            break;
        case 1032:
            for (int64_t i = 0; i < n; ++i, p += 4) {
                const uint32_t u = le32(p);
                float v;
                std::memcpy(&v, &u, 4);
                out[i] = clean(v);
            }
            break;
        case 1064:
            for (int64_t i = 0; i < n; ++i, p += 8) {
                const uint64_t u = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
                double v;
                std::memcpy(&v, &u, 8);
                out[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -1.0, 1.0));
            }
            break;
        }
    }

    ByteRange* m_bytes = nullptr;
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

// MPEG audio through mpg123, decoding to float.
class Mp3Source final : public Source {
public:
    ~Mp3Source() override
    {
        if (m_mh) {
            mpg123_close(m_mh);
            mpg123_delete(m_mh);
        }
    }

    int32_t open(ByteRange& bytes)
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int err = MPG123_OK;
        m_mh = mpg123_new(nullptr, &err);
        if (!m_mh)
            return OS_ERROR_MEM;
        mpg123_param(m_mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // Junk is not searched far for a frame: text is no music.
        mpg123_param(m_mh, MPG123_RESYNC_LIMIT, 4096, 0.0);
        mpg123_format_none(m_mh);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(m_mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        bytes.seek(0, SEEK_SET);
        if (mpg123_replace_reader_handle(m_mh, &Mp3Source::readCb, &Mp3Source::seekCb, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_mh, &bytes) != MPG123_OK)
            return OS_ERROR_FILEFORM;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1)
            return OS_ERROR_FILEFORM;
        if (rate < kMinRate || rate > kMaxRate)
            return OS_ERROR_FORMAT;
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        // The exact length needs one pass over the frame headers.
        if (mpg123_scan(m_mh) == MPG123_OK) {
            const off_t len = mpg123_length(m_mh);
            m_frames = len >= 0 ? static_cast<int64_t>(len) : -1;
        }
        if (mpg123_seek(m_mh, 0, SEEK_SET) < 0)
            return OS_ERROR_FILEFORM;
        return OS_OK;
    }

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames; }

    int64_t read(float* out, int64_t count) override
    {
        const size_t want = static_cast<size_t>(count) * static_cast<size_t>(m_channels) * sizeof(float);
        size_t done = 0;
        auto* dst = reinterpret_cast<unsigned char*>(out);
        while (done < want) {
            size_t got = 0;
            const int r = mpg123_read(m_mh, dst + done, want - done, &got);
            done += got;
            if (r == MPG123_NEW_FORMAT)
                continue; // same output format: we allow only one
            if (r == MPG123_DONE)
                break;
            if (r != MPG123_OK) {
                if (done == 0)
                    return r == MPG123_NEED_MORE ? 0 : -1;
                break;
            }
            if (got == 0)
                break;
        }
        const int64_t frames = static_cast<int64_t>(done / (sizeof(float) * static_cast<size_t>(m_channels)));
        for (int64_t i = 0; i < frames * m_channels; ++i)
            out[i] = clean(out[i]);
        return frames;
    }

    bool rewind() override { return mpg123_seek(m_mh, 0, SEEK_SET) >= 0; }

private:
    static ssize_t readCb(void* h, void* buf, size_t n)
    {
        return static_cast<ssize_t>(static_cast<ByteRange*>(h)->read(buf, n));
    }
    static off_t seekCb(void* h, off_t off, int whence)
    {
        return static_cast<off_t>(static_cast<ByteRange*>(h)->seek(static_cast<int64_t>(off), whence));
    }

    mpg123_handle* m_mh = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_frames = -1;
};

// Owns the bytes and whichever decoder took them.
class FileSource final : public Source {
public:
    int32_t open(bool inMemory, const char* path, uint64_t offset, uint64_t length)
    {
        int32_t e = m_bytes.open(inMemory, path, offset, length);
        if (e != OS_OK)
            return e;
        unsigned char head[12];
        const int64_t n = m_bytes.read(head, sizeof head);
        if (n < 0)
            return OS_ERROR_FILEOPEN;
        if (n == 0)
            return OS_ERROR_FILEFORM;
        try {
            if (WavSource::looksLikeWav(head, n)) {
                auto wav = std::make_unique<WavSource>();
                e = wav->open(m_bytes);
                m_decoder = std::move(wav);
            } else {
                auto mp3 = std::make_unique<Mp3Source>();
                e = mp3->open(m_bytes);
                m_decoder = std::move(mp3);
            }
        } catch (const std::bad_alloc&) {
            return OS_ERROR_MEM;
        }
        return e;
    }

    int rate() const override { return m_decoder->rate(); }
    int channels() const override { return m_decoder->channels(); }
    int64_t frames() const override { return m_decoder->frames(); }
    int64_t read(float* out, int64_t count) override { return m_decoder->read(out, count); }
    bool rewind() override { return m_decoder->rewind(); }

private:
    ByteRange m_bytes; // first: the decoder reads it until it is gone
    std::unique_ptr<Source> m_decoder;
};

} // namespace

std::unique_ptr<Source> openFileSource(bool inMemory, const char* path, uint64_t offset, uint64_t length,
                                       int32_t* error)
{
    return openSource<FileSource>(error, inMemory, path, offset, length);
}

} // namespace orvsound
