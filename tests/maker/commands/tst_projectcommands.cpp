/*
 * Drives the maker's project commands end to end over a scratch program folder. A Fixture builds
 * MakerParts inside a QTemporaryDir, wired to scripted prompts, shell, dialogs and disc writer.
 * Each slot calls ProjectCommands, Project, ProjectFile or a helper, then checks the files
 * written, the signals caught by QSignalSpy and the messages and dialogs the scripted parts
 * recorded. Answers and file choices must be queued on the fixture before the command that asks
 * for them, because each command takes them in queue order. Most slots build a fresh Fixture, and
 * data-driven slots read their rows from the matching _data slot.
 */
#include <QSignalSpy>
#include <QtTest>

#include "FileSizeLimit.h"
#include "MakerFixture.h"
#include "Pictures.h"
#include "RawNameFile.h"
#include "album/AlbumPlan.h"
#include "album/AlbumSize.h"
#include "album/PhotoConverter.h"
#include "album/PreviewWriter.h"
#include "commands/BuildLock.h"
#include "project/NativePath.h"
#include "project/ProjectFile.h"

#include <sys/stat.h>

// The project and its commands over a temporary program folder, with
// scripted prompts, shell and dialogs, and a few photo files.
struct Fixture {
    // Declared before maker, so it is constructed before MakerParts and destroyed after it.
    PrivateSettings settings;
    // Every path the fixture makes lives under this folder, which is removed when the fixture is
    // destroyed. Members are destroyed in reverse order, so maker is gone before the folder goes.
    QTemporaryDir root;
    // Queues answers and file lists for the commands to take in order, and records each message
    // and dialog shown so the tests can read them back.
    ScriptedPrompts prompts;
    // Records the addresses opened and the programs started; openResult and startResult make those
    // calls report failure.
    ScriptedShell shell;
    // Holds queues for the background, sound and delay dialogs, where std::nullopt stands for a
    // cancelled dialog.
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    // Both paths end with a slash, so a file name can be appended directly, as in program +
    // "viewer".
    QString program, pics;
    // Held by pointer so that it can be built in the constructor body, after the program folder
    // and its files exist.
    std::unique_ptr<MakerParts> maker;
    // Points into maker and stays valid only while maker lives.
    Project* project = nullptr;
    ProjectCommands* commands = nullptr;

