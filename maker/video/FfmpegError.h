#pragma once
// FFmpeg's words for one of its error codes.

extern "C" {
#include <libavutil/error.h>
}

#include <QString>

inline QString ffmpegErrorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return QString::fromUtf8(text);
}
