#pragma once
// A constant frame rate without encoding every frame. A frame that repeats
// the one before it is written directly as an H.264 P picture whose every
// macroblock is skipped: a dozen bytes, no encoding at all, and the decoder
// shows the earlier picture again, bit for bit. The repeats use a picture
// parameter set of their own (CAVLC, so a skip is one number), added to the
// stream's headers; they are reference pictures, so the encoder's own
// pictures that follow are renumbered (frame_num) to come after them. The
// encoder must code one reference picture a frame and no B pictures; its
// later pictures then predict from a repeat, which holds the same pixels.

#include <QByteArray>

#include <cstdint>

class VideoFrameRepeater {
public:
    // headers: the encoder's sequence and picture parameter sets (Annex B).
    // False when the stream is not one repeats can be put into (fields,
    // picture order counts, scaling matrices this does not write).
    bool start(const QByteArray& headers);
    // The headers with the repeats' picture parameter set added.
    QByteArray headers() const { return headers_; }

    // An encoder's picture (Annex B), its frame numbers moved past the
    // repeats written so far. False when it is not one this can renumber.
    bool renumber(QByteArray& picture);
    // One repeat of the picture before it (Annex B).
    QByteArray repeat();

private:
    QByteArray headers_;
    int frameNumBits_ = 0;
    int spsId_ = 0;
    int ppsId_ = 0; // the repeats' own
    int macroblocks_ = 0;
    uint32_t frameNum_ = 0; // of the last picture written
    uint32_t shift_ = 0;    // added to the encoder's frame numbers since its last key picture
};
