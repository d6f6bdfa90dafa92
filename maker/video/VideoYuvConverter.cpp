/*
 * Scales 32-bit RGB pictures to a frame's size and converts them to YUV 4:2:0 with libswscale. The
 * scaler context is kept between calls and reused while sizes and formats stay the same, and freed
 * with the converter.
 */
#include "video/VideoYuvConverter.h"

#include "video/VideoEncoder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

VideoYuvConverter::~VideoYuvConverter()
{
    sws_freeContext(sws_);
}

bool VideoYuvConverter::convert(const QImage& image, AVFrame* frame)
{
    sws_ = sws_getCachedContext(sws_, image.width(), image.height(), AV_PIX_FMT_RGB32, frame->width, frame->height,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws_)
        return false;
    // Full-range input, video-range BT.709 output; a contrast and saturation of 1 << 16 are 1.0 in
    // 16.16 fixed point, so nothing else changes.
    sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    const uint8_t* src[1] = {image.constBits()};
    const int stride[1] = {int(image.bytesPerLine())};
    sws_scale(sws_, src, stride, 0, image.height(), frame->data, frame->linesize);
    return true;
}

AVFrame* VideoYuvConverter::converted(const QImage& image)
{
    AVFrame* frame = VideoEncoder::newFrame(image.size());
    // av_frame_free also nulls the pointer, so a failed conversion returns null.
    if (frame && !convert(image, frame))
        av_frame_free(&frame);
    return frame;
}
