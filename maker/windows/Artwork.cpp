/*
 * Paints every picture the maker shows with QPainter instead of loading image files. Toolbar
 * glyphs are drawn in a 24-unit square, the program icon in a 64-unit square, and the banner at
 * its pixel size. Shared helpers (photo, disc, note, arrow, badge) are reused inside several
 * glyphs. Icons wrap a drawing function in DrawnIconEngine, which paints a pixmap only when Qt
 * first asks for a size, mode and state, then caches it. The banner reuses the program icon image,
 * so both stay the same picture.
 */
#include "windows/Artwork.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <functional>

namespace Artwork {

namespace {

// These colours are shared by all the drawings. kInk is the outline colour, and kPaper fills
// frames and blank sheets.
const QColor kInk(0x2f, 0x3b, 0x4c);
const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kSky(0x5b, 0x9b, 0xd5);
const QColor kGrass(0x6a, 0xa8, 0x4f);
const QColor kSun(0xf2, 0xb1, 0x34);
const QColor kRed(0xd9, 0x48, 0x3b);
const QColor kGreen(0x3c, 0x9a, 0x4a);
const QColor kFolder(0xe8, 0xb8, 0x4a);
const QColor kDisc(0xc9, 0xd3, 0xde);

// Round caps and joins keep the corners of the thin outlines soft. The 1.2 default width is in
// drawing units, so it scales with the icon.
QPen inkPen(qreal width = 1.2)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A small landscape photo: frame, sky, hill and sun.
void drawPhoto(QPainter& p, const QRectF& r)
{
    // Draws the photo frame, then a sky rectangle inset by 2 units, then the hill and sun inside
    // it. For r = (1.5, 4, 18, 14), the inner area runs from (3.5, 6) to (17.5, 16). Then s = 2.8,
    // and the sun is centred at (13.86, 9.36) with radius 1.68.
    p.setPen(inkPen());
    p.setBrush(kPaper);
    p.drawRoundedRect(r, 1.5, 1.5);
    const QRectF in = r.adjusted(2, 2, -2, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    p.drawRect(in);
    QPainterPath hill;
    hill.moveTo(in.left(), in.bottom());
    hill.lineTo(in.left(), in.top() + in.height() * 0.7);
    hill.quadTo(in.left() + in.width() * 0.35, in.top() + in.height() * 0.35, in.left() + in.width() * 0.65,
                in.top() + in.height() * 0.65);
    hill.quadTo(in.left() + in.width() * 0.85, in.top() + in.height() * 0.8, in.right(), in.top() + in.height() * 0.6);
    hill.lineTo(in.right(), in.bottom());
    hill.closeSubpath();
    p.setBrush(kGrass);
    p.drawPath(hill);
    p.setBrush(kSun);
    const qreal s = in.height() * 0.28;
    p.drawEllipse(QPointF(in.right() - s * 1.3, in.top() + s * 1.2), s * 0.6, s * 0.6);
}

void drawPlusBadge(QPainter& p, const QPointF& c, const QColor& colour)
{
    // The white outline separates the badge from the picture under it. Each arm of the plus
    // reaches 2.8 units either side of the centre, inside the 5.2 radius.
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(colour);
    p.drawEllipse(c, 5.2, 5.2);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - 2.8, c.y()), QPointF(c.x() + 2.8, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 2.8), QPointF(c.x(), c.y() + 2.8));
}

void drawArrow(QPainter& p, bool up)
{
    QPainterPath a;
    // The down arrow mirrors the up arrow about y = 12, so 3 swaps with 21 and 12.5 with 11.5.
    // Both share the shaft between x = 8.5 and 15.5 and a gradient that runs from light at the top
    // to dark at the bottom.
    if (up) {
        a.moveTo(12, 3);
        a.lineTo(21, 12.5);
        a.lineTo(15.5, 12.5);
        a.lineTo(15.5, 21);
        a.lineTo(8.5, 21);
        a.lineTo(8.5, 12.5);
        a.lineTo(3, 12.5);
    } else {
        a.moveTo(12, 21);
        a.lineTo(21, 11.5);
        a.lineTo(15.5, 11.5);
        a.lineTo(15.5, 3);
        a.lineTo(8.5, 3);
        a.lineTo(8.5, 11.5);
        a.lineTo(3, 11.5);
    }
    a.closeSubpath();
    QLinearGradient g(0, 3, 0, 21);
    g.setColorAt(0, kSky.lighter(125));
    g.setColorAt(1, kSky.darker(115));
    p.setPen(inkPen());
    p.setBrush(g);
    p.drawPath(a);
}

void drawDisc(QPainter& p, const QPointF& c, qreal r)
{
    // The radial gradient gives a shine from the white centre out to a darker rim. The
    // paper-filled hub, 0.22 of the radius, is painted over the middle last.
    QRadialGradient g(c, r);
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.5, kDisc);
    g.setColorAt(0.8, QColor(0xd8, 0xc8, 0xf0));
    g.setColorAt(1, kDisc.darker(110));
    p.setPen(inkPen());
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setBrush(kPaper);
    p.drawEllipse(c, r * 0.22, r * 0.22);
}

