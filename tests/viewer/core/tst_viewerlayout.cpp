/*
 * Checks the viewer's screen geometry against fixed pixel positions, using the functions in the
 * layout namespace and screenLayout. It covers the centred photo box, the fitted photo, the
 * background tile origins, the five-button tool bar and its hit testing, the message panel and the
 * two corner labels. The two helpers convert Qt sizes and rectangles to and from the library's
 * Size and Rect, so every expectation can be written as a QRect. The page style
 * (LayoutStyle::Apart) is then checked on many screen sizes: its parts must stay inside the screen
 * and apart from each other. It is also compared with the default viewer layout.
 */
#include <QtTest>

#include "ShowLayout.h"

#include "PhotoFitCases.h"

using namespace orv;

namespace {
// Copies a Qt size into the library's Size, width first.
Size S(const QSize& s)
{
    return {s.width(), s.height()};
}
// An empty Rect maps to a null QRect, so an empty result compares equal to a default QRect() in
// the data rows, not to a zero-sized rect at some position.
QRect Q(const Rect& r)
{
    return r.empty() ? QRect() : QRect(r.x, r.y, r.w, r.h);
}
} // namespace

class TestViewerLayout : public QObject {
    Q_OBJECT
private slots:
    void photoBoxes_data();
    void photoBoxes();
    void fit_data();
    void fit();
    void tiles();
    void toolBar_data();
    void toolBar();
    void labels();
    void pageLayoutKeepsThingsApart_data();
    void pageLayoutKeepsThingsApart();
    void pageLayoutOnAnyScreen();
};

void TestViewerLayout::photoBoxes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("box");
    // 922 x 691 is about 90% of 1024 x 768, which leaves 51 px at each side and 38 px above.
    QTest::newRow("1024x768") << QSize(1024, 768) << QRect(51, 38, 922, 691);
    QTest::newRow("800x600") << QSize(800, 600) << QRect(40, 30, 720, 540);
    // Wide screens: the box keeps the same margin above and below instead
    // of reaching past the screen.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(96, 54, 1728, 972);
    // 1152 is 90% of 1280 and 864 is 1152 x 3/4; (1024 - 864) / 2 = 80 centres this 4:3 box
    // vertically.
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QRect(64, 80, 1152, 864);
}

void TestViewerLayout::photoBoxes()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, box);
    QCOMPARE(Q(layout::photoBox(S(screen))), box);
    // Besides its exact place, the box must lie wholly inside the screen.
    QVERIFY(QRect(QPoint(0, 0), screen).contains(Q(layout::photoBox(S(screen)))));
}

void TestViewerLayout::fit_data()
{
    addPhotoFitRows();
}

void TestViewerLayout::fit()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    const QRect got = Q(layout::fitPhoto(S(photo), S(box)));
    QCOMPARE(got, placed);
    // An empty result skips the containment check; only a non-empty placement must lie within the
    // box.
    if (!got.isEmpty())
        QVERIFY(QRect(QPoint(0, 0), box).contains(got));
}

void TestViewerLayout::tiles()
{
    // 300 x 200 tiles over 1024 x 768 need 4 columns (0, 300, 600, 900) and 4 rows (0, 200, 400,
    // 600), so 16 origins; the last tile is only partly on screen.
    const std::vector<Point> t = layout::tileOrigins({300, 200}, {1024, 768});
    QCOMPARE(int(t.size()), 16);
    QVERIFY(t.at(0) == (Point{0, 0}));
    QVERIFY(t.at(1) == (Point{300, 0})); // rows left to right
    QVERIFY(t.at(4) == (Point{0, 200}));
    QVERIFY(t.back() == (Point{900, 600})); // cut at 124 x 168 by the edge
    // An empty tile size yields no origins.
    QVERIFY(layout::tileOrigins({}, {1024, 768}).empty());
}

