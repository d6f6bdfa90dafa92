/*
 * Tests MakerSettings, the maker's persistent settings: plain keyed values, a recent-files list
 * stored as one comma-joined string, and main-window placement kept under the group frmMain. Each
 * test gets a fresh PrivateSettings from init and loses it in cleanup. Results are checked through
 * MakerSettings and also by opening the same INI store directly with QSettings under "Quillmont"
 * and "Orvella", so the stored format itself is pinned down, not just the round trip.
 */
#include <QWidget>
#include <QtTest>

#include "TestSettings.h"
#include "platform/MakerSettings.h"

class TestMakerSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshStoreGivesDefaults();
    void settingsRoundTrip();
    void recentFilesSequence();
    void recentFilesLimit();
    void recentFilesReading_data();
    void recentFilesReading();
    void placement_data();
    void placement();
    void saveMaximisedKeepsBounds();
    void saveMinimisedWritesNothing();
    void storeIsSharedBetweenInstances();

private:
    PrivateSettings* settings_ = nullptr;
    // Reads the store around MakerSettings, so a test sees the exact stored text, such as "0" or
    // "1" for MaxState.
    QString rawValue(const QString& key)
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Quillmont", "Orvella");
        return s.value(key).toString();
    }
};

// The object name frmMain matches the group the placement keys live in, and the designed rectangle
// 314,209,760,550 is what the expected placements fall back to.
static QWidget* makeMainWindow()
{
    auto* w = new QWidget;
    w->setObjectName("frmMain");
    w->setMinimumSize(760, 550);
    w->setGeometry(314, 209, 760, 550);
    return w;
}

void TestMakerSettings::init()
{
    QCoreApplication::setApplicationName("Orvella");
    settings_ = new PrivateSettings;
}

void TestMakerSettings::cleanup()
{
    delete settings_;
    settings_ = nullptr;
}

void TestMakerSettings::freshStoreGivesDefaults()
{
    MakerSettings reg;
    QCOMPARE(reg.keyPath(), QString("\\Software\\Quillmont\\Orvella\\"));
    QCOMPARE(reg.readSetting("Settings", "LastFile", ""), QString());
    QCOMPARE(reg.readRecentFiles(), QString());
    QVERIFY(MakerSettings::splitRecentFiles(reg.readRecentFiles()).isEmpty());
    QVERIFY(reg.storeFile().startsWith(settings_->path()));
    QVERIFY(!QFile::exists(settings_->file())); // reading creates nothing
}

void TestMakerSettings::settingsRoundTrip()
{
    MakerSettings reg;
    // A comma and a space inside a plain setting come back untouched, unlike in the recent-files
    // list.
    reg.writeSetting("Settings", "LastFile", "/home/u/Albums/Summer, 2026.orv");
    QCOMPARE(reg.readSetting("Settings", "LastFile", "x"), QString("/home/u/Albums/Summer, 2026.orv"));
    reg.writeSetting("Settings", "LastFile", "/b.orv");
    QCOMPARE(reg.readSetting("Settings", "LastFile", "x"), QString("/b.orv"));
    // An unknown section yields the caller's default, not an empty string.
    QCOMPARE(reg.readSetting("NoSuchKey", "LastFile", "dflt"), QString("dflt"));
}

void TestMakerSettings::recentFilesSequence()
{
    MakerSettings reg;
    reg.addRecentFile("/A.orv");
    QCOMPARE(reg.readRecentFiles(), QString("/A.orv")); // first write: no comma
    reg.addRecentFile("/B.orv");
    // From the second entry on, every entry is followed by a comma, the last one included.
    QCOMPARE(reg.readRecentFiles(), QString("/B.orv,/A.orv,"));
    reg.addRecentFile("/a.ORV"); // same file by letter case: moves to front, as written
    QCOMPARE(reg.readRecentFiles(), QString("/a.ORV,/B.orv,"));
    QCOMPARE(MakerSettings::splitRecentFiles(reg.readRecentFiles()), (QStringList{"/a.ORV", "/B.orv"}));
}

void TestMakerSettings::recentFilesLimit()
{
    MakerSettings reg;
    // Eight additions fill the list exactly, newest first: /p8 down to /p1.
    for (int i = 1; i <= 8; ++i)
        reg.addRecentFile(QString("/p%1.orv").arg(i));
    QStringList eight = MakerSettings::splitRecentFiles(reg.readRecentFiles());
    QCOMPARE(eight.size(), 8);
    QCOMPARE(eight.first(), QString("/p8.orv"));
    QCOMPARE(eight.last(), QString("/p1.orv"));

    reg.addRecentFile("/p9.orv"); // a ninth drops the oldest
    QStringList after = MakerSettings::splitRecentFiles(reg.readRecentFiles());
    QCOMPARE(after.size(), 8);
    QCOMPARE(after.first(), QString("/p9.orv"));
    QVERIFY(!after.contains("/p1.orv"));

    reg.addRecentFile("/p5.orv"); // one of the eight moves to the front, all stay
    QStringList moved = MakerSettings::splitRecentFiles(reg.readRecentFiles());
    QCOMPARE(moved.size(), 8);
    QCOMPARE(moved.first(), QString("/p5.orv"));
    QCOMPARE(moved.count("/p5.orv"), 1);
}