    Fixture()
    {
        // Both folders sit inside the temporary root and are created before anything is written
        // into them.
        program = root.filePath("app/");
        pics = root.filePath("P/");
        QDir().mkpath(program);
        QDir().mkpath(pics);
        // The four program files total 1000 + 200 + 50 + 30 = 1280 bytes. Every expected project
        // size below adds this 1280 to the photos and the web player's data.
        writeFile(program + "viewer", QByteArray(1000, 'v'));
        writeFile(program + "liborvsound.so", QByteArray(200, 'l'));
        writeFile(program + "libSDL2-2.0.so.0", QByteArray(50, 's'));
        writeFile(program + "viewer.exe", QByteArray(30, 'w'));
        // Built after the files above exist. startsBlankAndMakesWorkingFolders expects the
        // Imports, Projects and Backgrounds folders beside these files once it is built.
        maker = std::make_unique<MakerParts>(program, prompts, shell, dialogs, disc);
        project = &maker->project;
        commands = &maker->projectCommands;
    }
    static void writeFile(const QString& path, const QByteArray& data)
    {
        // Creates any missing parent folders, so callers can write nested paths such as
        // Sub/IMG_0.jpg in one step.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // Opening write-only truncates an existing file, so writing a project again replaces its
        // whole content.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A photo of that many bytes: a JPEG when its name says so.
    QString photo(const QString& name, int bytes = 1000)
    {
        const QString p = pics + name;
        // The suffix is checked without regard to case, so b.JPG also gets real JPEG bytes.
        const bool jpeg = name.endsWith(".jpg", Qt::CaseInsensitive) || name.endsWith(".jpeg", Qt::CaseInsensitive);
        // An existing file is left alone. A second call with the same name returns the path
        // without rewriting it, and any new bytes value is ignored.
        if (!QFile::exists(p))
            writeFile(p, jpeg ? Pictures::jpegOfSize(bytes) : QByteArray(bytes, 'p'));
        return p;
    }
    QString picture(const QString& name)
    {
        const QString p = root.filePath(name);
        // An 8 × 6 solid blue image. QImage::save picks the format from the suffix, so sky.png is
        // written as PNG.
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(p);
        return p;
    }
    // The photo list as MakerParts reports it; most checks compare against this.
    QStringList paths() const { return maker->photos(); }
    // The web player's data for the project as it stands: the compile
    // writes it, so the project size counts it.
    qint64 webDataBytes() const { return AlbumSize::webPlayerDataSize(project->snapshot()); }
    void addPhotos(const QStringList& files)
    {
        // The queued list answers the pictures dialog that addPhotos opens. An empty list stands
        // for a cancelled dialog.
        prompts.files.enqueue(files);
        commands->addPhotos();
    }
};

static QByteArray readAll(const QString& path)
{
    QFile f(path);
    // Returning a marker instead of empty bytes lets a comparison tell an absent file from an
    // empty one. querySaveChanges relies on this when the project was never saved.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class TestProjectCommands : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot. defaultBackground expects this application name as the caption of
    // its error message.
    void initTestCase() { QCoreApplication::setApplicationName("Orvella"); }
    void startsBlankAndMakesWorkingFolders();
    void fileDialogsAsDesigned();
    void addPhotos();
    void insertPhotos_data();
    void insertPhotos();
    void listCommandsMarkChanged();
    void savePromptText();
    void querySaveChanges_data();
    void querySaveChanges();
    void savedFileIsExact();
    void roundTripKeepsUnknownKeys();
    void valuesReadFromFile_data();
    void valuesReadFromFile();
    void missingPhotosAreKept_data();
    void missingPhotosAreKept();
    void missingPhotosAreToldOnce();
    void movedProjectKeepsFolderUntilSaved();
    void albumFolderNames_data();
    void albumFolderNames();
    void photosWithCommasSurvive();
    void staleExactListIsIgnored();
    void backgroundAndMusicWithLineBreaks();
    void badFilesOpenAsDefaults_data();
    void badFilesOpenAsDefaults();
    void openMissingDoesNothing();
    void oversizedProjectIsNotRead_data();
    void oversizedProjectIsNotRead();
    void failedSaveKeepsOldFile();
    void saveToMissingFolderReports();
    void neverSavedGoesThroughDialog();
    void openWithDialog();
    void backgroundSoundAndDelayChoices();
    void unreadableBackgroundIsRejected();
    void createProjectKeepsOpenPhotos();
    void failedWizardSaveLeavesProjectUnsaved();
    void commasMakeNoEmptyEntries();
    void nativePathsRoundTrip_data();
    void nativePathsRoundTrip();
    void nonUtf8NamesSurviveOpenAndSave_data();
    void nonUtf8NamesSurviveOpenAndSave();
    void nonUtf8NamesAtAddAndDrop();
    void droppedFilesAndFolders();
    void rowsMoveAsOneBlock_data();
    void rowsMoveAsOneBlock();
    void unreadablePhotosAreMarked();
    void exactListReadInOnePass();
    void overCapacityIsTold_data();
    void overCapacityIsTold();
    void whatABuildLocks_data();
    void whatABuildLocks();
    void defaultBackground_data();
    void defaultBackground();
    void regularFiles_data();
    void regularFiles();
    void projectSize();
    void hugeFilesDoNotWrap();
    void shellOpen();
    void shellOpenFailureGivesAddress();
    void previewFiles();
    void startPreview();
};

void TestProjectCommands::startsBlankAndMakesWorkingFolders()
{
    Fixture f;
    // MakerParts is expected to have created these three working folders inside the program
    // folder.
    for (const char* d : {"Imports", "Projects", "Backgrounds"})
        QVERIFY(QFileInfo(f.program + d).isDir());
    const WorkingFolders& folders = f.maker->folders;
    QCOMPARE(folders.programFolder(), f.program);
    QCOMPARE(folders.viewerProgram(), f.program + "viewer");
    QCOMPARE(folders.projects(), f.program + "Projects/");
    QCOMPARE(f.project->file(), QString());
    // 3000 is the delay a new project starts with. It is also the value that unreadable delays
    // fall back to in valuesReadFromFile and badFilesOpenAsDefaults.
    QCOMPARE(f.project->delay(), 3000);
    QVERIFY(f.project->isSaved());
    QCOMPARE(f.project->photos()->count(), 0);
    QVERIFY(f.commands->querySaveChanges()); // a blank project closes without a prompt
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestProjectCommands::fileDialogsAsDesigned()
{
    Fixture f;
    FileDialogs& d = f.maker->fileDialogs;
    // Every format the maker reads first (chosen when the dialog opens), then
    // the entries as they always were.
    const QString every = "All Supported Photos(*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.heic;*.heif;*.hif;*.avif;*.png;"
                          "*.webp;*.tif;*.tiff;*.gif)|*.jpg;*.jpeg;*.jpe;*.jfif;*.bmp;*.heic;*.heif;*.hif;*.avif;"
                          "*.png;*.webp;*.tif;*.tiff;*.gif|";
    // Filters use the form Label(patterns)|patterns|, with entries joined by bars. The trailing
    // bar on every lets the older entries follow it directly.
    QCOMPARE(d.pictures().filter,
             every
                 + QString("All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                           "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    // qtNameFilters turns each Label(patterns)|patterns pair into Qt's Label (p1 p2) form.
    // Semicolons become spaces and entries are joined by double semicolons, as the short case at
    // the end of this slot shows.
    QVERIFY(qtNameFilters(d.pictures().filter)
                .startsWith("All Supported Photos (*.jpg *.jpeg *.jpe *.jfif *.bmp "
                            "*.heic *.heif *.hif *.avif *.png *.webp *.tif *.tiff "
                            "*.gif);;All Images (*.jpg *.jpeg *.bmp);;"));
    // OpenMany lets the dialog return several files at once.
    QCOMPARE(d.pictures().kind, FileDialogSetup::OpenMany);
    QCOMPARE(d.saveProject().title, QString("Save As..."));
    QCOMPARE(d.saveProject().filter, QString("Orvella Project(*.orv)|*.orv"));
    QCOMPARE(d.saveProject().defaultSuffix, QString("orv"));
    QVERIFY(d.saveProject().confirmOverwrite);
    QCOMPARE(d.openProject().title, QString("Open Project..."));
    QCOMPARE(d.openProject().defaultSuffix, QString("orv"));
    QCOMPARE(d.music().filter, QString("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"));
    QCOMPARE(d.music().defaultSuffix, QString("wav"));
    QCOMPARE(d.wizardPhotos().filter, every
                                          + QString("All Photos(*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File "
                                                    "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg"));
    QCOMPARE(d.wizardPhotos().kind, FileDialogSetup::OpenMany);
    QCOMPARE(qtNameFilters(d.music().filter), QString("Wav Files (*.wav);;MP3 Files (*.mp3)"));
    // A two-pattern entry on its own: one space before the parenthesis, patterns separated by
    // single spaces.
    QCOMPARE(qtNameFilters("All Images(*.jpg;*.bmp)|*.jpg;*.bmp"), QString("All Images (*.jpg *.bmp)"));
}

void TestProjectCommands::addPhotos()
{
    Fixture f;
    QSignalSpy select(f.commands, &ProjectCommands::selectPhoto);
    QSignalSpy size(&f.commands->sizeCount(), &ProjectSizeCount::counted);

    // An empty answer is a cancelled dialog, so nothing is added and the project stays saved.
    f.addPhotos({}); // cancelled
    QCOMPARE(f.paths(), QStringList());
    QVERIFY(f.project->isSaved());

    const QString a = f.photo("a.jpg"), b = f.photo("b.JPG");
    // The answer holds a, a path that does not exist, b, and a again.
    f.addPhotos({a, f.pics + "gone.jpg", b, a});
    QCOMPARE(f.paths(), (QStringList{a, b, a})); // missing skipped, duplicates kept
    QCOMPARE(select.size(), 1);                  // the last photo is selected, and so shown
    QCOMPARE(select.last().at(0).toInt(), 2);
    QVERIFY(!f.project->isSaved());
    // Worked size: a, b and a again at 1000 bytes each make 3000, the program files add 1280, and
    // the web player's data comes on top.
    QCOMPARE(size.last().at(0).toLongLong(), qint64(3 * 1000 + 1000 + 200 + 50 + 30) + f.webDataBytes());
    // The dialog recorded last is the one set up by fileDialogs' pictures().
    QCOMPARE(f.prompts.dialogs.last().name, QString("pictures"));
}

void TestProjectCommands::insertPhotos_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");
    // There are five existing photos, 0 to 4. position is the row the new photos go before, and 5,
    // the row count, appends them.
    QTest::newRow("middle") << 2 << QStringList{"0", "1", "x", "y", "z", "2", "3", "4"};
    QTest::newRow("front") << 0 << QStringList{"x", "y", "z", "0", "1", "2", "3", "4"};
    QTest::newRow("end") << 5 << QStringList{"0", "1", "2", "3", "4", "x", "y", "z"};
}

void TestProjectCommands::insertPhotos()
{
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    Fixture f;
    QStringList old;
    for (int i = 0; i < 5; ++i)
        old << f.photo(QString::number(i));
    f.maker->havePhotos(old);
    QSignalSpy select(f.commands, &ProjectCommands::selectPhoto);

    // The missing path is dropped, and x, y and z keep their order.
    f.prompts.files.enqueue({f.photo("x"), f.pics + "missing", f.photo("y"), f.photo("z")});
    f.commands->insertPhotos(position);
    QStringList names;
    for (const QString& p : f.paths())
        names << QFileInfo(p).fileName();
    QCOMPARE(names, expected);
    QCOMPARE(select.size(), 1);
    // The first inserted photo is selected. With position 2, x lands on row 2.
    QCOMPARE(select.last().at(0).toInt(), position);
    QCOMPARE(f.paths().at(position), f.pics + "x");
    QVERIFY(!f.project->isSaved());
}

void TestProjectCommands::listCommandsMarkChanged()
{
    Fixture f;
    const QString a = f.photo("A"), b = f.photo("B"), c = f.photo("C");
    f.maker->havePhotos({a, b, c});
    QVERIFY(f.project->isSaved());
    QSignalSpy size(&f.commands->sizeCount(), &ProjectSizeCount::counted);

    // Row 0 cannot move up. The call returns false and leaves the saved flag as it was.
    QVERIFY(!f.project->movePhotoUp(0));
    QVERIFY(f.project->isSaved());
    // The list is A, B, C; moving row 0 down swaps A and B.
    QVERIFY(f.project->movePhotoDown(0));
    QCOMPARE(f.paths(), (QStringList{b, a, c}));
    QVERIFY(!f.project->isSaved());
    QVERIFY(!f.project->movePhotoDown(2));
    // Row 2 is C, and moving it up past A gives B, C, A.
    QVERIFY(f.project->movePhotoUp(2));
    QCOMPARE(f.paths(), (QStringList{b, c, a}));
    // Removes row 1, C, leaving B, A.
    f.project->removePhotos({1});
    QCOMPARE(f.paths(), (QStringList{b, a}));
    QCOMPARE(size.size(), 0); // removing and moving keep the shown size
}

void TestProjectCommands::savePromptText()
{
    // The comparison is exact, including the run of spaces before the CR LF, so any change to the
    // wording or spacing fails here.
    QCOMPARE(ProjectCommands::savePromptText(),
             QString("Changes in the current project have not been saved.                 \r\n"
                     "Would you like to save the project now?"));
}

void TestProjectCommands::querySaveChanges_data()
{
    // everSaved decides whether the project has a file before the prompt. If it has none, a Yes
    // goes through Save As, which dialogCancelled may cancel. result is the return value of
    // querySaveChanges, and written says whether the file on disk changed.
    QTest::addColumn<bool>("everSaved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("dialogCancelled");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes, saved before") << true << int(MsgAnswer::Yes) << false << true << true;
    QTest::newRow("yes, never saved, dialog ok") << false << int(MsgAnswer::Yes) << false << true << true;
    QTest::newRow("yes, never saved, dialog cancelled") << false << int(MsgAnswer::Yes) << true << false << false;
    QTest::newRow("no") << true << int(MsgAnswer::No) << false << true << false;
    QTest::newRow("cancel") << true << int(MsgAnswer::Cancel) << false << false << false;
}

void TestProjectCommands::querySaveChanges()
{
    QFETCH(bool, everSaved);
    QFETCH(int, answer);
    QFETCH(bool, dialogCancelled);
    QFETCH(bool, result);
    QFETCH(bool, written);
    Fixture f;
    const QString project = f.root.filePath("Summer.orv");
    // Saving first gives the project a file, so a later Yes writes straight to it without a
    // dialog.
    if (everSaved)
        QVERIFY(f.commands->saveTo(project));
    f.addPhotos({f.photo("a.jpg")});
    QVERIFY(!f.project->isSaved());
    // For a project never saved this is the missing marker, so any write makes the contents
    // differ.
    const QByteArray before = readAll(project);

    f.prompts.answers.enqueue(MsgAnswer(answer));
    // A file is queued only when the Save As dialog should be accepted. A cancelled dialog finds
    // the queue empty.
    if (!everSaved && !dialogCancelled)
        f.prompts.files.enqueue({project});
    QCOMPARE(f.commands->querySaveChanges(), result);

    const ShownMessage& m = f.prompts.messages.first();
    QCOMPARE(m.caption, QString("Save Project?"));
    QCOMPARE(m.text, ProjectCommands::savePromptText());
    QCOMPARE(m.icon, MsgIcon::Question);
    QCOMPARE(m.buttons, MsgButtons::YesNoCancel);
    // Only Yes followed by a successful save rewrites the file and leaves the project saved. No
    // returns true but writes nothing, so the project stays unsaved.
    QCOMPARE(readAll(project) != before, written);
    QCOMPARE(f.project->isSaved(), written);
}

void TestProjectCommands::savedFileIsExact()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.maker->havePhotos({a, b});
    const QString albums = f.root.filePath("Albums/");
    QDir().mkpath(albums);
    QSignalSpy file(f.project, &Project::changed);
    QSignalSpy recent(f.commands, &ProjectCommands::recentProjectsChanged);
    // Saving to Albums/Summer.orv makes Albums/Summer/ the album folder, with Images/ and Wavs/
    // beneath it, and all three go into [Paths].
    QVERIFY(f.commands->saveTo(albums + "Summer.orv"));

    // The exact layout: CR LF line ends, the Paths keys in this order, a comma after every image
    // including the last, and a blank line after each section.
    const QString expected = "[Paths]\r\n"
                             "Folder="
                             + albums
                             + "Summer/\r\n"
                               "Images="
                             + albums
                             + "Summer/Images/\r\n"
                               "Wavs="
                             + albums
                             + "Summer/Wavs/\r\n"
                               "ImageList="
                             + a + "," + b
                             + ",\r\n"
                               "WavFile=\r\n"
                               "BgImageFile=\r\n"
                               "\r\n"
                               "[Settings]\r\n"
                               "BgImgIsTiled=0\r\n"
                               "PicDelay=3000\r\n"
                               "\r\n";
    QCOMPARE(QString::fromUtf8(readAll(albums + "Summer.orv")), expected);
    QCOMPARE(f.project->albumFolder(), albums + "Summer/");
    QCOMPARE(f.project->photoFolder(), albums + "Summer/Images/");
    QCOMPARE(f.project->musicFolder(), albums + "Summer/Wavs/");
    QVERIFY(!QFileInfo::exists(albums + "Summer")); // saving creates no folder
    // changed carries flags for what changed; its last emission must include File.
    QVERIFY(file.last().at(0).value<Project::Changes>() & Project::File);
    QCOMPARE(f.project->file(), albums + "Summer.orv");
    QCOMPARE(recent.size(), 1);
    // A successful save records the file both as the last file and as the recent files entry.
    QCOMPARE(f.maker->settings.readSetting("Settings", "LastFile", ""), albums + "Summer.orv");
    QCOMPARE(f.maker->settings.readRecentFiles(), albums + "Summer.orv");

    // No photos: an empty ImageList, and an empty list when read back.
    Fixture g;
    // With no photos, the ImageList key is still written, with an empty value.
    QVERIFY(g.commands->saveTo(g.root.filePath("e.orv")));
    QVERIFY(readAll(g.root.filePath("e.orv")).contains("\r\nImageList=\r\n"));
    g.commands->openProject(g.root.filePath("e.orv"));
    QCOMPARE(g.paths(), QStringList());
}

void TestProjectCommands::roundTripKeepsUnknownKeys()
{
    Fixture f;
    const QString a = f.photo("a.jpg");
    const QString project = f.root.filePath("p.orv");
    // The file starts with a section the maker does not know and has a key of its own inside
    // [Paths].
    Fixture::writeFile(
        project, ("[Extra]\r\nmine=1\r\n[Paths]\r\nOwnKey=x\r\nImageList=" + a + ",\r\n[Settings]\r\nPicDelay=4500\r\n")
                     .toUtf8());
    f.commands->openProject(project);
    QCOMPARE(f.paths(), QStringList{a});
    QCOMPARE(f.project->delay(), 4500);
    QVERIFY(f.commands->save());
    const QString text = QString::fromUtf8(readAll(project));
    // The unknown section keeps its place and gains a blank line after it. In [Paths], OwnKey and
    // ImageList stay in their order, and the keys the file lacked, starting with Folder, are
    // appended after them.
    QVERIFY(text.startsWith("[Extra]\r\nmine=1\r\n\r\n[Paths]\r\nOwnKey=x\r\nImageList=" + a + ",\r\nFolder="));
    // In [Settings], the PicDelay already present stays first and the missing BgImgIsTiled is
    // added after it.
    QVERIFY(text.contains("[Settings]\r\nPicDelay=4500\r\nBgImgIsTiled=0\r\n"));
}

void TestProjectCommands::valuesReadFromFile_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("tiled");
    // A value that is not a number falls back to 3000. 0x1388 is read as hexadecimal, 5000. 0 is
    // kept as written and is not clamped.
    QTest::newRow("abc") << "PicDelay=abc" << 3000 << false;
    QTest::newRow("hex") << "PicDelay=0x1388" << 5000 << false;
    QTest::newRow("out of range kept") << "PicDelay=0" << 0 << false;
    // BgImgIsTiled is true for a nonzero number such as 2 and false for text such as yes.
    QTest::newRow("tiled 2") << "BgImgIsTiled=2" << 3000 << true;
    QTest::newRow("tiled yes") << "BgImgIsTiled=yes" << 3000 << false;
    // Key names match without regard to case, and spaces around the equals sign are ignored.
    QTest::newRow("lower case keys") << "picdelay = 7000\r\nbgimgistiled=1" << 7000 << true;
}

void TestProjectCommands::valuesReadFromFile()
{
    QFETCH(QString, settings);
    QFETCH(int, delay);
    QFETCH(bool, tiled);
    Fixture f;
    const QString project = f.root.filePath("v.orv");
    Fixture::writeFile(project, ("[Settings]\r\n" + settings + "\r\n").toUtf8());
    f.commands->openProject(project);
    QCOMPARE(f.project->delay(), delay);
    QCOMPARE(f.project->backgroundTiled(), tiled);
    // Reading values never marks the project changed, whatever was read.
    QVERIFY(f.project->isSaved());
}

void TestProjectCommands::missingPhotosAreKept_data()
{
    // What stands at the photo's path when the project opens.
    QTest::addColumn<QString>("kind");
    // Only the first row counts as missing. The pipe and the folder exist but are no regular file,
    // so those rows are marked unreadable.
    QTest::newRow("no file (drive unplugged)") << "none";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder named .jpg") << "folder";
}

void TestProjectCommands::missingPhotosAreKept()
{
    // A photo that is not there at open stays in the list, marked, is said
    // once, counts nothing, is saved back as it was, and the compile names
    // it instead of making an album that stops at it. Back again, it is a
    // photo like any other. A folder or FIFO of its name is no file: the
    // row is marked as one nothing can show, and every place says "it is
    // not a file".
    QFETCH(QString, kind);
    const bool missing = kind == "none";
    Fixture f;
    const QString a = f.photo("a.jpg"), lost = f.root.filePath("Drive/Holiday/gone.jpg");
    QDir().mkpath(f.root.filePath("Drive/Holiday"));
    // mkfifo puts a named pipe at the photo's path: something exists there, but it is no regular
    // file.
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(lost).constData(), 0600) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(lost));
    const QString project = f.root.filePath("m.orv");
    // The list has an empty entry between two commas, and it names a background and a music file
    // that do not exist.
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + a + "," + lost + ",," + a
                                 + ",\r\nBgImageFile=/nowhere/bg.jpg\r\nWavFile=/nowhere/s.wav\r\n")
                                    .toUtf8());
    f.commands->openProject(project);
    // The empty entry is dropped, while both copies of a and the lost path remain in order.
    QCOMPARE(f.paths(), (QStringList{a, lost, a}));
    const PhotoListModel* photos = f.project->photos();
    QCOMPARE((QList<bool>{photos->isMissing(0), photos->isMissing(1), photos->isMissing(2)}),
             (QList<bool>{false, missing, false}));
    // A pipe or a folder is marked unreadable, and a plain absence is marked missing; each row
    // gets exactly one of the two marks.
    QCOMPARE(photos->isUnreadable(1), !missing);
    const QString tip = photos->data(photos->index(1), Qt::ToolTipRole).toString();
    QVERIFY2(missing ? tip.contains("missing") : tip.contains("cannot be shown: it is not a file"), qPrintable(tip));
    QVERIFY2(missing || !tip.contains("missing"), qPrintable(tip));
    QVERIFY(f.project->isSaved());
    // A background path that does not exist is still kept as written.
    QCOMPARE(f.project->background(), QString("/nowhere/bg.jpg"));
    QCOMPARE(f.prompts.messages.size(), missing ? 1 : 0);
    if (missing) {
        const ShownMessage said = f.prompts.messages.first();
        QCOMPARE(said.icon, MsgIcon::Warning);
        // The warning gives the count of missing photos and the folder they were in.
        QVERIFY2(said.text.startsWith("1 photo of this project is missing")
                     && said.text.contains(f.root.filePath("Drive/Holiday/")),
                 qPrintable(said.text));
    }
    // Worked size: two rows of a at 1000 bytes make 2000, the program files add 1280, and the lost
    // row adds 0.
    QCOMPARE(f.commands->sizeCount().bytes(),
             qint64(2 * 1000 + 1000 + 200 + 50 + 30) + f.webDataBytes()); // the missing one counts nothing

    // Saved back unchanged.
    QVERIFY(f.commands->save());
    const QByteArray text = readAll(project);
    // The empty entry dropped at open is not written back, while the lost path stays in its place.
    QVERIFY(text.contains(("ImageList=" + a + "," + lost + "," + a + ",\r\n").toUtf8()));
    QVERIFY(text.contains("BgImageFile=/nowhere/bg.jpg\r\n"));
    QCOMPARE(f.prompts.messages.size(), missing ? 1 : 0); // said once

    // The preview plays what is there; the compile names what is not.
    f.maker->albumCommands.preview();
    // templist.txt lists the photos that can be played, one per line with CR LF, and skips the
    // lost one.
    QCOMPARE(readAll(f.program + "templist.txt"), (a + "\r\n" + a + "\r\n").toUtf8());
    f.prompts.messages.clear();
    // The compile stops with a single message naming the path and the reason. It writes no image
    // list into m/, the album folder of m.orv.
    f.maker->albumCommands.compile();
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages.first().caption, QString("Compile Failed"));
    const QString why = missing ? "the file is missing" : "it is not a file";
    QVERIFY2(f.prompts.messages.first().text.contains("\"" + lost + "\" cannot be read: " + why),
             qPrintable(f.prompts.messages.first().text));
    QVERIFY(!QFileInfo::exists(f.root.filePath("m/imglist.txt")));

    // The drive comes back: selecting the photo finds it, the next count
    // counts it.
    if (kind == "fifo")
        QVERIFY(QFile::remove(lost));
    else if (kind == "folder")
        QVERIFY(QDir(lost).removeRecursively());
    // A real 700-byte JPEG now stands at the lost path, after any pipe or folder there was
    // removed.
    Fixture::writeFile(lost, Pictures::jpegOfSize(700));
    // Until the row is checked again, it keeps the state found at open.
    QCOMPARE(photos->isMissing(1), missing);
    // checkPhoto looks at row 1 again and clears both marks now that a file is there, and the
    // tooltip becomes just the path.
    QVERIFY(f.commands->checkPhoto(1));
    QVERIFY(!photos->isUnreadable(1));
    QVERIFY(!photos->isMissing(1));
    QCOMPARE(photos->data(photos->index(1), Qt::ToolTipRole).toString(), lost);
    f.commands->updateProjectSize();
    // Worked size: 2 × 1000 for a plus 700 for the returned photo make 2700, with 1280 more for
    // the program files.
    QCOMPARE(f.commands->sizeCount().bytes(), qint64(2700 + 1000 + 200 + 50 + 30) + f.webDataBytes());
    QFile::remove(lost);
    // With the file removed again, the next count finds it gone and marks the row missing.
    f.commands->updateProjectSize();
    QVERIFY(photos->isMissing(1));

    // Add Photos of a file that is not there still adds nothing.
    f.addPhotos({lost});
    // Adding a path that names no file adds no row, even when the same path is already in the
    // list.
    QCOMPARE(f.paths(), (QStringList{a, lost, a}));
}

