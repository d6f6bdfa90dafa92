// Reads an audio CD track as 16-bit stereo 44100 Hz samples. Drives go
// through paranoia, which re-reads and matches overlaps against jitter and
// scratches; an image file has neither, so its sectors are read directly.

#include "CdDisc.h"

#include "OrvSound.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace orvsound {
namespace {

// Four bytes per frame: two channels of 16 bits.
constexpr int kFramesPerSector = CDIO_CD_FRAMESIZE_RAW / 4; // 588
constexpr lsn_t kImageBatch = 32;                           // sectors per direct read
// Passed to cdio_paranoia_read_limited as its retry limit per read.
constexpr int kRetries = 20;

void ignoreProgress(long, paranoia_cb_mode_t)
{ }

class CdSource final : public Source {
public:
    // Released in reverse order of creation: paranoia was built on the drive and the drive on
    // m_cdio. The drive is closed without freeing m_cdio, so m_cdio is destroyed only here.
    ~CdSource() override
    {
        if (m_paranoia)
            cdioApi()->cdio_paranoia_free(m_paranoia);
        if (m_drive)
            cdioApi()->cdio_cddap_close_no_free_cdio(m_drive);
        if (m_cdio)
            cdioApi()->cdio_destroy(m_cdio);
    }

    int32_t open(const char* trackPath)
    {
        std::string source;
        int track = 0;
        if (!trackPath || !cdParseTrackPath(trackPath, &source, &track))
            return OS_ERROR_FILEOPEN;
        bool image = false;
        m_cdio = cdOpenDisc(source, &image);
        if (!m_cdio || !cdIsAudioTrack(m_cdio, track))
            return OS_ERROR_FILEOPEN;
        m_first = cdioApi()->cdio_get_track_lsn(m_cdio, static_cast<track_t>(track));
        m_last = cdioApi()->cdio_get_track_last_lsn(m_cdio, static_cast<track_t>(track));
        // A last LSN one below the first gives an empty track of zero frames; anything lower is
        // refused as a bad table of contents.
        if (m_first == CDIO_INVALID_LSN || m_last == CDIO_INVALID_LSN || m_last < m_first - 1)
            return OS_ERROR_FILEFORM;
        m_next = m_first;
        // Tests stand in for a slow or retrying drive with this.
        if (const char* d = std::getenv("ORVSOUND_TEST_CD_READ_DELAY_MS"))
            m_readDelayMs = std::atoi(d);
        // Only devices get paranoia; for an image m_paranoia stays null and fill() reads sectors
        // itself.
        if (!image) {
            m_drive = cdioApi()->cdio_cddap_identify_cdio(m_cdio, CDDA_MESSAGE_FORGETIT, nullptr);
            if (!m_drive || cdioApi()->cdio_cddap_open(m_drive) != 0)
                return OS_ERROR_FILEOPEN;
            m_paranoia = cdioApi()->cdio_paranoia_init(m_drive);
            if (!m_paranoia)
                return OS_ERROR_MEM;
            // Full checking with NEVERSKIP cleared, so together with the retry limit a damaged
            // sector can be given up on instead of retried without end.
            cdioApi()->cdio_paranoia_modeset(m_paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
            // Positions paranoia at the track's first sector; rewind() does the same.
            cdioApi()->cdio_paranoia_seek(m_paranoia, m_first, SEEK_SET);
        }
        return OS_OK;
    }

    int rate() const override { return 44100; }
    int channels() const override { return 2; }
    // Example: a track of sectors 0 to 999 has 1000 × 588 = 588000 frames, 13.33 s at 44100 Hz.
    int64_t frames() const override { return static_cast<int64_t>(m_last - m_first + 1) * kFramesPerSector; }

    int64_t read(float* out, int64_t count) override
    {
        // 16-bit stereo needs 4 bytes per requested frame. The little-endian pairs become floats
        // by dividing by 32768, so -32768 maps to -1.0; n is in frames, so 2 × n samples are
        // converted.
        m_pcm.resize(static_cast<size_t>(count) * 4);
        const int64_t n = readPcm16(m_pcm.data(), count);
        const unsigned char* p = m_pcm.data();
        for (int64_t i = 0; i < n * 2; ++i, p += 2)
            out[i] = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
        return n;
    }

    int64_t readPcm16(unsigned char* out, int64_t count) override
    {
        int64_t done = 0;
        while (done < count) {
            // A short read returns what it has; an empty one returns -1 after a read error and 0
            // at the track's end.
            if (m_pos == m_len && !fill())
                return done > 0 ? done : (m_failed ? -1 : 0);
            // Counted in whole frames; buffers are multiples of 2352 bytes, so m_pos stays on a
            // frame boundary.
            const int64_t take = std::min<int64_t>(count - done, static_cast<int64_t>(m_len - m_pos) / 4);
            std::memcpy(out + done * 4, m_buf.data() + m_pos, static_cast<size_t>(take) * 4);
            m_pos += static_cast<size_t>(take) * 4;
            done += take;
        }
        return done;
    }

    bool rewind() override
    {
        m_next = m_first;
        m_pos = m_len = 0;
        // Clears a read failure, so a rewound source may read again from the start.
        m_failed = false;
        if (m_paranoia)
            cdioApi()->cdio_paranoia_seek(m_paranoia, m_first, SEEK_SET);
        return true;
    }

private:
    // Next sectors into the buffer, little-endian; false at the end or on a
    // read error (m_failed), where the position stays so nothing is skipped.
    bool fill()
    {
        m_pos = m_len = 0;
        if (m_next > m_last)
            return false;
        // The test delay is applied once per fill: once per sector with paranoia, or once per
        // batch of up to 32 sectors with an image.
        if (m_readDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_readDelayMs));
        if (m_paranoia) {
            int16_t* s = cdioApi()->cdio_paranoia_read_limited(m_paranoia, ignoreProgress, kRetries);
            if (!s) {
                m_failed = true;
                return false;
            }
            m_buf.resize(CDIO_CD_FRAMESIZE_RAW);
            // paranoia hands out samples in host order.
            for (int i = 0; i < CDIO_CD_FRAMESIZE_RAW / 2; ++i) {
                const auto u = static_cast<uint16_t>(s[i]);
                m_buf[static_cast<size_t>(i) * 2] = static_cast<unsigned char>(u & 0xFF);
                m_buf[static_cast<size_t>(i) * 2 + 1] = static_cast<unsigned char>(u >> 8);
            }
            m_len = CDIO_CD_FRAMESIZE_RAW;
            // Paranoia yields exactly one sector per call.
            ++m_next;
            return true;
        }
        // Example: with 10 sectors left the batch shrinks from 32 to 10, so the read never runs
        // past m_last.
        const lsn_t n = std::min<lsn_t>(kImageBatch, m_last - m_next + 1);
        m_buf.resize(static_cast<size_t>(n) * CDIO_CD_FRAMESIZE_RAW);
        // A BINARY image holds CD-DA as the disc does: little-endian.
        if (cdioApi()->cdio_read_audio_sectors(m_cdio, m_buf.data(), m_next, static_cast<uint32_t>(n))
            != DRIVER_OP_SUCCESS) {
            m_failed = true;
            return false;
        }
        m_len = m_buf.size();
        m_next += n;
        return true;
    }

    CdIo_t* m_cdio = nullptr;
    cdrom_drive_t* m_drive = nullptr;
    cdrom_paranoia_t* m_paranoia = nullptr;
    lsn_t m_first = 0;
    lsn_t m_last = -1;
    lsn_t m_next = 0;
    std::vector<unsigned char> m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    bool m_failed = false;
    int m_readDelayMs = 0;
    std::vector<unsigned char> m_pcm;
};

} // namespace

std::unique_ptr<Source> openCdTrackSource(const char* trackPath, int32_t* error)
{
    return openSource<CdSource>(error, trackPath);
}

} // namespace orvsound
