#include "Source.h"

#include "OrvSound.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvsound {
namespace {

// The bytes the decoder sees: a window of an open file, or a private copy
// of the caller's memory (the caller may free its block after creating).
class ByteRange {
public:
    ~ByteRange()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int32_t openFile(const char* path, uint64_t offset, uint64_t length)
    {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return OS_ERROR_FILEOPEN;
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return OS_ERROR_FILEOPEN;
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

    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO v;
        v.get_filelen = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(self(u)->m_size); };
        v.seek = [](sf_count_t off, int whence, void* u) -> sf_count_t { return self(u)->seek(off, whence); };
        v.read = [](void* ptr, sf_count_t count, void* u) -> sf_count_t { return self(u)->read(ptr, count); };
        v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        v.tell = [](void* u) -> sf_count_t { return static_cast<sf_count_t>(self(u)->m_pos); };
        return v;
    }

private:
    static ByteRange* self(void* u) { return static_cast<ByteRange*>(u); }

    sf_count_t seek(sf_count_t off, int whence)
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

    sf_count_t read(void* ptr, sf_count_t count)
    {
        if (count <= 0 || m_pos >= m_size)
            return 0;
        const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), m_size - m_pos);
        if (m_fd < 0) {
            std::memcpy(ptr, m_mem.data() + m_pos, n);
            m_pos += n;
            return static_cast<sf_count_t>(n);
        }
        uint64_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, static_cast<char*>(ptr) + done, n - done,
                                      static_cast<off_t>(m_base + m_pos + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            done += static_cast<uint64_t>(r);
        }
        m_pos += done;
        return static_cast<sf_count_t>(done);
    }

    int m_fd = -1;
    uint64_t m_base = 0;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    std::vector<unsigned char> m_mem;
};

class FileSource final : public Source {
public:
    ~FileSource() override
    {
        if (m_file)
            sf_close(m_file);
    }

    int32_t open(bool inMemory, const char* path, uint64_t offset, uint64_t length)
    {
        if (!path)
            return inMemory ? OS_ERROR_ILLPARAM : OS_ERROR_FILEOPEN;
        const int32_t e = inMemory ? m_bytes.copyMemory(path, offset, length) : m_bytes.openFile(path, offset, length);
        if (e != OS_OK)
            return e;
        m_io = ByteRange::io();
        std::memset(&m_info, 0, sizeof m_info);
        m_file = sf_open_virtual(&m_io, SFM_READ, &m_info, &m_bytes);
        if (!m_file)
            return sf_error(nullptr) == SF_ERR_SYSTEM ? OS_ERROR_FILEOPEN : OS_ERROR_FILEFORM;
        // Rates and channel counts beyond these are damage, not music.
        if (m_info.channels < 1 || m_info.channels > 64 || m_info.samplerate < 1 || m_info.samplerate > 768000)
            return OS_ERROR_FORMAT;
        return OS_OK;
    }

    int rate() const override { return m_info.samplerate; }
    int channels() const override { return m_info.channels; }
    int64_t frames() const override
    {
        return m_info.frames >= 0 && m_info.frames < SF_COUNT_MAX ? static_cast<int64_t>(m_info.frames) : -1;
    }

    int64_t read(float* out, int64_t count) override
    {
        const sf_count_t n = sf_readf_float(m_file, out, count);
        if (n <= 0)
            return sf_error(m_file) != SF_ERR_NO_ERROR ? -1 : 0;
        // Float files can hold anything; keep NaN and overs out of the mix.
        float* end = out + n * m_info.channels;
        for (float* p = out; p != end; ++p) {
            if (std::isnan(*p))
                *p = 0.0f;
            else if (*p > 1.0f)
                *p = 1.0f;
            else if (*p < -1.0f)
                *p = -1.0f;
        }
        return n;
    }

    bool rewind() override { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    ByteRange m_bytes;
    SF_VIRTUAL_IO m_io;
    SF_INFO m_info;
    SNDFILE* m_file = nullptr;
};

} // namespace

std::unique_ptr<Source> openFileSource(bool inMemory, const char* path, uint64_t offset, uint64_t length,
                                       int32_t* error)
{
    return openSource<FileSource>(error, inMemory, path, offset, length);
}

} // namespace orvsound