void TestProjectCommands::missingPhotosAreToldOnce()
{
    // Five rows missing in four folders: one message, the count, the first
    // three folders in list order and how many more.
    Fixture f;
    const QString a = f.photo("a.jpg");
    const QString gone = f.root.filePath("usb/");
    // One row is present and six are missing, with one/1.jpg listed twice, spread over four
    // folders: one, two, three and four.
    const QStringList listed{
        gone + "one/1.jpg", a, gone + "two/2.jpg", gone + "one/1b.jpg", gone + "three/3.jpg", gone + "four/4.jpg",
        gone + "one/1.jpg"};
    const QString project = f.root.filePath("t.orv");
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + listed.join(",") + ",\r\n").toUtf8());
    f.commands->openProject(project);
    QCOMPARE(f.paths(), listed);
    // Rows are counted, not distinct files, so the repeated one/1.jpg counts twice, giving 6.
    QCOMPARE(f.project->photos()->missingCount(), 6);
    QCOMPARE(f.prompts.messages.size(), 1);
    const QString text = f.prompts.messages.first().text;
    // Each folder is named once, in list order: one, two and three are listed, and four is summed
    // up as 1 more folder.
    QVERIFY2(text.startsWith("6 photos of this project are missing. They were in:\r\n" + gone + "one/\r\n" + gone
                             + "two/\r\n" + gone + "three/\r\nand 1 more folder\r\n"),
             qPrintable(text));
}

void TestProjectCommands::movedProjectKeepsFolderUntilSaved()
{
    Fixture f;
    QVERIFY(f.commands->saveTo(f.root.filePath("old.orv")));
    QDir().mkpath(f.root.filePath("moved"));
    QVERIFY(QFile::rename(f.root.filePath("old.orv"), f.root.filePath("moved/old.orv")));
    f.commands->openProject(f.root.filePath("moved/old.orv"));
    // After the move, the album folder is still the one stored in the file, next to the old
    // location, while folder() follows the file to its new place.
    QCOMPARE(f.project->albumFolder(), f.root.filePath("old/"));
    QCOMPARE(f.project->folder(), f.root.filePath("moved/"));
    // Saving recomputes the album folder from where the file now is.
    QVERIFY(f.commands->save());
    QCOMPARE(f.project->albumFolder(), f.root.filePath("moved/old/"));
    QCOMPARE(f.project->photoFolder(), f.root.filePath("moved/old/Images/"));
}

void TestProjectCommands::albumFolderNames_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("albumFolder");
    // The album folder is the project path without its last four characters, whatever the
    // extension, so trip.jpeg becomes trip. and not trip.
    QTest::newRow("orv") << "/a/Summer.orv"
                         << "/a/Summer/";
    QTest::newRow("other extension loses four") << "/a/trip.jpeg"
                                                << "/a/trip./";
    QTest::newRow("five characters") << "/a/x.orv"
                                     << "/a/x/";
    // When removing four characters leaves an empty name, the full file name plus a space and
    // Album is used. The same happens for . or .., which would name the project's own folder or
    // its parent.
    QTest::newRow("four characters") << "/a/.orv"
                                     << "/a/.orv Album/";
    QTest::newRow("three characters") << "/a/a.b"
                                      << "/a/a.b Album/";
    QTest::newRow("would be the same folder") << "/a/..orv"
                                              << "/a/..orv Album/";
    QTest::newRow("would be the parent") << "/a/...orv"
                                         << "/a/...orv Album/";
}

void TestProjectCommands::albumFolderNames()
{
    QFETCH(QString, project);
    QFETCH(QString, albumFolder);
    QCOMPARE(ProjectFile::albumFolderFor(project), albumFolder);
}

