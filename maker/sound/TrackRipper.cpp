#include "sound/TrackRipper.h"

#include "audio/OrvSound.h"

#include <QSaveFile>
#include <memory>

namespace {

void putLe32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void putLe16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

QByteArray le32(quint32 v)
{
    QByteArray b;
    putLe32(b, v);
    return b;
}

// Frees the decode stream on every way out.
struct StreamHolder {
    OrvHandle h = 0;
    ~StreamHolder()
    {
        if (h)
            orvsound_stream_free(h);
    }
};

} // namespace

namespace TrackRipper {

QByteArray wavHeader()
{
    QByteArray b("RIFF");
    putLe32(b, 0);
    b.append("WAVE");
    b.append("fmt ");
    putLe32(b, 16);
    putLe16(b, 1);      // PCM
    putLe16(b, 2);      // channels
    putLe32(b, 44100);  // samples per second
    putLe32(b, 176400); // bytes per second
    putLe16(b, 4);      // block size
    putLe16(b, 16);     // bits per sample
    b.append("data");
    putLe32(b, 0);
    return b;
}

QString playLengthText(qint64 seconds)
{
    return QStringLiteral("Track is: %1 Minutes and %2 Seconds in play length").arg(seconds / 60).arg(seconds % 60);
}

RipResult rip(const QString& trackFile, const QString& targetFile, IRipView& view, const StreamOpener& openStream)
{
    RipResult r;
    view.showTime(QStringLiteral("Reading Track Information...please wait"));

    StreamHolder stream;
    stream.h = openStream ? openStream(trackFile)
                          : orvsound_cd_stream_create(trackFile.toUtf8().constData(), OS_STREAM_DECODE);
    const uint64_t length = stream.h ? orvsound_length(stream.h) : ~uint64_t(0);
    const bool known = stream.h && length != ~uint64_t(0);
    r.total = known ? qint64(length) : 0;

    view.setBarPosition(0);
    view.setBarMaximum(r.total);
    view.showTrack(QStringLiteral("From: ") + trackFile);
    view.showFile(QStringLiteral("To: ") + targetFile);
    if (!stream.h) {
        // No time text from a length we never got.
        view.showTime(QStringLiteral("No Time Length available"));
        view.showWritten(QStringLiteral("Import Failed!"));
        r.outcome = RipOutcome::TrackUnreadable;
        return r;
    }
    if (r.total == 0) {
        view.showTime(QStringLiteral("No Time Length available"));
    } else {
        const double seconds = orvsound_bytes_to_seconds(stream.h, length);
        view.showTime(playLengthText(seconds > 0 ? qint64(seconds) : 0));
    }

    QSaveFile file(targetFile);
    // Unbuffered, so a short write (full disk) shows at the write that hit
    // it: a buffered QSaveFile can commit a cut-off file as a success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        r.outcome = RipOutcome::TargetUncreatable;
        r.detail = file.errorString();
        view.showWritten(QStringLiteral("Import Failed!"));
        return r;
    }
    // Reads of kReadSize gather into blocks of a megabyte before they are
    // written: the file is unbuffered (see above), and a write per read
    // would cost more than the read itself. A block is written whole or
    // the write fails, so a full disk still shows.
    QByteArray block;
    block.reserve(int(kWriteBlock));
    block.append(wavHeader());
    const auto writeBlock = [&] {
        const bool whole = file.write(block) == block.size();
        block.resize(0);
        return whole;
    };
    bool ok = true;

    std::unique_ptr<char[]> buf(new char[kReadSize]);
    while (ok && orvsound_is_active(stream.h)) {
        const uint32_t n = orvsound_get_data(stream.h, buf.get(), kReadSize);
        if (n == 0xFFFFFFFFu) {
            // An error value is no byte count: nothing of it is written.
            if (orvsound_error() != OS_ERROR_ENDED)
                r.outcome = RipOutcome::ReadFailed;
            break;
        }
        if (n == 0)
            break; // nothing more will come; the length check below decides
        block.append(buf.get(), int(n));
        if (block.size() + qint64(kReadSize) > kWriteBlock && !writeBlock()) {
            ok = false;
            break;
        }
        r.dataBytes += n;
        const qint64 position = qint64(orvsound_position(stream.h));
        view.showWritten(QStringLiteral("%1 of %2 bytes written").arg(position).arg(r.total));
        view.setBarPosition(position);
    }
    // A track that stops short of its length was not read through.
    if (ok && r.outcome == RipOutcome::Done && known && r.dataBytes != r.total)
        r.outcome = RipOutcome::ReadFailed;

    if (ok && !block.isEmpty())
        ok = writeBlock();
    if (ok && r.outcome == RipOutcome::Done) {
        const qint64 fileLength = file.pos();
        ok = file.seek(4) && file.write(le32(quint32(fileLength - 8))) == 4 && file.seek(40)
             && file.write(le32(quint32(fileLength - 44))) == 4 && file.commit();
    }
    if (!ok && r.outcome == RipOutcome::Done) {
        r.outcome = RipOutcome::WriteFailed;
        r.detail = file.errorString();
    }
    view.setBarPosition(0);
    if (r.outcome != RipOutcome::Done) {
        file.cancelWriting(); // the temporary file goes, the target stays as it was
        view.showWritten(QStringLiteral("Import Failed!"));
        return r;
    }
    view.showWritten(QStringLiteral("Import Complete!"));
    return r;
}

QString failureCaption(const RipResult& r)
{
    return r.outcome == RipOutcome::Done ? QString() : QStringLiteral("Import Failed!");
}

QString failureText(const RipResult& r, const QString& trackFile, const QString& targetFile)
{
    switch (r.outcome) {
    case RipOutcome::Done: return {};
    case RipOutcome::TrackUnreadable:
        return trackFile
               + QStringLiteral("\r\n\r\ncould not be opened. Please check that the disc is in the drive "
                                "and select the track again.");
    case RipOutcome::TargetUncreatable:
        return targetFile + QStringLiteral("\r\n\r\ncould not be created (") + r.detail
               + QStringLiteral("). Please choose another name or folder.");
    case RipOutcome::ReadFailed:
        return trackFile
               + QStringLiteral("\r\n\r\ncould not be read to its end (%1 of %2 bytes). Nothing was saved "
                                "to\r\n\r\n")
                     .arg(r.dataBytes)
                     .arg(r.total)
               + targetFile;
    case RipOutcome::WriteFailed:
        return targetFile + QStringLiteral("\r\n\r\ncould not be written (") + r.detail
               + QStringLiteral("). Nothing was saved.");
    }
    return {};
}

} // namespace TrackRipper
