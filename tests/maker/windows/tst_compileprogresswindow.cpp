/*
 * Exercises the build's progress window on its own, the main window while a build runs, and how
 * the system disc writer finds and starts its burning program. The window tests drive
 * CompileProgressWindow directly through beginCompile, the show* calls and endCompile. The build
 * tests hand a progress window to the album with setProgress, save a project, call compile, and
 * act from a lambda tied to buildingChanged, which fires while the build is under way. Each such
 * connection is dropped right after compile returns, so the lambda, which captures locals by
 * reference, never runs later.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "MakerFixture.h"
#include "MakerWindowFixture.h"
#include "Scripted.h"
#include "platform/DiscWriter.h"
#include "platform/MakerSettings.h"
#include "windows/CompileProgressWindow.h"
#include "windows/MainWindow.h"

// The progress window and the main window while a build runs, and how the
// disc writer finds its program.
class TestCompileProgressWindow : public QObject {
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

// Each row gives a path, a width in 'x' characters of a fixed-pitch font, and the expected text.
// Leading folders give way to "..." one at a time until the text fits. The full path is 37
// characters; dropping "home" gives 36 and dropping "user" gives 31, so a width of 32 shows
// "/.../Pictures/Holiday/beach.jpg". At 26 the 31 is still too wide and "/.../Holiday/beach.jpg"
// (22) fits. At 13, "/.../beach.jpg" is 14, so only ".../beach.jpg" (13) fits.
void TestCompileProgressWindow::shortenedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("chars"); // width in average characters
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "/home/u/a.jpg" << 40 << "/home/u/a.jpg";
    QTest::newRow("leading folders go first")
        << "/home/user/Pictures/Holiday/beach.jpg" << 32 << "/.../Pictures/Holiday/beach.jpg";
    QTest::newRow("one after the other") << "/home/user/Pictures/Holiday/beach.jpg" << 26 << "/.../Holiday/beach.jpg";
    QTest::newRow("down to the file name") << "/home/user/Pictures/Holiday/beach.jpg" << 13 << ".../beach.jpg";
}

void TestCompileProgressWindow::shortenedPaths()
{
    QFETCH(QString, path);
    QFETCH(int, chars);
    QFETCH(QString, expected);
    // A fixed-pitch font makes the widths predictable.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    const QFontMetrics fm(mono);
    // With a fixed pitch, the available width is exactly chars character cells.
    const int width = fm.horizontalAdvance(QString(chars, QLatin1Char('x')));
    const QString shown = CompileProgressWindow::shortenPath(path, fm, width);
    QCOMPARE(shown, expected);
    // Besides the exact text, the result must fit the width and keep the file name whole.
    QVERIFY(fm.horizontalAdvance(shown) <= width);
    QVERIFY(shown.endsWith(QFileInfo(path).fileName()));
}

void TestCompileProgressWindow::progressTexts()
{
    CompileProgressWindow w(nullptr);
    w.beginCompile();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isModal());
    // The window has no modality but stays on top, so the main window stays usable under it.
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w.size(), QSize(400, 229));
    w.showProject("/home/u/Albums/Summer.orv");
    QCOMPARE(w.windowTitle(), QString("Compiling Summer.orv"));
    QCOMPARE(w.projectPanel->text(), QString("/home/u/Albums/Summer.orv"));
    w.showCopy("/p/a.jpg", "/home/u/Albums/Summer/Images/img0.jpg");
    QCOMPARE(w.sourcePanel->text(), QString("/p/a.jpg"));
    // The first argument is the total and the second the bytes done, as the expected "10240 of
    // 1234567 bytes completed" shows.
    w.showProgress(1234567, 10240);
    QCOMPARE(w.sizePanel->text(), QString("10240 of 1234567 bytes completed"));
    // Albums past 2 GiB still move the bar.
    w.showCopy("/p/big.jpg", "/home/u/Albums/Summer/Images/img1.jpg");
    // 3 GiB is 3221225472 bytes, beyond the int range a QProgressBar counts in. One third done
    // must still land strictly between the bar's ends.
    w.showProgress(qint64(3) << 30, qint64(1) << 30);
    QVERIFY(w.progressBar->value() > 0 && w.progressBar->value() < w.progressBar->maximum());
    w.endCompile();
    QVERIFY(!w.isVisible());
}

void TestCompileProgressWindow::cancelButtonAndEscape()
{
    CompileProgressWindow w(nullptr);
    w.beginCompile();
    // A click on Cancel both records the request and hides the window.
    QTest::mouseClick(w.cancelButton, Qt::LeftButton);
    QVERIFY(w.cancelRequested());
    QVERIFY(!w.isVisible());

    w.beginCompile(); // a new build starts uncancelled
    QVERIFY(!w.cancelRequested());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.cancelRequested());
    w.beginCompile();
    // While a build is shown, close() is refused and returns false.
    QVERIFY(!w.close()); // no title-bar close
}

void TestCompileProgressWindow::mainWindowWaitsForTheBuild()
{
    MakerWithWindow s;
    MainWindow& main = s.win;
    CompileProgressWindow progress(&main);
    s.album.setProgress(&progress);
    s.parts.havePhotos({s.folder.photo("a.jpg")});
    QVERIFY(s.commands.saveTo(s.folder.path() + "Projects/t.orv"));

    QList<bool> enabledDuring;
    bool closedDuring = true;
    MainActions& a = s.actions;
    // Runs inside the build. Only the building=true emission records the five actions' states and
    // tries to close the main window.
    QMetaObject::Connection c = connect(&s.album, &AlbumCommands::buildingChanged, this, [&](bool building) {
        if (!building)
            return;
        enabledDuring = {a.open->isEnabled(), a.add->isEnabled(), a.save->isEnabled(), a.compile->isEnabled(),
                         a.exit->isEnabled()};
        main.show();
        closedDuring = main.close();
    });
    // compile returns once the build is over, so the lambda has already run by the checks below.
    s.album.compile();
    disconnect(c);
    QCOMPARE(enabledDuring, (QList<bool>{false, false, false, false, true}));
    QVERIFY(!closedDuring); // closing asks the build to stop instead
    QVERIFY(a.open->isEnabled());
    QVERIFY(a.compile->isEnabled());
}

void TestCompileProgressWindow::closingDuringBuild()
{
    // Closing the main window while a build copies: the build stops, its
    // always-on-top progress window goes, and the main window closes.
    MakerWithWindow s;
    MainWindow& main = s.win;
    CompileProgressWindow progress(&main);
    s.album.setProgress(&progress);
    // Two 600 x 400 photos, so the build is still copying when the queued close runs.
    s.parts.havePhotos({s.folder.photo("a.jpg", QSize(600, 400)), s.folder.photo("b.jpg", QSize(600, 400))});
    QVERIFY(s.commands.saveTo(s.folder.path() + "Projects/c.orv"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_VERIFY(main.startedUp());
    QCoreApplication::processEvents(); // the start-up choice
    bool closedAtOnce = true;
    // The close is queued with a zero timer, so it runs mid-copy from the event loop the build
    // spins, not inside the signal.
    QMetaObject::Connection c = connect(&s.album, &AlbumCommands::buildingChanged, this, [&](bool building) {
        if (building)
            QTimer::singleShot(0, &main, [&] { closedAtOnce = main.close(); });
    });
    s.album.compile();
    disconnect(c);
    QVERIFY(!closedAtOnce);
    QVERIFY(!s.prompts.messages.isEmpty());
    QCOMPARE(s.prompts.messages.last().caption, QString("Compile Cancelled"));
    // The cancelled build leaves no image list in the project's folder.
    QVERIFY(!QFileInfo::exists(s.folder.path() + "Projects/c/imglist.txt"));
    QVERIFY(!progress.isVisible());
    // The main window goes only once the cancel has run through, so its hiding is waited for.
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(!progress.isVisible());
}

void TestCompileProgressWindow::discWriterProgram()
{
    QTemporaryDir bin;
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds only an empty temporary folder, so no burning program can be found.
    qputenv("PATH", bin.path().toLocal8Bit());
    QVERIFY(SystemDiscWriter::writerCommand().isEmpty());
    ScriptedShell shell;
    SystemDiscWriter writer(shell);
    QVERIFY(!writer.hasRecordableDrive()); // no program to write with

    // An owner-executable shell script with the program's name in that folder is enough for it to
    // be found on PATH.
    QFile fake(bin.filePath("xfburn"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QCOMPARE(SystemDiscWriter::writerCommand(), (QStringList{bin.filePath("xfburn"), "--data-composition"}));

    QTemporaryDir staging;
    QDir().mkpath(staging.filePath("Images"));
    QFile(staging.filePath("viewer")).open(QIODevice::WriteOnly);
    QFile(staging.filePath(".orvella-package")).open(QIODevice::WriteOnly);
    // The staging folder holds Images, viewer and a .orvella-package file. The command started
    // lists only Images and viewer, after the program's own arguments.
    QVERIFY(writer.burn(staging.path(), nullptr));
    QCOMPARE(shell.started.size(), 1);
    QCOMPARE(shell.started.first(), (QStringList{bin.filePath("xfburn"), "--data-composition",
                                                 staging.filePath("Images"), staging.filePath("viewer")}));
    qputenv("PATH", oldPath);
    QVERIFY(writer.stagingFolder().endsWith("/Quillmont/Orvella/CD Burning"));
}

QTEST_MAIN(TestCompileProgressWindow)
#include "tst_compileprogresswindow.moc"