void drawNote(QPainter& p, const QPointF& at, qreal scale)
{
    // The note is drawn in its own box of about 20 units. translate and scale then place it, and
    // save/restore returns the caller's transform and pen. In CdImport, scale 0.6 at (12, 8) puts
    // the head at (4, 16) onto (14.4, 17.6).
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    p.setPen(inkPen(1.4));
    p.setBrush(kInk);
    p.drawEllipse(QPointF(4, 16), 3.2, 2.5);
    p.drawEllipse(QPointF(14, 14), 3.2, 2.5);
    p.drawLine(QPointF(7, 16), QPointF(7, 3));
    p.drawLine(QPointF(17, 14), QPointF(17, 1));
    p.setPen(QPen(kInk, 2.6));
    p.drawLine(QPointF(7, 3.5), QPointF(17, 1.5));
    p.restore();
}

void drawGlyph(QPainter& p, Glyph glyph)
{
    // Every case draws into a 24 by 24 unit square. glyphImage has already scaled the painter to
    // the requested pixel size.
    switch (glyph) {
    case Glyph::NewProject: {
        QPainterPath page;
        page.moveTo(5, 2);
        page.lineTo(15, 2);
        page.lineTo(20, 7);
        page.lineTo(20, 22);
        page.lineTo(5, 22);
        page.closeSubpath();
        p.setPen(inkPen());
        p.setBrush(kPaper);
        p.drawPath(page);
        p.drawLine(QPointF(15, 2), QPointF(15, 7));
        p.drawLine(QPointF(15, 7), QPointF(20, 7));
        // a spark: the wizard's touch
        p.setPen(Qt::NoPen);
        p.setBrush(kSun);
        QPainterPath star;
        // The star has eight points 45 degrees apart. Even ones sit at radius 5.5 and odd ones at
        // 2.2, which gives four long rays around (12.5, 14.5). The first point starts the path,
        // and the rest extend it.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            const qreal r = (i % 2) ? 2.2 : 5.5;
            const QPointF pt(12.5 + r * qCos(a), 14.5 + r * qSin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        break;
    }
    case Glyph::Open: {
        p.setPen(inkPen());
        p.setBrush(kFolder.darker(110));
        QPainterPath back;
        back.moveTo(2, 5);
        back.lineTo(9, 5);
        back.lineTo(11, 7.5);
        back.lineTo(20, 7.5);
        back.lineTo(20, 19.5);
        back.lineTo(2, 19.5);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(kFolder);
        QPainterPath front;
        front.moveTo(2, 19.5);
        front.lineTo(5.5, 11);
        front.lineTo(22.5, 11);
        front.lineTo(19.5, 19.5);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case Glyph::Save: {
        p.setPen(inkPen());
        p.setBrush(QColor(0x4a, 0x6f, 0xa5));
        QPainterPath body;
        body.moveTo(3, 3);
        body.lineTo(18, 3);
        body.lineTo(21, 6);
        body.lineTo(21, 21);
        body.lineTo(3, 21);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(kPaper);
        p.drawRect(QRectF(6.5, 3, 10, 6.5));
        p.setBrush(kDisc);
        p.drawRect(QRectF(6, 13, 12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(13, 4.2, 2.2, 4));
        break;
    }
    case Glyph::AddPhotos:
        drawPhoto(p, QRectF(1.5, 4, 18, 14));
        drawPlusBadge(p, QPointF(17.5, 17.5), kGreen);
        break;
    case Glyph::Photo: drawPhoto(p, QRectF(2, 4.5, 20, 15)); break;
    case Glyph::UnreadablePhoto: {
        // A blank sheet where the picture should be, and a red cross.
        p.setPen(inkPen());
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(2, 4.5, 20, 15), 1.5, 1.5);
        p.setPen(QPen(kDisc.darker(130), 1.0, Qt::DashLine));
        p.drawLine(QPointF(4.5, 7), QPointF(19.5, 17));
        p.drawLine(QPointF(4.5, 17), QPointF(19.5, 7));
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(kRed);
        const QPointF c(17.5, 17.5);
        p.drawEllipse(c, 5.2, 5.2);
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-2.2, -2.2), c + QPointF(2.2, 2.2));
        p.drawLine(c + QPointF(-2.2, 2.2), c + QPointF(2.2, -2.2));
        break;
    }
    case Glyph::Insert:
        drawPhoto(p, QRectF(5, 2, 17, 13));
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(2, 19), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(12, 19), QPointF(9, 22)}));
        break;
    case Glyph::Background: {
        // a tiled wall of small squares behind a frame
        p.setPen(Qt::NoPen);
        // A 4 by 4 checker of 5-unit squares covers (2, 2) to (22, 22), alternating on the parity
        // of x + y. The frame and a small photo are drawn over it afterwards.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                p.setBrush((x + y) % 2 ? kSky.lighter(140) : kSky);
                p.drawRect(QRectF(2 + x * 5, 2 + y * 5, 5, 5));
            }
        p.setPen(inkPen());
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, 20, 20));
        drawPhoto(p, QRectF(8, 9, 14, 11));
        break;
    }
    case Glyph::Sound: {
        p.setPen(inkPen());
        p.setBrush(kDisc);
        QPainterPath speaker;
        speaker.moveTo(2, 9);
        speaker.lineTo(6, 9);
        speaker.lineTo(11, 4);
        speaker.lineTo(11, 20);
        speaker.lineTo(6, 15);
        speaker.lineTo(2, 15);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.setBrush(Qt::NoBrush);
        p.setPen(inkPen(1.6));
        // Arc angles are in sixteenths of a degree. Each arc starts at -60 degrees and spans 120,
        // which centres it on the right of its box. Three growing boxes give three waves spreading
        // away from the speaker.
        p.drawArc(QRectF(9, 7, 7, 10), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 4, 12, 16), -60 * 16, 120 * 16);
        p.drawArc(QRectF(7, 1, 17, 22), -60 * 16, 120 * 16);
        break;
    }
    case Glyph::CdImport:
        drawDisc(p, QPointF(10, 12), 9);
        drawNote(p, QPointF(12, 8), 0.6);
        break;
    case Glyph::Compile: {
        p.setPen(inkPen());
        p.setBrush(kFolder);
        QPainterPath folder;
        folder.moveTo(2, 7);
        folder.lineTo(8, 7);
        folder.lineTo(10, 9);
        folder.lineTo(22, 9);
        folder.lineTo(22, 21);
        folder.lineTo(2, 21);
        folder.closeSubpath();
        p.drawPath(folder);
        drawPhoto(p, QRectF(7, 2, 12, 9));
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(12, 18.5), QPointF(17, 12.5)}));
        break;
    }
    case Glyph::Burn: {
        drawDisc(p, QPointF(11, 13), 9.5);
        QPainterPath flame;
        flame.moveTo(18, 22);
        flame.cubicTo(13, 21, 14, 15, 17, 11);
        flame.cubicTo(17, 14, 19, 14, 19.5, 12);
        flame.cubicTo(23, 15, 23, 21, 18, 22);
        p.setPen(QPen(kRed.darker(120), 1));
        QLinearGradient g(0, 11, 0, 22);
        g.setColorAt(0, kSun);
        g.setColorAt(1, kRed);
        p.setBrush(g);
        p.drawPath(flame);
        break;
    }
    case Glyph::Preview: {
        p.setPen(inkPen());
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(1.5, 4, 21, 14), 1.5, 1.5);
        p.setBrush(kSky);
        p.drawRect(QRectF(3.5, 6, 17, 10));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(15.5, 11), QPointF(10, 14)}));
        break;
    }
    case Glyph::Help: {
        QRadialGradient g(QPointF(10, 9), 12);
        g.setColorAt(0, kSky.lighter(140));
        g.setColorAt(1, kSky.darker(120));
        p.setPen(inkPen());
        p.setBrush(g);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath q;
        q.moveTo(8.8, 9.2);
        q.cubicTo(8.8, 5.5, 15.2, 5.5, 15.2, 9.2);
        q.cubicTo(15.2, 11.5, 12, 11.5, 12, 14);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 17.6), 1.5, 1.5);
        break;
    }
    case Glyph::MoveUp: drawArrow(p, true); break;
    case Glyph::MoveDown: drawArrow(p, false); break;
    case Glyph::Remove:
        // The same cross is stroked twice: first wide and dark, then narrower and lighter. This
        // leaves a dark edge around a light centre.
        p.setPen(QPen(kRed.darker(115), 4.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        p.setPen(QPen(kRed.lighter(115), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::Timer: {
        p.setPen(inkPen());
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(12, 13), 9, 9);
        p.drawLine(QPointF(12, 13), QPointF(12, 7));
        p.drawLine(QPointF(12, 13), QPointF(16, 15));
        p.setBrush(kInk);
        p.drawRect(QRectF(10, 1.5, 4, 2));
        break;
    }
    }
}

QImage canvas(int w, int h)
{
    // Premultiplied ARGB filled with transparent keeps every unpainted pixel see-through. This is
    // needed because the glyphs don't cover their whole square.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

QImage glyphImage(Glyph glyph, int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit drawing onto the requested pixels. Size 16 scales by about 0.667 and size
    // 48 by 2.
    p.scale(size / 24.0, size / 24.0);
    drawGlyph(p, glyph);
    return img;
}

namespace {

// Draws an icon at the size it is asked for, when it is first asked for:
// some thirty pictures at four to six sizes each would otherwise be
// painted while the maker starts, most of them never shown.
class DrawnIconEngine : public QIconEngine {
public:
    // sizes_ is only reported by availableSizes. pixmap draws at whatever side is asked for.
    DrawnIconEngine(std::function<QImage(int)> draw, QList<int> sizes)
        : draw_(std::move(draw)), sizes_(std::move(sizes))
    { }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Always square, using the smaller side, to match what pixmap returns for the same
        // request.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return QPixmap();
        // The key packs the side from bit 8 up, the mode in bits 1 and 2, and the state in bit 0.
        // For side 24, Disabled (1) and Off (1), the key is 6144 | 2 | 1 = 6147. Entries stay for
        // the engine's life.
        const quint64 key = (quint64(side) << 8) | (quint64(mode) << 1) | quint64(state);
        if (const auto it = cache_.constFind(key); it != cache_.constEnd())
            return *it;
        QPixmap pm = QPixmap::fromImage(draw_(side));
        // Only a QApplication has a widget style to generate these looks. Under a plain
        // QGuiApplication, the normal drawing is cached for that mode as well.
        if (mode != QIcon::Normal && qApp) {
            // Disabled and selected looks as the style makes them.
            if (const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QStyleOption option;
                option.palette = QApplication::palette();
                const QPixmap generated = app->style()->generatedIconPixmap(mode, pm, &option);
                if (!generated.isNull())
                    pm = generated;
            }
        }
        cache_.insert(key, pm);
        return pm;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The request is multiplied by the device pixel ratio, so a 16-pixel rect on a ratio-2
        // screen draws from a 32-pixel image. Setting the ratio back lets drawPixmap fit it into
        // the logical rect.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> out;
        for (int s : sizes_)
            out << QSize(s, s);
        return out;
    }
    QString key() const override { return QStringLiteral("OrvellaDrawnIcon"); }
    // The copy shares the drawing function and the advertised sizes but starts with an empty
    // cache.
    QIconEngine* clone() const override { return new DrawnIconEngine(draw_, sizes_); }

private:
    std::function<QImage(int)> draw_;
    QList<int> sizes_;
    QHash<quint64, QPixmap> cache_;
};

} // namespace

QIcon icon(Glyph glyph)
{
    // The lambda captures the glyph by value, so each icon keeps drawing the same picture.
    return QIcon(new DrawnIconEngine([glyph](int size) { return glyphImage(glyph, size); }, {16, 24, 32, 48}));
}

QImage programIconImage(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc at (40, 40), radius 21, is drawn first, so both photos overlap it. Each photo is
    // moved, tilted and scaled 1.6 times, so its 22 by 17 frame covers about 35 by 27 units.
    // save/restore keeps the second photo's transform independent of the first.
    p.scale(size / 64.0, size / 64.0);
    // a stack of two photos leaning on a disc
    drawDisc(p, QPointF(40, 40), 21);
    p.save();
    p.translate(8, 14);
    p.rotate(-12);
    p.scale(1.6, 1.6);
    drawPhoto(p, QRectF(0, 0, 22, 17));
    p.restore();
    p.save();
    p.translate(14, 22);
    p.rotate(6);
    p.scale(1.6, 1.6);
    drawPhoto(p, QRectF(0, 0, 22, 17));
    p.restore();
    return img;
}

QIcon programIcon()
{
    return QIcon(new DrawnIconEngine(programIconImage, {16, 32, 48, 64, 128, 256}));
}

QImage banner(int width, int height)
{
    // RGB32 has no alpha and the gradient covers every pixel, so, unlike canvas, no transparent
    // fill is needed.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    g.setColorAt(1, QColor(0x5b, 0x86, 0xb0));
    p.fillRect(img.rect(), g);
    // soft circles, like out-of-focus lights
    p.setPen(Qt::NoPen);
    // Circle alpha rises from 18 to 42. Radii cycle through 0.25, 0.33 and 0.41 of the height. For
    // 400 by 60, the first circle has radius 15 and is centred at (180, 18), and each next one
    // moves 0.08 of the width to the right.
    for (int i = 0; i < 7; ++i) {
        p.setBrush(QColor(255, 255, 255, 18 + i * 4));
        const qreal r = height * (0.25 + 0.08 * (i % 3));
        p.drawEllipse(QPointF(width * (0.45 + 0.08 * i), height * (0.3 + 0.1 * (i % 4))), r, r);
    }
    // The icon leaves 6 pixels above and below it, so height 60 gives a 48-pixel icon at (10, 6).
    const int iconSize = height - 12;
    p.drawImage(QPoint(10, 6), programIconImage(iconSize));
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(height * 2 / 5);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text box starts 10 pixels right of the icon and ends 10 pixels before the right edge.
    // For 400 by 60 that is x 68 to 390, with a 24-pixel font.
    p.drawText(QRect(20 + iconSize, 0, width - iconSize - 30, height), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Orvella"));
    return img;
}

} // namespace Artwork