void TestMakerSettings::recentFilesReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("single without comma") << "/a.orv" << QStringList{"/a.orv"};
    QTest::newRow("two with final comma") << "/a.orv,/b.orv," << QStringList{"/a.orv", "/b.orv"};
    // Splitting breaks at every comma with no quoting, so a path that contains one comes back as
    // two entries.
    QTest::newRow("comma in a path splits it") << "/My,Files/x.orv," << QStringList{"/My", "Files/x.orv"};
}

void TestMakerSettings::recentFilesReading()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(MakerSettings::splitRecentFiles(text), entries);
    // Stored by hand in the settings file, it reads back the same.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "Quillmont", "Orvella");
    // MRU/RecentFiles is the key readRecentFiles takes its text from, as the comparison below
    // shows.
    s.setValue("MRU/RecentFiles", text);
    s.sync();
    QCOMPARE(MakerSettings::splitRecentFiles(MakerSettings().readRecentFiles()), entries);
}

void TestMakerSettings::placement_data()
{
    QTest::addColumn<QString>("stored"); // key=value;key=value in group frmMain
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QRect>("expected"); // null: centred at the designed size

    // A null expected rectangle selects the centring check in placement().
    QTest::newRow("nothing stored: centred") << "" << false << QRect();
    QTest::newRow("all bounds") << "MaxState=0;Left=10;Top=20;Width=900;Height=700" << false << QRect(10, 20, 900, 700);
    // Left and Top are missing, so the widget keeps its designed 314,209.
    QTest::newRow("size only: designed left and top") << "Width=800;Height=600" << false << QRect(314, 209, 800, 600);
    // A stored size below the widget's minimum of 760x550 ends at the minimum.
    QTest::newRow("below the minimum size") << "Left=0;Top=0;Width=100;Height=100" << false << QRect(0, 0, 760, 550);
    // Bounds are not pulled back onto a screen.
    QTest::newRow("off screen stays") << "Left=-5000;Top=-3000" << false << QRect(-5000, -3000, 760, 550);
    // With MaxState=1 the stored Left and Top are not applied, and the geometry stays at the
    // designed rectangle.
    QTest::newRow("maximised") << "MaxState=1;Left=10;Top=20" << true << QRect(314, 209, 760, 550);
}

void TestMakerSettings::placement()
{
    QFETCH(QString, stored);
    QFETCH(bool, maximised);
    QFETCH(QRect, expected);
    {
        // The inner block destroys this QSettings, which writes its values out before
        // MakerSettings reads them.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Quillmont", "Orvella");
        for (const QString& pair : stored.split(';', Qt::SkipEmptyParts))
            s.setValue("frmMain/" + pair.section('=', 0, 0), pair.section('=', 1).toInt());
    }
    QScopedPointer<QWidget> w(makeMainWindow());
    MakerSettings().loadWindowPlacement(w.data());
    QCOMPARE(bool(w->windowState() & Qt::WindowMaximized), maximised);
    if (maximised) {
        QCOMPARE(w->geometry(), expected); // normal bounds keep the designed values
    } else if (expected.isNull()) {
        QCOMPARE(w->size(), QSize(760, 550));
        // Centring is checked against the available area of the window's own screen, allowing one
        // pixel for halving an odd difference.
        const QRect area = w->screen()->availableGeometry();
        QVERIFY(qAbs(w->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(w->geometry().center().y() - area.center().y()) <= 1);
    } else {
        QCOMPARE(QRect(w->pos(), w->size()), expected);
    }
}

void TestMakerSettings::saveMaximisedKeepsBounds()
{
    QScopedPointer<QWidget> w(makeMainWindow());
    w->show();
    MakerSettings reg;
    reg.saveWindowPlacement(w.data());
    // A normal window saves MaxState as "0" together with its bounds.
    QCOMPARE(rawValue("frmMain/MaxState"), QString("0"));
    const QString left = rawValue("frmMain/Left");
    QVERIFY(!left.isEmpty());

    w->showMaximized();
    // Maximising can take effect after the call returns, so the test waits for it.
    QTRY_VERIFY(w->isMaximized());
    reg.saveWindowPlacement(w.data());
    QCOMPARE(rawValue("frmMain/MaxState"), QString("1"));
    // Saving while maximised keeps the earlier normal Left rather than the maximised one.
    QCOMPARE(rawValue("frmMain/Left"), left);

    QScopedPointer<QWidget> next(makeMainWindow());
    reg.loadWindowPlacement(next.data());
    // MaxState=1 read back maximises a new window.
    QVERIFY(next->windowState() & Qt::WindowMaximized);
}

void TestMakerSettings::saveMinimisedWritesNothing()
{
    QScopedPointer<QWidget> w(makeMainWindow());
    w->setWindowState(Qt::WindowMinimized);
    QVERIFY(w->isMinimized());
    MakerSettings().saveWindowPlacement(w.data());
    // A minimised window makes the save write no keys, so the store file is never created.
    QVERIFY(!QFile::exists(settings_->file()));
}

void TestMakerSettings::storeIsSharedBetweenInstances()
{
    // Nothing is cached: a value written through one store is read by another.
    MakerSettings a, b;
    // Written through a and read through b.
    a.writeSetting("Settings", "LastFile", "/x.orv");
    QCOMPARE(b.readSetting("Settings", "LastFile", ""), QString("/x.orv"));
}

QTEST_MAIN(TestMakerSettings)
#include "tst_makersettings.moc"
