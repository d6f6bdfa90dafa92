#pragma once
// The file a video is written to: nameless in the target folder while it
// is written (where the file system allows, else under a hidden name), and
// put in place of the target in one step when it is complete. Until then
// an older file of the target's name stays as it was; a cancelled, failed
// or crashed export leaves nothing behind (at most the hidden file, where
// the file system cannot hold nameless files).

#include <QString>

class VideoOutputFile {
public:
    explicit VideoOutputFile(const QString& target);
    ~VideoOutputFile(); // discards what was not committed
    VideoOutputFile(const VideoOutputFile&) = delete;
    VideoOutputFile& operator=(const VideoOutputFile&) = delete;

    // Makes the file; false with the system's reason in error().
    bool create();
    // A path the writer can open (and open again) the file by.
    QString writePath() const { return writePath_; }
    // Flushes the file to the disk and gives it the target's name; a file
    // it replaces passes on its mode, owner and group.
    bool commit();
    // Takes a hidden name away at once; the file's data goes with discard()
    // or the destructor, when no one writes to it any more.
    void hide();
    void discard();
    QString error() const { return error_; }
    int errorNumber() const { return errno_; }

private:
    bool fail(int err);
    void keepOwnerAndMode();

    QString target_;
    QString folder_;
    QString writePath_;
    QString hiddenPath_; // the named stand-in; empty for a nameless file
    int fd_ = -1;
    bool done_ = false;
    QString error_;
    int errno_ = 0;
};
