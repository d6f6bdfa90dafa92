/*
 * Checks the maker's main window end to end: menus and tool bar, the photo list's commands, drag
 * and drop and thumbnails, the preview pane, the size gauge, start-up, closing and the settings
 * store. Each test builds a Maker, a window over a fresh project in a private program folder, and
 * steers it through scripted prompts and dialogs. Answers, file lists, background and delay
 * choices are queued beforehand and taken in order, and every message shown is recorded for the
 * checks. Pictures are decoded off the window thread, so tests call settle or thumbnailsDone
 * before reading the pane or the list. The helpers at the top grab pixels, send drag events, build
 * test JPEGs and press buttons in modal dialogs.
 */
#include <QtTest>

#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <QtWidgets>

#include <sys/stat.h>

#include "Controls.h"
#include "HostileJpegMarkers.h"
#include "MakerWindowFixture.h"
#include "PhotoFitCases.h"
#include "ShotFolder.h"
#include "project/NativePath.h"
#include "windows/Artwork.h"
#include "windows/BackgroundDialog.h"
#include "windows/PhotoDelayDialog.h"
#include "windows/PhotoIcons.h"
#include "windows/PhotoListView.h"
#include "windows/PreviewPane.h"
#include "windows/ProjectOpenRequests.h"

namespace {

// A main window over a fresh project in a private program folder; the
// start-up choice answers "blank project" unless a test says otherwise.
struct Maker : MakerWithWindow {
    // Laid out as on screen, so the panes have their real sizes.
    void show()
    {
        // 900 x 650 is above the window's 760 x 550 minimum, so the panes get room beyond their
        // minimum sizes.
        win.resize(900, 650);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
    }
    // Pictures are decoded off the window thread: wait for the answers.
    void settle() { QTRY_VERIFY(!win.previewPane()->decoding()); }
    // Every photo of the list has its thumbnail, or its mark.
    void thumbnailsDone() { QTRY_VERIFY_WITH_TIMEOUT(win.photoIcons()->surveyed(), 30000); }
    // The window on screen over photos of these names, their paths.
    QStringList shownWith(const QStringList& names)
    {
        // Shown first, so the rows have their on-screen rectangles when a test clicks or drops on
        // them.
        show();
        QStringList paths;
        for (const QString& n : names)
            paths << folder.photo(n + ".jpg");
        parts.havePhotos(paths);
        return paths;
    }
    void select(int row)
    {
        // ClearAndSelect leaves exactly this row selected. Rows are those of the project's photo
        // model.
        win.photoList()->selectionModel()->select(project.photos()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }
};

QColor pixelAt(QWidget* w, const QPoint& p)
{
    // Grabs the widget as painted now, so colours are read from what the pane actually drew.
    return w->grab().toImage().pixelColor(p);
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    // Each channel may differ by up to tolerance, since JPEG coding shifts colours. For example,
    // (230, 20, 10) is near red at 40, every difference being at most 25.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A drag from a file manager (or from the list itself) over the photo
// list, dropped at pos of its viewport; whether the list took it.
bool dropOnList(QListView* list, const QMimeData& mime, const QPoint& pos)
{
    // Events go to the viewport, where an item view handles drags.
    QWidget* viewport = list->viewport();
    // All three actions are offered, so the list alone decides which one it takes.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // A list that refuses the enter never sees the move or drop, as with a real drag.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    // The drop is what inserts or moves rows, and its acceptance is the result.
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

// Where the row's icon is drawn, as the list lays it out.
QColor iconColour(QListView* list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QImage shot = list->viewport()->grab().toImage();
    const int side = list->iconSize().width();
    // With 32-pixel icons beside the path, the sample sits 4 + 16 = 20 pixels right of the row's
    // left edge, halfway down. Large icons are sampled the same distance below the row's top, at
    // its horizontal centre.
    const bool above = side > 48; // large icons stand above their path
    const QPoint centre =
        above ? QPoint(r.center().x(), r.top() + 4 + side / 2) : QPoint(r.left() + 4 + side / 2, r.center().y());
    return shot.pixelColor(centre);
}

QStringList visibleEntries(QMenu* menu)
{
    // Separators count even when hidden and show as "-". Submenus are named by their text plus
    // ">", other actions by objectName, and hidden actions are left out.
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->isVisible())
            out << (a->menu() ? a->text() + QStringLiteral(">") : a->objectName());
    }
    return out;
}

// A JPEG whose pixels are stored turned, with the EXIF note that they
// show turned a quarter clockwise.
QByteArray jpegWithOrientation(const QImage& stored, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    // Quality 95 keeps the two halves' colours close enough for near to tell them apart.
    stored.save(&buf, "JPEG", 95);
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, 1
    // The value is written high byte first, followed by two zero bytes.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The length counts app1 plus its own two length bytes, high byte first. For example, an app1
    // of 30 bytes gives 32.
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xff);
    segment += app1;
    // The new segment goes right after the file's first two bytes, ahead of everything the encoder
    // wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Presses a button of the modal dialog that the command opens.
template <typename Dialog> void whenShown(std::function<void(Dialog*)> act)
{
    // The zero timer fires from the event loop the modal dialog runs. It must therefore be set
    // before the command that opens the dialog is triggered.
    QTimer::singleShot(0, [act] {
        // A different dialog type, or none, gives null and fails the test.
        auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!d) {
            QFAIL("the dialog is not shown");
            return;
        }
        act(d);
        // done(0) ends the dialog so the command's wait returns, even when act stopped early on a
        // failed check.
        if (d->isVisible()) // a failed check must not leave it open
            d->done(0);
    });
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // A US English default locale fixes the separators that size texts and tool tips are compared
    // against.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void startsWithDefaultBackground();
    void missingDefaultBackgroundFails();
    void commandsInMenusAndToolBar();
    void listCommands_data();
    void listCommands();
    void previewFit_data();
    void previewFit();
    void previewInWindowPane();
    void exifOrientationIsApplied();
    void newestPreviewWins();
    void removeKeepsPreviewOfRemovedPhoto();
    void hostilePictures_data();
    void hostilePictures();
    void missingPhotoIsGreyedUntilBack();
    void bitmapKeyColourIsTransparent_data();
    void bitmapKeyColourIsTransparent();
    void tiledAndStretchedBackground();
    void recentFiles();
    void sizeText_data();
    void sizeText();
    void gauge_data();
    void gauge();
    void gaugeFollowsDocument();
    void closing_data();
    void closing();
    void settingsWriteFailureShownOncePerBurst();
    void toolBarFitsAtMinimumWidth();
    void statusPanelsDoNotOverlap_data();
    void statusPanelsDoNotOverlap();
    void startupChoice_data();
    void startupChoice();
    void backgroundDialogThroughDocument();
    void timerDialogThroughDocument();
    void handedOverProjectOpensWhenTheMakerIsFree();
    void thumbnailsFillTheList();
    void unreadablePhotosAreMarked();
    void notAFileRowSaysSo_data();
    void notAFileRowSaysSo();
    void dropFilesAndFolders();
    void dragRowsToNewPlace();
    void deleteAndSelectAll();
};

void TestMainWindow::startsWithDefaultBackground()
{
    Maker m;
    QVERIFY(m.win.isReady());
    QCOMPARE(m.win.windowTitle(), QString("Orvella"));
    QCOMPARE(m.win.minimumSize(), QSize(760, 550));
    m.settle();
    QCOMPARE(m.win.previewPane()->backgroundImage().size(), QSize(64, 48));
    // 734003200 bytes is 700 MB at 1048576 bytes each, the capacity the gauge is scaled to.
    QCOMPARE(m.win.sizeGauge()->maximum(), 734003200);
    QCOMPARE(m.win.sizePanel()->text(), QString("Project Size:"));
    QCOMPARE(m.win.projectPanel()->text(), QString("Project: New Project"));
    // bg.jpg is shown, not made part of the project
    QVERIFY(m.project.background().isEmpty());
    // Showing the default background leaves the new project saved.
    QVERIFY(m.project.isSaved());
}

void TestMainWindow::missingDefaultBackgroundFails()
{
    MakerWithWindow m(false);
    // Here the window ends up not ready, with a single error message naming bg.jpg.
    QVERIFY(!m.win.isReady());
    QCOMPARE(m.prompts.messages.size(), 1);
    QVERIFY(m.prompts.messages[0].text.contains("bg.jpg"));
    QCOMPARE(m.prompts.messages[0].icon, MsgIcon::Error);
}

void TestMainWindow::commandsInMenusAndToolBar()
{
    Maker m;
    // Only visible menus are listed, so menus kept hidden are left out.
    auto visibleMenus = [&] {
        QStringList titles;
        for (QAction* a : m.win.menuBar()->actions())
            if (a->isVisible())
                titles << a->text();
        return titles;
    };
    // Tool-bar actions are listed by objectName, with separators as "-".
    auto toolBar = [&] {
        QStringList names;
        for (QAction* a : m.win.mainToolBar()->actions())
            names << (a->isSeparator() ? QString("-") : a->objectName());
        return names;
    };
    QCOMPARE(visibleMenus(), QStringList({"Files", "Photos", "Sound", "Build", "Help"}));
    QCOMPARE(visibleEntries(m.win.filesMenu()), QStringList({"newProjectWizard", "-", "open", "-", "Reopen Project>",
                                                             "-", "save", "saveAs", "-", "exit"}));
    QCOMPARE(visibleEntries(m.win.photosMenu()),
             QStringList({"add", "-", "photoDelay", "-", "moveUp", "moveDown", "-", "remove", "-", "setBackground"}));
    QCOMPARE(visibleEntries(m.win.soundMenu()), QStringList({"setMusic", "-", "cdImport"}));
    QCOMPARE(visibleEntries(m.win.buildMenu()),
             QStringList({"compile", "-", "burn", "-", "preview", "-", "exportVideo"}));
    QCOMPARE(visibleEntries(m.win.helpMenu()), QStringList({"about", "-", "help", "-", "webSite"}));
    QCOMPARE(toolBar(), QStringList({"newProjectWizard", "open", "save", "-", "add", "setBackground", "-", "setMusic",
                                     "cdImport", "-", "compile", "burn", "-", "preview", "help"}));
    // The tool tip is read from the button the tool bar made for the action.
    QCOMPARE(m.win.mainToolBar()->widgetForAction(m.actions.add)->toolTip(), QString("Add Photos to Project"));

    // Help asks for its topic; the web command opens the maker's address.
    QSignalSpy help(&m.win, &MainWindow::helpRequested);
    m.actions.help->trigger();
    QCOMPARE(help.size(), 1);
    // The help topic is the signal's first argument, as a string.
    QCOMPARE(help.last().at(0).toString(), QString("root/default.html"));
    m.actions.webSite->trigger();
    // The web command goes through the fixture's shell, which records each address opened.
    QCOMPARE(m.shell.opened, QStringList({MainWindow::webAddress()}));
}

// Each row gives the command, the selected row (-1 for none), the names afterwards, the selected
// row and previewed name afterwards ("" for none), and whether the project stays saved. For
// example, "down B" with B at row 1 gives A, C, B, and the selection follows B to row 2. Commands
// that change nothing leave the project saved.
void TestMainWindow::listCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("previewAfter");
    QTest::addColumn<bool>("savedAfter");

