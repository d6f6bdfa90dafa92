/*
 * Reads a RIFF or RF64 WAVE in pieces. open walks the chunks from byte 12 until it has both fmt
 * and data; readFormat checks the format and keeps its fields. read then seeks to the next frame
 * of the data chunk each time, reads whole frames into m_raw and has convert turn them into
 * floats. The position is kept only as m_next, in frames, so rewind just resets that count; the
 * ByteWindow is held as a pointer and must outlive the source.
 */
#include "WavSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvsound {
namespace {

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

bool WavSource::looksLikeWav(const unsigned char* head, int64_t n)
{
    // Checks only the 12-byte header: RIFF or RF64, then WAVE at offset 8.
    return n >= 12 && (!std::memcmp(head, "RIFF", 4) || !std::memcmp(head, "RF64", 4))
           && !std::memcmp(head + 8, "WAVE", 4);
}

int32_t WavSource::open(ByteWindow& bytes)
{
    m_bytes = &bytes;
    unsigned char head[12];
    if (bytes.seek(0, SEEK_SET) != 0 || bytes.read(head, 12) != 12 || !looksLikeWav(head, 12))
        return OS_ERROR_FILEFORM;
    const uint64_t fileSize = bytes.size();
    uint64_t pos = 12;
    bool haveFmt = false, haveData = false;
    // Stops once both chunks are known, at the end of the bytes or on a short header; other chunks
    // are skipped by their size.
    while (pos + 8 <= fileSize && !(haveFmt && haveData)) {
        unsigned char ch[8];
        bytes.seek(static_cast<int64_t>(pos), SEEK_SET);
        if (bytes.read(ch, 8) != 8)
            break;
        const uint32_t size = le32(ch + 4);
        // readFormat reads from here: the header read above leaves the window at body.
        const uint64_t body = pos + 8;
        if (!std::memcmp(ch, "fmt ", 4)) {
            const int32_t e = readFormat(bytes, size);
            if (e != OS_OK)
                return e;
            haveFmt = true;
        } else if (!std::memcmp(ch, "data", 4)) {
            m_dataStart = body;
            // Writers that stream (or crash) leave 0 or 0xFFFFFFFF here,
            // and a cut file holds less than it says: read what is there.
            if (size == 0 || size == 0xFFFFFFFFu || body + size > fileSize) {
                m_dataSize = fileSize - body;
                haveData = true;
                break; // the data runs to the end; no chunk can follow
            }
            m_dataSize = size;
            haveData = true;
        }
        // A chunk at 12 with size 17 puts the next one at 12 + 8 + 17 + 1 = 38.
        pos = body + size + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFmt || !haveData)
        return OS_ERROR_FILEFORM;
    if (m_channels > kMaxChannels)
        return OS_ERROR_FORMAT;
    // Trailing bytes short of a frame are dropped: 1001 bytes at block align 4 give 250 frames.
    m_frames = static_cast<int64_t>(m_dataSize / m_blockAlign);
    m_next = 0;
    return OS_OK;
}

int64_t WavSource::read(float* out, int64_t count)
{
    // Never reads past m_frames; a count of 0 or less, or a finished stream, gives 0.
    count = std::min(count, m_frames - m_next);
    if (count <= 0)
        return 0;
    const uint64_t want = static_cast<uint64_t>(count) * m_blockAlign;
    if (m_raw.size() < want)
        m_raw.resize(want);
    // Seeks from m_next on every call, which is what lets rewind only reset it.
    m_bytes->seek(static_cast<int64_t>(m_dataStart + static_cast<uint64_t>(m_next) * m_blockAlign), SEEK_SET);
    const int64_t got = m_bytes->read(m_raw.data(), want);
    if (got < 0)
        return -1;
    // Only whole frames count; since m_next moves by frames, the bytes of a partial frame are read
    // again next time.
    const int64_t frames = got / m_blockAlign;
    if (frames == 0) {
        // Later calls then return 0 straight away, and frames() gives the count actually read.
        m_frames = m_next; // the file was shorter than it was
        return 0;
    }
    convert(out, frames);
    m_next += frames;
    return frames;
}

bool WavSource::rewind()
{
    m_next = 0;
    return true;
}

int32_t WavSource::readFormat(ByteWindow& bytes, uint32_t size)
{
    if (size < 16)
        return OS_ERROR_FILEFORM;
    // Zeroed, so a chunk of 16 or 18 bytes leaves the extensible fields zero; bytes past 40 stay
    // unread, and open seeks past them to the next chunk.
    unsigned char f[40] = {};
    const uint32_t take = std::min<uint32_t>(size, sizeof f);
    if (bytes.read(f, take) != take)
        return OS_ERROR_FILEFORM;
    uint16_t tag = le16(f);
    m_channels = le16(f + 2);
    const uint32_t rate = le32(f + 4);
    m_blockAlign = le16(f + 12);
    m_bits = le16(f + 14);
    if (tag == 0xFFFE) { // WAVE_FORMAT_EXTENSIBLE: the real format is in the GUID
        static const unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The extensible form needs all 40 bytes; its first two subformat bytes, at 24, carry the
        // tag, and the rest must equal kTail.
        if (take < 40 || std::memcmp(f + 26, kTail, sizeof kTail) != 0)
            return OS_ERROR_FILEFORM;
        tag = le16(f + 24);
    }
    if (m_channels == 0 || rate == 0 || m_bits == 0)
        return OS_ERROR_FILEFORM;
    if (tag == 1 && (m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32))
        m_float = false;
    else if (tag == 3 && (m_bits == 32 || m_bits == 64))
        m_float = true;
    else
        return OS_ERROR_FILEFORM; // compressed or odd layouts: not ours
    // Rejects padded layouts: 2 channels of 24 bits need block align 6. This also keeps
    // m_blockAlign non-zero for the divisions in open and read.
    if (m_blockAlign != static_cast<uint32_t>(m_channels * (m_bits / 8)))
        return OS_ERROR_FILEFORM;
    // A well-formed file at an unplayable rate is a format error, not a file-form one.
    if (rate < kMinRate || rate > kMaxRate)
        return OS_ERROR_FORMAT;
    m_rate = static_cast<int>(rate);
    return OS_OK;
}

void WavSource::convert(float* out, int64_t frames) const
{
    const unsigned char* p = m_raw.data();
    const int64_t n = frames * m_channels;
    // The 1000 keeps 32-bit integer and 32-bit float apart, as cases 32 and 1032.
    switch (m_bits + (m_float ? 1000 : 0)) {
    case 8:
        for (int64_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(int(p[i]) - 128) / 128.0f;
        break;
    case 16:
        for (int64_t i = 0; i < n; ++i, p += 2)
            out[i] = static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
        break;
    case 24:
        for (int64_t i = 0; i < n; ++i, p += 3) {
            // The three bytes go to the top of an int32 so the sign comes with them, then scale as
            // 32-bit: bytes 00 00 80 give 0x80000000, -1.0.
            const int32_t v = static_cast<int32_t>(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        break;
    case 32:
        for (int64_t i = 0; i < n; ++i, p += 4)
            out[i] = static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
        break;
    case 1032:
        for (int64_t i = 0; i < n; ++i, p += 4) {
            const uint32_t u = le32(p);
            float v;
            std::memcpy(&v, &u, 4);
            out[i] = clean(v);
        }
        break;
    case 1064:
        for (int64_t i = 0; i < n; ++i, p += 8) {
            const uint64_t u = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
            double v;
            std::memcpy(&v, &u, 8);
            // Clamped while still double, so huge values become ±1 rather than infinity.
            out[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -1.0, 1.0));
        }
        break;
    }
}

} // namespace orvsound