void TestProjectCommands::photosWithCommasSurvive()
{
    Fixture f;
    // A comma inside a name cannot be told apart from a separator in ImageList, nor can leading
    // and trailing spaces be trusted. Reading the names back exactly checks that the save kept
    // them some other way.
    const QString comma = f.photo("Summer, beach.jpg");
    const QString plain = f.photo("a.jpg");
    const QString blank = f.photo(" lead and trail ");
    // The list mixes a plain name, a name with a comma, and one with leading and trailing spaces.
    f.maker->havePhotos({plain, comma, blank});
    const QString project = f.root.filePath("c.orv");
    QVERIFY(f.commands->saveTo(project));
    // The one-line list keeps its form for any reader of it.
    QVERIFY(readAll(project).contains(("ImageList=" + plain + "," + comma + "," + blank + ",\r\n").toUtf8()));

    Fixture g;
    g.commands->openProject(project);
    QCOMPARE(g.paths(), (QStringList{plain, comma, blank}));

    // Once no such photo is left, the file is in its plain form again.
    g.project->removePhotos({1, 2});
    // Rows 1 and 2 held the comma and blank names. With only a.jpg left, the saved file has no
    // [PhotoList] section.
    QVERIFY(g.commands->save());
    QVERIFY(!readAll(project).contains("[PhotoList]"));
}

void TestProjectCommands::staleExactListIsIgnored()
{
    // Someone edited ImageList by hand: the exact list no longer matches it
    // and ImageList is read as it stands.
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    const QString project = f.root.filePath("s.orv");
    // ImageList names b, while the exact list, Count=1 with a percent-encoded, names a. The two
    // disagree, so only ImageList counts.
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + b
                                 + ",\r\n[PhotoList]\r\nCount=1\r\nPhoto0=" + QUrl::toPercentEncoding(a) + "\r\n")
                                    .toUtf8());
    f.commands->openProject(project);
    QCOMPARE(f.paths(), QStringList{b});
}

void TestProjectCommands::backgroundAndMusicWithLineBreaks()
{
    // A line break in the background's or the music's name would end its
    // line: the line holds "?" there, as ImageList does, and the exact path
    // stands beside it, taken while the line still says the same.
    Fixture f;
    // Both names hold line breaks, and the music name also has leading and trailing spaces.
    const QString background = f.photo("back\nground.jpg"), music = f.pics + " mu\r\nsic.wav ";
    Fixture::writeFile(music, "RIFF");
    f.project->setBackground(background, false);
    f.project->setMusic(music);
    const QString project = f.root.filePath("lines.orv");
    QVERIFY(f.commands->saveTo(project));
    const QByteArray saved = readAll(project);
    // The newline in the background name is written as ?, and an [ExactPaths] section is added
    // beside the [Paths] line.
    QVERIFY2(saved.contains("\r\nBgImageFile=" + QFile::encodeName(f.pics) + "back?ground.jpg\r\n")
                 && saved.contains("[ExactPaths]"),
             saved.constData());
    Fixture g;
    g.commands->openProject(project);
    QCOMPARE(g.project->background(), background);
    QCOMPARE(g.project->music(), music);

    // Edited by hand since: the line as it stands.
    Fixture::writeFile(project, QByteArray(saved).replace("back?ground.jpg", "other.jpg"));
    Fixture h;
    h.commands->openProject(project);
    // After the hand edit, the background line no longer matches its exact path, so the line is
    // read as it stands. The music line still matches, so its exact path is kept.
    QCOMPARE(h.project->background(), f.pics + "other.jpg");
    QCOMPARE(h.project->music(), music);
    // Plain names again: the plain file again.
    h.project->setBackground(f.photo("plain.jpg"), false);
    // Clearing the music and choosing a plain background leaves no name with a line break.
    h.project->setMusic(QString());
    QVERIFY(h.commands->save());
    // With no name needing it, the save writes no [ExactPaths] section.
    QVERIFY(!readAll(project).contains("[ExactPaths]"));
}

void TestProjectCommands::badFilesOpenAsDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("delay");
    QByteArray garbage;
    // 100000 bytes from a fixed arithmetic formula, so every run sees the same noise.
    for (int i = 0; i < 100000; ++i)
        garbage.append(char((i * 2654435761u) >> 13));
    QTest::newRow("binary garbage") << garbage << 3000;
    // A real 16 × 16 JPEG: a binary file that is not text.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    QTest::newRow("a JPEG") << jpeg << 3000;
    // One 50 MiB line made of commas only.
    QTest::newRow("50 MB single line") << QByteArray(50 * 1024 * 1024, ',') << 3000;
    // A 50 MiB ImageList value. The section after it must still be read, which gives a delay of
    // 4000.
    QTest::newRow("50 MB line in a key") << QByteArray("[Paths]\r\nImageList=") + QByteArray(50 * 1024 * 1024, 'a')
                                                + "\r\n[Settings]\r\nPicDelay=4000"
                                         << 4000;
    // Bytes that are no valid UTF-8, both in a value and in a path.
    QTest::newRow("invalid bytes") << QByteArray(
        "[Settings]\r\nPicDelay=\xff\xfe\r\n[Paths]\r\nImageList=\xc3\x28,\r\n")
                                   << 3000;
    // Lines ended by CR alone are still split, so 6000 is read.
    QTest::newRow("CR-only line ends") << QByteArray("[Settings]\rPicDelay=6000\rBgImgIsTiled=1\r") << 6000;
    QTest::newRow("empty") << QByteArray() << 3000;
}

void TestProjectCommands::badFilesOpenAsDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, delay);
    Fixture f;
    const QString project = f.root.filePath("bad.orv");
    Fixture::writeFile(project, content);
    f.commands->openProject(project);
    // Every bad file still becomes the open project and the last file, with default values
    // wherever nothing could be read.
    QCOMPARE(f.project->file(), project);
    QCOMPARE(f.project->delay(), delay);
    QCOMPARE(f.paths(), QStringList());
    QVERIFY(f.project->isSaved());
    QCOMPARE(f.maker->settings.readSetting("Settings", "LastFile", ""), project);
    QVERIFY(f.commands->save()); // and it can be saved again
}

void TestProjectCommands::openMissingDoesNothing()
{
    Fixture f;
    QSignalSpy file(f.project, &Project::changed);
    f.commands->openProject(f.root.filePath("nothing.orv"));
    // Neither path is taken: there is no message and no changed signal, and the project keeps its
    // empty file name.
    f.commands->openProject(f.root.path()); // a folder is not a project file
    QCOMPARE(f.project->file(), QString());
    QCOMPARE(file.size(), 0);
    QVERIFY(f.prompts.messages.isEmpty());
}

// Bytes this process has read through system calls so far.
static qint64 bytesReadSoFar()
{
    // rchar in /proc/self/io counts the bytes this process has read through read-like system
    // calls. Where the file cannot be opened, -1 is returned and the caller's check fails.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The value follows the six characters of the rchar: label.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

void TestProjectCommands::oversizedProjectIsNotRead_data()
{
    QTest::addColumn<qint64>("size");
    // A sparse 1 GiB file, and a file one byte larger than ProjectFile::kLargestFile.
    QTest::newRow("sparse 1 GB") << (qint64(1) << 30);
    QTest::newRow("one byte too many") << ProjectFile::kLargestFile + 1;
}

void TestProjectCommands::oversizedProjectIsNotRead()
{
    // Opened as the opener's "Open last" opens it: refused with a message
    // before a byte of it is read, and the open project stays as it was.
    QFETCH(qint64, size);
    Fixture f;
    const QString a = f.photo("a.jpg");
    const QString open = f.root.filePath("open.orv");
    Fixture::writeFile(open, ("[Paths]\r\nImageList=" + a + ",\r\n").toUtf8());
    f.commands->openProject(open);
    const QString huge = f.root.filePath("huge.orv");
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size)); // a hole: no disk space taken
    }
    QSignalSpy changed(f.project, &Project::changed);
    const qint64 readBefore = bytesReadSoFar();
    QVERIFY(readBefore >= 0);
    // openProjectAfterPrompt is used because the open project is saved, so no save prompt comes
    // first.
    f.commands->openProjectAfterPrompt(huge);
    // Less than 1 MiB read during the open shows that the file's content was not read.
    QVERIFY2(bytesReadSoFar() - readBefore < (1 << 20), qPrintable(QString::number(bytesReadSoFar() - readBefore)));
    QCOMPARE(f.prompts.messages.size(), 1);
    const QString text = f.prompts.messages.first().text;
    // The message names the refused file and the 64 MB limit.
    QVERIFY2(text.contains(huge) && text.contains("64 MB at most"), qPrintable(text));
    QCOMPARE(f.project->file(), open);
    QCOMPARE(f.paths(), QStringList{a});
    QVERIFY(f.project->isSaved());
    QCOMPARE(changed.size(), 0);
    // The last file setting still points at the project that stayed open.
    QCOMPARE(f.maker->settings.readSetting("Settings", "LastFile", ""), open);
}

void TestProjectCommands::failedSaveKeepsOldFile()
{
    Fixture f;
    const QString project = f.root.filePath("keep.orv");
    f.maker->havePhotos({f.photo("a.jpg")});
    QVERIFY(f.commands->saveTo(project));
    const QByteArray good = readAll(project);

    QStringList many;
    // Two hundred long names make the new file far larger than the old one plus 100 bytes.
    for (int i = 0; i < 200; ++i)
        many << f.photo(QString("photo-with-a-long-name-%1.jpg").arg(i));
    f.maker->havePhotos(many);
    // Removing a row marks the project changed, so save has something to write.
    f.project->removePhotos({0}); // changed
    QSignalSpy recent(f.commands, &ProjectCommands::recentProjectsChanged);
    {
        // FileSizeLimit is held only inside this block. With it in place, the larger save must
        // fail.
        FileSizeLimit full(qint64(good.size()) + 100);
        QVERIFY(!f.commands->save());
    }
    // The old file is unchanged byte for byte, the project stays unsaved and the recent list is
    // untouched.
    QCOMPARE(readAll(project), good);
    QVERIFY(!f.project->isSaved());
    QCOMPARE(recent.size(), 0);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages.first().icon, MsgIcon::Error);
    QVERIFY(f.prompts.messages.first().text.contains(project));
    // No other file whose name starts with keep.orv is left beside it.
    QCOMPARE(QDir(f.root.path()).entryList({"keep.orv*"}, QDir::Files), QStringList{"keep.orv"});

    // Closing now asks, and a failed save keeps the program open.
    f.prompts.answers.enqueue(MsgAnswer::Yes);
    // This limit lasts until the end of the slot. The Yes to the save prompt therefore leads to a
    // failing save, and querySaveChanges returns false.
    FileSizeLimit full(qint64(good.size()) + 100);
    QVERIFY(!f.commands->querySaveChanges());
}

void TestProjectCommands::saveToMissingFolderReports()
{
    Fixture f;
    f.maker->havePhotos({f.photo("a.jpg")});
    // Removing the only photo marks the project changed.
    f.project->removePhotos({0});
    QVERIFY(!f.commands->saveTo(f.root.filePath("no/such/folder/x.orv")));
    QVERIFY(!f.project->isSaved());
    QCOMPARE(f.prompts.messages.size(), 1);
    // A failed save adds nothing to the recent files.
    QCOMPARE(f.maker->settings.readRecentFiles(), QString());
}

