// Music files: WAV through our own streaming reader, MP3 through mpg123.
// Neither reads a file whole; both read through a byte window of an open
// file (or of a private copy of the caller's memory).

#include "Source.h"
#include "WavSource.h"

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

// The bytes a decoder sees: a window of an open file, or a private copy of
// the caller's memory (the caller may free its block after creating).
class ByteRange final : public ByteWindow {
public:
    // Only file windows own a descriptor; memory copies keep m_fd at -1, which is also what read()
    // tests to choose its path.
    ~ByteRange() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // length 0 means up to the end of the file. Example with a 1000-byte file: offset 200 gives
    // base 200 and size 800, length 300 cuts the size to 300, and offset 1500 is clamped to 1000,
    // leaving an empty window.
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
        // The non-blocking flag was needed only for the open itself; reads afterwards run in
        // normal blocking mode. A failing fcntl leaves the flag as it is.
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

    // Unlike a file, a memory block needs a non-zero length. Its offset moves the start pointer
    // and m_base stays 0, as read() indexes m_mem by m_pos alone.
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

    uint64_t size() const override { return m_size; }
    uint64_t pos() const { return m_pos; }

    // Only SEEK_SET, SEEK_CUR and SEEK_END are accepted. A position past the end is allowed:
    // read() then returns 0, as at end of file.
    int64_t seek(int64_t off, int whence) override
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

    // Reads are clipped to the window: with 800 bytes and m_pos 790, a request for 100 returns 10.
    int64_t read(void* ptr, uint64_t count) override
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
            // pread leaves the descriptor's own offset alone, so the window position lives only in
            // m_pos. Short reads loop, interrupted calls retry, and an error after some data
            // returns the partial count.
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

    // When inMemory is set, path is taken as the address of the caller's data.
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

    // mpg123_init runs once per process, whatever thread opens the first MP3.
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
        // Clearing every format and then allowing all supported rates in mono and stereo, float
        // only, makes mpg123 hand out 32-bit float samples at the stream's own rate.
        mpg123_format_none(m_mh);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(m_mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // FileSource has already read the 12 header bytes, so the window is rewound before mpg123
        // reads through the callbacks, which get this ByteRange as their handle.
        bytes.seek(0, SEEK_SET);
        if (mpg123_replace_reader_handle(m_mh, &Mp3Source::readCb, &Mp3Source::seekCb, nullptr) != MPG123_OK
            || mpg123_open_handle(m_mh, &bytes) != MPG123_OK)
            return OS_ERROR_FILEFORM;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1)
            return OS_ERROR_FILEFORM;
        // A decodable stream at a rate outside kMinRate..kMaxRate is refused as an unsupported
        // format rather than a bad file.
        if (rate < kMinRate || rate > kMaxRate)
            return OS_ERROR_FORMAT;
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        // The exact length needs one pass over the frame headers.
        if (mpg123_scan(m_mh) == MPG123_OK) {
            const off_t len = mpg123_length(m_mh);
            // A negative length means unknown and is stored as -1; if the scan fails, m_frames
            // keeps its initial -1.
            m_frames = len >= 0 ? static_cast<int64_t>(len) : -1;
        }
        // The scan moved the read position, so decoding is set back to the first sample.
        if (mpg123_seek(m_mh, 0, SEEK_SET) < 0)
            return OS_ERROR_FILEFORM;
        return OS_OK;
    }

    int rate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames; }

    int64_t read(float* out, int64_t count) override
    {
        // count is in frames: 1024 stereo frames ask for 1024 × 2 × 4 = 8192 bytes.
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
                // NEED_MORE before any data counts as end of stream with 0 frames; other errors
                // with no data give -1.
                if (done == 0)
                    return r == MPG123_NEED_MORE ? 0 : -1;
                break;
            }
            if (got == 0)
                break;
        }
        // Trailing bytes of an incomplete frame are dropped: 8190 bytes of stereo float give 1023
        // frames.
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
        // Twelve bytes are enough for WavSource::looksLikeWav to decide. Every other input goes to
        // mpg123, whose open reports OS_ERROR_FILEFORM when it finds no stream format.
        unsigned char head[12];
        const int64_t n = m_bytes.read(head, sizeof head);
        if (n < 0)
            return OS_ERROR_FILEOPEN;
        // An empty window (empty file, or offset at or past the end) is no music file.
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

// inMemory selects between a path and a caller's memory block; offset and length choose the window
// in either.
std::unique_ptr<Source> openFileSource(bool inMemory, const char* path, uint64_t offset, uint64_t length,
                                       int32_t* error)
{
    return openSource<FileSource>(error, inMemory, path, offset, length);
}

} // namespace orvsound
