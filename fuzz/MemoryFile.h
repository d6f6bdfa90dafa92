#pragma once
// A file in memory for readers that take a path: the input is written into
// it before each run and the reader opens it by /proc/self/fd/N, so a run
// costs no disk and leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

class MemoryFile {
public:
    MemoryFile()
    {
        fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0)
            std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Its whole content becomes these bytes.
    void hold(const uint8_t* data, size_t size)
    {
        if (::ftruncate(fd_, 0) != 0 || (size && ::pwrite(fd_, data, size, 0) != ssize_t(size)))
            std::abort();
    }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
