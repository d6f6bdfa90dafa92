#include "video/VideoFrameRepeater.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kSps = 7, kPps = 8, kSlice = 1, kKeySlice = 5;
const QByteArray kStartCode("\0\0\0\1", 4);

// Reads an RBSP bit by bit; past its end it reads zeros and says so.
class BitReader {
public:
    explicit BitReader(const QByteArray& data) : data_(data) { }
    uint32_t bit()
    {
        if (pos_ >= data_.size() * 8) {
            ok_ = false;
            return 0;
        }
        const uint32_t b = (uint8_t(data_[pos_ >> 3]) >> (7 - (pos_ & 7))) & 1;
        ++pos_;
        return b;
    }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        while (n-- > 0)
            v = (v << 1) | bit();
        return v;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (ok_ && bit() == 0)
            if (++zeros > 31)
                ok_ = false;
        return ok_ ? ((1u << zeros) - 1) + bits(zeros) : 0;
    }
    int pos() const { return pos_; }
    bool ok() const { return ok_; }

private:
    const QByteArray& data_;
    int pos_ = 0;
    bool ok_ = true;
};

class BitWriter {
public:
    void bit(uint32_t b)
    {
        if (count_ % 8 == 0)
            data_.append('\0');
        if (b)
            data_[data_.size() - 1] = char(uint8_t(data_.back()) | (0x80 >> (count_ % 8)));
        ++count_;
    }
    void bits(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((v >> i) & 1);
    }
    void ue(uint32_t v)
    {
        const uint64_t x = uint64_t(v) + 1;
        int length = 0;
        while ((x >> length) > 1)
            ++length;
        bits(0, length);
        bits(uint32_t(x), length + 1);
    }
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
    // rbsp_trailing_bits
    QByteArray finished()
    {
        bit(1);
        while (count_ % 8)
            bit(0);
        return data_;
    }

private:
    QByteArray data_;
    int count_ = 0;
};

// A NAL unit's payload without its emulation prevention bytes, and back.
QByteArray unescaped(const QByteArray& nal, int from)
{
    QByteArray rbsp;
    rbsp.reserve(nal.size() - from);
    int zeros = 0;
    for (int i = from; i < nal.size(); ++i) {
        const char c = nal[i];
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(c);
    }
    return rbsp;
}