    QTest::newRow("up B") << "up" << 1 << QStringList{"B", "A", "C"} << 0 << "B" << false;
    QTest::newRow("up A: nothing") << "up" << 0 << QStringList{"A", "B", "C"} << 0 << "A" << true;
    QTest::newRow("down B") << "down" << 1 << QStringList{"A", "C", "B"} << 2 << "B" << false;
    QTest::newRow("down C: nothing") << "down" << 2 << QStringList{"A", "B", "C"} << 2 << "C" << true;
    QTest::newRow("up without selection") << "up" << -1 << QStringList{"A", "B", "C"} << -1 << "" << true;
    // Removing clears the selection, yet the pane still shows B.
    QTest::newRow("remove B") << "remove" << 1 << QStringList{"A", "C"} << -1 << "B" << false;
    QTest::newRow("remove without selection") << "remove" << -1 << QStringList{"A", "B", "C"} << -1 << "" << true;
    // The two chosen files go in before the selected row, and the first of them, X at row 1, is
    // selected and shown.
    QTest::newRow("insert X, Y before B") << "insert" << 1 << QStringList{"A", "X", "Y", "B", "C"} << 1 << "X" << false;
    QTest::newRow("insert without selection") << "insert" << -1 << QStringList{"A", "B", "C"} << -1 << "" << true;
}

