/*
 * Builds a mono 16-bit PCM WAV of a 440 Hz tone in memory and writes it to path, returning the
 * path, or an empty string when the file cannot be opened or not every byte is written.
 */
#pragma once
// A small 16-bit PCM WAV file of a tone, for previews in tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>

inline QString writeToneWav(const QString& path, double seconds, int rate = 22050)
{
    const int frames = int(seconds * rate);
    QByteArray data;
    data.resize(frames * 2);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / rate)), data.data() + 2 * i);
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The 44-byte header: the RIFF size is 36 plus the data size, then format 1 (PCM), one
    // channel, the rate, a byte rate of rate × 2, block align 2 and 16 bits per sample.
    QByteArray file = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1)
                      + u32(quint32(rate)) + u32(quint32(rate * 2)) + u16(2) + u16(16) + "data"
                      + u32(quint32(data.size())) + data;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return QString();
    return path;
}
