#pragma once
// Reads one audio CD track into a 16-bit stereo 44100 Hz PCM WAV file,
// showing its progress through a view. No window of its own, so tests can
// run it without a screen.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// Where the rip shows what it does; the import wizard's panels and bar.
class IRipView {
public:
    virtual ~IRipView() = default;
    virtual void showTrack(const QString& text) = 0;   // the track read from
    virtual void showTime(const QString& text) = 0;    // its play length
    virtual void showFile(const QString& text) = 0;    // the file written to
    virtual void showWritten(const QString& text) = 0; // bytes written so far, then the outcome
    virtual void setBarMaximum(qint64 total) = 0;
    virtual void setBarPosition(qint64 position) = 0;
};

enum class RipOutcome { Done, TrackUnreadable, TargetUncreatable, ReadFailed, WriteFailed };

struct RipResult {
    RipOutcome outcome = RipOutcome::Done;
    qint64 dataBytes = 0; // PCM bytes that reached the file
    qint64 total = 0;     // the track's length in bytes, 0 when unknown
    QString detail;       // the system's words for a file error
};

namespace TrackRipper {

constexpr quint32 kReadSize = 40960;
// What the rip writes at a time.
constexpr qint64 kWriteBlock = 1 << 20;

// The 44-byte header, both length fields 0.
QByteArray wavHeader();
// "Track is: M Minutes and S Seconds in play length" for whole seconds.
QString playLengthText(qint64 seconds);

// Rips trackFile into targetFile through a temporary file beside it, so
// the target is replaced only by a complete WAV; on failure it is left as
// it was. The audio layer's output must be open (decode streams need it).
// openStream makes the decode stream of a track (default: the CD track
// entry, decode-only); tests hand in streams of their own making.
using StreamOpener = std::function<uint32_t(const QString& trackFile)>;
RipResult rip(const QString& trackFile, const QString& targetFile, IRipView& view, const StreamOpener& openStream = {});

// The message for a failed rip (empty for Done).
QString failureCaption(const RipResult& r);
QString failureText(const RipResult& r, const QString& trackFile, const QString& targetFile);

} // namespace TrackRipper
