#pragma once
// Generated audio CD images: a BINARY (little-endian) .bin with its .cue,
// one FILE, tracks back to back, each a whole number of 2352-byte sectors.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace cdimage {

constexpr int kSectorBytes = 2352;
constexpr int kSectorsPerSecond = 75;

// Stereo 16-bit little-endian PCM of a whole number of sectors; seed makes
// tracks differ. Sample values run over the full range, extremes included.
inline QByteArray pcm(int sectors, int seed)
{
    QByteArray b(sectors * kSectorBytes, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed) * 7919u;
    for (int i = 0; i < b.size(); i += 2) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        quint16 v = quint16(x);
        if (i / 2 % 1000 == 7)
            v = 0x8000; // -32768
        else if (i / 2 % 1000 == 8)
            v = 0x7FFF;
        b[i] = char(v & 0xFF);
        b[i + 1] = char(v >> 8);
    }
    return b;
}

inline QString msf(int sectors)
{
    return QString::asprintf("%02d:%02d:%02d", sectors / (60 * kSectorsPerSecond), sectors / kSectorsPerSecond % 60,
                             sectors % kSectorsPerSecond);
}

// Writes dir/name.bin and dir/name.cue; returns the .cue path. dataFirst
// puts a data track (MODE1/2352, zeros) of the given sectors before the
// audio tracks.
inline QString write(const QString& dir, const QString& name, const QList<QByteArray>& tracks, int dataFirst = 0)
{
    const QString bin = QDir(dir).filePath(name + QStringLiteral(".bin"));
    const QString cue = QDir(dir).filePath(name + QStringLiteral(".cue"));
    QFile b(bin);
    if (!b.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QString sheet = QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
    int at = 0;
    int number = 1;
    if (dataFirst > 0) {
        b.write(QByteArray(dataFirst * kSectorBytes, '\0'));
        sheet +=
            QStringLiteral("  TRACK %1 MODE1/2352\n    INDEX 01 %2\n").arg(number++, 2, 10, QChar('0')).arg(msf(at));
        at += dataFirst;
    }
    for (const QByteArray& t : tracks) {
        b.write(t);
        sheet += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2\n").arg(number++, 2, 10, QChar('0')).arg(msf(at));
        at += int(t.size() / kSectorBytes);
    }
    b.close();
    QFile c(cue);
    if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    c.write(sheet.toLatin1());
    return cue;
}

} // namespace cdimage