void TestProjectCommands::neverSavedGoesThroughDialog()
{
    Fixture f;
    f.addPhotos({f.photo("a.jpg")});
    // The Save As dialog finds no queued file, which counts as cancelled, so save returns false.
    QVERIFY(!f.commands->save());
    const ShownDialog& d = f.prompts.dialogs.last();
    QCOMPARE(d.name, QString("saveProject"));
    QCOMPARE(d.title, QString("Save As..."));
    // The dialog starts in the Projects folder inside the program folder.
    QCOMPARE(d.initialDir, f.program + "Projects/");
    QVERIFY(!f.project->isSaved());

    // A project whose file was deleted also goes through the dialog.
    const QString project = f.root.filePath("x.orv");
    f.prompts.files.enqueue({project});
    QVERIFY(f.commands->save());
    QVERIFY(QFile::remove(project));
    const int shown = f.prompts.dialogs.size();
    // With its file deleted, the project goes through Save As again. A new dialog is shown and,
    // with nothing queued, it is cancelled.
    QVERIFY(!f.commands->save());
    QCOMPARE(f.prompts.dialogs.size(), shown + 1);
}

void TestProjectCommands::openWithDialog()
{
    Fixture f;
    const QString project = f.root.filePath("o.orv");
    Fixture::writeFile(project, "[Settings]\r\nPicDelay=2500\r\n");
    f.addPhotos({f.photo("a.jpg")});

    // Cancel at the save prompt ends the command before the open dialog. The one dialog recorded
    // is the pictures dialog from addPhotos.
    f.prompts.answers.enqueue(MsgAnswer::Cancel); // the save prompt stops it
    f.commands->openProjectWithDialog();
    QVERIFY(f.prompts.dialogs.size() == 1);

    // No discards the unsaved photos, and the queued path answers the open dialog.
    f.prompts.answers.enqueue(MsgAnswer::No);
    f.prompts.files.enqueue({project});
    f.commands->openProjectWithDialog();
    const ShownDialog& d = f.prompts.dialogs.last();
    QCOMPARE(d.name, QString("openProject"));
    QCOMPARE(d.title, QString("Open Project..."));
    QCOMPARE(d.initialDir, f.program + "Projects/");
    QCOMPARE(f.project->delay(), 2500);
    QCOMPARE(f.paths(), QStringList()); // the old photos went with the old project

    f.commands->openProjectAfterPrompt(project); // saved: no prompt
    // The two messages are the two earlier save prompts; this open adds none.
    QCOMPARE(f.prompts.messages.size(), 2);
}

void TestProjectCommands::backgroundSoundAndDelayChoices()
{
    Fixture f;
    const QString sky = f.picture("sky.png");
    QSignalSpy changes(f.project, &Project::changed);
    QSignalSpy size(&f.commands->sizeCount(), &ProjectSizeCount::counted);

    // A cancelled background dialog changes nothing.
    f.dialogs.backgrounds.enqueue(std::nullopt);
    f.commands->chooseBackground();
    QVERIFY(f.project->isSaved());

    // The choice holds a path and whether to tile it.
    f.dialogs.backgrounds.enqueue(BackgroundChoice{sky, true});
    f.commands->chooseBackground();
    QCOMPARE(f.project->background(), sky);
    QVERIFY(f.project->backgroundTiled());
    QCOMPARE(changes.size(), 1); // said once, with what changed
    // One changed signal carries both flags, Background and Saved.
    QCOMPARE(changes.last().at(0).value<Project::Changes>(), Project::Background | Project::Saved);
    QVERIFY(!f.project->isSaved());
    // A PNG goes into the album as a JPEG: a guess first, then its JPEG's
    // bytes once it is made in the background.
    QCOMPARE(size.size(), 1);
    // QTRY_VERIFY runs the event loop until the refinement in the background ends, or its timeout
    // passes.
    QTRY_VERIFY(!f.commands->sizeCount().refining());
    // The size of the JPEG that PhotoConverter makes from the PNG is what the album will hold. The
    // 1280 that follows is the program files.
    const qint64 skyInAlbum = PhotoConverter::convert(sky).jpeg.size();
    QVERIFY(skyInAlbum > 0);
    QCOMPARE(f.commands->sizeCount().bytes(), skyInAlbum + 1280 + f.webDataBytes());

    // song.wav gets 5000 filler bytes because its name is not .jpg; only its size matters here.
    const QString song = f.photo("song.wav", 5000);
    f.dialogs.sounds.enqueue(song);
    f.commands->chooseMusic();
    QCOMPARE(f.project->music(), song);
    // The music adds its 5000 bytes to the background, the program files and the web data.
    QCOMPARE(size.last().at(0).toLongLong(), skyInAlbum + 1280 + 5000 + f.webDataBytes());

    const QString project = f.root.filePath("b.orv");
    QVERIFY(f.commands->saveTo(project));
    // The same choice again still counts as a change.
    f.dialogs.sounds.enqueue(song);
    // Choosing the same music again marks the project changed again.
    f.commands->chooseMusic();
    QVERIFY(!f.project->isSaved());

    QVERIFY(f.commands->save());
    const int sizes = size.size();
    // A cancelled delay dialog leaves the project saved.
    f.dialogs.delays.enqueue(std::nullopt);
    f.commands->choosePhotoDelay();
    QVERIFY(f.project->isSaved());
    f.dialogs.delays.enqueue(6500);
    f.commands->choosePhotoDelay();
    // Both delay dialogs open with 3000, the delay in force; the cancelled one changed nothing.
    QCOMPARE(f.dialogs.delayShownWith, (QList<int>{3000, 3000}));
    QCOMPARE(f.project->delay(), 6500);
    QVERIFY(!f.project->isSaved());
    // The file keeps the old delay until the next save.
    QVERIFY(readAll(project).contains("PicDelay=3000\r\n"));
    // Changing the delay starts no size count.
    QCOMPARE(size.size(), sizes);
    QVERIFY(f.commands->save());
    const QByteArray saved = readAll(project);
    QVERIFY(saved.contains("PicDelay=6500\r\n"));
    QVERIFY(saved.contains(("BgImageFile=" + sky + "\r\n").toUtf8()));
    QVERIFY(saved.contains("BgImgIsTiled=1\r\n"));
    QVERIFY(saved.contains(("WavFile=" + song + "\r\n").toUtf8()));
}

void TestProjectCommands::unreadableBackgroundIsRejected()
{
    Fixture f;
    const QString notPicture = f.pics + "fake.jpg";
    Fixture::writeFile(notPicture, QByteArray(1000, 'p'));
    // A .jpg name holding 1000 filler bytes: no picture can be read from it, so it is refused with
    // an error and the project stays as it was.
    f.dialogs.backgrounds.enqueue(BackgroundChoice{notPicture, false});
    f.commands->chooseBackground();
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages.first().icon, MsgIcon::Error);
    QCOMPARE(f.project->background(), QString());
    QVERIFY(f.project->isSaved());
}

void TestProjectCommands::createProjectKeepsOpenPhotos()
{
    Fixture f;
    const QString a = f.photo("A"), b = f.photo("B"), c = f.photo("C"), d = f.photo("D");
    f.addPhotos({a, b});
    f.dialogs.delays.enqueue(8000);
    f.commands->choosePhotoDelay();
    const QString sky = f.picture("sky.png");
    const QString project = f.root.filePath("wiz.orv");
    // The wizard's request holds the project file, the background, tiling on, the music and three
    // photos, of which none names no file and is dropped.
    f.commands->createProject({project, sky, true, "/m/x.mp3", {c, f.pics + "none", d}});
    // Photos already open stay first, and the wizard's valid ones follow. The delay chosen earlier
    // is kept.
    QCOMPARE(f.paths(), (QStringList{a, b, c, d}));
    QCOMPARE(f.project->delay(), 8000);
    // createProject saves at once, so the project is saved and its file is written.
    QVERIFY(f.project->isSaved());
    QCOMPARE(f.project->file(), project);
    QCOMPARE(f.project->music(), QString("/m/x.mp3"));
    const QByteArray text = readAll(project);
    QVERIFY(text.contains(("BgImageFile=" + sky + "\r\n").toUtf8()));
    // In [Settings], BgImgIsTiled and PicDelay appear together in this order.
    QVERIFY(text.contains("BgImgIsTiled=1\r\nPicDelay=8000\r\n"));
}

void TestProjectCommands::failedWizardSaveLeavesProjectUnsaved()
{
    // The wizard's photos are in the project; a save that fails must not
    // let the next close go ahead without asking.
    Fixture f;
    const QString c = f.photo("C");
    // The wizard asks to save into a folder that does not exist, so the save fails while the
    // photos stay in the project.
    f.commands->createProject({f.root.filePath("no/such/folder/wiz.orv"), QString(), false, QString(), {c}});
    QCOMPARE(f.paths(), QStringList{c});
    QCOMPARE(f.prompts.messages.size(), 1); // the save's error
    QVERIFY(!f.project->isSaved());
    f.prompts.answers.enqueue(MsgAnswer::Cancel);
    QVERIFY(!f.commands->querySaveChanges());
    QCOMPARE(f.prompts.messages.last().caption, QString("Save Project?"));
}

void TestProjectCommands::commasMakeNoEmptyEntries()
{
    // 5 MB of commas around two photos: only the photos become entries.
    const std::string value = std::string(2'500'000, ',') + "/p/a.jpg" + std::string(2'500'000, ',') + "/p/b.jpg,";
    // The std::string_view overload reads the raw bytes. Only the two paths come out, and the
    // trailing comma adds no entry.
    const QStringList split = ProjectFile::splitImageList(std::string_view(value));
    QCOMPARE(split, (QStringList{"/p/a.jpg", "/p/b.jpg"}));
    // Empty pieces between or after commas are skipped, and a value made only of commas gives an
    // empty list.
    QCOMPARE(ProjectFile::splitImageList(QString("a,,b,")), (QStringList{"a", "b"}));
    QVERIFY(ProjectFile::splitImageList(QString(",,,")).isEmpty());

    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    const QString project = f.root.filePath("commas.orv");
    // The same rule holds when opening a project file with a million leading commas.
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + QString(1'000'000, ',') + a + ",," + b + ",\r\n").toUtf8());
    f.commands->openProject(project);
    QCOMPARE(f.paths(), (QStringList{a, b}));
}

