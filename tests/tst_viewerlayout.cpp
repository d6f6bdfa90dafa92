/*
 * Checks the pure layout functions against fixed screen and photo sizes: the photo box for a
 * screen, a photo fitted and centred in a box, the origins of background tiles, the tool bar
 * position and the message panel. Each expected value is a hand-worked rectangle, and results with
 * half pixels show fractions dropped.
 */
#include <QtTest>

#include "ViewerLayout.h"

using namespace ViewerLayout;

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
};

void TestViewerLayout::photoBoxes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("box");
    QTest::newRow("1024x768") << QSize(1024, 768) << QRect(51, 38, 922, 691);
    QTest::newRow("800x600") << QSize(800, 600) << QRect(40, 30, 720, 540);
    // Wide screens: the box keeps the same margin above and below instead
    // of reaching past the screen.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(96, 54, 1728, 972);
    // For 1280 x 1024 the expected box is 1152 wide (nine tenths of 1280) and 864 high (three
    // quarters of 1152), with (1024 - 864) / 2 = 80 above and below.
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QRect(64, 80, 1152, 864);
}

void TestViewerLayout::photoBoxes()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, box);
    QCOMPARE(photoBox(screen), box);
    // Whatever the size, the box must lie wholly inside the screen.
    QVERIFY(QRect(QPoint(0, 0), screen).contains(photoBox(screen)));
}

void TestViewerLayout::fit_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("placed");
    // Smaller than the box, the photo keeps its size and is centred: (922 - 400) / 2 = 261 and
    // (691 - 300) / 2 = 195.5, kept as 195.
    QTest::newRow("small stays") << QSize(400, 300) << QSize(922, 691) << QRect(261, 195, 400, 300);
    // The scale is 922 / 3000, so 2000 becomes 614.7, kept as 614, and the top is (691 - 614) / 2
    // = 38.
    QTest::newRow("wide shrinks") << QSize(3000, 2000) << QSize(922, 691) << QRect(0, 38, 922, 614);
    QTest::newRow("tall shrinks") << QSize(1000, 2000) << QSize(922, 691) << QRect(288, 0, 345, 691);
    QTest::newRow("exact box") << QSize(922, 691) << QSize(922, 691) << QRect(0, 0, 922, 691);
    QTest::newRow("wide but limited by height") << QSize(1000, 900) << QSize(922, 691)
                                                << QRect(77, 0, 767, 691);
    QTest::newRow("square") << QSize(2000, 2000) << QSize(922, 691) << QRect(115, 0, 691, 691);
    QTest::newRow("maker pane 300x200") << QSize(300, 200) << QSize(519, 328) << QRect(109, 64, 300, 200);
    QTest::newRow("maker pane 1024x768") << QSize(1024, 768) << QSize(519, 328) << QRect(41, 0, 437, 328);
    // A photo with no size gives an empty rectangle, not a division by zero.
    QTest::newRow("empty") << QSize(0, 0) << QSize(922, 691) << QRect();
}

void TestViewerLayout::fit()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    QCOMPARE(fitPhoto(photo, box), placed);
}

void TestViewerLayout::tiles()
{
    const QList<QPoint> t = tileOrigins(QSize(300, 200), QSize(1024, 768));
    // 300-wide tiles need 4 columns to cover 1024 and 200-high tiles need 4 rows to cover 768, so
    // 16 origins in all.
    QCOMPARE(t.size(), 16);
    QCOMPARE(t.at(0), QPoint(0, 0));
    QCOMPARE(t.at(1), QPoint(300, 0)); // rows left to right
    QCOMPARE(t.at(4), QPoint(0, 200));
    QCOMPARE(t.last(), QPoint(900, 600)); // cut at 124 x 168 by the edge
    // An empty tile size gives no origins.
    QVERIFY(tileOrigins(QSize(), QSize(1024, 768)).isEmpty());
}

void TestViewerLayout::toolBar_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("pos");
    // The 385 x 34 bar is centred, (800 - 385) / 2 = 207.5 kept as 207, and its top is 600 - 34 -
    // 2 = 564.
    QTest::newRow("800x600") << QSize(800, 600) << QPoint(207, 564);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(319, 732);
}

void TestViewerLayout::toolBar()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, pos);
    QCOMPARE(toolBarPos(screen, QSize(385, 34)), pos);
    // The panel keeps fixed margins, so on 1024 x 768 it is 785 x 561.
    QCOMPARE(messagePanel(screen), QRect(120, 104, screen.width() - 239, screen.height() - 207));
}

QTEST_APPLESS_MAIN(TestViewerLayout)
#include "tst_viewerlayout.moc"