void TestViewerLayout::toolBar_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("pos");
    // (800 - 385) / 2 = 207.5 gives x 207, and 564 + 34 leaves 2 px below the bar; 1024 wide gives
    // (1024 - 385) / 2 = 319.
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(207, 564);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(319, 732);
}

void TestViewerLayout::toolBar()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, pos);
    const Point p = layout::toolBarPos(S(screen));
    QCOMPARE(QPoint(p.x, p.y), pos);
    // The bar is five 77 x 34 buttons side by side, 385 px wide in all.
    QCOMPARE(Q(layout::toolBar(S(screen))), QRect(pos, QSize(385, 34)));
    // The panel keeps 120 px on the left and 104 px above; for 800 x 600 it is 561 x 393.
    QCOMPARE(Q(layout::messagePanel(S(screen))), QRect(120, 104, screen.width() - 239, screen.height() - 207));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(Q(layout::toolButton(S(screen), i)), QRect(pos + QPoint(77 * i, 0), QSize(77, 34)));
        const QRect pic = Q(layout::buttonPicture(S(screen), i));
        QCOMPARE(pic.size(), QSize(70, 28));
        QVERIFY(Q(layout::toolButton(S(screen), i)).contains(pic));
        // The first and the last pixel inside each 77-px button (offsets 1 and 76, rows 1 and 33)
        // must hit that button.
        QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 77 * i + 1, pos.y() + 1}), i);
        QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 77 * i + 76, pos.y() + 33}), i);
    }
    // Just left of the bar, just right of it and just above it, the lookup hits nothing and
    // returns -1.
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() - 1, pos.y() + 5}), -1);
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 385, pos.y() + 5}), -1);
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 5, pos.y() - 1}), -1);
}

void TestViewerLayout::labels()
{
    // 752 + 17 ends at 769, one row past the 768-px screen; the web label ends exactly at the
    // right edge, since 912 + 112 = 1024.
    QCOMPARE(Q(layout::escLabel({1024, 768})), QRect(0, 752, 129, 17));
    QCOMPARE(Q(layout::webLabel({1024, 768})), QRect(912, 752, 112, 17));
}

// The page's layout on screens from a small phone up, held either way:
// what it shows, and that nothing overlaps.
void TestViewerLayout::pageLayoutKeepsThingsApart_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("sameAsViewer"); // every place as the viewer's (the labels end at the page's edge)
    QTest::addColumn<int>("labels");        // how many are shown
    QTest::addColumn<QRect>("box");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << true << 2 << QRect(96, 54, 1728, 972);
    QTest::newRow("1024x768") << QSize(1024, 768) << true << 2 << QRect(51, 38, 922, 691);
    // 692 x 519 is a 4:3 box; (1024 - 519) / 2 rounds down to 252 above it.
    QTest::newRow("tablet 768x1024") << QSize(768, 1024) << true << 2 << QRect(38, 252, 692, 519);
    // The viewer's own 800 x 600 lets the tool bar cover the box's lowest 6 px.
    QTest::newRow("800x600") << QSize(800, 600) << false << 2 << QRect(40, 30, 720, 504);
    QTest::newRow("phone 390x844") << QSize(390, 844) << false << 0 << QRect(19, 290, 352, 264);
    QTest::newRow("phone 844x390") << QSize(844, 390) << false << 2 << QRect(42, 19, 760, 316);
    QTest::newRow("small phone 320x480") << QSize(320, 480) << false << 0 << QRect(16, 132, 288, 216);
    QTest::newRow("small phone 480x320") << QSize(480, 320) << false << 0 << QRect(24, 16, 432, 252);
    QTest::newRow("640x480, the left label goes") << QSize(640, 480) << false << 1 << QRect(32, 24, 576, 396);
}