void TestProjectCommands::exactListReadInOnePass()
{
    // The exact list read by one pass over its section keeps the rules of
    // a lookup per key: names without regard to case, the last of a
    // repeated key, no number written with a leading zero.
    Fixture f;
    // Each name has a comma followed by a space, so ImageList on its own splits it in two.
    const QString x = f.photo("x, 1.jpg"), y = f.photo("y, 2.jpg"), z = f.photo("z, 3.jpg");
    const QString list = x + "," + y + ",";
    // Entries in the exact list are percent-encoded paths.
    const auto enc = [](const QString& p) { return QString::fromLatin1(QUrl::toPercentEncoding(p)); };
    struct Case {
        QString section;
        QStringList expected;
    };
    // A list read from ImageList alone breaks the names up: the leading
    // pieces are full paths that name no file, kept as missing photos.
    const QStringList pieces{f.pics + "x", f.pics + "y"};
    // Case one: keys differ in case and come out of order, yet still give x then y. Case two:
    // Photo0 appears twice and the later value, x, wins. Case three: Photo00 is not read as
    // Photo0. Case four: Count=3 has only two entries. The last two are incomplete, so ImageList
    // is used.
    const QList<Case> cases = {
        {"Count=2\r\nphoto1=" + enc(y) + "\r\nPHOTO0=" + enc(x), {x, y}},
        {"Count=2\r\nPhoto0=" + enc(z) + "\r\nPhoto1=" + enc(y) + "\r\nPhoto0=" + enc(x), {x, y}},
        {"Count=2\r\nPhoto00=" + enc(x) + "\r\nPhoto1=" + enc(y), pieces},
        {"Count=3\r\nPhoto0=" + enc(x) + "\r\nPhoto1=" + enc(y), pieces},
    };
    for (const Case& c : cases) {
        const QString project = f.root.filePath("exact.orv");
        Fixture::writeFile(project,
                           ("[Paths]\r\nImageList=" + list + "\r\n[PhotoList]\r\n" + c.section + "\r\n").toUtf8());
        // The list x, 1.jpg, y, 2.jpg splits into four pieces.
        QCOMPARE(ProjectFile::splitImageList(list).size(), 4);
        Fixture g;
        g.commands->openProject(project);
        QCOMPARE(g.paths(), c.expected);
        // When ImageList is used, its two leading pieces name no file and count as missing.
        QCOMPARE(g.project->photos()->missingCount(), c.expected == pieces ? 2 : 0);
    }
    // And a save writes the section back whole, in order.
    Fixture h;
    h.maker->havePhotos({z, x, y});
    const QString project = h.root.filePath("w.orv");
    QVERIFY(h.commands->saveTo(project));
    // The section is written in list order, Photo0 to Photo2, followed by a blank line.
    QVERIFY(readAll(project).contains(
        ("[PhotoList]\r\nCount=3\r\nPhoto0=" + enc(z) + "\r\nPhoto1=" + enc(x) + "\r\nPhoto2=" + enc(y) + "\r\n\r\n")
            .toUtf8()));
    Fixture g;
    g.commands->openProject(project);
    QCOMPARE(g.paths(), (QStringList{z, x, y}));
}

void TestProjectCommands::regularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("regular");
    QTest::newRow("a photo") << "file" << true;
    // A link to a regular file counts as regular. The rows below do not: no path, a missing file,
    // a folder, a FIFO, a link to a folder, and a device.
    QTest::newRow("a link to a photo") << "link" << true;
    QTest::newRow("no path") << "empty" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a folder named .jpg") << "folder" << false;
    QTest::newRow("a FIFO named .jpg") << "fifo" << false;
    QTest::newRow("a link to a folder") << "dirlink" << false;
    QTest::newRow("a device") << "device" << false;
}

// One check answers for every room: add, insert, the wizard, the compile.
void TestProjectCommands::regularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, regular);
    Fixture f;
    const QString photo = f.photo("a.jpg", 1000);
    QString path;
    if (kind == "file")
        path = photo;
    else if (kind == "link")
        QVERIFY(QFile::link(photo, path = f.pics + "link.jpg"));
    else if (kind == "missing")
        path = f.pics + "gone.jpg";
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path = f.pics + "folder.jpg"));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path = f.pics + "pipe.jpg").constData(), 0600), 0);
    else if (kind == "dirlink")
        QVERIFY(QFile::link(f.pics, path = f.pics + "dir.jpg"));
    else if (kind == "device")
        path = "/dev/null";

    // exists and size agree: each path that is not regular has size 0.
    QCOMPARE(RegularFile::exists(path), regular);
    QCOMPARE(RegularFile::size(path), regular ? qint64(1000) : qint64(0));
    qint64 bytes = -1;
    QStringList others;
    // filter keeps regular paths in order, duplicates included. It sums their sizes into bytes and
    // returns the rest through others. With the path kept the sum is 3 × 1000 = 3000; without it,
    // 2000.
    QCOMPARE(RegularFile::filter({photo, path, photo}, &bytes, &others),
             regular ? (QStringList{photo, path, photo}) : (QStringList{photo, photo}));
    QCOMPARE(bytes, regular ? qint64(3000) : qint64(2000));
    QCOMPARE(others, regular ? QStringList() : QStringList{path});

    // Add Photos keeps only what names a file.
    f.addPhotos({path, photo});
    // The rejected path adds no row, and the photo still goes in.
    QCOMPARE(f.paths(), regular ? (QStringList{path, photo}) : (QStringList{photo}));
}

void TestProjectCommands::projectSize()
{
    Fixture f;
    QCOMPARE(RegularFile::size(""), qint64(0));
    QCOMPARE(RegularFile::size(f.pics + "missing"), qint64(0));
    QCOMPARE(RegularFile::size(f.pics), qint64(0)); // folders are not copied
    // With no photos, the count is the 1280 bytes of program files plus the web data.
    f.commands->updateProjectSize();
    // Both viewers, the audio library and SDL, and the web player's data.
    QCOMPARE(f.commands->sizeCount().bytes(), qint64(1280) + f.webDataBytes());

    const QString big = f.photo("big.jpg", 4096);
    f.addPhotos({big, big});
    // Two rows of one 4096-byte photo count twice: 8192 + 1280.
    QCOMPARE(f.commands->sizeCount().bytes(), qint64(2 * 4096 + 1280) + f.webDataBytes());
    QVERIFY(QFile::link(big, f.pics + "link.jpg"));
    // size follows the link to the photo's size.
    QCOMPARE(RegularFile::size(f.pics + "link.jpg"), qint64(4096));
}

void TestProjectCommands::hugeFilesDoNotWrap()
{
    Fixture f;
    const QString huge = f.pics + "huge.jpg";
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // resize makes a sparse 3 GiB file; the slot is skipped where the file system cannot hold one.
    if (!file.resize(qint64(3) << 30))
        QSKIP("this file system cannot hold a sparse 3 GiB file");
    file.close();
    // 3 << 30 is computed in qint64. 3 GiB is more than a signed 32-bit int can hold, so a 32-bit
    // sum would wrap.
    QCOMPARE(RegularFile::size(huge), qint64(3) << 30);
    f.maker->havePhotos({huge});
    f.commands->updateProjectSize();
    QCOMPARE(f.commands->sizeCount().bytes(), (qint64(3) << 30) + 1280 + f.webDataBytes());
}

void TestProjectCommands::shellOpen()
{
    Fixture f;
    f.maker->albumCommands.openAddress("https://example.org/");
    QCOMPARE(f.shell.opened, QStringList{"https://example.org/"});
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestProjectCommands::shellOpenFailureGivesAddress()
{
    // No browser took it: say so and give the address to type in.
    Fixture f;
    // openResult false makes the scripted shell report that no program took the address.
    f.shell.openResult = false;
    f.maker->albumCommands.openAddress("https://example.org/orvella/");
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages.first().text.contains("https://example.org/orvella/"));
}

void TestProjectCommands::previewFiles()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.maker->havePhotos({a, b});
    // Sets the delay to 4500 through the dialog, so the written preview settings can be checked
    // for it.
    f.dialogs.delays.enqueue(4500);
    f.commands->choosePhotoDelay();
    QString error;
    const ProjectSnapshot snapshot = f.project->snapshot();
    ConvertedPhotos& converted = f.commands->convertedPhotos();
    // PreviewWriter writes into the preview folder, which is the program folder here. Its input is
    // a snapshot and an AlbumPlan built with Look::Now and the shared converted photos.
    QVERIFY(PreviewWriter(f.maker->folders.previewFolder())
                .write(snapshot, AlbumPlan::of(snapshot, AlbumPlan::Look::Now, &converted), converted, &error));
    QCOMPARE(readAll(f.program + "templist.txt"), (a + "\r\n" + b + "\r\n").toUtf8());
    // preview.ini points ImageList at templist.txt and leaves the background, music and folders
    // empty. It writes TiledBg, not BgImgIsTiled, along with the chosen delay.
    QCOMPARE(readAll(f.program + "preview.ini"),
             QByteArray("[Files]\r\nBgImage=\r\nImageList=templist.txt\r\nWavFile=\r\n\r\n"
                        "[Folders]\r\nImages=\r\nWavs=\r\n\r\n[Settings]\r\nTiledBg=0\r\nPicDelay=4500\r\n\r\n"));
}

void TestProjectCommands::startPreview()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.maker->havePhotos({a, b});
    f.project->movePhotoDown(0); // unsaved changes are previewed too
    f.maker->albumCommands.preview();
    // The viewer program is started once, with the single argument preview.
    QCOMPARE(f.shell.started, (QList<QStringList>{{f.program + "viewer", "preview"}}));
    // The unsaved move shows: b comes before a.
    QCOMPARE(readAll(f.program + "templist.txt"), (b + "\r\n" + a + "\r\n").toUtf8());
    QVERIFY(f.prompts.messages.isEmpty());

    // A viewer that cannot be started is reported.
    f.shell.startResult = false;
    f.maker->albumCommands.preview();
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages.last().text.contains(f.program + "viewer"));

    // Preview files that cannot be written: an error, and no viewer.
    Fixture g;
    // A folder named templist.txt makes writing the list fail.
    QVERIFY(QDir().mkpath(g.program + "templist.txt"));
    g.maker->albumCommands.preview();
    QVERIFY(g.shell.started.isEmpty());
    QCOMPARE(g.prompts.messages.size(), 1);
    QCOMPARE(g.prompts.messages.first().icon, MsgIcon::Error);
    QVERIFY(g.prompts.messages.first().text.contains("templist.txt"));
}

void TestProjectCommands::overCapacityIsTold_data()
{
    // Counts in order ("count" after an edit, "refine" the same project
    // counted exactly), and how many messages stand after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("told");
    // One byte more than AlbumSize::kCdCapacity.
    const QString over = QString::number(AlbumSize::kCdCapacity + 1);
    QTest::newRow("under") << QStringList{"count 1000"} << QList<int>{0};
    // 734003200 is 700 × 1024 × 1024 bytes; this row expects no message for it.
    QTest::newRow("a full CD is no more") << QStringList{"count 734003200"} << QList<int>{0};
    QTest::newRow("one byte over") << QStringList{"count " + over} << QList<int>{1};
    // Each plain count above capacity shows the message again, giving 1, 2, then 3 messages.
    QTest::newRow("every count over tells again")
        << QStringList{"count " + over, "count " + over, "count 5000000000"} << QList<int>{1, 2, 3};
    // A refinement shows the message only when it goes from under to over. A second refinement
    // that stays over is quiet.
    QTest::newRow("a refinement going over tells once")
        << QStringList{"count 1000", "refine " + over, "refine 5000000000"} << QList<int>{0, 1, 1};
    QTest::newRow("a refinement of a count over is quiet")
        << QStringList{"count " + over, "refine 5000000000"} << QList<int>{1, 1};
    // A refinement back under capacity resets this, so the next refinement over tells again.
    QTest::newRow("under again, then over again")
        << QStringList{"count " + over, "refine 1000", "refine " + over} << QList<int>{1, 1, 2};
}