void TestMainWindow::listCommands()
{
    QFETCH(QString, command);
    QFETCH(int, selected);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    QFETCH(QString, previewAfter);
    QFETCH(bool, savedAfter);

    Maker m;
    // Maps each created photo's path to its letter, so the list can be compared by name. X and Y
    // are created here too, ready to be inserted.
    QHash<QString, QString> byName;
    for (const QString n : {"A", "B", "C", "X", "Y"})
        byName[m.folder.photo(n + ".jpg")] = n;
    auto names = [&] {
        QStringList out;
        for (const QString& p : m.photos())
            out << byName.value(p);
        return out;
    };
    m.parts.havePhotos({m.folder.photoDir() + "A.jpg", m.folder.photoDir() + "B.jpg", m.folder.photoDir() + "C.jpg"});
    // havePhotos leaves the project saved, so any change below comes from the command.
    QVERIFY(m.project.isSaved());
    if (selected >= 0)
        m.select(selected);
    // A known size text is set first, so removing can be shown to leave it untouched.
    m.win.showProjectSize(1234, false);
    const QString sizeText = m.win.sizePanel()->text();
    // The two files the insert's file dialog will hand back.
    m.prompts.files.enqueue({m.folder.photoDir() + "X.jpg", m.folder.photoDir() + "Y.jpg"});

    if (command == "up")
        m.actions.moveUp->trigger();
    else if (command == "down")
        m.actions.moveDown->trigger();
    else if (command == "remove")
        m.actions.remove->trigger();
    else
        m.actions.insert->trigger();
    m.settle();

    QCOMPARE(names(), after);
    QCOMPARE(m.win.selectedRow(), selectedAfter);
    QCOMPARE(byName.value(m.win.previewPane()->photoPath()), previewAfter);
    QCOMPARE(m.project.isSaved(), savedAfter);
    // Removing keeps the old size text; the count is not redone at once.
    if (command == "remove")
        QCOMPARE(m.win.sizePanel()->text(), sizeText);
    if (command == "insert")
        QCOMPARE(m.prompts.dialogs.size(), selected >= 0 ? 1 : 0);
    // Moved rows keep the photo icon.
    for (int r = 0; r < m.project.photos()->count(); ++r)
        QVERIFY(!m.project.photos()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

void TestMainWindow::previewFit_data()
{
    // Each row from addPhotoFitRows gives a photo size, a box and the expected placed rectangle.
    addPhotoFitRows();
}

// The preview places a photo in its pane as the album's players do.
void TestMainWindow::previewFit()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    QCOMPARE(PreviewPane::fitPhoto(photo, box), placed);
}

void TestMainWindow::previewInWindowPane()
{
    ProgramFolder folder;
    PreviewPane pane;
    // 80 extra pixels across and 79 down around a 40-pixel top-left margin, so the image box is
    // 519 x 328.
    pane.resize(519 + 80, 328 + 79);
    QCOMPARE(pane.imageBox(), QRect(40, 40, 519, 328));
    QSignalSpy shown(&pane, &PreviewPane::photoShown);
    QSignalSpy failed(&pane, &PreviewPane::photoFailed);
    const QString big = folder.photo("big.jpg", QSize(1024, 768), Qt::red);
    pane.showPhoto(big);
    QVERIFY(shown.wait());
    // 1024 x 768 is scaled to the box's height: 1024 * 328 / 768 = 437.33, so 437 wide. It is
    // centred with (519 - 437) / 2 = 41 pixels on the left.
    QCOMPARE(pane.photoRect(), QRect(40 + 41, 40, 437, 328));
    // Decoded at the size it is shown.
    QVERIFY(pane.decodedSize().width() <= 437 * 2);
    const QString small = folder.photo("small.jpg", QSize(300, 200), Qt::red);
    pane.showPhoto(small);
    QVERIFY(shown.wait());
    // 300 x 200 fits, so it is not enlarged, only centred: (519 - 300) / 2 = 109 and (328 - 200) /
    // 2 = 64.
    QCOMPARE(pane.photoRect(), QRect(40 + 109, 40 + 64, 300, 200));

    // A file that is no picture is reported, and the pane says why in
    // place of a photo.
    QFile junk(folder.photoDir() + "junk.jpg");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    pane.showPhoto(junk.fileName());
    // The failure signal carries the path and a non-empty reason, and the pane's problem text
    // quotes both.
    QVERIFY(failed.wait());
    QCOMPARE(failed.last().at(0).toString(), junk.fileName());
    QVERIFY(!failed.last().at(1).toString().isEmpty());
    QVERIFY(!pane.hasPhoto());
    QCOMPARE(pane.problem(),
             "The photo \"" + junk.fileName() + "\" cannot be shown: " + failed.last().at(1).toString());
    // A failure emits no photoShown, so the count still covers only the two good photos.
    QCOMPARE(shown.size(), 2);
    pane.showPhoto(small);
    QVERIFY(shown.wait());
    // Showing a good photo again clears the problem text.
    QVERIFY(pane.problem().isEmpty());
}

void TestMainWindow::exifOrientationIsApplied()
{
    Maker m;
    // Stored 60 x 20: left half red, right half blue; shown turned a quarter
    // clockwise it is 20 x 60, red on top.
    QImage stored(60, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 30, 20, Qt::red);
    QFile f(m.folder.photoDir() + "phone.jpg");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(jpegWithOrientation(stored, 6));
    f.close();

    m.show();
    m.win.previewPane()->showPhoto(f.fileName());
    m.settle();
    // Orientation 6 swaps the reported size to 20 x 60.
    QCOMPARE(m.win.previewPane()->photoSize(), QSize(20, 60));
    const QRect r = m.win.previewPane()->photoRect();
    QVERIFY(r.height() > r.width());
    // Samples a fifth of the height in from the top and the bottom, away from the middle where red
    // meets blue.
    QVERIFY(near(pixelAt(m.win.previewPane(), QPoint(r.center().x(), r.top() + r.height() / 5)), Qt::red));
    QVERIFY(near(pixelAt(m.win.previewPane(), QPoint(r.center().x(), r.bottom() - r.height() / 5)), Qt::blue));
}

void TestMainWindow::newestPreviewWins()
{
    Maker m;
    m.show();
    QSignalSpy shown(m.win.previewPane(), &PreviewPane::photoShown);
    const QString first = m.folder.photo("first.jpg", QSize(3000, 2000), Qt::red);
    const QString second = m.folder.photo("second.jpg", QSize(2000, 3000), Qt::blue);
    // Clicked one after the other: the first answer, if it comes, is stale.
    m.win.previewPane()->showPhoto(first);
    m.win.previewPane()->showPhoto(second);
    m.settle();
    // Only the newer request is answered: one signal, for the portrait second photo.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.last().at(0).toString(), second);
    QCOMPARE(m.win.previewPane()->photoPath(), second);
    QCOMPARE(m.win.previewPane()->photoSize(), QSize(2000, 3000));
    // A cleared preview drops an answer still on its way.
    m.win.previewPane()->showPhoto(first);
    m.win.previewPane()->clearPhoto();
    m.settle();
    // No signal arrives after clearPhoto, and the pane stays empty.
    QCOMPARE(shown.size(), 1);
    QVERIFY(!m.win.previewPane()->hasPhoto());
}

void TestMainWindow::removeKeepsPreviewOfRemovedPhoto()
{
    Maker m;
    m.show();
    QStringList paths;
    for (const QString n : {"A", "B", "C"})
        paths << m.folder.photo(n + ".jpg", QSize(80, 60), Qt::green);
    m.parts.havePhotos(paths);
    QSignalSpy shown(m.win.previewPane(), &PreviewPane::photoShown);
    // Clicked as the user does: the list has focus and B is current.
    const QRect b = m.win.photoList()->visualRect(m.project.photos()->index(1, 0));
    QTest::mouseClick(m.win.photoList()->viewport(), Qt::LeftButton, {}, b.center());
    m.settle();
    QCOMPARE(m.win.selectedRow(), 1);
    QCOMPARE(m.win.previewPane()->photoPath(), paths[1]);

    // Removing the current row leaves nothing selected.
    m.actions.remove->trigger();
    m.settle();
    QCOMPARE(m.photos(), (QStringList{paths[0], paths[2]}));
    QCOMPARE(m.win.selectedRow(), -1);
    // The pane keeps the removed photo instead of moving to a neighbour.
    QCOMPARE(m.win.previewPane()->photoPath(), paths[1]);
    QCOMPARE(shown.size(), 1); // C was never decoded
}

void TestMainWindow::hostilePictures_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("reason");
    // Two rows are refused for their 30000 x 30000 size, progressive or baseline. Two are refused
    // for 3000 scans, even at 64 x 64 where the pixel count is small.
    QTest::newRow("30000 x 30000 progressive, 1.7 MB")
        << hostile::progressiveJpeg(30000, 30000, 1) << "the picture (30000 x 30000) is too large";
    QTest::newRow("30000 x 30000 baseline in one scan")
        << hostile::baselineJpeg(30000, 30000, 3) << "the picture (30000 x 30000) is too large";
    QTest::newRow("4096 x 4096 with 3000 scans")
        << hostile::progressiveJpeg(4096, 4096, 3000) << "the picture has too many scans";
    QTest::newRow("64 x 64 with 3000 scans")
        << hostile::progressiveJpeg(64, 64, 3000) << "the picture has too many scans";
}

void TestMainWindow::hostilePictures()
{
    // Refused before decoding, and the words say why.
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, reason);
    Maker m;
    m.show();
    m.settle();
    const QString good = m.folder.photo("good.jpg", QSize(80, 60), Qt::green);
    const QString bad = m.folder.photoDir() + "bad.jpg";
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
    }
    // As a photo: said like a damaged one, in the preview pane.
    m.win.previewPane()->showPhoto(good);
    m.settle();
    m.win.previewPane()->showPhoto(bad);
    m.settle();
    QVERIFY(!m.win.previewPane()->hasPhoto());
    // Only the start is fixed: the pane's lead-in followed by the reason.
    QVERIFY2(m.win.previewPane()->problem().startsWith("The photo \"" + bad + "\" cannot be shown: " + reason),
             qPrintable(m.win.previewPane()->problem()));
    // The pane reports the bad photo without any message box.
    QCOMPARE(m.prompts.messages.size(), 0);

    // As the background of a project being opened: the project opens, the
    // picture is reported, the shown background stays.
    const QImage before = m.win.previewPane()->backgroundImage();
    const QString project = m.folder.path() + "Projects/h.orv";
    {
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A minimal project file: one photo in ImageList, each entry ended by a comma, and the bad
        // picture as BgImageFile. Lines end in CR LF.
        f.write(("[Paths]\r\nImageList=" + good + ",\r\nBgImageFile=" + bad + "\r\n").toUtf8());
    }
    m.commands.openProject(project);
    QCOMPARE(m.photos(), QStringList{good});
    // The bad background is still recorded in the project, though it is not shown.
    QCOMPARE(m.project.background(), bad);
    m.settle();
    QCOMPARE(m.prompts.messages.size(), 1);
    QVERIFY2(m.prompts.messages[0].text.startsWith("The picture \"" + bad + "\" cannot be shown: " + reason),
             qPrintable(m.prompts.messages[0].text));
    QCOMPARE(m.win.previewPane()->backgroundImage(), before);

    // Chosen as the background: refused at once, with the same words.
    m.dialogs.backgrounds.enqueue(BackgroundChoice{bad, false});
    m.actions.setBackground->trigger();
    QCOMPARE(m.prompts.messages.size(), 2);
    QVERIFY2(m.prompts.messages[1].text.startsWith("The picture \"" + bad + "\" cannot be shown: " + reason),
             qPrintable(m.prompts.messages[1].text));
}

