#pragma once
// The maker's own pictures, drawn with QPainter: tool bar and list icons,
// the program icon and the opener's banner. Drawing them in code keeps them
// sharp at any size and free of outside artwork. (The backgrounds that ship
// in the program folder are pictures in resources/backgrounds/.)

#include <QIcon>
#include <QImage>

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

} // namespace Artwork