void TestProjectCommands::overCapacityIsTold()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, told);
    Fixture f;
    ProjectSizeCount& size = f.commands->sizeCount();
    QSignalSpy counted(&size, &ProjectSizeCount::counted);
    QSignalSpy refined(&size, &ProjectSizeCount::refined);
    // The count is told before the message, so the gauge shows it already.
    int toldFirst = 0;
    // whileShown runs while a message is up and records how many counted or refined signals had
    // fired by then.
    f.prompts.whileShown = [&](const ShownMessage&) { toldFirst = int(counted.size() + refined.size()); };
    for (int k = 0; k < steps.size(); ++k) {
        // Each step is a word and a byte count, such as refine 1000.
        const QStringList step = steps[k].split(' ');
        const qint64 bytes = step[1].toLongLong();
        const bool refinement = step[0] == "refine";
        size.report(bytes, refinement ? ProjectSizeCount::Kind::Refinement : ProjectSizeCount::Kind::Count);
        QSignalSpy& spy = refinement ? refined : counted;
        QCOMPARE(spy.last().at(0).toLongLong(), bytes);
        // The second signal argument says whether the bytes are over capacity.
        QCOMPARE(spy.last().at(1).toBool(), bytes > AlbumSize::kCdCapacity);
        QCOMPARE(size.bytes(), bytes);
        QCOMPARE(f.prompts.messages.size(), told[k]);
        // When this step added a message, the signals of every step up to and including this one
        // had already fired, k + 1 in all.
        if (f.prompts.messages.size() > (k ? told[k - 1] : 0))
            QCOMPARE(toldFirst, k + 1);
    }
    for (const ShownMessage& m : std::as_const(f.prompts.messages)) {
        QCOMPARE(m.caption, QString("Project Size"));
        QCOMPARE(m.text, QString("The project size is now larger than what will fit on a 700 MB CD. You will have to "
                                 "remove\r\nsome of the images or use a smaller background sound file."));
        QCOMPARE(m.icon, MsgIcon::Information);
        QCOMPARE(m.buttons, MsgButtons::Ok);
    }
}

void TestProjectCommands::whatABuildLocks_data()
{
    // Each row pairs a command with whether it may run while a build holds the lock.
    QTest::addColumn<MakerCommand>("command");
    QTest::addColumn<bool>("allowed");
    // Leaving cancels the build; the preview makes nothing meanwhile.
    QTest::newRow("exit") << MakerCommand::Exit << true;
    QTest::newRow("help") << MakerCommand::Help << true;
    QTest::newRow("about") << MakerCommand::About << true;
    QTest::newRow("web site") << MakerCommand::WebSite << true;
    QTest::newRow("preview") << MakerCommand::Preview << true;
    QTest::newRow("small icons") << MakerCommand::SmallIcons << true;
    QTest::newRow("large icons") << MakerCommand::LargeIcons << true;
    // Another build, or a change of the project under the build.
    QTest::newRow("compile") << MakerCommand::Compile << false;
    QTest::newRow("burn") << MakerCommand::Burn << false;
    QTest::newRow("export video") << MakerCommand::ExportVideo << false;
    QTest::newRow("recent project") << MakerCommand::RecentProject << false;
    QTest::newRow("new project") << MakerCommand::NewProjectWizard << false;
    QTest::newRow("open") << MakerCommand::Open << false;
    QTest::newRow("save") << MakerCommand::Save << false;
    QTest::newRow("save as") << MakerCommand::SaveAs << false;
    QTest::newRow("add") << MakerCommand::AddPhotos << false;
    QTest::newRow("insert") << MakerCommand::InsertPhotos << false;
    QTest::newRow("remove") << MakerCommand::RemovePhotos << false;
    QTest::newRow("move up") << MakerCommand::MoveUp << false;
    QTest::newRow("move down") << MakerCommand::MoveDown << false;
    QTest::newRow("delay") << MakerCommand::PhotoDelay << false;
    QTest::newRow("background") << MakerCommand::SetBackground << false;
    QTest::newRow("music") << MakerCommand::SetMusic << false;
    QTest::newRow("CD import") << MakerCommand::CdImport << false;
}

void TestProjectCommands::whatABuildLocks()
{
    QFETCH(MakerCommand, command);
    QFETCH(bool, allowed);
    // BuildLock::allows is a plain lookup per command and needs no fixture.
    QCOMPARE(BuildLock::allows(command), allowed);
}

void TestProjectCommands::defaultBackground_data()
{
    QTest::addColumn<QString>("what"); // at the program folder's bg.jpg
    // An empty why means only the start of the message is checked. For a text file the reason is
    // not fixed here.
    QTest::addColumn<QString>("why");  // empty: it shows
    QTest::newRow("a picture") << "picture"
                               << "";
    QTest::newRow("nothing") << "nothing"
                             << "the file is missing";
    QTest::newRow("no picture") << "text"
                                << "";
    QTest::newRow("a folder") << "folder"
                              << "it is not a file";
}

void TestProjectCommands::defaultBackground()
{
    QFETCH(QString, what);
    QFETCH(QString, why);
    Fixture f;
    const QString bg = f.program + "bg.jpg";
    // Saved under the name bg.jpg, so the suffix makes QImage write a real JPEG.
    if (what == "picture")
        QVERIFY(QImage(8, 6, QImage::Format_RGB32).save(bg));
    else if (what == "text")
        Fixture::writeFile(bg, "not a picture at all");
    else if (what == "folder")
        QVERIFY(QDir().mkpath(bg));
    // Returns the path when the picture can be shown, or an empty string after one error message.
    const QString shown = f.commands->defaultBackground();
    if (what == "picture") {
        QCOMPARE(shown, bg);
        QVERIFY(f.prompts.messages.isEmpty());
        return;
    }
    // The maker does not start; the user is told which picture and why.
    QVERIFY(shown.isEmpty());
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages[0].caption, QString("Orvella"));
    QCOMPARE(f.prompts.messages[0].icon, MsgIcon::Error);
    QVERIFY2(f.prompts.messages[0].text.startsWith("The picture \"" + bg + "\" cannot be shown: "),
             qPrintable(f.prompts.messages[0].text));
    if (!why.isEmpty())
        QVERIFY2(f.prompts.messages[0].text.endsWith(why), qPrintable(f.prompts.messages[0].text));
}

// QTEST_MAIN supplies main. The slot bodies after the moc include need only the class declaration
// above.
QTEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"

void TestProjectCommands::nativePathsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Valid UTF-8 rows and rows whose bytes are no UTF-8. decode must keep each one so that encode
    // returns the same bytes.
    QTest::newRow("plain") << QByteArray("/P/a.jpg");
    QTest::newRow("UTF-8 accents and a symbol beyond the first plane")
        << QByteArray("/P/caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg");
    QTest::newRow("Latin-1 e acute") << QByteArray("/P/caf\xe9.jpg");
    QTest::newRow("a lone continuation byte") << QByteArray("/P/\x80.jpg");
    QTest::newRow("a cut sequence at the end") << QByteArray("/P/a\xe2\x82");
    QTest::newRow("an overlong slash") << QByteArray("/P/\xc0\xaf.jpg");
    QTest::newRow("an encoded surrogate") << QByteArray("/P/\xed\xa0\x80.jpg");
    QTest::newRow("beyond U+10FFFF") << QByteArray("/P/\xf4\x90\x80\x80.jpg");
    // U+10080 is held as a surrogate pair whose second half looks like a
    // kept byte: it must stay a character.
    QTest::newRow("U+10080, then a kept 0x80") << QByteArray("/P/\xf0\x90\x82\x80\x80.jpg");
}

void TestProjectCommands::nativePathsRoundTrip()
{
    QFETCH(QByteArray, bytes);
    // decode turns raw path bytes into a QString that encode turns back exactly, even where the
    // bytes are no UTF-8.
    const QString path = NativePath::decode(bytes);
    QCOMPARE(NativePath::encode(path), bytes);
    // isText says whether the QString stands for valid UTF-8.
    QCOMPARE(NativePath::isText(path), bytes.isValidUtf8());
    // Valid bytes decode to the ordinary string. For other bytes, the readable form shows U+FFFD,
    // and that form counts as text.
    if (bytes.isValidUtf8())
        QCOMPARE(path, QString::fromUtf8(bytes));
    else
        QVERIFY(NativePath::readable(path).contains(QChar::ReplacementCharacter));
    QVERIFY(NativePath::isText(NativePath::readable(path)));
}

void TestProjectCommands::nonUtf8NamesSurviveOpenAndSave_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Latin-1 name (an old archive)") << QByteArray("Caf\xe9 \xe0 Paris.jpg");
    QTest::newRow("Shift JIS name (a disc from another system)") << QByteArray("\x8e\xca\x90\x5e.jpg");
    // Kept in the exact photo list as well, which the one-line list cannot
    // carry for a comma.
    QTest::newRow("Latin-1 name with a comma") << QByteArray("\xc9t\xe9, plage.jpg");
}

void TestProjectCommands::nonUtf8NamesSurviveOpenAndSave()
{
    // A project names a photo whose file name is no UTF-8: it opens with
    // the photo in its place (not missing: the file is there), and every
    // save writes its name back byte for byte.
    QFETCH(QByteArray, name);
    Fixture f;
    const QByteArray pics = QFile::encodeName(f.pics);
    // RawNameFile makes a file whose name is exactly the given bytes, holding 10 bytes of content.
    const RawNameFile file(pics + name, "0123456789");
    QVERIFY(file.ok());
    const QByteArray& odd = file.path();
    const QString a = f.photo("a.jpg");
    // The music name also holds bytes that are no UTF-8.
    const QByteArray music = pics + "Chanson d'\xe9t\xe9.wav";
    QList<QByteArray> lines = {"[Paths]",          "ImageList=" + QFile::encodeName(a) + "," + odd + ",",
                               "WavFile=" + music, "[Settings]",
                               "PicDelay=4000",    ""};
    // A comma cannot travel in ImageList, so the file is written as a save would write it. The
    // exact list goes in [PhotoList], with entries percent-encoded from the raw bytes.
    if (name.contains(',')) {
        // As a save of ours wrote it: the one-line list, and the exact one.
        lines = {"[Paths]",
                 "ImageList=" + QFile::encodeName(a) + "," + odd + ",",
                 "WavFile=" + music,
                 "[Settings]",
                 "PicDelay=4000",
                 "[PhotoList]",
                 "Count=2",
                 "Photo0=" + QFile::encodeName(a).toPercentEncoding(),
                 "Photo1=" + odd.toPercentEncoding(),
                 ""};
    }
    const QString project = f.root.filePath("odd.orv");
    Fixture::writeFile(project, lines.join("\r\n"));

    f.commands->openProject(project);
    QCOMPARE(f.paths().size(), 2);
    // Encoding the decoded path gives back the original bytes.
    QCOMPARE(NativePath::encode(f.paths().at(1)), odd);
    // The file is there, so the row is not missing and no message is shown.
    QVERIFY(!f.project->photos()->isMissing(1));
    QCOMPARE(f.prompts.messages.size(), 0);
    // Shown with U+FFFD where the bytes are no text.
    const QString shown = f.project->photos()->data(f.project->photos()->index(1), Qt::DisplayRole).toString();
    QVERIFY(shown.contains(QChar::ReplacementCharacter));

    // Any edit will do; it makes the next save rewrite the file.
    f.project->setDelay(5000); // an edit, then a save
    QVERIFY(f.commands->save());
    const QByteArray saved = readAll(project);
    // ImageList and WavFile carry the raw bytes again.
    QVERIFY2(saved.contains("\r\nImageList=" + QFile::encodeName(a) + "," + odd + ",\r\n"), saved.constData());
    QVERIFY2(saved.contains("\r\nWavFile=" + music + "\r\n"), saved.constData());
    // [PhotoList] is written only in the comma case.
    QCOMPARE(saved.contains("[PhotoList]"), name.contains(','));
    if (name.contains(','))
        QVERIFY(saved.contains("\r\nPhoto1=" + odd.toPercentEncoding() + "\r\n"));

    // And again, opened by another maker.
    Fixture g;
    g.commands->openProject(project);
    QCOMPARE(NativePath::encode(g.paths().value(1)), odd);
    // A second maker that reads and then saves the same file produces identical bytes.
    QVERIFY(g.commands->saveTo(project));
    QCOMPARE(readAll(project), saved);
}