void TestMainWindow::missingPhotoIsGreyedUntilBack()
{
    // Opened while its drive is away: the photo is listed greyed with a
    // tool tip that says so, previews nothing, and once it is back,
    // selecting it shows it and takes the mark away.
    Maker m;
    m.show();
    m.settle();
    const QString good = m.folder.photo("good.jpg", QSize(80, 60), Qt::green);
    // Its folder usb/ does not exist yet, so the photo is missing when the project opens.
    const QString away = m.folder.path() + "usb/away.jpg";
    const QString project = m.folder.path() + "Projects/away.orv";
    {
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[Paths]\r\nImageList=" + good + "," + away + ",\r\n").toUtf8());
    }
    m.commands.openProject(project);
    QCOMPARE(m.photos(), (QStringList{good, away}));
    // Opening reports the missing photo once, naming its folder.
    QCOMPARE(m.prompts.messages.size(), 1);
    QVERIFY(m.prompts.messages[0].text.contains(m.folder.path() + "usb/"));
    const QAbstractItemModel* list = m.win.photoList()->model();
    // A missing row is painted with the palette's disabled text brush; a present row has no
    // foreground of its own.
    const QBrush grey = QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    QCOMPARE(list->data(list->index(1, 0), Qt::ForegroundRole).value<QBrush>(), grey);
    QVERIFY(!list->data(list->index(0, 0), Qt::ForegroundRole).isValid());
    QVERIFY(list->data(list->index(1, 0), Qt::ToolTipRole).toString().contains("This photo is missing"));

    m.select(0);
    m.settle();
    QCOMPARE(m.win.previewPane()->photoPath(), good);
    m.select(1);
    m.settle();
    QCOMPARE(m.win.previewPane()->photoPath(), QString()); // emptied, no message
    QCOMPARE(m.prompts.messages.size(), 1);

    QDir().mkpath(m.folder.path() + "usb");
    // Creates the photo in the now existing folder.
    ProgramFolder::picture(away, QSize(60, 40), Qt::red);
    // Selecting row 0 first makes selecting row 1 a change again, which checks the file afresh.
    m.select(0);
    m.select(1);
    m.settle();
    QCOMPARE(m.win.previewPane()->photoPath(), away);
    QVERIFY(!list->data(list->index(1, 0), Qt::ForegroundRole).isValid());
    const QString tip = list->data(list->index(1, 0), Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(away) && !tip.contains("missing"), qPrintable(tip));
    // The photo's return brings no message either.
    QCOMPARE(m.prompts.messages.size(), 1);
}

void TestMainWindow::bitmapKeyColourIsTransparent_data()
{
    // A BMP's magenta is drawn see-through, showing the background; a JPEG of the same picture
    // keeps it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("seeThrough");
    QTest::newRow("bmp") << "shape.bmp" << true;
    QTest::newRow("jpeg") << "shape.jpg" << false;
}

void TestMainWindow::bitmapKeyColourIsTransparent()
{
    QFETCH(QString, file);
    QFETCH(bool, seeThrough);
    Maker m;
    m.show();
    // Background solid blue; the photo magenta with a green middle.
    const QString bg = ProgramFolder::picture(m.folder.path() + "blue.jpg", QSize(32, 32), QColor(0, 0, 200));
    // false shows the background stretched, not tiled.
    m.win.previewPane()->showBackground(bg, false);
    m.settle();
    QImage shape(40, 30, QImage::Format_RGB32);
    shape.fill(Qt::magenta);
    QPainter(&shape).fillRect(10, 10, 20, 10, Qt::green);
    // Quality 100 keeps the JPEG's magenta close enough for near.
    QVERIFY(shape.save(m.folder.photoDir() + file, nullptr, 100));

    m.win.previewPane()->showPhoto(m.folder.photoDir() + file);
    m.settle();
    const QRect r = m.win.previewPane()->photoRect();
    // 40 x 30 fits the pane, so the photo is drawn at its own size.
    QCOMPARE(r.size(), QSize(40, 30));
    // Two pixels in from the corner, inside the magenta border.
    const QColor corner = pixelAt(m.win.previewPane(), r.topLeft() + QPoint(2, 2));
    QVERIFY2(near(corner, seeThrough ? QColor(0, 0, 200) : QColor(Qt::magenta)), qPrintable(corner.name()));
    QVERIFY(near(pixelAt(m.win.previewPane(), r.center()), Qt::green));
}

void TestMainWindow::tiledAndStretchedBackground()
{
    Maker m;
    m.show();
    // A 10 x 10 tile: red top-left quarter, white elsewhere.
    QImage tile(10, 10, QImage::Format_RGB32);
    tile.fill(Qt::white);
    QPainter(&tile).fillRect(0, 0, 5, 5, Qt::red);
    const QString tilePath = m.folder.path() + "tile.bmp";
    // BMP keeps the tile's colours exact, so pixels are compared without tolerance.
    QVERIFY(tile.save(tilePath));

    m.dialogs.backgrounds.enqueue(BackgroundChoice{tilePath, true});
    m.commands.chooseBackground();
    m.settle();
    QVERIFY(m.project.backgroundTiled());
    QImage shot = m.win.previewPane()->grab().toImage();
    // Tiles repeat every 10 pixels from the pane's top-left corner. Each point is (2, 2) within
    // its tile; for example, 102 mod 10 = 2 and 92 mod 10 = 2, inside the red 5 x 5 corner.
    for (const QPoint& p : {QPoint(2, 2), QPoint(12, 2), QPoint(52, 32), QPoint(102, 92)})
        QCOMPARE(shot.pixelColor(p), QColor(Qt::red));
    // Each of these points has an x or y of 7 within its tile, past the red quarter.
    for (const QPoint& p : {QPoint(7, 2), QPoint(17, 7), QPoint(2, 17)})
        QCOMPARE(shot.pixelColor(p), QColor(Qt::white));

    m.dialogs.backgrounds.enqueue(BackgroundChoice{tilePath, false});
    m.commands.chooseBackground();
    m.settle();
    shot = m.win.previewPane()->grab().toImage();
    const int w = shot.width(), h = shot.height();
    // Stretched over the pane, the red quarter fills the pane's top-left quarter. So (w/4, h/4) is
    // red and (3w/4, h/4) is white.
    QCOMPARE(shot.pixelColor(w / 4, h / 4), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(w * 3 / 4, h / 4), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(12, 2), QColor(Qt::red)); // no second tile
}

void TestMainWindow::recentFiles()
{
    Maker m;
    const QString a = m.folder.path() + "Projects/a.orv";
    const QString missing = m.folder.path() + "Projects/gone.orv";
    const QString c = m.folder.path() + "Projects/c.orv";
    for (const QString& p : {a, c}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A minimal project file that opening accepts.
        f.write("[Settings]\r\nPicDelay=3000\r\n");
    }
    // Added oldest first, the entries are listed newest first: c, missing, a.
    m.parts.settings.addRecentFile(a);
    m.parts.settings.addRecentFile(missing);
    m.parts.settings.addRecentFile(c);
    m.win.showRecentProjects();

    const QStringList expected{c, missing, a};
    // Eight recent slots exist; those past the list's length are hidden and disabled.
    for (int k = 0; k < 8; ++k) {
        QAction* mru = m.actions.recent[k];
        QCOMPARE(mru->isVisible(), k < 3);
        QCOMPARE(mru->isEnabled(), k < 3);
        if (k < 3)
            QCOMPARE(mru->text(), expected[k]);
    }

    m.actions.recent[1]->trigger(); // its file is gone: nothing, no message
    QVERIFY(m.project.file().isEmpty());
    QVERIFY(m.prompts.messages.isEmpty());

    m.actions.recent[2]->trigger();
    QCOMPARE(m.project.file(), a);
    QCOMPARE(m.win.projectPanel()->text(), "Project: " + a);
    QCOMPARE(m.parts.settings.lastFile(), a);
    // Opening moved it to the front of the list the menu shows.
    QCOMPARE(m.actions.recent[0]->text(), a);
}

