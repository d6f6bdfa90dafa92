#include "video/VideoEncoder.h"

#include "video/FfmpegError.h"
#include "video/VideoSoundEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include <x264.h>

namespace {

// The factor CRF is given: chosen with bench_export, where each photo's
// first frame comes out at least as sharp (SSIM) as from the ffmpeg command
// line with x264's defaults, in a smaller file.
constexpr float kQuality = 29;

void freeParam(void* param)
{
    delete static_cast<x264_param_t*>(param);
}

} // namespace

VideoEncoder::VideoEncoder() : fast_(std::make_unique<x264_param_t>()), still_(std::make_unique<x264_param_t>())
{ }

VideoEncoder::~VideoEncoder()
{
    if (video_)
        x264_encoder_close(video_);
    av_packet_free(&packet_);
    sound_.reset();
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
}

bool VideoEncoder::fail(const char* what, int averror)
{
    // FFmpeg's errors are negated system error numbers where there is one:
    // then the system's words say it all ("No space left on device").
    errno_ = averror < 0 && averror > -2048 ? -averror : 0;
    if (errno_)
        error_ = ffmpegErrorText(averror);
    else
        error_ = QString::fromUtf8(what) + (averror < 0 ? QStringLiteral(": ") + ffmpegErrorText(averror) : QString());
    return false;
}

int VideoEncoder::levelFor(QSize size, int frameRate)
{
    // The lowest level whose frame size and macroblock rate hold the video.
    static const struct {
        int level;
        int64_t blocksPerSecond;
        int blocksPerFrame;
    } levels[] = {{31, 108000, 3600},  {32, 216000, 5120},  {40, 245760, 8192},  {42, 522240, 8704},
                  {50, 589824, 22080}, {51, 983040, 36864}, {52, 2073600, 36864}};
    const int blocks = ((size.width() + 15) / 16) * ((size.height() + 15) / 16);
    for (const auto& l : levels)
        if (blocks <= l.blocksPerFrame && int64_t(blocks) * frameRate <= l.blocksPerSecond)
            return l.level;
    return 52;
}

int64_t VideoEncoder::maxBitRateFor(QSize size)
{
    // About 8 Mb/s for 1920 x 1080, in proportion to the picture's area.
    const int64_t rate = int64_t(8'000'000) * size.width() * size.height() / (1920 * 1080);
    return std::clamp<int64_t>(rate, 2'000'000, 40'000'000);
}

bool VideoEncoder::open(const QString& path, const Settings& s)
{
    // Our own messages say what went wrong; the libraries' chatter stays out
    // of the command line's output.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const QByteArray url = QFile::encodeName(path);
    int ret = avformat_alloc_output_context2(&format_, nullptr, "mp4", url.constData());
    if (ret < 0 || !format_)
        return fail("The MP4 writer is missing", ret);
    packet_ = av_packet_alloc();
    if (!packet_)
        return fail("Out of memory", AVERROR(ENOMEM));
    if (!openVideo(s))
        return false;
    if (s.audio) {
        sound_ = std::make_unique<VideoSoundEncoder>();
        const char* what = "";
        int averror = 0;
        if (!sound_->open(format_, &what, &averror))
            return fail(what, averror);
    }

    if (!s.title.isEmpty())
        av_dict_set(&format_->metadata, "title", s.title.toUtf8().constData(), 0);
    ret = avio_open(&format_->pb, url.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return fail("The file cannot be opened", ret);
    // At most 32 bytes a sample in the index (size, time, offset, key
    // mark, composition time), and room for its fixed boxes.
    const int64_t indexRoom = 32 * (s.videoFrames + s.audioFrames) + 16384;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "moov_size", indexRoom, 0);
    ret = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (ret < 0)
        return fail("The file cannot be written", ret);
    return true;
}

