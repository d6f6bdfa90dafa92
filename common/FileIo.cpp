#include "FileIo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
// The Windows viewer builds this file too. Narrow paths are taken in the
// system code page there, the code page of the album's own files.
#include <io.h>
#include <windows.h>
#endif

namespace orv {

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadResult readFile(const std::string& path, std::string& out)
{
    return readFile(path, out, size_t(-1));
}

ReadResult readFile(const std::string& path, std::string& out, size_t limit)
{
    out.clear();
    // Checked before the open, which would wait on a FIFO.
    if (!isRegularFile(path))
        return ReadResult::Missing;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return ReadResult::Failed;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return ReadResult::Missing;
    }
    if (uint64_t(st.st_size) > limit) {
        std::fclose(f);
        return ReadResult::TooLarge;
    }
    out.reserve(size_t(st.st_size)); // one allocation, no copies as it grows
    char buf[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (n > limit - out.size()) { // grew while read
            tooLarge = true;
            break;
        }
        out.append(buf, n);
    }
    const bool bad = std::ferror(f);
    const int err = errno;
    std::fclose(f);
    errno = err; // callers report why a read failed
    if (tooLarge) {
        out.clear();
        return ReadResult::TooLarge;
    }
    return bad ? ReadResult::Failed : ReadResult::Ok;
}

static void setError(std::string* error, const std::string& path, int err)
{
    if (error)
        *error = "Cannot write \"" + path + "\": " + std::strerror(err);
}

bool writeFileAtomic(const std::string& path, const std::string& data, std::string* error)
{
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        setError(error, path, errno);
        return false;
    }
    // Keep the old file's permissions, or the usual ones for a new file.
    struct stat st;
    mode_t mode = 0666;
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
#ifdef _WIN32
    (void)mode; // no permission bits to keep
#else
    ::fchmod(fd, mode);
#endif

    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            setError(error, path, err);
            return false;
        }
        p += w;
        left -= size_t(w);
    }
#ifdef _WIN32
    int syncErr = ::_commit(fd) != 0 ? errno : 0;
#else
    int syncErr = ::fsync(fd) != 0 ? errno : 0;
#endif
    if (::close(fd) != 0 && syncErr == 0)
        syncErr = errno;
    if (syncErr != 0) {
        int err = syncErr;
        ::unlink(tmp.c_str());
        setError(error, path, err);
        return false;
    }
#ifdef _WIN32
    // rename() there does not replace an existing file.
    if (!MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        int err = EACCES;
#else
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
#endif
        ::unlink(tmp.c_str());
        setError(error, path, err);
        return false;
    }
    return true;
}

} // namespace orv
