#pragma once
// A file whose name is bytes that are no UTF-8, as old archives and discs
// from other systems hold them. Qt can neither make nor remove it by such a
// name, so it is made and removed with the system's own calls.

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

class RawNameFile {
public:
    RawNameFile(QByteArray path, const QByteArray& content) : path_(std::move(path))
    {
        const int fd = ::open(path_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok_ = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
        if (fd >= 0)
            ::close(fd);
    }
    ~RawNameFile() { ::unlink(path_.constData()); }
    RawNameFile(const RawNameFile&) = delete;
    RawNameFile& operator=(const RawNameFile&) = delete;

    bool ok() const { return ok_; }
    const QByteArray& path() const { return path_; }

private:
    QByteArray path_;
    bool ok_ = false;
};