void TestMainWindow::sizeText_data()
{
    // Megabytes are bytes / 1048576 to two decimals, with the locale's separators, followed by the
    // raw count without grouping. For example, 1500000000 / 1048576 = 1430.51.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("1 MB") << qint64(1048576) << us << "Project Size: 1.00 MB (1048576) Total Bytes";
    QTest::newRow("a full CD") << qint64(734003200) << us << "Project Size: 700.00 MB (734003200) Total Bytes";
    // 734003201 bytes still round to 700.00 MB.
    QTest::newRow("one byte over") << qint64(734003201) << us << "Project Size: 700.00 MB (734003201) Total Bytes";
    QTest::newRow("thousands") << qint64(1500000000) << us << "Project Size: 1,430.51 MB (1500000000) Total Bytes";
    QTest::newRow("German separators") << qint64(1500000000) << QLocale(QLocale::German, QLocale::Germany)
                                       << "Project Size: 1.430,51 MB (1500000000) Total Bytes";
    // 5000000000 is past 32 bits, so the count must stay 64-bit through formatting: 5000000000 /
    // 1048576 = 4768.37.
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << us << "Project Size: 4,768.37 MB (5000000000) Total Bytes";
}

void TestMainWindow::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(MainWindow::projectSizeText(bytes, locale), text);
}

void TestMainWindow::gauge_data()
{
    // The position is capped at the 734003200-byte capacity. At or under it the bar is green (0,
    // 128, 0); over it, red with one warning.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("position");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("warned");
    QTest::newRow("1 MB") << qint64(1048576) << 1048576 << QColor(0, 128, 0) << false;
    QTest::newRow("a full CD") << qint64(734003200) << 734003200 << QColor(0, 128, 0) << false;
    QTest::newRow("one byte over") << qint64(734003201) << 734003200 << QColor(255, 0, 0) << true;
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << 734003200 << QColor(255, 0, 0) << true;
}

void TestMainWindow::gauge()
{
    QFETCH(qint64, bytes);
    QFETCH(int, position);
    QFETCH(QColor, colour);
    QFETCH(bool, warned);
    Maker m;
    // The gauge is already red when the warning stands over it.
    QColor colourWhenWarned;
    // whileShown runs while a message is up and captures the bar's colour at that moment.
    m.prompts.whileShown = [&](const ShownMessage&) {
        colourWhenWarned = m.win.sizeGauge()->palette().color(QPalette::Highlight);
    };
    // A full count goes to the size counter, which updates the panel and the gauge.
    m.commands.sizeCount().report(bytes, ProjectSizeCount::Kind::Count);
    QCOMPARE(m.win.sizePanel()->text(), MainWindow::projectSizeText(bytes, QLocale()));
    QCOMPARE(m.win.sizeGauge()->value(), position);
    QCOMPARE(m.win.sizeGauge()->palette().color(QPalette::Highlight), colour);
    QCOMPARE(m.prompts.messages.size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(colourWhenWarned, QColor(255, 0, 0));
    // Back under the capacity, also by a refined count: green again.
    m.commands.sizeCount().report(1000, ProjectSizeCount::Kind::Refinement);
    QCOMPARE(m.win.sizeGauge()->palette().color(QPalette::Highlight), QColor(0, 128, 0));
    QCOMPARE(m.win.sizeGauge()->value(), 1000);
}

void TestMainWindow::gaugeFollowsDocument()
{
    Maker m;
    // A sparse file just over a CD: the document counts it, the window warns.
    QFile big(m.folder.photoDir() + "huge.jpg");
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize makes a file of 734003201 bytes, one over the capacity, without writing its data.
    QVERIFY(big.resize(734003201));
    big.close();
    m.prompts.files.enqueue({big.fileName()});
    m.actions.add->trigger();
    // The photo, and the few bytes of the web player's data a compile writes.
    const qint64 size = m.commands.sizeCount().bytes();
    QVERIFY(size > 734003201 && size < 734003201 + 1000);
    // The panel shows the raw byte count in parentheses.
    const QString shown = QString("(%1)").arg(size);
    QVERIFY(m.win.sizePanel()->text().contains(shown));
    QCOMPARE(m.win.sizeGauge()->palette().color(QPalette::Highlight), QColor(255, 0, 0));
    // The over-capacity warning carries the caption "Project Size".
    QCOMPARE(m.prompts.messages.last().caption, QString("Project Size"));

    // Removing keeps the display until the next recomputation.
    m.select(0);
    m.actions.remove->trigger();
    QVERIFY(m.win.sizePanel()->text().contains(shown));
    QCOMPARE(m.win.sizeGauge()->palette().color(QPalette::Highlight), QColor(255, 0, 0));
}

void TestMainWindow::closing_data()
{
    QTest::addColumn<MsgAnswer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel keeps it open") << MsgAnswer::Cancel << false;
    QTest::newRow("no closes without saving") << MsgAnswer::No << true;
}

void TestMainWindow::closing()
{
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, closes);
    Maker m;
    // Recorded beforehand, to show that adding photos leaves the last file alone.
    m.parts.settings.writeSetting("Settings", "LastFile", "/earlier/project.orv");
    m.win.show();
    QTRY_VERIFY(m.win.startedUp());
    QCoreApplication::processEvents(); // the start-up choice

    m.prompts.files.enqueue({m.folder.photo("A.jpg")});
    m.actions.add->trigger();
    QVERIFY(!m.project.isSaved());
    // Start-up messages are cleared, so only the save question is counted.
    m.prompts.messages.clear();
    m.prompts.answers.enqueue(answer);
    // close() asks once whether to save. Cancel makes it return false and keeps the window; No
    // returns true without saving.
    QCOMPARE(m.win.close(), closes);
    QCOMPARE(m.prompts.messages.size(), 1);
    QCOMPARE(m.prompts.messages[0].caption, QString("Save Project?"));
    QCOMPARE(m.win.isVisible(), !closes);
    // Adding photos never changes the last project file.
    QCOMPARE(m.parts.settings.readSetting("Settings", "LastFile", ""), QString("/earlier/project.orv"));
    if (closes) {
        // On closing, the window's placement is written under frmMain in the user-scope INI
        // settings opened here.
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Quillmont", "Orvella");
        QVERIFY(s.contains("frmMain/Width"));
    }
}

void TestMainWindow::settingsWriteFailureShownOncePerBurst()
{
    Maker m;
    m.win.show();
    QTRY_VERIFY(m.win.startedUp());
    QCoreApplication::processEvents(); // the start-up choice
    m.prompts.messages.clear();
    // The store's folder can't be made: a file is in the way.
    const QString folder = QFileInfo(m.folder.settings().file()).absolutePath();
    // With a plain file where the folder should be, every write to the store fails.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(m.win.close()); // writes the placement: four values
    // The four failed writes of one burst give a single error, naming the settings file.
    QCOMPARE(m.prompts.messages.size(), 1);
    QCOMPARE(m.prompts.messages[0].icon, MsgIcon::Error);
    QVERIFY(m.prompts.messages[0].text.contains("Orvella.ini"));
    // A later failure is a burst of its own.
    QCoreApplication::processEvents();
    m.parts.settings.writeSetting("Settings", "LastFile", "/x.orv");
    m.parts.settings.addRecentFile("/x.orv");
    QCOMPARE(m.prompts.messages.size(), 2);
}

