#pragma once
// Pictures into the video's pixel format: full-range RGB into the video
// range of BT.709, as the file is tagged, 4:2:0. One converter a thread.

#include <QImage>

struct AVFrame;
struct SwsContext;

class VideoYuvConverter {
public:
    VideoYuvConverter() = default;
    ~VideoYuvConverter();
    VideoYuvConverter(const VideoYuvConverter&) = delete;
    VideoYuvConverter& operator=(const VideoYuvConverter&) = delete;

    // An opaque 32-bit picture into a frame of its size; false when there
    // is not enough memory.
    bool convert(const QImage& image, AVFrame* frame);
    // The same into a new frame, for the caller to free; null when there is
    // not enough memory.
    AVFrame* converted(const QImage& image);

private:
    SwsContext* sws_ = nullptr;
};