bool VideoEncoder::openVideo(const Settings& s)
{
    frameRate_ = s.frameRate;
    constantRate_ = s.constantRate;
    x264_param_t& p = *fast_;
    // x264's fastest settings that keep the High profile's compression
    // (CABAC, 8x8 transforms), tuned for detail as the eye sees it: the
    // time goes to cross-fades and moving photos, where a finer search
    // shows nothing.
    if (x264_param_default_preset(&p, "superfast", "ssim") < 0)
        return fail("The H.264 encoder cannot start", 0);
    p.i_log_level = X264_LOG_NONE;
    p.i_width = s.size.width();
    p.i_height = s.size.height();
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = uint32_t(s.frameRate);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = uint32_t(s.frameRate);
    p.b_vfr_input = 1;
    p.i_keyint_max = 10 * s.frameRate;
    p.i_level_idc = levelFor(s.size, s.frameRate);
    p.vui.i_sar_width = p.vui.i_sar_height = 1;
    p.vui.b_fullrange = 0;
    p.vui.i_colorprim = 1; // BT.709
    p.vui.i_transfer = 1;
    p.vui.i_colmatrix = 1;
    p.rc.i_rc_method = X264_RC_CRF;
    p.rc.f_rf_constant = kQuality;
    p.rc.i_vbv_max_bitrate = int(maxBitRateFor(s.size) / 1000);
    p.rc.i_vbv_buffer_size = 2 * p.rc.i_vbv_max_bitrate;
    // The macroblock tree is what makes a photo sharp from its first
    // frame: looking ahead, x264 sees the frames that repeat it and spends
    // the bits on the first, and the repeats then cost almost nothing;
    // without it the first frame is soft and the repeats sharpen it bit by
    // bit.
    p.rc.b_mb_tree = 1;
    p.rc.i_lookahead = 6; // frames of memory each: as many as the memory allows
    // One reference picture a frame and no B pictures: repeats can go
    // between any two (VideoFrameRepeater), and no frame waits for a later.
    p.i_bframe = 0;
    p.i_frame_reference = 1;
    p.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    p.i_threads = X264_THREADS_AUTO;
    p.b_repeat_headers = 0;
    p.b_annexb = 1;
    if (x264_param_apply_profile(&p, "high") < 0)
        return fail("The H.264 encoder cannot start", 0);
    // A photo's first picture is shown longest and seen closest: an exact
    // search of its modes and coefficients, which costs little for one
    // picture a photo.
    *still_ = p;
    still_->analyse.i_subpel_refine = 7;
    still_->analyse.i_trellis = 1;
    video_ = x264_encoder_open(&p);
    if (!video_)
        return fail("The H.264 encoder cannot start", 0);

    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(video_, &nals, &count) < 0)
        return fail("The H.264 encoder cannot start", 0);
    QByteArray headers;
    for (int i = 0; i < count; ++i) {
        const QByteArray nal(reinterpret_cast<const char*>(nals[i].p_payload), nals[i].i_payload);
        if (nals[i].i_type == NAL_SEI)
            headerSei_ = nal;
        else
            headers += nal;
    }
    repeats_ = constantRate_ && repeater_.start(headers);
    if (repeats_)
        headers = repeater_.headers();

    videoStream_ = avformat_new_stream(format_, nullptr);
    if (!videoStream_)
        return fail("Out of memory", AVERROR(ENOMEM));
    AVCodecParameters* par = videoStream_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = s.size.width();
    par->height = s.size.height();
    par->format = AV_PIX_FMT_YUV420P;
    par->profile = FF_PROFILE_H264_HIGH;
    par->level = p.i_level_idc;
    par->sample_aspect_ratio = AVRational{1, 1};
    par->field_order = AV_FIELD_PROGRESSIVE;
    par->color_range = AVCOL_RANGE_MPEG;
    par->color_space = AVCOL_SPC_BT709;
    par->color_primaries = AVCOL_PRI_BT709;
    par->color_trc = AVCOL_TRC_BT709;
    par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(headers.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return fail("Out of memory", AVERROR(ENOMEM));
    std::memcpy(par->extradata, headers.constData(), size_t(headers.size()));
    par->extradata_size = int(headers.size());
    videoStream_->time_base = AVRational{1, s.frameRate};
    if (constantRate_)
        videoStream_->avg_frame_rate = videoStream_->r_frame_rate = AVRational{s.frameRate, 1};
    return true;
}

AVFrame* VideoEncoder::newFrame(QSize size)
{
    AVFrame* f = av_frame_alloc();
    if (!f)
        return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width();
    f->height = size.height();
    f->color_range = AVCOL_RANGE_MPEG;
    f->colorspace = AVCOL_SPC_BT709;
    f->color_primaries = AVCOL_PRI_BT709;
    f->color_trc = AVCOL_TRC_BT709;
    if (av_frame_get_buffer(f, 0) < 0)
        av_frame_free(&f);
    return f;
}

bool VideoEncoder::write(AVStream* stream, int64_t ticksPerSecond, AVPacket* packet)
{
    av_packet_rescale_ts(packet, AVRational{1, int(ticksPerSecond)}, stream->time_base);
    packet->stream_index = stream->index;
    const int ret = av_interleaved_write_frame(format_, packet);
    return ret >= 0 || fail("The file cannot be written", ret);
}

