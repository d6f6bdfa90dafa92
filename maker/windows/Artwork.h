#pragma once
// The maker's own pictures, drawn with QPainter: tool bar and list icons,
// the program icon, the opener's banner and the pictures that ship in the
// program folder (bg.jpg and the sample backgrounds). Drawing them in code
// keeps them sharp at any size and free of outside artwork.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

namespace Artwork {

enum class Glyph {
    NewProject,
    Open,
    Save,
    AddPhotos,
    Background,
    Sound,
    CdImport,
    Compile,
    Burn,
    Preview,
    Help,
    MoveUp,
    MoveDown,
    Remove,
    Photo,
    UnreadablePhoto,
    Timer,
    Insert,
};

QImage glyphImage(Glyph glyph, int size);
QIcon icon(Glyph glyph);
QImage programIconImage(int size);
QIcon programIcon();
// Header strip of the opener (and the about box).
QImage banner(int width, int height);

struct Picture {
    QString fileName;
    QImage image;
};
// The default background drawn behind a project without one.
QImage defaultBackground();
// A few backgrounds for the Backgrounds folder; small ones are meant to be tiled.
QList<Picture> sampleBackgrounds();

} // namespace Artwork
