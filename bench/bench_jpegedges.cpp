// Writes JPEGs at the edges of what the album's players show (scans, sides,
// pixels, coding, markers) into a folder, one a file, named by what they
// are; bench/jpeg_players.sh shows each in every browser installed.
//   bench_jpegedges <folder>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "HostileJpegMarkers.h"
#include "JpegWriter.h"

namespace {

QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(25, 70, 225));
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, QColor(225, 35, 25));
    return img;
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_jpegedges <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + '/';
    QDir().mkpath(dir);
    bool ok = true;
    JpegWriter::Options o;
    o.restartRows = 0;
    for (const int scans : {10, 99, 100, 101, 190, 946, 999, 1000, 1135, 2080}) {
        o.scans = scans;
        ok &= put(dir + QString("scans-%1.jpg").arg(scans), JpegWriter::encode(halves(96, 64), o));
    }
    o.scans = 0;
    o.arithmetic = true;
    ok &= put(dir + "arithmetic.jpg", JpegWriter::encode(halves(96, 64), o));
    // Flat grey, a few bytes a block: any size in a small file.
    const QList<QSize> sizes = {{8192, 8192},   {16384, 16384}, {20000, 20000}, {23170, 23170},
                                {32768, 64},    {65500, 64},    {65535, 64},    {4096, 65500}};
    for (const QSize& s : sizes)
        ok &= put(dir + QString("grey-%1x%2.jpg").arg(s.width()).arg(s.height()),
                  hostile::baselineJpeg(s.width(), s.height(), 1));
    // Markers by the thousand before the frame.
    const QByteArray plain = JpegWriter::encode(halves(96, 64), JpegWriter::Options());
    QByteArray comments;
    for (int i = 0; i < 100000; ++i)
        comments += hostile::segment(0xfe, "abcd");
    ok &= put(dir + "comments-100000.jpg", plain.left(2) + comments + plain.mid(2));
    return ok ? 0 : 1;
}