bool VideoEncoder::writeHeld(AVPacket* packet, int64_t duration)
{
    QByteArray picture(reinterpret_cast<const char*>(packet->data), packet->size);
    if (!repeater_.renumber(picture))
        return fail("The picture cannot be repeated", 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> out(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    // One frame each: the picture, then its repeats.
    for (int64_t k = 0; k < duration; ++k) {
        const QByteArray data = k == 0 ? picture : repeater_.repeat();
        if (!out || av_new_packet(out.get(), int(data.size())) < 0)
            return fail("Out of memory", AVERROR(ENOMEM));
        std::memcpy(out->data, data.constData(), size_t(data.size()));
        out->pts = out->dts = packet->pts + k;
        out->duration = 1;
        out->flags = k == 0 ? packet->flags : 0;
        if (!write(videoStream_, frameRate_, out.get()))
            return false;
        av_packet_unref(out.get());
    }
    return true;
}

bool VideoEncoder::writeEncoded(x264_nal_t* nals, int count, const x264_picture_t& out)
{
    if (count <= 0)
        return true;
    // The payloads follow each other in memory.
    int size = 0;
    for (int i = 0; i < count; ++i)
        size += nals[i].i_payload;
    const int sei = int(headerSei_.size());
    if (av_new_packet(packet_, sei + size) < 0)
        return fail("Out of memory", AVERROR(ENOMEM));
    if (sei)
        std::memcpy(packet_->data, headerSei_.constData(), size_t(sei));
    headerSei_.clear();
    std::memcpy(packet_->data + sei, nals[0].p_payload, size_t(size));
    packet_->pts = out.i_pts;
    packet_->dts = out.i_dts;
    if (out.b_keyframe)
        packet_->flags |= AV_PKT_FLAG_KEY;
    int64_t duration = 1;
    auto it = durations_.find(out.i_pts);
    if (it != durations_.end()) {
        duration = it->second;
        durations_.erase(it);
    }
    bool ok;
    if (repeats_) {
        ok = writeHeld(packet_, duration);
    } else {
        packet_->duration = duration;
        ok = write(videoStream_, frameRate_, packet_);
    }
    av_packet_unref(packet_);
    return ok;
}

bool VideoEncoder::writeVideo(const AVFrame* frame, int64_t start, int64_t duration, bool key)
{
    // Without repeats, a constant rate takes the picture encoded again for
    // each of its frames.
    const int64_t times = constantRate_ && !repeats_ ? duration : 1;
    for (int64_t k = 0; k < times; ++k) {
        x264_picture_t in, out;
        x264_picture_init(&in);
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        for (int plane = 0; plane < 3; ++plane) {
            in.img.plane[plane] = frame->data[plane];
            in.img.i_stride[plane] = frame->linesize[plane];
        }
        in.i_pts = start + k;
        const bool still = key && k == 0;
        in.i_type = still ? X264_TYPE_IDR : X264_TYPE_AUTO;
        if (still != lastWasStill_) {
            // From this picture on, in the order of coding.
            in.param = new x264_param_t(still ? *still_ : *fast_);
            in.param->param_free = freeParam;
            lastWasStill_ = still;
        }
        durations_[start + k] = times > 1 ? 1 : duration;
        x264_nal_t* nals = nullptr;
        int count = 0;
        if (x264_encoder_encode(video_, &nals, &count, &in, &out) < 0)
            return fail("The picture cannot be encoded", 0);
        if (!writeEncoded(nals, count, out))
            return false;
    }
    return true;
}

bool VideoEncoder::writeAudio(int64_t until)
{
    if (!sound_)
        return true;
    while (AVPacket* next = sound_->takeBefore(until)) {
        const bool ok = write(sound_->stream(), VideoSoundEncoder::kRate, next);
        av_packet_free(&next);
        if (!ok)
            return false;
    }
    return true;
}

bool VideoEncoder::finish()
{
    while (x264_encoder_delayed_frames(video_) > 0) {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        if (x264_encoder_encode(video_, &nals, &count, nullptr, &out) < 0)
            return fail("The encoder cannot finish", 0);
        if (!writeEncoded(nals, count, out))
            return false;
    }
    if (!writeAudio(INT64_MAX))
        return false;
    int ret = av_write_trailer(format_);
    if (ret < 0)
        return fail("The file cannot be completed", ret);
    ret = avio_closep(&format_->pb);
    if (ret < 0)
        return fail("The file cannot be completed", ret);
    return true;
}