void TestProjectCommands::nonUtf8NamesAtAddAndDrop()
{
    // A file dialog hands a name that is no UTF-8 over with U+FFFD in place
    // of the bytes, which names no file: the user is told which and what to
    // do. A drop hands over the bytes: the photo goes in as it is, also
    // from a dropped folder.
    Fixture f;
    const RawNameFile file(QFile::encodeName(f.pics) + "caf\xe9.jpg", "0123456789");
    QVERIFY(file.ok());
    const QByteArray& odd = file.path();
    const QString a = f.photo("a.jpg");

    // QFile::decodeName of bytes that are no UTF-8 puts U+FFFD in their place, and that path names
    // no file. Only a is added, and one message names the file and mentions Rename.
    f.addPhotos({a, QFile::decodeName(odd)});
    QCOMPARE(f.paths(), QStringList{a});
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages.last().text.contains(QString::fromUtf8("caf\uFFFD.jpg"))
                 && f.prompts.messages.last().text.contains("Rename"),
             qPrintable(f.prompts.messages.last().text));

    // A file URL built from the percent-encoded raw bytes keeps them. Dropping at row 0 puts the
    // odd file first and a after it, both ahead of the a already there.
    f.commands->dropFiles(0, {QUrl::fromEncoded("file://" + odd.toPercentEncoding("/")), QUrl::fromLocalFile(a)});
    QCOMPARE(f.paths().size(), 3);
    QCOMPARE(NativePath::encode(f.paths().at(0)), odd);
    QCOMPARE(f.paths().at(1), a);
    // The drop adds no message.
    QCOMPARE(f.prompts.messages.size(), 1);

    // A folder whose own name and photos' names are Shift JIS and Latin-1.
    const QByteArray folder = QFile::encodeName(f.root.path()) + "/\x8e\xca\x90\x5e";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    const auto removeFolder = qScopeGuard([&] { ::rmdir(folder.constData()); }); // after its files
    // The two photos' names are raw bytes that are no UTF-8, and a .txt file beside them is no
    // photo.
    const RawNameFile second(folder + "/\xe9t\xe9 2.jpg", "0123456789"), tenth(folder + "/\xe9t\xe9 10.jpg", "01234");
    const RawNameFile notes(folder + "/notes \xe9.txt", "not a photo");
    QVERIFY(second.ok() && tenth.ok() && notes.ok());
    // Dropped at row 3, after the three rows already there, the folder gives the photo with 2 in
    // its name before the one with 10, and leaves out the text file.
    f.commands->dropFiles(3, {QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"))});
    QCOMPARE(f.paths().size(), 5);
    QCOMPARE(NativePath::encode(f.paths().at(3)), second.path());
    QCOMPARE(NativePath::encode(f.paths().at(4)), tenth.path());
    QCOMPARE(f.prompts.messages.size(), 1);
}

void TestProjectCommands::droppedFilesAndFolders()
{
    // A folder gives its photos in the order a file manager lists them,
    // without its subfolders, other files and hidden ones (the "._" files
    // another system leaves on a stick); files come as they are.
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.maker->havePhotos({a, b});
    const QString folder = f.root.filePath("Phone/");
    // The names mix case and formats, and include a text file and a ._ file.
    for (const char* n : {"IMG_10.HEIC", "IMG_2.jpg", "img_3.png", "notes.txt", "IMG_1.webp", "._IMG_1.jpg"})
        Fixture::writeFile(folder + n, QByteArray(5, 'x'));
    Fixture::writeFile(folder + "Sub/IMG_0.jpg", QByteArray(5, 'x'));
    const QString loose = f.photo("loose.bmp");
    QSignalSpy select(f.commands, &ProjectCommands::selectPhoto);
    QSignalSpy size(&f.commands->sizeCount(), &ProjectSizeCount::counted);

    // A folder, a loose photo, a missing file and a remote address, all dropped before row 1.
    f.commands->dropFiles(1, {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(loose),
                              QUrl::fromLocalFile(f.pics + "gone.jpg"), QUrl("https://example.org/x.jpg")});
    // The folder's photos come in natural order without regard to case, 1, 2, 3, 10, skipping
    // notes.txt, the ._ file and Sub. loose.bmp follows; the missing path and the remote address
    // are left out without a message, and b comes last.
    QCOMPARE(f.paths(), (QStringList{a, folder + "IMG_1.webp", folder + "IMG_2.jpg", folder + "img_3.png",
                                     folder + "IMG_10.HEIC", loose, b}));
    // One selection, on row 1 where the first dropped photo lands, and one size count.
    QCOMPARE(select.size(), 1);
    QCOMPARE(select.last().at(0).toInt(), 1);
    QCOMPARE(size.size(), 1);
    QVERIFY(!f.project->isSaved());
    QCOMPARE(f.prompts.messages.size(), 0);

    // Nothing to take: nothing changes.
    f.project->setSaved(true);
    // A folder that does not exist gives nothing to add.
    f.commands->dropFiles(0, {QUrl::fromLocalFile(f.root.filePath("Phone/Sub/none/"))});
    QCOMPARE(f.paths().size(), 7);
    QVERIFY(f.project->isSaved());
    // A build reads the project: a drop then does nothing.
    f.commands->setLocked(true);
    // With the lock set, dropping loose.bmp leaves the list at seven rows.
    f.commands->dropFiles(0, {QUrl::fromLocalFile(loose)});
    QCOMPARE(f.paths().size(), 7);
}

void TestProjectCommands::rowsMoveAsOneBlock_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("landing"); // -1: nothing moved
    // rows are the rows to move, and before is the row they go in front of, counted before the
    // move. Taking A and C out of ABCDE leaves B, D, E; they go in front of E, giving BDACE, and
    // land on row 2.
    QTest::newRow("two apart, down") << QList<int>{2, 0} << 4 << "BDACE" << 2;
    QTest::newRow("two at the end, to the front") << QList<int>{3, 4} << 0 << "DEABC" << 0;
    // A before of 5 is past the end: C, D, E, then A, B, landing on row 3.
    QTest::newRow("to the very end") << QList<int>{0, 1} << 5 << "CDEAB" << 3;
    // Moving a block to where it already stands changes nothing and selects nothing.
    QTest::newRow("onto itself") << QList<int>{1} << 1 << "ABCDE" << -1;
    QTest::newRow("just below itself") << QList<int>{1, 2} << 3 << "ABCDE" << -1;
    // Repeated rows count once and rows outside 0 to 4 are ignored, so only E moves, to the front.
    QTest::newRow("duplicates and rows out of range") << QList<int>{4, 4, 9, -1} << 0 << "EABCD" << 0;
}

void TestProjectCommands::rowsMoveAsOneBlock()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, before);
    QFETCH(QString, after);
    QFETCH(int, landing);
    Fixture f;
    QStringList photos;
    for (const QChar c : QString("ABCDE"))
        photos << f.photo(c);
    f.maker->havePhotos(photos);
    // A view's selection follows the photos it was on.
    QItemSelectionModel selection(f.project->photos());
    for (int r : rows)
        if (r >= 0 && r < 5)
            selection.select(f.project->photos()->index(r), QItemSelectionModel::Select);
    QSignalSpy select(f.commands, &ProjectCommands::selectPhotos);

    f.commands->movePhotos(rows, before);
    QString names;
    for (const QString& p : f.paths())
        names += QFileInfo(p).fileName();
    QCOMPARE(names, after);
    // Only a real move marks the project changed.
    QCOMPARE(f.project->isSaved(), landing < 0);
    QCOMPARE(select.size(), landing < 0 ? 0 : 1);
    if (landing >= 0)
        QCOMPARE(select.last().at(0).toInt(), landing);
    // After the move, the selected rows still hold the photos that were selected before it.
    QStringList selected;
    for (const QModelIndex& i : selection.selectedRows())
        selected << QFileInfo(f.paths().at(i.row())).fileName();
    selected.sort();
    QStringList expected;
    // The expected letters are the valid, distinct rows, with row r named by the letter A + r.
    for (int r : rows)
        if (r >= 0 && r < 5 && !expected.contains(QString(QChar('A' + r))))
            expected << QString(QChar('A' + r));
    expected.sort();
    QCOMPARE(selected, expected);
}

void TestProjectCommands::unreadablePhotosAreMarked()
{
    // What the thumbnail pass found reaches the list: every row of a photo
    // nothing can show is marked, says why, and stays in the project.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Fixture f;
    const QString a = f.photo("a.jpg"), bad = f.photo("notes.jpg");
    // a and bad each appear twice in the list.
    f.maker->havePhotos({a, bad, a, bad});
    PhotoListModel* photos = f.project->photos();
    QSignalSpy changed(photos, &QAbstractItemModel::dataChanged);
    QHash<QString, PhotoLook> looks;
    // PhotoLook holds the pixel size, the byte size and an error text; an empty text means the
    // photo can be shown.
    looks.insert(a, PhotoLook{QSize(6000, 4000), 7654321, QString()});
    looks.insert(bad, PhotoLook{QSize(), 10, "Unsupported image format"});
    f.commands->notePhotoLooks(looks);
    QCOMPARE(changed.size(), 1); // announced once
    QCOMPARE((QList<bool>{photos->isUnreadable(0), photos->isUnreadable(1), photos->isUnreadable(2),
                          photos->isUnreadable(3)}),
             (QList<bool>{false, true, false, true}));
    QVERIFY(photos->data(photos->index(3), PhotoListModel::UnreadableRole).toBool());
    const QString why = photos->data(photos->index(1), Qt::ToolTipRole).toString();
    // The tooltip of an unreadable row starts with the path on its own line and then gives the
    // reason.
    QVERIFY2(why.startsWith(bad + "\n") && why.contains("cannot be shown: Unsupported image format"), qPrintable(why));
    const QString size = photos->data(photos->index(0), Qt::ToolTipRole).toString();
    // With the default locale set to US English at the start of the slot, digits are grouped:
    // 6,000 × 4,000 pixels and 7,654,321 bytes.
    QVERIFY2(size.contains(QString::fromUtf8("6,000 \u00d7 4,000 pixels")) && size.contains("7,654,321 bytes"),
             qPrintable(size));
    QCOMPARE(f.paths(), (QStringList{a, bad, a, bad}));
    QVERIFY(f.project->isSaved()); // a mark is no edit

    // The same looks again change nothing; a fixed file loses its mark.
    f.commands->notePhotoLooks(looks);
    QCOMPARE(changed.size(), 1);
    // A look for bad with a size and no error text clears its mark.
    f.commands->notePhotoLooks({{bad, PhotoLook{QSize(40, 30), 10, QString()}}});
    QVERIFY(!photos->isUnreadable(1));
}
