#pragma once
// Progressive grayscale JPEGs written marker by marker: every block is
// flat grey, so a picture of any size takes one bit per block (a
// 30000 x 30000 one is 1.7 MB) and an extra scan takes a few bytes. Real
// decoders accept them; they are what a hostile file looks like.
#include <QByteArray>

namespace hostile {

class Bits {
public:
    void put(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((value >> i) & 1);
            if (++n_ == 8)
                flush();
        }
    }
    QByteArray finish()
    {
        while (n_ != 0)
            put(1, 1); // pad with one bits
        return std::move(out_);
    }

private:
    void flush()
    {
        out_ += char(acc_);
        if (acc_ == 0xff)
            out_ += char(0); // stuffed
        acc_ = 0;
        n_ = 0;
    }
    QByteArray out_;
    unsigned acc_ = 0;
    int n_ = 0;
};

inline QByteArray segment(unsigned char marker, const QByteArray& body)
{
    QByteArray s("\xff", 1);
    s += char(marker);
    s += char((body.size() + 2) >> 8);
    s += char((body.size() + 2) & 0xff);
    return s + body;
}

inline QByteArray be16(int v)
{
    QByteArray b;
    b += char((v >> 8) & 0xff);
    b += char(v & 0xff);
    return b;
}

// A DC scan and then acScans scans of the AC coefficients.
inline QByteArray progressiveJpeg(int width, int height, int acScans)
{
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    QByteArray f("\xff\xd8", 2);
    f += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    f += segment(0xc2, QByteArray(1, 8) + be16(height) + be16(width) + QByteArray("\x01\x01\x11\x00", 4));
    // DC table: only category 0 (no difference), code "0".
    f += segment(0xc4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    // AC table: only EOB14 (a run of 16384 + 14 bits of blocks), code "0".
    f += segment(0xc4, QByteArray("\x10\x01", 2) + QByteArray(15, '\0') + QByteArray(1, char(0xe0)));

    f += segment(0xda, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
    Bits dc;
    for (qint64 i = 0; i < blocks; ++i)
        dc.put(0, 1);
    f += dc.finish();

    Bits ac;
    for (qint64 done = 0; done < blocks; done += 32767) {
        ac.put(0, 1);
        ac.put(0x3fff, 14);
    }
    const QByteArray acData = ac.finish();
    const QByteArray acHeader = segment(0xda, QByteArray("\x01\x01\x00\x01\x3f\x00", 6));
    for (int s = 0; s < acScans; ++s)
        f += acHeader + acData;
    f += QByteArray("\xff\xd9", 2);
    return f;
}

// A flat grey baseline JPEG in one scan, every component at full
// resolution (three give 4:4:4 colour): a block takes two bits per
// component, so 30000 x 30000 in colour is 10 MB.
inline QByteArray baselineJpeg(int width, int height, int components)
{
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8) * components;
    QByteArray f("\xff\xd8", 2);
    f += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame = QByteArray(1, 8) + be16(height) + be16(width) + QByteArray(1, char(components));
    QByteArray scan(1, char(components));
    for (int c = 1; c <= components; ++c) {
        frame += char(c) + QByteArray("\x11\x00", 2);
        scan += char(c) + QByteArray("\x00", 1);
    }
    f += segment(0xc0, frame);
    // DC table: only category 0, code "0"; AC table: only EOB, code "0".
    f += segment(0xc4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    f += segment(0xc4, QByteArray("\x10\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    f += segment(0xda, scan + QByteArray("\x00\x3f\x00", 3));
    // Each block: DC "0", EOB "0"; all zero bits, so no byte needs stuffing.
    f += QByteArray(int((blocks * 2 + 7) / 8), '\0');
    f += QByteArray("\xff\xd9", 2);
    return f;
}

} // namespace hostile