void TestMainWindow::toolBarFitsAtMinimumWidth()
{
    // All thirteen buttons, as the running maker has them, in order and
    // with their captions, inside the tool bar at the window's minimum
    // width: no overflow arrow hides Help.
    Maker m;
    m.win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.win));
    m.win.resize(m.win.minimumSize());
    ShotFolder shots("tst_mainwindow");
    // On a failed check, the window is saved as a screenshot and kept. The guard runs when the
    // test function returns.
    auto keepShot = qScopeGuard([&] {
        if (QTest::currentTestFailed()) {
            qInfo("screenshot: %s", qPrintable(shots.save(m.win.grab().toImage(), "toolbar-760")));
            shots.keepIfFailed();
        }
    });
    // Waits until the resize has been applied before measuring.
    QTRY_COMPARE(m.win.width(), 760);
    QCoreApplication::processEvents();
    const QStringList expected = {"New Project", "Open",    "Save",       "Add Photos", "Background", "Set Sound",
                                  "CD Import",   "Compile", "Burn To CD", "Preview",    "Help"};
    QStringList captions;
    int lastRight = -1;
    int buttons = 0;
    for (QAction* a : m.win.mainToolBar()->actions()) {
        if (a->isSeparator())
            continue;
        auto* b = qobject_cast<QToolButton*>(m.win.mainToolBar()->widgetForAction(a));
        QVERIFY(b);
        ++buttons;
        captions << b->text();
        QVERIFY2(b->isVisible(), qPrintable(b->text()));
        // Each button starts right of the previous one's right edge, so none overlap, and it ends
        // inside the tool bar.
        QVERIFY2(b->geometry().left() > lastRight, qPrintable(b->text()));
        QVERIFY2(b->geometry().right() < m.win.mainToolBar()->width(), qPrintable(b->text()));
        // The caption's text width must fit the button, so no caption is cut.
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= b->width(), qPrintable(b->text()));
        lastRight = b->geometry().right();
    }
    QCOMPARE(buttons, 11);
    QCOMPARE(captions, expected);
    // The tool bar's overflow button, named qt_toolbar_ext_button, must stay hidden.
    for (QToolButton* ext : m.win.mainToolBar()->findChildren<QToolButton*>("qt_toolbar_ext_button"))
        QVERIFY(!ext->isVisible());
}

void TestMainWindow::statusPanelsDoNotOverlap_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("small") << qint64(1048576);
    QTest::newRow("over a CD") << qint64(1500000000);
    // 1 << 45 bytes is 2^25 = 33554432.00 MB, the widest text of the three.
    QTest::newRow("terabytes") << (qint64(1) << 45);
}

void TestMainWindow::statusPanelsDoNotOverlap()
{
    QFETCH(qint64, bytes);
    Maker m;
    m.win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.win));
    // At the minimum width the panels have the least room.
    m.win.resize(m.win.minimumSize());
    const QString project = "/home/someone/a rather long folder name/and another one/Summer holiday 2026.orv";
    m.win.showProjectFile(project);
    m.win.showProjectSize(bytes, ProjectSizeCount::overCapacity(bytes));
    QCoreApplication::processEvents();
    QLabel* size = m.win.sizePanel();
    QLabel* name = m.win.projectPanel();
    // The size panel is wide enough for its whole text and is at least 300 pixels.
    QVERIFY(size->width() >= size->fontMetrics().horizontalAdvance(size->text()));
    QVERIFY(size->width() >= 300);
    // It must end left of where the project panel begins.
    QVERIFY(size->geometry().right() < name->geometry().left());
    QCOMPARE(name->text(), "Project: " + project);
    // Both tool tips repeat the full text, so a cut-off name can still be read.
    QCOMPARE(name->toolTip(), "Project: " + project);
    QCOMPARE(size->toolTip(), size->text());
}

void TestMainWindow::startupChoice_data()
{
    // Each row gives whether the last project exists, the choice queued, whether that project ends
    // up open, and how often the wizard runs.
    QTest::addColumn<bool>("lastExists");
    QTest::addColumn<StartChoice>("choice");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("wizardRuns");
    QTest::newRow("open the last project") << true << StartChoice::OpenLast << true << 0;
    // With the last file missing, the start dialog is offered without it, and Blank is answered.
    QTest::newRow("last project missing") << false << StartChoice::Blank << false << 0;
    QTest::newRow("wizard") << true << StartChoice::Wizard << false << 1;
    QTest::newRow("blank") << true << StartChoice::Blank << false << 0;
}

void TestMainWindow::startupChoice()
{
    QFETCH(bool, lastExists);
    QFETCH(StartChoice, choice);
    QFETCH(bool, opened);
    QFETCH(int, wizardRuns);
    Maker m;
    const QString last = m.folder.path() + "Projects/last.orv";
    if (lastExists) {
        QFile f(last);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\r\nPicDelay=4000\r\n");
    }
    m.parts.settings.writeSetting("Settings", "LastFile", last);
    m.dialogs.starts.enqueue(choice);
    // One wizard answer is queued and taken only if the wizard runs. So 1 minus the queue's size
    // afterwards counts the runs, 0 or 1.
    m.dialogs.wizards.enqueue(std::nullopt); // taken when the wizard runs

    m.win.show();
    // The start-up choice comes after the window is shown, so it is waited for.
    QTRY_COMPARE(m.dialogs.startOfferedLast.size(), 1);
    QCOMPARE(m.dialogs.startOfferedLast[0], lastExists);
    QCOMPARE(m.project.file(), opened ? last : QString());
    QCOMPARE(1 - m.dialogs.wizards.size(), wizardRuns);

    // Only the first showing asks.
    m.win.hide();
    m.win.show();
    // A short wait gives a second ask the chance to appear.
    QTest::qWait(20);
    QCOMPARE(m.dialogs.startOfferedLast.size(), 1);
}

void TestMainWindow::backgroundDialogThroughDocument()
{
    Maker m;
    const QString pic = ProgramFolder::picture(m.folder.path() + "Backgrounds/sky.jpg", QSize(20, 20), Qt::cyan);
    // The file the dialog's Browse button will be given.
    m.prompts.files.enqueue({pic});
    QStringList shownIn;
    // Set before the command, so it acts inside the dialog's modal loop.
    whenShown<BackgroundDialog>([&](BackgroundDialog* d) {
        // A project without a background opens the dialog empty and stretched.
        QVERIFY(control<QLineEdit>(*d, "pictureEdit")->text().isEmpty());
        QVERIFY(control<QRadioButton>(*d, "stretchRadio")->isChecked());
        QVERIFY(control<QPushButton>(*d, "helpButton")->isHidden()); // no help here
        control<QPushButton>(*d, "browseButton")->click();
        control<QRadioButton>(*d, "tiledRadio")->setChecked(true);
        control<QPushButton>(*d, "okButton")->click();
    });
    m.actions.setBackground->trigger();
    QCOMPARE(m.project.background(), pic);
    QVERIFY(m.project.backgroundTiled());
    // Choosing a background changes the project.
    QVERIFY(!m.project.isSaved());
    // The file dialog starts in the program's backgrounds folder.
    QCOMPARE(m.prompts.dialogs.last().initialDir, m.parts.folders.backgrounds());

    // Cancel after choosing leaves the project as it was.
    const QString other = ProgramFolder::picture(m.folder.path() + "Backgrounds/other.jpg", QSize(20, 20), Qt::red);
    m.prompts.files.enqueue({other});
    whenShown<BackgroundDialog>([](BackgroundDialog* d) {
        control<QPushButton>(*d, "browseButton")->click();
        control<QPushButton>(*d, "cancelButton")->click();
    });
    m.actions.setBackground->trigger();
    QCOMPARE(m.project.background(), pic);
}

