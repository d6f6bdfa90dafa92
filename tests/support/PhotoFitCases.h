#pragma once
// One table of photo and box sizes with where the photo lands, for every
// player of an album: the show core, the maker's preview, the video export
// and the web page are each held to the same rows.

#include <QRect>
#include <QSize>
#include <QTest>

struct PhotoFitCase {
    const char* name;
    QSize photo;
    QSize box;
    QRect placed; // box coordinates; empty: nothing drawn
};

inline const PhotoFitCase kPhotoFitCases[] = {
    {"small stays", {400, 300}, {922, 691}, {261, 195, 400, 300}},
    {"wide shrinks", {3000, 2000}, {922, 691}, {0, 38, 922, 614}},
    {"tall shrinks", {1000, 2000}, {922, 691}, {288, 0, 345, 691}},
    {"exact box", {922, 691}, {922, 691}, {0, 0, 922, 691}},
    {"as wide as the box", {519, 100}, {519, 328}, {0, 114, 519, 100}},
    {"one short of the box", {518, 327}, {519, 328}, {0, 0, 518, 327}},
    {"wide but limited by height", {1000, 900}, {922, 691}, {77, 0, 767, 691}},
    {"square", {2000, 2000}, {922, 691}, {115, 0, 691, 691}},
    {"4:3 in the maker's pane", {1024, 768}, {519, 328}, {41, 0, 437, 328}},
    {"panorama", {2000, 100}, {519, 328}, {0, 151, 519, 25}},
    {"portrait", {600, 800}, {519, 328}, {136, 0, 246, 328}},
    // The ratio is a floating-point number and each side is cut toward
    // zero: 750 x 63 / 1750 is 26.99999..., so 26 pixels, not 27.
    {"63x1750 in 1000x750", {63, 1750}, {1000, 750}, {487, 0, 26, 750}},
    {"6000x4000 in a 1080p frame's box", {6000, 4000}, {1728, 972}, {135, 0, 1458, 972}},
    {"empty photo", {0, 0}, {922, 691}, {}},
    // A side that rounds to 0 keeps one pixel, inside the box.
    {"5000x2 sliver", {5000, 2}, {922, 691}, {0, 345, 922, 1}},
    {"2x5000 sliver", {2, 5000}, {922, 691}, {460, 0, 1, 691}},
    {"100000x1 sliver", {100000, 1}, {922, 691}, {0, 345, 922, 1}},
};

// The table as QtTest rows: photo, box, placed.
inline void addPhotoFitRows()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("placed");
    for (const PhotoFitCase& c : kPhotoFitCases)
        QTest::newRow(c.name) << c.photo << c.box << c.placed;
}