// These rules must hold for any layout. The photo box, the tool bar and any shown labels lie
// inside the screen and are pairwise disjoint. The panel lies inside the screen and off the bar,
// though it may overlap the photo box. Each button lies inside the bar, each picture inside its
// button, and a button's top-left pixel maps back to its index. The screen size as text labels
// each failure.
static void checkApart(const ScreenLayout& l)
{
    const QRect screen(QPoint(0, 0), QSize(l.screen.w, l.screen.h));
    const QString at = QString("%1x%2").arg(l.screen.w).arg(l.screen.h);
    QList<QRect> parts{Q(l.photoBox), Q(l.toolBar)};
    for (const Rect& label : {l.escLabel, l.webLabel})
        if (!label.empty())
            parts << Q(label);
    for (int i = 0; i < parts.size(); ++i) {
        QVERIFY2(screen.contains(parts[i]), qPrintable(at));
        for (int j = i + 1; j < parts.size(); ++j)
            QVERIFY2(!parts[i].intersects(parts[j]), qPrintable(at));
    }
    QVERIFY2(screen.contains(Q(l.panel)) && !Q(l.panel).intersects(Q(l.toolBar)), qPrintable(at));
    for (int i = 0; i < layout::kButtonCount; ++i) {
        QVERIFY2(Q(l.toolBar).contains(Q(l.buttons[i])) && Q(l.buttons[i]).contains(Q(l.pictures[i])), qPrintable(at));
        QCOMPARE(l.buttonAt({l.buttons[i].x, l.buttons[i].y}), i);
    }
}

void TestViewerLayout::pageLayoutKeepsThingsApart()
{
    QFETCH(QSize, screen);
    QFETCH(bool, sameAsViewer);
    QFETCH(int, labels);
    QFETCH(QRect, box);
    const ScreenLayout page = screenLayout(S(screen), LayoutStyle::Apart);
    const ScreenLayout viewer = screenLayout(S(screen));
    QCOMPARE(Q(page.photoBox), box);
    // Counts the shown labels: an empty Rect means that label is hidden.
    QCOMPARE(int(!page.escLabel.empty()) + int(!page.webLabel.empty()), labels);
    checkApart(page);
    // The page's labels are the viewer's, a pixel shorter where the viewer's reach below the screen.
    const auto sameLabel = [&](const Rect& p, const Rect& v) {
        // A page label matches if it is equal, or if only its height is one less and it ends
        // exactly at the screen's bottom.
        return p == v || (p.x == v.x && p.y == v.y && p.w == v.w && p.h == v.h - 1 && p.y + p.h == screen.height());
    };
    const bool same = page.photoBox == viewer.photoBox && page.panel == viewer.panel && page.toolBar == viewer.toolBar
                      && sameLabel(page.escLabel, viewer.escLabel) && sameLabel(page.webLabel, viewer.webLabel);
    // Rows marked false must differ somewhere, so the Apart style really changes those screens.
    QCOMPARE(same, sameAsViewer);
    // The viewer's own layout is the functions above, place by place.
    QCOMPARE(Q(viewer.photoBox), Q(layout::photoBox(S(screen))));
    QCOMPARE(Q(viewer.buttons[4]), Q(layout::toolButton(S(screen), 4)));
    QCOMPARE(Q(viewer.pictures[4]), Q(layout::buttonPicture(S(screen), 4)));
}

void TestViewerLayout::pageLayoutOnAnyScreen()
{
    // w takes 100 values (320 to 2597) and h takes 74 values (480 to 2597); each pair is checked
    // in both orientations.
    for (int w = 320; w <= 2600; w += 23)
        for (int h = 480; h <= 2600; h += 29) {
            checkApart(screenLayout({w, h}, LayoutStyle::Apart));
            checkApart(screenLayout({h, w}, LayoutStyle::Apart));
            // Stops at the first failing size, so one broken rule is not reported for thousands of
            // sizes.
            if (QTest::currentTestFailed())
                return;
        }
}

QTEST_APPLESS_MAIN(TestViewerLayout)
#include "tst_viewerlayout.moc"