void TestMainWindow::timerDialogThroughDocument()
{
    Maker m;
    m.dialogs.delays.enqueue(4500); // then the real dialog
    m.commands.choosePhotoDelay();
    QCOMPARE(m.project.delay(), 4500);

    // Read inside the dialog, checked after it closes.
    int shown = 0;
    QString afterUp;
    bool focused = false;
    whenShown<PhotoDelayDialog>([&](PhotoDelayDialog* d) {
        auto* spin = control<QSpinBox>(*d, "delaySpin");
        shown = spin->value();
        QWidget* f = d->focusWidget();
        // Focus may sit on the spin box's inner line edit, so a child of it counts too.
        focused = f && (f == spin || spin->isAncestorOf(f));
        // One Up step takes 4500 to 5000.
        QTest::keyClick(spin, Qt::Key_Up);
        afterUp = spin->text();
        // Return accepts the dialog with the new value.
        QTest::keyClick(spin, Qt::Key_Return);
    });
    m.actions.photoDelay->trigger();
    QCOMPARE(shown, 4500);
    QVERIFY(focused);
    QCOMPARE(afterUp, QString("5000"));
    QCOMPARE(m.project.delay(), 5000);
}

void TestMainWindow::handedOverProjectOpensWhenTheMakerIsFree()
{
    // A project double-clicked while this maker runs: opened here, never
    // under a dialog waiting for its answer nor during a build, and after
    // the question whether to save the changed one.
    Maker m;
    m.show();
    const QString first = m.folder.path() + "Projects/first.orv", second = m.folder.path() + "Projects/second.orv";
    for (const QString& file : {first, second}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\r\nPicDelay=4000\r\n");
    }
    m.commands.openProject(first);
    QCOMPARE(m.project.file(), first);
    m.project.appendPhotos({m.folder.photo("a.jpg")});
    QVERIFY(!m.project.isSaved());
    ProjectOpenRequests requests(m.commands, m.album);

    QDialog question(&m.win);
    // A modal dialog open on the window keeps the hand-over waiting.
    question.setModal(true);
    question.show();
    requests.open(second);
    // 600 ms gives the request time to act; it must stay pending instead.
    QTest::qWait(600);
    QCOMPARE(m.project.file(), first);
    QVERIFY(m.prompts.messages.isEmpty());
    QVERIFY(requests.pending());

    // Free again: the save question; Cancel keeps the changed project.
    m.prompts.answers.enqueue(MsgAnswer::Cancel);
    // Closing the dialog frees the maker, and the request first asks whether to save the changed
    // project.
    question.close();
    QTRY_VERIFY(!requests.pending());
    QCOMPARE(m.prompts.messages.size(), 1);
    QCOMPARE(m.prompts.messages[0].caption, QString("Save Project?"));
    QCOMPARE(m.project.file(), first);
    QVERIFY(!m.project.isSaved());

    // While a build runs nothing changes; after it, No opens the other.
    m.commands.setLocked(true);
    requests.open(second);
    QTest::qWait(500);
    QCOMPARE(m.project.file(), first);
    m.prompts.answers.enqueue(MsgAnswer::No);
    // Unlocking lets the pending request run; No skips saving and opens the second project.
    m.commands.setLocked(false);
    QTRY_COMPARE(m.project.file(), second);
    QCOMPARE(m.prompts.messages.size(), 2);
    // The opened project becomes the last file.
    QCOMPARE(m.parts.settings.lastFile(), second);

    // A project that is not there says so, and the open one stays.
    requests.open(m.folder.path() + "Projects/gone.orv");
    // A missing file brings one more message and leaves the open project in place.
    QTRY_COMPARE(m.prompts.messages.size(), 3);
    QVERIFY2(m.prompts.messages[2].text.contains("there is no such file"), qPrintable(m.prompts.messages[2].text));
    QCOMPARE(m.project.file(), second);
}

void TestMainWindow::thumbnailsFillTheList()
{
    // Each row shows its photo, small beside its path or large above it;
    // the tool tip gives the photo's size. The size chosen is kept.
    Maker m;
    m.show();
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    QStringList paths;
    for (int i = 0; i < colours.size(); ++i)
        paths << m.folder.photo(QString("c%1.jpg").arg(i), QSize(400, 300), colours[i]);
    m.parts.havePhotos(paths);
    m.thumbnailsDone();
    PhotoListView* list = m.win.photoList();
    QVERIFY(!list->largeIcons());
    // Small 32 x 32 icons are the default.
    QCOMPARE(list->iconSize(), QSize(32, 32));
    for (int i = 0; i < colours.size(); ++i)
        QVERIFY2(near(iconColour(list, i), colours[i]), qPrintable(iconColour(list, i).name()));
    const QString tip = list->model()->index(1, 0).data(Qt::ToolTipRole).toString();
    // The tool tip is the path, a line break, the pixel size with a multiplication sign, and the
    // byte count with locale grouping.
    QVERIFY2(tip.startsWith(paths[1] + "\n") && tip.contains(QString::fromUtf8("400 \u00d7 300 pixels"))
                 && tip.contains(QString("(%1 bytes)").arg(QLocale().toString(QFileInfo(paths[1]).size()))),
             qPrintable(tip));
    QCOMPARE(list->model()->index(0, 0).data(Qt::DisplayRole).toString(), paths[0]); // the caption stays the path

    // Large, from the list's own menu; kept in the settings.
    QVERIFY(m.win.findChild<QMenu*>("listMenu")->actions().contains(m.actions.largeIcons));
    m.actions.largeIcons->trigger();
    QVERIFY(list->largeIcons());
    QVERIFY(m.actions.largeIcons->isChecked() && !m.actions.smallIcons->isChecked());
    // Large icons stand above the path, making each row at least 96 pixels high.
    QVERIFY(list->visualRect(list->model()->index(0, 0)).height() >= 96);
    m.thumbnailsDone();
    // A short wait lets the list repaint with the larger thumbnails.
    QTest::qWait(50);
    for (int i = 0; i < colours.size(); ++i) {
        // Only rows whose bottom lies inside the viewport are sampled.
        if (list->visualRect(list->model()->index(i, 0)).bottom() < list->viewport()->height())
            QVERIFY2(near(iconColour(list, i), colours[i]), qPrintable(iconColour(list, i).name()));
    }
    QVERIFY(m.parts.settings.largePhotoIcons());
    // A second window over the same parts reads the kept setting when it is created.
    MainWindow again(m.project, m.commands, m.album, m.parts.settings, m.parts.folders, m.prompts);
    QVERIFY(again.photoList()->largeIcons());
    QVERIFY(again.actions()->largeIcons->isChecked());
    m.actions.smallIcons->trigger();
    QVERIFY(!list->largeIcons() && !m.parts.settings.largePhotoIcons());
}

