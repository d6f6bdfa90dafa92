/*
 * Checks the viewer's screen-layout functions against fixed pixel numbers: the photo box, fitting
 * a photo in a box, background tiling, the tool bar with its five buttons and their hit test, the
 * message panel and two corner labels. S and Q convert between Qt's QSize/QRect and the layout's
 * Size/Rect, so rows are written as Qt values and compared with QCOMPARE.
 */
#include <QtTest>

#include "ShowLayout.h"

#include "PhotoFitCases.h"

using namespace orv;

namespace {
Size S(const QSize& s)
{
    return {s.width(), s.height()};
}
// An empty Rect becomes a null QRect, so rows that expect nothing can say QRect().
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
};

void TestViewerLayout::photoBoxes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("box");
    // Each box is centred, with the odd pixel rounded down: (1024 − 922)/2 = 51 and (768 − 691)/2
    // = 38.5, kept as 38.
    QTest::newRow("1024x768") << QSize(1024, 768) << QRect(51, 38, 922, 691);
    QTest::newRow("800x600") << QSize(800, 600) << QRect(40, 30, 720, 540);
    // Wide screens: the box keeps the same margin above and below instead
    // of reaching past the screen.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(96, 54, 1728, 972);
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QRect(64, 80, 1152, 864);
}

void TestViewerLayout::photoBoxes()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, box);
    QCOMPARE(Q(layout::photoBox(S(screen))), box);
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
    // An empty QRect is contained by nothing, so containment is only checked for a photo that was
    // placed.
    if (!got.isEmpty())
        QVERIFY(QRect(QPoint(0, 0), box).contains(got));
}

void TestViewerLayout::tiles()
{
    const std::vector<Point> t = layout::tileOrigins({300, 200}, {1024, 768});
    // 300 × 200 tiles on 1024 × 768 give four columns (0, 300, 600, 900) and four rows (0, 200,
    // 400, 600), counting the partial ones at the right and bottom.
    QCOMPARE(int(t.size()), 16);
    QVERIFY(t.at(0) == (Point{0, 0}));
    QVERIFY(t.at(1) == (Point{300, 0})); // rows left to right
    QVERIFY(t.at(4) == (Point{0, 200}));
    QVERIFY(t.back() == (Point{900, 600})); // cut at 124 x 168 by the edge
    QVERIFY(layout::tileOrigins({}, {1024, 768}).empty());
}

void TestViewerLayout::toolBar_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("pos");
    // The bar, 385 = 5 × 77 wide and 34 high, is centred with its top 36 px above the bottom: (800
    // − 385)/2 = 207.5 gives 207, and 600 − 36 = 564.
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(207, 564);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(319, 732);
}

void TestViewerLayout::toolBar()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, pos);
    const Point p = layout::toolBarPos(S(screen));
    QCOMPARE(QPoint(p.x, p.y), pos);
    QCOMPARE(Q(layout::toolBar(S(screen))), QRect(pos, QSize(385, 34)));
    QCOMPARE(Q(layout::messagePanel(S(screen))), QRect(120, 104, screen.width() - 239, screen.height() - 207));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(Q(layout::toolButton(S(screen), i)), QRect(pos + QPoint(77 * i, 0), QSize(77, 34)));
        const QRect pic = Q(layout::buttonPicture(S(screen), i));
        QCOMPARE(pic.size(), QSize(70, 28));
        QVERIFY(Q(layout::toolButton(S(screen), i)).contains(pic));
        QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 77 * i + 1, pos.y() + 1}), i);
        QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 77 * i + 76, pos.y() + 33}), i);
    }
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() - 1, pos.y() + 5}), -1);
    // pos.x() + 385 is the first column past the bar, so it hits no button.
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 385, pos.y() + 5}), -1);
    QCOMPARE(layout::buttonAt(S(screen), {pos.x() + 5, pos.y() - 1}), -1);
}

void TestViewerLayout::labels()
{
    QCOMPARE(Q(layout::escLabel({1024, 768})), QRect(0, 752, 129, 17));
    QCOMPARE(Q(layout::webLabel({1024, 768})), QRect(912, 752, 112, 17));
}

QTEST_APPLESS_MAIN(TestViewerLayout)
#include "tst_viewerlayout.moc"
