#pragma once
// One picture of a cross-fade: two photos' frames mixed by a share.

struct AVFrame;

class VideoCrossFade {
public:
    // out = from * (256 - share) / 256 + to * share / 256, plane by plane;
    // all three YUV 4:2:0 frames of one size, out writable.
    static void mix(const AVFrame* from, const AVFrame* to, int share, AVFrame* out);
};