void TestMainWindow::unreadablePhotosAreMarked()
{
    // Found when they are added (the thumbnail pass reads every photo):
    // marked with their own icon and a tool tip that says why, kept in the
    // project, and no photo's preview.
    Maker m;
    m.show();
    const QString good = m.folder.photo("good.jpg", QSize(80, 60), Qt::green);
    const QString text = m.folder.photoDir() + "notes.jpg", empty = m.folder.photoDir() + "empty.heic";
    // A text file and an empty file, each with a picture's extension.
    for (const auto& [path, bytes] : {std::pair{text, QByteArray("not a picture\n")}, std::pair{empty, QByteArray()}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    m.prompts.files.enqueue({good, text, empty});
    m.actions.add->trigger();
    QCOMPARE(m.photos(), (QStringList{good, text, empty}));
    m.thumbnailsDone();
    const PhotoListModel* photos = m.project.photos();
    // Marks are set by the thumbnail pass as it reads each file, so they are waited for.
    QTRY_VERIFY(photos->isUnreadable(1) && photos->isUnreadable(2));
    QVERIFY(!photos->isUnreadable(0));
    const QString why = photos->index(2).data(Qt::ToolTipRole).toString();
    QVERIFY2(why.contains("cannot be shown") && why.contains("empty"), qPrintable(why));
    // The mark is an icon of its own, unlike the ordinary photo glyph.
    const QImage markIcon = photos->index(1).data(Qt::DecorationRole).value<QIcon>().pixmap(32).toImage();
    const QImage photoIcon = Artwork::icon(Artwork::Glyph::Photo).pixmap(32).toImage();
    QVERIFY(!markIcon.isNull() && markIcon != photoIcon);
    // Nothing opens a box: the pass marks, and a row clicked (again and
    // again) says why in the preview pane.
    m.settle();
    // Right after adding, the pane already reports the empty file.
    QVERIFY2(m.win.previewPane()->problem().contains("\"" + empty + "\" cannot be shown: the file is empty"),
             qPrintable(m.win.previewPane()->problem()));
    // Selecting rows in turn, back to row 1 twice, shows the right reason each time, and row 0
    // clears it.
    for (int row : {1, 0, 1, 2, 1}) {
        m.select(row);
        m.settle();
        const QString problem = m.win.previewPane()->problem();
        QCOMPARE(problem.isEmpty(), row == 0);
        QCOMPARE(m.win.previewPane()->hasPhoto(), row == 0);
        if (row != 0)
            QVERIFY2(problem.contains(QString("\"%1\" cannot be shown: ").arg(row == 1 ? text : empty)),
                     qPrintable(problem));
    }
    QCOMPARE(m.prompts.messages.size(), 0);
}

void TestMainWindow::notAFileRowSaysSo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder named .jpg") << "folder";
    QTest::newRow("a FIFO named .jpg") << "fifo";
}

void TestMainWindow::notAFileRowSaysSo()
{
    // A project naming a folder or FIFO as a photo: the row is one nothing
    // can show, "not a file" in its tool tip and in the pane when clicked,
    // never "missing", and no box.
    QFETCH(QString, kind);
    Maker m;
    m.show();
    m.settle();
    const QString good = m.folder.photo("good.jpg", QSize(80, 60), Qt::green);
    const QString odd = m.folder.photoDir() + "x.jpg";
    // A folder made by mkpath, or a FIFO made by mkfifo with owner read and write.
    if (kind == "folder")
        QVERIFY(QDir().mkpath(odd));
    else
        QVERIFY(::mkfifo(QFile::encodeName(odd).constData(), 0600) == 0);
    const QString project = m.folder.path() + "Projects/odd.orv";
    {
        QDir().mkpath(m.folder.path() + "Projects");
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[Paths]\r\nImageList=" + good + "," + odd + ",\r\n").toUtf8());
    }
    m.commands.openProject(project);
    QCOMPARE(m.photos(), (QStringList{good, odd}));
    const PhotoListModel* photos = m.project.photos();
    // Such an entry exists, so it is not missing, yet it counts as unreadable.
    QVERIFY(!photos->isMissing(1));
    QVERIFY(photos->isUnreadable(1));
    const QString tip = photos->index(1).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains("cannot be shown: it is not a file") && !tip.contains("missing"), qPrintable(tip));
    for (int row : {1, 0, 1}) {
        m.select(row);
        m.settle();
        QCOMPARE(m.win.previewPane()->problem().isEmpty(), row == 0);
    }
    // The loop ended on row 1, so the pane holds that row's reason.
    QCOMPARE(m.win.previewPane()->problem(), "The photo \"" + odd + "\" cannot be shown: it is not a file");
    m.thumbnailsDone();
    // The thumbnail pass keeps the row unreadable.
    QVERIFY(photos->isUnreadable(1));
    QCOMPARE(m.prompts.messages.size(), 0);
}

void TestMainWindow::dropFilesAndFolders()
{
    // Dropped from a file manager onto the upper half of the second row:
    // the files and the folder's photos (in name order) go in before it,
    // the first of them is shown, the project is changed and counted.
    Maker m;
    const QStringList abc = m.shownWith({"A", "B", "C"});
    m.win.showProjectSize(1234, false);
    const QString sizeText = m.win.sizePanel()->text();
    const QString x = m.folder.photo("X.jpg", QSize(60, 40), Qt::red);
    const QString folder = m.folder.path() + "Camera/";
    QDir().mkpath(folder);
    ProgramFolder::picture(folder + "IMG_10.jpg", QSize(30, 20), Qt::blue);
    ProgramFolder::picture(folder + "IMG_9.jpg", QSize(30, 20), Qt::blue);

    PhotoListView* list = m.win.photoList();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.jpg")});
    // A web URL is not a local file, so the list refuses it at the enter.
    QVERIFY(!dropOnList(list, web, second.topLeft() + QPoint(5, 2))); // nothing a file manager holds
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(x), QUrl::fromLocalFile(folder)});
    // Two pixels below the second row's top is its upper half, so the new photos go before B.
    QVERIFY(dropOnList(list, files, second.topLeft() + QPoint(5, 2)));
    m.settle();
    // The folder's photos come in number order, IMG_9 before IMG_10, though plain string order
    // would put "IMG_10" first, "1" sorting before "9".
    QCOMPARE(m.photos(), (QStringList{abc[0], x, folder + "IMG_9.jpg", folder + "IMG_10.jpg", abc[1], abc[2]}));
    QVERIFY(!m.project.isSaved());
    QVERIFY(m.win.sizePanel()->text() != sizeText);
    // The first inserted photo, X at row 1, is selected and shown.
    QCOMPARE(m.win.selectedRow(), 1);
    QCOMPARE(m.win.previewPane()->photoPath(), x);

    // Below the last row: at the end.
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(abc[0])});
    // Three pixels above the viewport's bottom, below the last row, so the photo is appended. The
    // same photo may appear twice, giving seven rows.
    QVERIFY(dropOnList(list, more, QPoint(5, list->viewport()->height() - 3)));
    QCOMPARE(m.photos().size(), 7);
    QCOMPARE(m.photos().last(), abc[0]);
}

void TestMainWindow::dragRowsToNewPlace()
{
    // Several rows dragged within the list land together where they are
    // dropped, stay selected, and the project is changed.
    Maker m;
    const QStringList p = m.shownWith({"A", "B", "C", "D"});
    PhotoListView* list = m.win.photoList();
    QItemSelectionModel* selection = list->selectionModel();
    selection->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    selection->select(list->model()->index(2, 0), QItemSelectionModel::Select);
    QCOMPARE(list->selectedRows(), (QList<int>{0, 2}));

    // What a drag of the selected rows carries.
    QMimeData rows;
    // Dragged rows travel as comma-separated row numbers under the list's own MIME type.
    rows.setData(PhotoListView::rowsMimeType(), "0,2");
    const QRect last = list->visualRect(list->model()->index(3, 0));
    QVERIFY(dropOnList(list, rows, QPoint(5, last.bottom() - 2))); // the lower half of D: after it
    // A and C leave their places and land after D in their old order: B, D, A, C.
    QCOMPARE(m.photos(), (QStringList{p[1], p[3], p[0], p[2]}));
    // The moved rows stay selected at their new places, rows 2 and 3.
    QCOMPARE(list->selectedRows(), (QList<int>{2, 3}));
    QVERIFY(!m.project.isSaved());

    // Dropped where they are: nothing changes.
    m.project.setSaved(true);
    rows.setData(PhotoListView::rowsMimeType(), "2,3");
    // Rows 2 and 3 dropped on the top of row 2 land where they already are.
    QVERIFY(dropOnList(list, rows, list->visualRect(list->model()->index(2, 0)).topLeft() + QPoint(5, 2)));
    QCOMPARE(m.photos(), (QStringList{p[1], p[3], p[0], p[2]}));
    QVERIFY(m.project.isSaved());
}

void TestMainWindow::deleteAndSelectAll()
{
    // Ctrl+A selects every photo; Delete removes the selected ones, as
    // Remove does.
    Maker m;
    const QStringList p = m.shownWith({"A", "B", "C", "D"});
    PhotoListView* list = m.win.photoList();
    // Key shortcuts reach the list only while it has focus.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->selectedRows(), (QList<int>{0, 1, 2, 3}));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    // Ctrl adds row 3 to row 1, which the plain click selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(list->model()->index(3, 0)).center());
    QCOMPARE(list->selectedRows(), (QList<int>{1, 3}));
    // Delete removes only the selected rows, B and D, and leaves no selection.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m.photos(), (QStringList{p[0], p[2]}));
    QVERIFY(!m.project.isSaved());
    QCOMPARE(list->selectedRows(), QList<int>());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
