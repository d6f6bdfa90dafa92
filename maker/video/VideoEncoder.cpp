#include "video/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

QString averrorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

VideoEncoder::~VideoEncoder()
{
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&audioFrame_);
    av_packet_free(&packet_);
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
        error_ = averrorText(averror);
    else
        error_ = QString::fromUtf8(what) + (averror < 0 ? QStringLiteral(": ") + averrorText(averror) : QString());
    return false;
}

int VideoEncoder::levelFor(QSize size, int frameRate)
{
    // The lowest level whose frame size and macroblock rate hold the video.
    static const struct {
        int level;
        int64_t blocksPerSecond;
        int blocksPerFrame;
    } levels[] = {{31, 108000, 3600},  {32, 216000, 5120},  {40, 245760, 8192},   {42, 522240, 8704},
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

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        return fail("The H.264 encoder libx264 is missing", 0);
    video_ = avcodec_alloc_context3(h264);
    videoStream_ = avformat_new_stream(format_, nullptr);
    if (!video_ || !videoStream_)
        return fail("Out of memory", AVERROR(ENOMEM));
    video_->width = s.size.width();
    video_->height = s.size.height();
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = AVRational{1, s.frameRate};
    video_->framerate = AVRational{s.frameRate, 1};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->gop_size = 10 * s.frameRate;
    video_->level = levelFor(s.size, s.frameRate);
    video_->rc_max_rate = maxBitRateFor(s.size);
    video_->rc_buffer_size = int(2 * video_->rc_max_rate);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // x264's fastest search: the time goes to cross-fades and moving
    // photos, where a finer search shows nothing. CABAC and 8x8 transforms
    // keep the High profile's compression, deblocking keeps low rates
    // smooth. The macroblock tree is what makes a photo sharp from its
    // first frame: looking ahead, x264 sees the frames that repeat it and
    // spends the bits on the first, and the repeats then cost almost
    // nothing; without it the first frame is soft and the repeats sharpen
    // it bit by bit.
    av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(video_->priv_data, "x264-params", "cabac=1:8x8dct=1:deblock=1:mbtree=1:rc-lookahead=10", 0);
    av_opt_set(video_->priv_data, "profile", "high", 0);
    av_opt_set_double(video_->priv_data, "crf", 20, 0);
    ret = avcodec_open2(video_, h264, nullptr);
    if (ret < 0)
        return fail("The H.264 encoder cannot start", ret);
    ret = avcodec_parameters_from_context(videoStream_->codecpar, video_);
    if (ret < 0)
        return fail("The H.264 encoder cannot start", ret);
    videoStream_->time_base = video_->time_base;

    if (s.audio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return fail("The AAC encoder is missing", 0);
        audio_ = avcodec_alloc_context3(aac);
        audioStream_ = avformat_new_stream(format_, nullptr);
        audioFrame_ = av_frame_alloc();
        if (!audio_ || !audioStream_ || !audioFrame_)
            return fail("Out of memory", AVERROR(ENOMEM));
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio_->sample_rate = 48000;
        audio_->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        audio_->bit_rate = 192000;
        audio_->time_base = AVRational{1, 48000};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = avcodec_open2(audio_, aac, nullptr);
        if (ret < 0)
            return fail("The AAC encoder cannot start", ret);
        ret = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
        if (ret < 0)
            return fail("The AAC encoder cannot start", ret);
        audioStream_->time_base = audio_->time_base;
        audioFrame_->format = AV_SAMPLE_FMT_FLTP;
        audioFrame_->sample_rate = 48000;
        av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
        audioFrame_->nb_samples = audio_->frame_size;
        ret = av_frame_get_buffer(audioFrame_, 0);
        if (ret < 0)
            return fail("Out of memory", ret);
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

int VideoEncoder::audioFrameSize() const
{
    return audio_ ? audio_->frame_size : 0;
}

bool VideoEncoder::drain(AVCodecContext* codec, AVStream* stream, bool video)
{
    for (;;) {
        int ret = avcodec_receive_packet(codec, packet_);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return fail(video ? "The picture cannot be encoded" : "The sound cannot be encoded", ret);
        if (video) {
            auto it = durations_.find(packet_->pts);
            if (it != durations_.end()) {
                packet_->duration = it->second;
                durations_.erase(it);
            }
        }
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        ret = av_interleaved_write_frame(format_, packet_);
        if (ret < 0)
            return fail("The file cannot be written", ret);
    }
}

bool VideoEncoder::writeVideo(AVFrame* frame, int64_t start, int64_t duration, bool key)
{
    frame->pts = start;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    durations_[start] = duration;
    const int ret = avcodec_send_frame(video_, frame);
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (ret < 0)
        return fail("The picture cannot be encoded", ret);
    return drain(video_, videoStream_, true);
}

bool VideoEncoder::writeAudio(const float* left, const float* right, int samples)
{
    int ret = av_frame_make_writable(audioFrame_);
    if (ret < 0)
        return fail("Out of memory", ret);
    audioFrame_->nb_samples = samples;
    std::memcpy(audioFrame_->data[0], left, sizeof(float) * size_t(samples));
    std::memcpy(audioFrame_->data[1], right, sizeof(float) * size_t(samples));
    audioFrame_->pts = audioPts_;
    audioPts_ += samples;
    ret = avcodec_send_frame(audio_, audioFrame_);
    if (ret < 0)
        return fail("The sound cannot be encoded", ret);
    return drain(audio_, audioStream_, false);
}

bool VideoEncoder::finish()
{
    for (AVCodecContext* c : {video_, audio_}) {
        if (!c)
            continue;
        const int ret = avcodec_send_frame(c, nullptr);
        if (ret < 0 && ret != AVERROR_EOF)
            return fail("The encoder cannot finish", ret);
        if (!drain(c, c == video_ ? videoStream_ : audioStream_, c == video_))
            return false;
    }
    int ret = av_write_trailer(format_);
    if (ret < 0)
        return fail("The file cannot be completed", ret);
    ret = avio_closep(&format_->pb);
    if (ret < 0)
        return fail("The file cannot be completed", ret);
    return true;
}
