/*
 * Tests the compile progress window, the main window while a build runs, and how the disc writer
 * finds its program. Each build test uses a Setup that constructs a TFileManager over a
 * ProgramFolder, with scripted prompts and shell and real MakerSettings. The build tests attach
 * the progress window with setCompileProgress and save a project before they call CompileProject.
 * They then act from inside the build through a buildingChanged handler. Each such handler
 * captures locals by reference, so it is disconnected as soon as CompileProject returns.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "windows/CompileProgressWindow.h"
#include "platform/DiscWriter.h"
#include "FileMgr.h"
#include "MakerFixture.h"
#include "platform/MakerSettings.h"
#include "Scripted.h"
#include "windows/MainWindow.h"

// The progress window and the main window while a build runs, and how the
// disc writer finds its program.
class TestCompileWindow : public QObject {
    Q_OBJECT
private slots:
    void shortenedPaths_data();
    void shortenedPaths();
    void progressTexts();
    void cancelButtonAndEscape();
    void mainWindowWaitsForTheBuild();
    void closingDuringBuild();
    void discWriterProgram();
};

// Each row gives a path, a width counted in 'x' characters, and the text expected back. Leading
// folders are replaced by "/..." one at a time until the path fits: 32 characters keep
// Pictures/Holiday, 26 keep only Holiday, and 13 leave ".../beach.jpg".
void TestCompileWindow::shortenedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("chars"); // width in average characters
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "/home/u/a.jpg" << 40 << "/home/u/a.jpg";
    QTest::newRow("leading folders go first") << "/home/user/Pictures/Holiday/beach.jpg" << 32
                                              << "/.../Pictures/Holiday/beach.jpg";
    QTest::newRow("one after the other") << "/home/user/Pictures/Holiday/beach.jpg" << 26
                                         << "/.../Holiday/beach.jpg";
    QTest::newRow("down to the file name") << "/home/user/Pictures/Holiday/beach.jpg" << 13 << ".../beach.jpg";
}

void TestCompileWindow::shortenedPaths()
{
    QFETCH(QString, path);
    QFETCH(int, chars);
    QFETCH(QString, expected);
    // A fixed-pitch font makes the widths predictable.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    const QFontMetrics fm(mono);
    // The width in pixels is the advance of `chars` copies of 'x'. With a fixed-pitch font, this
    // equals the width of any text of that many characters.
    const int width = fm.horizontalAdvance(QString(chars, QLatin1Char('x')));
    const QString shown = CompileProgressWindow::ShortenPath(path, fm, width);
    QCOMPARE(shown, expected);
    // Apart from the exact text, every result has to fit the width and still end with the file
    // name.
    QVERIFY(fm.horizontalAdvance(shown) <= width);
    QVERIFY(shown.endsWith(QFileInfo(path).fileName()));
}

// Members are initialised in declaration order. `doc` is declared last, so the folder, settings,
// prompts and shell it is built from already exist. It is also destroyed first, before any of
// them.
struct Setup {
    ProgramFolder folder;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    MakerSettings reg;
    TFileManager doc{folder.path(), reg, prompts, shell};
};

void TestCompileWindow::progressTexts()
{
    Setup s;
    CompileProgressWindow w(s.doc, nullptr);
    w.BeginCompile();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isModal());
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // The window has a fixed size of 400 by 229 pixels.
    QCOMPARE(w.size(), QSize(400, 229));
    w.ShowProject("/home/u/Albums/Summer.orv");
    QCOMPARE(w.windowTitle(), QString("Compiling Summer.orv"));
    QCOMPARE(w.PProject->text(), QString("/home/u/Albums/Summer.orv"));
    w.ShowCopy("/p/a.jpg", "/home/u/Albums/Summer/Images/img0.jpg");
    QCOMPARE(w.PSource->text(), QString("/p/a.jpg"));
    w.ShowProgress(1234567, 10240);
    QCOMPARE(w.PSize->text(), QString("10240 of 1234567 bytes completed"));
    // Albums past 2 GiB still move the bar.
    w.ShowCopy("/p/big.jpg", "/home/u/Albums/Summer/Images/img1.jpg");
    // The total is 3 GiB and 1 GiB is done, so both values are beyond the range of a 32-bit int.
    // The bar must still sit strictly between empty and full.
    w.ShowProgress(qint64(3) << 30, qint64(1) << 30);
    QVERIFY(w.PBar->value() > 0 && w.PBar->value() < w.PBar->maximum());
    w.EndCompile();
    QVERIFY(!w.isVisible());
}

void TestCompileWindow::cancelButtonAndEscape()
{
    Setup s;
    CompileProgressWindow w(s.doc, nullptr);
    w.BeginCompile();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QVERIFY(s.doc.CancelRequested());
    QVERIFY(!w.isVisible());

    // The flag is cleared so that the Escape key shows its own effect, separate from the button's.
    s.doc.SetCancelRequested(false);
    w.BeginCompile();
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(s.doc.CancelRequested());
    w.BeginCompile();
    // close() returns false while a compile is shown, so the window cannot be dismissed from its
    // title bar.
    QVERIFY(!w.close()); // no title-bar close
}

void TestCompileWindow::mainWindowWaitsForTheBuild()
{
    Setup s;
    MainWindow main(s.reg, s.doc, s.prompts);
    main.setStartupChooser([](bool, bool) { return 2; }); // begin blank
    CompileProgressWindow progress(s.doc, &main);
    s.doc.setCompileProgress(&progress);
    s.doc.AppendPhotos({s.folder.photo("a.jpg")});
    QVERIFY(s.doc.SaveProjectTo(s.folder.path() + "Projects/t.orv"));

    QList<bool> enabledDuring;
    bool closedDuring = true;
    // The handler runs while building is true, inside CompileProject. It records the enabled state
    // of Open, Add, Save, Compile and Exit, in that order, and tries to close the main window
    // mid-build.
    QMetaObject::Connection c = connect(&s.doc, &TFileManager::buildingChanged, this, [&](bool building) {
        if (!building)
            return;
        enabledDuring = {main.ActionOpen->isEnabled(), main.ActionAdd->isEnabled(), main.ActionSave->isEnabled(),
                         main.ActionCompile->isEnabled(), main.ActionExit->isEnabled()};
        main.show();
        closedDuring = main.close();
    });
    s.doc.CompileProject(false);
    // The lambda captures stack locals by reference. Disconnecting it keeps later buildingChanged
    // emissions from reaching them.
    disconnect(c);
    QCOMPARE(enabledDuring, (QList<bool>{false, false, false, false, true}));
    QVERIFY(!closedDuring); // closing asks the build to stop instead
    QVERIFY(main.ActionOpen->isEnabled());
    QVERIFY(main.ActionCompile->isEnabled());
}

void TestCompileWindow::closingDuringBuild()
{
    // Closing the main window while a build copies: the build stops, its
    // always-on-top progress window goes, and the main window closes.
    Setup s;
    MainWindow main(s.reg, s.doc, s.prompts);
    main.setStartupChooser([](bool, bool) { return 2; });
    CompileProgressWindow progress(s.doc, &main);
    s.doc.setCompileProgress(&progress);
    s.doc.AppendPhotos({s.folder.photo("a.jpg", QSize(600, 400)), s.folder.photo("b.jpg", QSize(600, 400))});
    QVERIFY(s.doc.SaveProjectTo(s.folder.path() + "Projects/c.orv"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The test waits for the first show to finish and lets the start-up chooser run. This keeps
    // the chooser from firing during the build.
    QTRY_VERIFY(!main.FirstShow);
    QCoreApplication::processEvents(); // the start-up choice
    bool closedAtOnce = true;
    // The close is posted with a zero-delay timer, so it runs on a later event-loop pass while the
    // build is under way, not inside the signal emission. The test then expects three things:
    // close() refuses, "Compile Cancelled" is shown, and no imglist.txt is written.
    QMetaObject::Connection c = connect(&s.doc, &TFileManager::buildingChanged, this, [&](bool building) {
        if (building)
            QTimer::singleShot(0, &main, [&] { closedAtOnce = main.close(); });
    });
    s.doc.CompileProject(false);
    disconnect(c);
    QVERIFY(!closedAtOnce);
    QVERIFY(!s.prompts.messages.isEmpty());
    QCOMPARE(s.prompts.messages.last().caption, QString("Compile Cancelled"));
    QVERIFY(!QFileInfo::exists(s.folder.path() + "Projects/c/imglist.txt"));
    QVERIFY(!progress.isVisible());
    // The main window closes after the build has unwound, so the test polls for it.
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(!progress.isVisible());
}

void TestCompileWindow::discWriterProgram()
{
    // PATH is pointed at an empty temporary folder, so no writer program can be found and no
    // recordable drive is reported.
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    QVERIFY(DiscWriter::writerCommand().isEmpty());
    ScriptedShell shell;
    DiscWriter writer(shell);
    QVERIFY(!writer.hasRecordableDrive()); // no program to write with

    // A fake executable named xfburn is put on PATH. writerCommand then returns its full path
    // followed by "--data-composition".
    QFile fake(bin.filePath("xfburn"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(DiscWriter::writerCommand(), (QStringList{bin.filePath("xfburn"), "--data-composition"}));

    // The staging folder holds Images, viewer and a .orvella-package file. burn passes only Images
    // and viewer to the writer, and the scripted shell records one start.
    QTemporaryDir staging;
    QDir().mkpath(staging.filePath("Images"));
    QFile(staging.filePath("viewer")).open(QIODevice::WriteOnly);
    QFile(staging.filePath(".orvella-package")).open(QIODevice::WriteOnly);
    QVERIFY(writer.burn(staging.path(), nullptr));
    QCOMPARE(shell.started.size(), 1);
    QCOMPARE(shell.started.first(), (QStringList{bin.filePath("xfburn"), "--data-composition",
                                                 staging.filePath("Images"), staging.filePath("viewer")}));
    // The original PATH is put back before the staging folder check.
    qputenv("PATH", oldPath);
    QVERIFY(writer.stagingFolder().endsWith("/Quillmont/Orvella/CD Burning"));
}

QTEST_MAIN(TestCompileWindow)
#include "tst_compilewindow.moc"