QByteArray escaped(const QByteArray& rbsp)
{
    QByteArray out;
    out.reserve(rbsp.size() + rbsp.size() / 64 + 2);
    int zeros = 0;
    for (const char c : rbsp) {
        if (zeros >= 2 && uint8_t(c) <= 3) {
            out.append('\3');
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    if (!out.isEmpty() && out.back() == 0)
        out.append('\3');
    return out;
}

// The NAL units of an Annex B stream, without their start codes.
std::vector<QByteArray> nalUnits(const QByteArray& stream)
{
    std::vector<QByteArray> units;
    int start = -1;
    for (int i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        if (start >= 0) {
            int end = i;
            while (end > start && stream[end - 1] == 0) // the zero byte of a four-byte start code
                --end;
            units.push_back(stream.mid(start, end - start));
        }
        start = i + 3;
        i += 2;
    }
    if (start >= 0 && start < stream.size())
        units.push_back(stream.mid(start));
    return units;
}

int typeOf(const QByteArray& nal)
{
    return nal.isEmpty() ? -1 : uint8_t(nal[0]) & 0x1f;
}

} // namespace

bool VideoFrameRepeater::start(const QByteArray& headers)
{
    bool haveSps = false;
    int highestPps = -1;
    for (const QByteArray& nal : nalUnits(headers)) {
        if (typeOf(nal) == kPps) {
            const QByteArray rbsp = unescaped(nal, 1);
            BitReader r(rbsp);
            highestPps = std::max(highestPps, int(r.ue()));
            continue;
        }
        if (typeOf(nal) != kSps)
            continue;
        const QByteArray rbsp = unescaped(nal, 1);
        BitReader r(rbsp);
        const uint32_t profile = r.bits(8);
        r.bits(16); // constraints, level
        spsId_ = int(r.ue());
        static const uint32_t withChromaFormat[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
        if (std::find(std::begin(withChromaFormat), std::end(withChromaFormat), profile)
            != std::end(withChromaFormat)) {
            if (r.ue() == 3) // chroma_format_idc
                r.bit();
            r.ue(); // bit depths
            r.ue();
            r.bit();     // transform bypass
            if (r.bit()) // scaling matrices: not written here
                return false;
        }
        frameNumBits_ = int(r.ue()) + 4;
        if (r.ue() != 2) // picture order from frame numbers only: nothing more to write
            return false;
        r.ue();  // reference frames
        r.bit(); // gaps in frame numbers
        const uint32_t width = r.ue() + 1, height = r.ue() + 1;
        if (!r.bit() || !r.ok() || frameNumBits_ > 16) // frames only, no fields
            return false;
        macroblocks_ = int(width * height);
        haveSps = true;
    }
    if (!haveSps || highestPps < 0 || highestPps >= 255)
        return false;
    ppsId_ = highestPps + 1;
    BitWriter pps;
    pps.ue(uint32_t(ppsId_));
    pps.ue(uint32_t(spsId_));
    pps.bit(0); // CAVLC
    pps.bit(0); // no bottom field order
    pps.ue(0);  // one slice group
    pps.ue(0);  // one reference in list 0
    pps.ue(0);  // and in list 1
    pps.bit(0); // no weighted prediction
    pps.bits(0, 2);
    pps.se(0); // QP 26
    pps.se(0);
    pps.se(0);  // chroma QP offset
    pps.bit(1); // deblocking control in the slice header
    pps.bit(0); // no constrained intra prediction
    pps.bit(0); // no redundant pictures
    headers_ = headers + kStartCode + char(0x68) + escaped(pps.finished());
    frameNum_ = 0;
    shift_ = 0;
    return true;
}

bool VideoFrameRepeater::renumber(QByteArray& picture)
{
    const uint32_t mask = (1u << frameNumBits_) - 1;
    QByteArray out;
    out.reserve(picture.size() + 8);
    for (const QByteArray& nal : nalUnits(picture)) {
        out += kStartCode;
        const int type = typeOf(nal);
        if (type != kSlice && type != kKeySlice) {
            out += nal;
            continue;
        }
        QByteArray rbsp = unescaped(nal, 1);
        BitReader r(rbsp);
        r.ue(); // first macroblock
        r.ue(); // slice type
        r.ue(); // picture parameter set
        const int at = r.pos();
        const uint32_t frameNum = r.bits(frameNumBits_);
        if (!r.ok())
            return false;
        if (type == kKeySlice) {
            shift_ = 0;
            frameNum_ = frameNum;
            out += nal;
            continue;
        }
        if ((uint8_t(nal[0]) & 0x60) == 0) // only reference pictures can follow repeats
            return false;
        frameNum_ = (frameNum + shift_) & mask;
        for (int i = 0; i < frameNumBits_; ++i) {
            const int bit = at + i, byte = bit >> 3;
            const uint8_t m = uint8_t(0x80 >> (bit & 7));
            const bool on = (frameNum_ >> (frameNumBits_ - 1 - i)) & 1;
            rbsp[byte] = char(on ? uint8_t(rbsp[byte]) | m : uint8_t(rbsp[byte]) & ~m);
        }
        out += nal.left(1) + escaped(rbsp);
    }
    picture = out;
    return true;
}

QByteArray VideoFrameRepeater::repeat()
{
    frameNum_ = (frameNum_ + 1) & ((1u << frameNumBits_) - 1);
    ++shift_;
    BitWriter slice;
    slice.ue(0); // from the first macroblock
    slice.ue(5); // P, as every slice of the picture
    slice.ue(uint32_t(ppsId_));
    slice.bits(frameNum_, frameNumBits_);
    slice.bit(0);                     // the default number of references
    slice.bit(0);                     // in their default order
    slice.bit(0);                     // the references slide as usual
    slice.se(0);                      // QP as the parameter set says
    slice.ue(1);                      // no deblocking: the picture is a copy
    slice.ue(uint32_t(macroblocks_)); // every macroblock skipped
    // A reference picture, as the encoder's: its next picture predicts from it.
    return kStartCode + char(0x41) + escaped(slice.finished());
}
