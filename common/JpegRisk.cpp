/*
 * Judges, before a decode, whether a JPEG would take too much memory or time. A buffered reader
 * walks the marker segments from a file descriptor or from memory, without decoding. shapeOf
 * records the frame's size and sampling, counts 8x8 blocks per frame and per scan, and collects
 * the EXIF block and the ICC profile pieces on the way. jpegDecodeRisk then compares those counts
 * with the budgets and words a refusal.
 */
#include "JpegRisk.h"

#include "Exif.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv {
namespace {

// A buffered byte reader over a file descriptor, or over bytes in memory.
class Bytes {
public:
    // buf_ is declared after block_, so block_ already exists when buf_ takes its data pointer.
    explicit Bytes(int fd) : fd_(fd), block_(64 * 1024), buf_(block_.data()) { }
    // With no descriptor, fill always fails, so the reader ends at the end of the given bytes.
    Bytes(const unsigned char* data, size_t size) : buf_(data), len_(size) { }
    // -1 at the end of the file or on an error.
    int next()
    {
        if (pos_ == len_ && !fill())
            return -1;
        return buf_[pos_++];
    }
    bool skip(std::uint64_t n)
    {
        while (n > 0) {
            if (pos_ == len_ && !fill())
                return false;
            const std::uint64_t step = std::min<std::uint64_t>(n, len_ - pos_);
            pos_ += size_t(step);
            n -= step;
        }
        return true;
    }
    // Appends the next n bytes to out; false when the data ends first.
    bool read(std::uint64_t n, std::string& out)
    {
        while (n > 0) {
            if (pos_ == len_ && !fill())
                return false;
            const size_t step = size_t(std::min<std::uint64_t>(n, len_ - pos_));
            out.append(reinterpret_cast<const char*>(buf_ + pos_), step);
            pos_ += step;
            n -= step;
        }
        return true;
    }
    // Bytes read so far: where the next one lies in the file.
    std::uint64_t offset() const { return before_ + pos_; }
    // Moves to the next 0xFF in the entropy-coded data.
    bool findFF()
    {
        for (;;) {
            if (pos_ == len_ && !fill())
                return false;
            // Leaves pos_ on the 0xFF without consuming it; the caller reads it with next().
            const void* hit = std::memchr(buf_ + pos_, 0xff, len_ - pos_);
            if (hit) {
                pos_ = size_t(static_cast<const unsigned char*>(hit) - buf_);
                return true;
            }
            pos_ = len_;
        }
    }

private:
    bool fill()
    {
#ifdef _WIN32
        // The Windows build has only the in-memory reader.
        return false;
#else
        if (fd_ < 0)
            return false;
        for (;;) {
            const ssize_t got = ::read(fd_, block_.data(), block_.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            // The finished block's length moves into before_, so offset() keeps counting from the
            // start of the file.
            before_ += len_;
            pos_ = 0;
            len_ = size_t(got);
            return true;
        }
#endif
    }
    int fd_ = -1;
    std::vector<unsigned char> block_;
    const unsigned char* buf_;
    size_t pos_ = 0, len_ = 0;
    std::uint64_t before_ = 0; // bytes of the blocks before this one
};

struct Component {
    int id = 0, h = 1, v = 1;
};

// Returns at the first sign of damage or at the end of the image. A damaged file is not refused
// here but left to the decoder to report.
JpegShape shapeOf(Bytes& in)
{
    JpegShape shape;
    // The colour profile's pieces by number, and how many there should be.
    std::map<int, std::string> iccPieces;
    int iccCount = 0;
    // The profile is kept only when the number of distinct piece numbers equals the declared
    // count; std::map joins the pieces in piece-number order. This runs at every exit.
    const auto done = [&] {
        if (iccCount > 0 && int(iccPieces.size()) == iccCount)
            for (const auto& piece : iccPieces)
                shape.icc += piece.second;
        return shape;
    };
    if (in.next() != 0xff || in.next() != 0xd8)
        return done();
    shape.isJpeg = true;

    std::vector<Component> comps;
    int hmax = 1, vmax = 1;
    bool sequential = false;
    // Blocks of one component over the whole image.
    const auto blocksOf = [&](const Component& c) -> std::uint64_t {
        // Blocks per component are ceil(width*h/(8*hmax)) by ceil(height*v/(8*vmax)). For example,
        // at 1000 x 1000 in 4:2:0, Y (2,2) gives 125 x 125 = 15625 and each chroma component (1,1)
        // gives 63 x 63 = 3969, 23563 blocks in all.
        const std::uint64_t w = (std::uint64_t(shape.width) * c.h + 8 * hmax - 1) / (8 * hmax);
        const std::uint64_t h = (std::uint64_t(shape.height) * c.v + 8 * vmax - 1) / (8 * vmax);
        return w * h;
    };

    for (;;) {
        // Find the next marker; fill bytes 0xFF may repeat.
        int b = in.next();
        if (b != 0xff)
            return done(); // damaged: the decoder will say so
        // Fill bytes before a marker are skipped.
        do
            b = in.next();
        while (b == 0xff);
        if (b < 0)
            return done();
        const int marker = b;
        if (marker == 0xd9) // end of image
            return done();
        // TEM and the restart markers carry no length field.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        const int hi = in.next(), lo = in.next();
        if (hi < 0 || lo < 0)
            return done();
        // The length counts its own two bytes; left is what remains of the segment after them.
        const int length = (hi << 8) | lo;
        if (length < 2)
            return done();
        int left = length - 2;

        // Every SOFn marker except DHT (C4), JPG (C8) and DAC (CC).
        const bool sof = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (sof) {
            if (left < 6)
                return done();
            int field[6]; // precision, height (2), width (2), components
            for (int& f : field)
                f = in.next();
            if (*std::min_element(field, field + 6) < 0)
                return done(); // cut short: the decoder will say so
            const int n = field[5];
            left -= 6;
            if (left < 3 * n)
                return done();
            shape.height = field[1] << 8 | field[2];
            shape.width = field[3] << 8 | field[4];
            shape.components = n;
            shape.frame = marker;
            shape.precision = field[0];
            shape.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            sequential = !shape.progressive;
            comps.clear();
            shape.subsampled = false;
            for (int i = 0; i < n; ++i) {
                Component c;
                c.id = in.next();
                const int s = in.next();
                if (in.next() < 0) // quantisation table
                    return done();
                // Any sampling factor other than 1x1 marks the picture subsampled; a factor of 0
                // is counted as 1 so block sums stay finite.
                shape.subsampled = shape.subsampled || s != 0x11;
                c.h = std::max(1, (s >> 4) & 15);
                c.v = std::max(1, s & 15);
                hmax = std::max(hmax, c.h);
                vmax = std::max(vmax, c.v);
                comps.push_back(c);
            }
            left -= 3 * n;
            // Summed only after every component is read, since blocksOf needs the final hmax and
            // vmax.
            for (const Component& c : comps)
                shape.imageBlocks += blocksOf(c);
            // Each block holds 64 coefficients of two bytes; the example above gives 23563 x 128 =
            // 3016064 bytes.
            shape.coefficientBytes = shape.imageBlocks * 64 * 2;
            // An over-budget progressive frame is refused by jpegDecodeRisk whatever the scans
            // hold, so reading stops.
            if (shape.progressive && shape.coefficientBytes > kJpegCoefficientBudget)
                return done(); // refused whatever follows
            if (!in.skip(std::uint64_t(left)))
                return done();
            continue;
        }
        if (marker == 0xda) { // start of scan
            ++shape.scans;
            const int n = in.next();
            --left;
            if (n < 0)
                return done();
            // Each scan component takes two bytes; the left check keeps a short header from being
            // read past its segment.
            for (int i = 0; i < n && left >= 2; ++i, left -= 2) {
                const int id = in.next();
                in.next();
                for (const Component& c : comps)
                    if (c.id == id)
                        shape.scanBlocks += blocksOf(c);
            }
            // A sequential frame coded in one scan over all components ends the walk here, since
            // the decoder needs no whole-image buffer for it.
            if (!in.skip(std::uint64_t(std::max(0, left))))
                return done();
            // A sequential picture in one scan holding every component
            // needs no whole-image buffer and one pass: nothing more to see.
            if (sequential && shape.scans == 1 && n == shape.components)
                return done();
            // Stops as soon as either scan limit is passed; jpegDecodeRisk then refuses.
            if (shape.scans > kJpegMaxScans || shape.scanBlocks > kJpegScanBlockBudget)
                return done();
            // Skip the entropy-coded data up to the next real marker.
            for (;;) {
                // From here every later segment is handled in this loop, and the walk never
                // returns to the outer one.
                if (!in.findFF())
                    return done();
                in.next(); // the 0xFF
                int m = in.next();
                while (m == 0xff)
                    m = in.next();
                if (m < 0)
                    return done();
                // 0xFF00 is a stuffed data byte, and restart markers sit inside the entropy-coded
                // data.
                if (m == 0x00 || (m >= 0xd0 && m <= 0xd7))
                    continue; // stuffed byte or restart marker
                // A real marker: step back over it by handling it here.
                if (m == 0xd9)
                    return done();
                // Re-enter the marker loop with this marker already read.
                const int mh = in.next(), ml = in.next();
                if (mh < 0 || ml < 0)
                    return done();
                const int mlen = (mh << 8) | ml;
                if (mlen < 2)
                    return done();
                // Counted like the first scan: scan blocks accumulate, so a progressive file with
                // many scans reaches the block budget.
                if (m == 0xda) {
                    ++shape.scans;
                    int mleft = mlen - 2;
                    const int sn = in.next();
                    --mleft;
                    for (int i = 0; i < sn && mleft >= 2; ++i, mleft -= 2) {
                        const int id = in.next();
                        in.next();
                        for (const Component& c : comps)
                            if (c.id == id)
                                shape.scanBlocks += blocksOf(c);
                    }
                    if (!in.skip(std::uint64_t(std::max(0, mleft))))
                        return done();
                    if (shape.scans > kJpegMaxScans || shape.scanBlocks > kJpegScanBlockBudget)
                        return done();
                    continue;
                }
                // Tables between scans (DHT, DQT, DRI, ...): skip.
                if (!in.skip(std::uint64_t(mlen - 2)))
                    return done();
            }
        }
        // Only the first APP1 with the "Exif\0\0" prefix is kept; at is the file offset of its
        // payload, just after the length bytes.
        if (marker == 0xe1 && shape.exifSize == 0 && left >= 6) {
            const std::uint64_t at = in.offset();
            std::string block;
            if (!in.read(std::uint64_t(left), block))
                return done();
            // The payload was read whole, so the skip below has nothing left to pass over.
            left = 0;
            if (block.compare(0, 6, "Exif\0\0", 6) == 0) {
                shape.exifAt = at;
                shape.exifSize = std::uint32_t(block.size());
                shape.orientation = readExif(reinterpret_cast<const uint8_t*>(block.data()), block.size()).orientation;
                shape.exif = std::move(block);
            }
        }
        // The 14-byte header is "ICC_PROFILE\0", the piece number and the piece count; at least
        // one data byte must follow.
        if (marker == 0xe2 && left > 14) {
            std::string block;
            if (!in.read(std::uint64_t(left), block))
                return done();
            left = 0;
            if (block.compare(0, 12, "ICC_PROFILE\0", 12) == 0) {
                // A repeated piece number replaces the earlier piece, and the count comes from the
                // last piece read.
                iccPieces[static_cast<unsigned char>(block[12])] = block.substr(14);
                iccCount = static_cast<unsigned char>(block[13]);
            }
        }
        if (!in.skip(std::uint64_t(left)))
            return done();
    }
}

} // namespace

JpegShape jpegShape(const unsigned char* data, size_t size)
{
    // Null data is read as empty, so the result says it is not a JPEG.
    Bytes in(data, data ? size : 0);
    return shapeOf(in);
}

#ifndef _WIN32
JpegShape jpegShape(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; a failed open gives a default shape.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    Bytes in(fd);
    const JpegShape shape = shapeOf(in);
    ::close(fd);
    return shape;
}

std::string jpegDecodeRisk(const std::string& path)
{
    return jpegDecodeRisk(jpegShape(path));
}
#endif

// An empty answer means not a JPEG or within budget.
std::string jpegDecodeRisk(const JpegShape& s)
{
    if (!s.isJpeg)
        return {};
    const std::string size = "(" + std::to_string(s.width) + " x " + std::to_string(s.height) + ")";
    // Only progressive or multi-scan pictures need the whole coefficient buffer, so only they face
    // the memory budget.
    if ((s.progressive || s.scans > 1) && s.coefficientBytes > kJpegCoefficientBudget)
        return "the picture " + size + " is too large: it needs more memory than one picture may take";
    // One scan over the whole picture is the least any decode does.
    if (s.imageBlocks > kJpegScanBlockBudget)
        return "the picture " + size + " is too large to decode in reasonable time";
    // Scan checks come after the size checks, so a picture failing both is reported by its size.
    if (s.scans > kJpegMaxScans || s.scanBlocks > kJpegScanBlockBudget)
        return "the picture has too many scans to decode in reasonable time";
    return {};
}

} // namespace orv
