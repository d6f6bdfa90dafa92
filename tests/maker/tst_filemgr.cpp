/*
 * Tests TFileManager, the document behind a project. It covers the CRLF INI project file with its
 * [Paths] and [Settings] sections and the optional percent-encoded [PhotoList]. It also covers
 * edits to the photo list, the save prompt, loading bad or hand-edited files, failed saves, the
 * project size, preview files and opening links. Each test builds a Fixture: a temporary root
 * holding a program folder with four fake program files (1000 + 200 + 50 + 30 = 1280 bytes) and a
 * photo folder. The document is built over that root with scripted prompts, shell and dialogs.
 * Scripted prompts and dialogs answer from queues that a test fills before the call that needs
 * them.
 */
#include <QSignalSpy>
#include <QtTest>

#include "FileMgr.h"
#include "FileSizeLimit.h"
#include "WebPlayerData.h"
#include "RegData.h"
#include "Scripted.h"
#include "TestSettings.h"

// A document over a temporary program folder, with scripted prompts,
// shell and dialogs, and a few photo files.
struct Fixture {
    PrivateSettings settings;
    // The temporary root holds the program folder "app/" and the photo folder "P/", and is deleted
    // with the fixture.
    QTemporaryDir root;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    TReg reg;
    QString program, pics;
    // `doc` is built in the constructor body, once the program files exist. It is declared last,
    // so it is destroyed before the prompts, shell, settings and folder it refers to.
    std::unique_ptr<TFileManager> doc;

    Fixture()
    {
        program = root.filePath("app/");
        pics = root.filePath("P/");
        QDir().mkpath(program);
        QDir().mkpath(pics);
        // These four sizes add up to the 1280 bytes that every project size check adds.
        writeFile(program + "viewer", QByteArray(1000, 'v'));
        writeFile(program + "liborvsound.so", QByteArray(200, 'l'));
        writeFile(program + "libSDL2-2.0.so.0", QByteArray(50, 's'));
        writeFile(program + "viewer.exe", QByteArray(30, 'w'));
        doc = std::make_unique<TFileManager>(program, reg, prompts, shell);
        doc->setDialogs(&dialogs);
    }
    // writeFile creates any missing parent folders. QVERIFY in a void function only returns early
    // from the helper on failure.
    static void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // photo writes `bytes` filler bytes only when the file is absent. Asking for a name twice
    // returns the same file and ignores the second size. The content is not a decodable image.
    QString photo(const QString& name, int bytes = 10)
    {
        const QString p = pics + name;
        if (!QFile::exists(p))
            writeFile(p, QByteArray(bytes, 'p'));
        return p;
    }
    // picture saves a real 8 by 6 blue image in the format given by the extension. It is used
    // where the document must decode the file, as for backgrounds.
    QString picture(const QString& name)
    {
        const QString p = root.filePath(name);
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(p);
        return p;
    }
    QStringList paths() const { return doc->photos()->paths(); }
    // The web player's data for the project as it stands: the compile
    // writes it, so the project size counts it.
    qint64 webDataBytes() const
    {
        orv::AlbumSettings s;
        s.bgPicture = doc->BgPicture().toStdString();
        s.bgTiled = doc->BgTiled();
        s.bgSound = doc->BgSound().toStdString();
        s.delay = doc->Delay();
        std::vector<std::string> photos;
        for (const QString& p : paths())
            photos.push_back(p.toStdString());
        const std::string title = QFileInfo(doc->ProjectFile()).completeBaseName().toStdString();
        return qint64(orv::webPlayerScript(orv::webShowOf(s, photos, title)).size());
    }
    // The queued list is what the next file prompt returns, and an empty list stands for a
    // cancelled dialog.
    void addPhotos(const QStringList& files)
    {
        prompts.files.enqueue(files);
        doc->AddPhotos();
    }
};

// readAll returns a "<missing>" marker when the file cannot be opened. A never-written file
// therefore compares equal before and after, which is how querySaveChanges tells "not written".
static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class TestFileMgr : public QObject {
    Q_OBJECT
private slots:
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
    void missingPhotosAndBackgroundOnLoad();
    void movedProjectKeepsFolderUntilSaved();
    void packageFolderNames_data();
    void packageFolderNames();
    void photosWithCommasSurvive();
    void staleExactListIsIgnored();
    void badFilesOpenAsDefaults_data();
    void badFilesOpenAsDefaults();
    void openMissingDoesNothing();
    void failedSaveKeepsOldFile();
    void saveToMissingFolderReports();
    void neverSavedGoesThroughDialog();
    void openWithDialog();
    void backgroundSoundAndDelayChoices();
    void unreadableBackgroundIsRejected();
    void createProjectKeepsOpenPhotos();
    void failedWizardSaveLeavesProjectUnsaved();
    void commasMakeNoEmptyEntries();
    void exactListReadInOnePass();
    void projectSize();
    void hugeFilesDoNotWrap();
    void shellOpen();
    void shellOpenFailureGivesAddress();
    void previewFiles();
    void startPreview();
};

void TestFileMgr::startsBlankAndMakesWorkingFolders()
{
    Fixture f;
    // A new document creates the Imports, Projects and Backgrounds folders under the program
    // folder. It starts with no project file, a 3000 ms delay and no photos.
    for (const char* d : {"Imports", "Projects", "Backgrounds"})
        QVERIFY(QFileInfo(f.program + d).isDir());
    TFileManager& doc = *f.doc;
    QCOMPARE(doc.ProgramFolder(), f.program);
    QCOMPARE(doc.ViewerProgram(), f.program + "viewer");
    QCOMPARE(doc.AudioLibrary(), f.program + "liborvsound.so");
    QCOMPARE(doc.ProjectsFolder(), f.program + "Projects/");
    QCOMPARE(doc.ProjectFile(), QString());
    QCOMPARE(doc.Delay(), 3000);
    QVERIFY(doc.Saved());
    QCOMPARE(doc.photos()->count(), 0);
    QVERIFY(doc.QuerySaveChanges()); // a blank project closes without a prompt
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestFileMgr::fileDialogsAsDesigned()
{
    Fixture f;
    TFileManager& d = *f.doc;
    // Filters are stored as description|pattern pairs joined by '|'. qtNameFilters turns them into
    // Qt's ";;" form: "All Images(*.jpg;*.bmp)|*.jpg;*.bmp" becomes "All Images (*.jpg *.bmp)",
    // with a space before '(' and spaces between the patterns.
    QCOMPARE(d.OPD().filter, QString("All Images(*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                                     "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    QCOMPARE(d.OPD().kind, FileDialogSetup::OpenMany);
    QCOMPARE(d.SD().title, QString("Save As..."));
    QCOMPARE(d.SD().filter, QString("Orvella Project(*.orv)|*.orv"));
    QCOMPARE(d.SD().defaultSuffix, QString("orv"));
    QVERIFY(d.SD().confirmOverwrite);
    QCOMPARE(d.OD().title, QString("Open Project..."));
    QCOMPARE(d.OD().defaultSuffix, QString("orv"));
    QCOMPARE(d.OWD().filter, QString("Wav Files (*.wav)|*.wav|MP3 Files (*.mp3)|*.mp3"));
    QCOMPARE(d.OWD().defaultSuffix, QString("wav"));
    QCOMPARE(d.Ojpg().filter, QString("All Photos(*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|"
                                      "JPEG Image File (*.jpeg)|*.jpeg"));
    QCOMPARE(d.Ojpg().kind, FileDialogSetup::OpenMany);
    QCOMPARE(qtNameFilters(d.OWD().filter), QString("Wav Files (*.wav);;MP3 Files (*.mp3)"));
    QCOMPARE(qtNameFilters("All Images(*.jpg;*.bmp)|*.jpg;*.bmp"), QString("All Images (*.jpg *.bmp)"));
}

void TestFileMgr::addPhotos()
{
    Fixture f;
    QSignalSpy preview(f.doc.get(), &TFileManager::showPhotoPreview);
    QSignalSpy select(f.doc.get(), &TFileManager::selectPhoto);
    QSignalSpy size(f.doc.get(), &TFileManager::projectSizeChanged);

    f.addPhotos({}); // cancelled
    QCOMPARE(f.paths(), QStringList());
    QVERIFY(f.doc->Saved());

    const QString a = f.photo("a.jpg"), b = f.photo("b.JPG");
    // The chosen list holds a missing file and a repeat of a. Only the missing file is dropped.
    f.addPhotos({a, f.pics + "gone.jpg", b, a});
    QCOMPARE(f.paths(), (QStringList{a, b, a})); // missing skipped, duplicates kept
    QCOMPARE(preview.last().at(0).toString(), a);
    // Index 2 is the last entry added, the second a.
    QCOMPARE(select.last().at(0).toInt(), 2);
    QVERIFY(!f.doc->Saved());
    // Three 10-byte photos (30 bytes), the 1280 bytes of program files, and the web data.
    QCOMPARE(size.last().at(0).toLongLong(), qint64(3 * 10 + 1000 + 200 + 50 + 30) + f.webDataBytes());
    QCOMPARE(f.prompts.dialogs.last().name, QString("OPD"));
}

void TestFileMgr::insertPhotos_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");
    // Photos are inserted before `position`. A position equal to the count, 5, appends at the end.
    QTest::newRow("middle") << 2 << QStringList{"0", "1", "x", "y", "z", "2", "3", "4"};
    QTest::newRow("front") << 0 << QStringList{"x", "y", "z", "0", "1", "2", "3", "4"};
    QTest::newRow("end") << 5 << QStringList{"0", "1", "2", "3", "4", "x", "y", "z"};
}

void TestFileMgr::insertPhotos()
{
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    Fixture f;
    QStringList old;
    for (int i = 0; i < 5; ++i)
        old << f.photo(QString::number(i));
    f.doc->AppendPhotos(old);
    QSignalSpy preview(f.doc.get(), &TFileManager::showPhotoPreview);
    QSignalSpy select(f.doc.get(), &TFileManager::selectPhoto);

    // The missing file is skipped. The preview shows the first inserted photo, and the selection
    // moves to `position`.
    f.prompts.files.enqueue({f.photo("x"), f.pics + "missing", f.photo("y"), f.photo("z")});
    f.doc->InsertPhotos(position);
    QStringList names;
    for (const QString& p : f.paths())
        names << QFileInfo(p).fileName();
    QCOMPARE(names, expected);
    QCOMPARE(preview.size(), 1);
    QCOMPARE(preview.last().at(0).toString(), f.pics + "x");
    QCOMPARE(select.last().at(0).toInt(), position);
    QVERIFY(!f.doc->Saved());
}

void TestFileMgr::listCommandsMarkChanged()
{
    Fixture f;
    const QString a = f.photo("A"), b = f.photo("B"), c = f.photo("C");
    f.doc->AppendPhotos({a, b, c});
    // AppendPhotos leaves the project marked saved, unlike AddPhotos.
    QVERIFY(f.doc->Saved());
    QSignalSpy size(f.doc.get(), &TFileManager::projectSizeChanged);

    // Moving past either end returns false and does not mark a change.
    QVERIFY(!f.doc->MovePhotoUp(0));
    QVERIFY(f.doc->Saved());
    QVERIFY(f.doc->MovePhotoDown(0));
    QCOMPARE(f.paths(), (QStringList{b, a, c}));
    QVERIFY(!f.doc->Saved());
    QVERIFY(!f.doc->MovePhotoDown(2));
    QVERIFY(f.doc->MovePhotoUp(2));
    QCOMPARE(f.paths(), (QStringList{b, c, a}));
    f.doc->RemovePhotos({1});
    QCOMPARE(f.paths(), (QStringList{b, a}));
    QCOMPARE(size.size(), 0); // removing and moving keep the shown size
}

void TestFileMgr::savePromptText()
{
    // The prompt is compared exactly, including the run of spaces before the CRLF.
    QCOMPARE(TFileManager::SavePromptText(),
             QString("Changes in the current project have not been saved.                 \r\n"
                     "Would you like to save the project now?"));
}

void TestFileMgr::querySaveChanges_data()
{
    QTest::addColumn<bool>("everSaved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("dialogCancelled");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("written");
    // Columns: whether the project was saved before, the answer to the prompt, whether Save As is
    // cancelled, the result expected, and whether the file changes. Answering Yes to a never-saved
    // project needs Save As. If that dialog is cancelled, nothing is written and closing is
    // refused.
    QTest::newRow("yes, saved before") << true << int(MsgAnswer::Yes) << false << true << true;
    QTest::newRow("yes, never saved, dialog ok") << false << int(MsgAnswer::Yes) << false << true << true;
    QTest::newRow("yes, never saved, dialog cancelled") << false << int(MsgAnswer::Yes) << true << false << false;
    QTest::newRow("no") << true << int(MsgAnswer::No) << false << true << false;
    QTest::newRow("cancel") << true << int(MsgAnswer::Cancel) << false << false << false;
}

void TestFileMgr::querySaveChanges()
{
    QFETCH(bool, everSaved);
    QFETCH(int, answer);
    QFETCH(bool, dialogCancelled);
    QFETCH(bool, result);
    QFETCH(bool, written);
    Fixture f;
    const QString project = f.root.filePath("Summer.orv");
    if (everSaved)
        QVERIFY(f.doc->SaveProjectTo(project));
    f.addPhotos({f.photo("a.jpg")});
    QVERIFY(!f.doc->Saved());
    const QByteArray before = readAll(project);

    f.prompts.answers.enqueue(MsgAnswer(answer));
    // A file is queued only when Save As should succeed. Leaving the queue empty is how this test
    // cancels the dialog.
    if (!everSaved && !dialogCancelled)
        f.prompts.files.enqueue({project});
    QCOMPARE(f.doc->QuerySaveChanges(), result);

    const ShownMessage& m = f.prompts.messages.first();
    QCOMPARE(m.caption, QString("Save Project?"));
    QCOMPARE(m.text, TFileManager::SavePromptText());
    QCOMPARE(m.icon, MsgIcon::Question);
    QCOMPARE(m.buttons, MsgButtons::YesNoCancel);
    QCOMPARE(readAll(project) != before, written);
    QCOMPARE(f.doc->Saved(), written);
}

void TestFileMgr::savedFileIsExact()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.doc->AppendPhotos({a, b});
    const QString albums = f.root.filePath("Albums/");
    QDir().mkpath(albums);
    QSignalSpy file(f.doc.get(), &TFileManager::projectFileChanged);
    QSignalSpy recent(f.doc.get(), &TFileManager::recentFilesChanged);
    QVERIFY(f.doc->SaveProjectTo(albums + "Summer.orv"));

    // Folder, Images and Wavs come from the project path without ".orv". ImageList ends each path
    // with a comma. Every line ends in CRLF, and each section is followed by a blank line.
    const QString expected = "[Paths]\r\n"
                             "Folder=" + albums + "Summer/\r\n"
                             "Images=" + albums + "Summer/Images/\r\n"
                             "Wavs=" + albums + "Summer/Wavs/\r\n"
                             "ImageList=" + a + "," + b + ",\r\n"
                             "WavFile=\r\n"
                             "BgImageFile=\r\n"
                             "\r\n"
                             "[Settings]\r\n"
                             "BgImgIsTiled=0\r\n"
                             "PicDelay=3000\r\n"
                             "\r\n";
    QCOMPARE(QString::fromUtf8(readAll(albums + "Summer.orv")), expected);
    QCOMPARE(f.doc->PackageFolder(), albums + "Summer/");
    QCOMPARE(f.doc->PhotoFolder(), albums + "Summer/Images/");
    QCOMPARE(f.doc->MusicFolder(), albums + "Summer/Wavs/");
    // Saving records the folder paths but creates no package folder on disk.
    QVERIFY(!QFileInfo::exists(albums + "Summer")); // saving creates no folder
    QCOMPARE(file.last().at(0).toString(), albums + "Summer.orv");
    QCOMPARE(recent.size(), 1);
    // A successful save stores the file as LastFile and in the recent list.
    QCOMPARE(f.reg.ReadSetting("Settings", "LastFile", ""), albums + "Summer.orv");
    QCOMPARE(f.reg.ReadRecentFiles(), albums + "Summer.orv");

    // No photos: an empty ImageList, and an empty list when read back.
    Fixture g;
    QVERIFY(g.doc->SaveProjectTo(g.root.filePath("e.orv")));
    QVERIFY(readAll(g.root.filePath("e.orv")).contains("\r\nImageList=\r\n"));
    g.doc->OpenProject(g.root.filePath("e.orv"));
    QCOMPARE(g.paths(), QStringList());
}

void TestFileMgr::roundTripKeepsUnknownKeys()
{
    Fixture f;
    const QString a = f.photo("a.jpg");
    const QString project = f.root.filePath("p.orv");
    // The unknown [Extra] section and OwnKey key survive a save. Keys already in the file keep
    // their place, and the others are added after them: ImageList stays before Folder, and
    // PicDelay before BgImgIsTiled. A blank line is written after [Extra].
    Fixture::writeFile(project, ("[Extra]\r\nmine=1\r\n[Paths]\r\nOwnKey=x\r\nImageList=" + a
                                 + ",\r\n[Settings]\r\nPicDelay=4500\r\n").toUtf8());
    f.doc->OpenProject(project);
    QCOMPARE(f.paths(), QStringList{a});
    QCOMPARE(f.doc->Delay(), 4500);
    QVERIFY(f.doc->SaveProject());
    const QString text = QString::fromUtf8(readAll(project));
    QVERIFY(text.startsWith("[Extra]\r\nmine=1\r\n\r\n[Paths]\r\nOwnKey=x\r\nImageList=" + a + ",\r\nFolder="));
    QVERIFY(text.contains("[Settings]\r\nPicDelay=4500\r\nBgImgIsTiled=0\r\n"));
}

void TestFileMgr::valuesReadFromFile_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("tiled");
    // A non-number falls back to 3000, "0x1388" reads as 5000, and 0 is kept as is. Any nonzero
    // number means tiled, but "yes" does not. Key names ignore case, and spaces around '=' are
    // trimmed.
    QTest::newRow("abc") << "PicDelay=abc" << 3000 << false;
    QTest::newRow("hex") << "PicDelay=0x1388" << 5000 << false;
    QTest::newRow("out of range kept") << "PicDelay=0" << 0 << false;
    QTest::newRow("tiled 2") << "BgImgIsTiled=2" << 3000 << true;
    QTest::newRow("tiled yes") << "BgImgIsTiled=yes" << 3000 << false;
    QTest::newRow("lower case keys") << "picdelay = 7000\r\nbgimgistiled=1" << 7000 << true;
}

void TestFileMgr::valuesReadFromFile()
{
    QFETCH(QString, settings);
    QFETCH(int, delay);
    QFETCH(bool, tiled);
    Fixture f;
    const QString project = f.root.filePath("v.orv");
    Fixture::writeFile(project, ("[Settings]\r\n" + settings + "\r\n").toUtf8());
    f.doc->OpenProject(project);
    QCOMPARE(f.doc->Delay(), delay);
    QCOMPARE(f.doc->BgTiled(), tiled);
    QVERIFY(f.doc->Saved());
}

void TestFileMgr::missingPhotosAndBackgroundOnLoad()
{
    Fixture f;
    const QString a = f.photo("a.jpg");
    const QString project = f.root.filePath("m.orv");
    // The list has a missing photo and an empty entry, and the background and sound point nowhere.
    // Only existing photos load. The missing paths are kept and written back without any message,
    // and the size counts two 10-byte copies of a.
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + a + "," + f.pics + "gone.jpg,," + a
                                 + ",\r\nBgImageFile=/nowhere/bg.jpg\r\nWavFile=/nowhere/s.wav\r\n").toUtf8());
    QSignalSpy bg(f.doc.get(), &TFileManager::backgroundChanged);
    f.doc->OpenProject(project);
    QCOMPARE(f.paths(), (QStringList{a, a}));
    QCOMPARE(bg.size(), 0); // the shown picture stays
    QCOMPARE(f.doc->BgPicture(), QString("/nowhere/bg.jpg"));
    QVERIFY(f.prompts.messages.isEmpty());
    QCOMPARE(f.doc->ProjectSize(), qint64(20 + 1000 + 200 + 50 + 30) + f.webDataBytes());
    QVERIFY(f.doc->SaveProject());
    const QByteArray text = readAll(project);
    QVERIFY(text.contains(("ImageList=" + a + "," + a + ",\r\n").toUtf8()));
    QVERIFY(text.contains("BgImageFile=/nowhere/bg.jpg\r\n"));
}

void TestFileMgr::movedProjectKeepsFolderUntilSaved()
{
    // After the file is moved, the package folder still comes from its stored Folder key. The next
    // save recomputes it from the new location.
    Fixture f;
    QVERIFY(f.doc->SaveProjectTo(f.root.filePath("old.orv")));
    QDir().mkpath(f.root.filePath("moved"));
    QVERIFY(QFile::rename(f.root.filePath("old.orv"), f.root.filePath("moved/old.orv")));
    f.doc->OpenProject(f.root.filePath("moved/old.orv"));
    QCOMPARE(f.doc->PackageFolder(), f.root.filePath("old/"));
    QCOMPARE(f.doc->ProjectFolder(), f.root.filePath("moved/"));
    QVERIFY(f.doc->SaveProject());
    QCOMPARE(f.doc->PackageFolder(), f.root.filePath("moved/old/"));
    QCOMPARE(f.doc->PhotoFolder(), f.root.filePath("moved/old/Images/"));
}

void TestFileMgr::packageFolderNames_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("package");
    // PackageFolderFor drops the last four characters of the file name whatever the extension, so
    // "trip.jpeg" gives "trip.". When the name is four characters or fewer, or what remains would
    // be "." or "..", " Album" is appended to the whole name instead.
    QTest::newRow("orv") << "/a/Summer.orv" << "/a/Summer/";
    QTest::newRow("other extension loses four") << "/a/trip.jpeg" << "/a/trip./";
    QTest::newRow("five characters") << "/a/x.orv" << "/a/x/";
    QTest::newRow("four characters") << "/a/.orv" << "/a/.orv Album/";
    QTest::newRow("three characters") << "/a/a.b" << "/a/a.b Album/";
    QTest::newRow("would be the same folder") << "/a/..orv" << "/a/..orv Album/";
    QTest::newRow("would be the parent") << "/a/...orv" << "/a/...orv Album/";
}

void TestFileMgr::packageFolderNames()
{
    QFETCH(QString, project);
    QFETCH(QString, package);
    QCOMPARE(TFileManager::PackageFolderFor(project), package);
}

void TestFileMgr::photosWithCommasSurvive()
{
    Fixture f;
    // These names hold a comma and leading and trailing spaces, which a comma-split ImageList
    // alone cannot carry back unchanged.
    const QString comma = f.photo("Summer, beach.jpg");
    const QString plain = f.photo("a.jpg");
    const QString blank = f.photo(" lead and trail ");
    f.doc->AppendPhotos({plain, comma, blank});
    const QString project = f.root.filePath("c.orv");
    QVERIFY(f.doc->SaveProjectTo(project));
    // The one-line list keeps its form for any reader of it.
    QVERIFY(readAll(project).contains(("ImageList=" + plain + "," + comma + "," + blank + ",\r\n").toUtf8()));

    Fixture g;
    g.doc->OpenProject(project);
    QCOMPARE(g.paths(), (QStringList{plain, comma, blank}));

    // Once no such photo is left, the file is in its plain form again.
    g.doc->RemovePhotos({1, 2});
    QVERIFY(g.doc->SaveProject());
    QVERIFY(!readAll(project).contains("[PhotoList]"));
}

void TestFileMgr::staleExactListIsIgnored()
{
    // Someone edited ImageList by hand: the exact list no longer matches it
    // and ImageList is read as it stands.
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    const QString project = f.root.filePath("s.orv");
    // [PhotoList] names a, but ImageList names b. Because the two disagree, the exact list is
    // discarded.
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + b + ",\r\n[PhotoList]\r\nCount=1\r\nPhoto0="
                                 + QUrl::toPercentEncoding(a) + "\r\n").toUtf8());
    f.doc->OpenProject(project);
    QCOMPARE(f.paths(), QStringList{b});
}

void TestFileMgr::badFilesOpenAsDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("delay");
    QByteArray garbage;
    // Deterministic pseudo-random bytes give every run the same content.
    for (int i = 0; i < 100000; ++i)
        garbage.append(char((i * 2654435761u) >> 13));
    QTest::newRow("binary garbage") << garbage << 3000;
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    QTest::newRow("a JPEG") << jpeg << 3000;
    // A line made only of commas yields no photos. The 50 MB ImageList value is no file, yet
    // PicDelay after it is still read as 4000.
    QTest::newRow("50 MB single line") << QByteArray(50 * 1024 * 1024, ',') << 3000;
    QTest::newRow("50 MB line in a key")
        << QByteArray("[Paths]\r\nImageList=") + QByteArray(50 * 1024 * 1024, 'a') + "\r\n[Settings]\r\nPicDelay=4000"
        << 4000;
    // Bytes that are not valid UTF-8 give the default delay and no photos.
    QTest::newRow("invalid bytes") << QByteArray("[Settings]\r\nPicDelay=\xff\xfe\r\n[Paths]\r\nImageList=\xc3\x28,\r\n")
                                   << 3000;
    // Lines ending in CR alone are still split into keys, so 6000 is read.
    QTest::newRow("CR-only line ends") << QByteArray("[Settings]\rPicDelay=6000\rBgImgIsTiled=1\r") << 6000;
    QTest::newRow("empty") << QByteArray() << 3000;
}

void TestFileMgr::badFilesOpenAsDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, delay);
    Fixture f;
    const QString project = f.root.filePath("bad.orv");
    Fixture::writeFile(project, content);
    f.doc->OpenProject(project);
    // Even a bad file becomes the current project, unchanged and recorded as LastFile.
    QCOMPARE(f.doc->ProjectFile(), project);
    QCOMPARE(f.doc->Delay(), delay);
    QCOMPARE(f.paths(), QStringList());
    QVERIFY(f.doc->Saved());
    QCOMPARE(f.reg.ReadSetting("Settings", "LastFile", ""), project);
    QVERIFY(f.doc->SaveProject()); // and it can be saved again
}

void TestFileMgr::openMissingDoesNothing()
{
    Fixture f;
    QSignalSpy file(f.doc.get(), &TFileManager::projectFileChanged);
    f.doc->OpenProject(f.root.filePath("nothing.orv"));
    f.doc->OpenProject(f.root.path()); // a folder is not a project file
    QCOMPARE(f.doc->ProjectFile(), QString());
    QCOMPARE(file.size(), 0);
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestFileMgr::failedSaveKeepsOldFile()
{
    Fixture f;
    const QString project = f.root.filePath("keep.orv");
    f.doc->AppendPhotos({f.photo("a.jpg")});
    QVERIFY(f.doc->SaveProjectTo(project));
    const QByteArray good = readAll(project);

    QStringList many;
    // 200 long names make the new file larger than the limit below, so the write fails partway.
    for (int i = 0; i < 200; ++i)
        many << f.photo(QString("photo-with-a-long-name-%1.jpg").arg(i));
    f.doc->AppendPhotos(many);
    f.doc->RemovePhotos({0}); // changed
    QSignalSpy recent(f.doc.get(), &TFileManager::recentFilesChanged);
    {
        // The size limit applies only within this block. The old file must keep its exact bytes,
        // and no other keep.orv* file may be left behind.
        FileSizeLimit full(qint64(good.size()) + 100);
        QVERIFY(!f.doc->SaveProject());
    }
    QCOMPARE(readAll(project), good);
    QVERIFY(!f.doc->Saved());
    QCOMPARE(recent.size(), 0);
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages.first().icon, MsgIcon::Error);
    QVERIFY(f.prompts.messages.first().text.contains(project));
    QCOMPARE(QDir(f.root.path()).entryList({"keep.orv*"}, QDir::Files), QStringList{"keep.orv"});

    // Closing now asks, and a failed save keeps the program open.
    f.prompts.answers.enqueue(MsgAnswer::Yes);
    FileSizeLimit full(qint64(good.size()) + 100);
    QVERIFY(!f.doc->QuerySaveChanges());
}

void TestFileMgr::saveToMissingFolderReports()
{
    Fixture f;
    f.doc->AppendPhotos({f.photo("a.jpg")});
    // The append and removal leave the project marked unsaved. The save to a missing folder fails
    // with one message and adds nothing to the recent list.
    f.doc->RemovePhotos({0});
    QVERIFY(!f.doc->SaveProjectTo(f.root.filePath("no/such/folder/x.orv")));
    QVERIFY(!f.doc->Saved());
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.reg.ReadRecentFiles(), QString());
}

void TestFileMgr::neverSavedGoesThroughDialog()
{
    Fixture f;
    f.addPhotos({f.photo("a.jpg")});
    // With no file queued, Save As is cancelled, so the save fails. The dialog opens in the
    // Projects folder.
    QVERIFY(!f.doc->SaveProject());
    const ShownDialog& d = f.prompts.dialogs.last();
    QCOMPARE(d.name, QString("SD"));
    QCOMPARE(d.title, QString("Save As..."));
    QCOMPARE(d.initialDir, f.program + "Projects/");
    QVERIFY(!f.doc->Saved());

    // A project whose file was deleted also goes through the dialog.
    const QString project = f.root.filePath("x.orv");
    f.prompts.files.enqueue({project});
    QVERIFY(f.doc->SaveProject());
    // Once its file is deleted, the project goes through Save As again, one more dialog than
    // before.
    QVERIFY(QFile::remove(project));
    const int shown = f.prompts.dialogs.size();
    QVERIFY(!f.doc->SaveProject());
    QCOMPARE(f.prompts.dialogs.size(), shown + 1);
}

void TestFileMgr::openWithDialog()
{
    Fixture f;
    const QString project = f.root.filePath("o.orv");
    Fixture::writeFile(project, "[Settings]\r\nPicDelay=2500\r\n");
    f.addPhotos({f.photo("a.jpg")});

    // Cancelling the save prompt stops before any open dialog appears. The one dialog counted is
    // the photo dialog from addPhotos.
    f.prompts.answers.enqueue(MsgAnswer::Cancel); // the save prompt stops it
    f.doc->OpenProjectWithDialog();
    QVERIFY(f.prompts.dialogs.size() == 1);

    f.prompts.answers.enqueue(MsgAnswer::No);
    f.prompts.files.enqueue({project});
    f.doc->OpenProjectWithDialog();
    const ShownDialog& d = f.prompts.dialogs.last();
    QCOMPARE(d.name, QString("OD"));
    QCOMPARE(d.title, QString("Open Project..."));
    QCOMPARE(d.initialDir, f.program + "Projects/");
    QCOMPARE(f.doc->Delay(), 2500);
    QCOMPARE(f.paths(), QStringList()); // the old photos went with the old project

    // The project has just been opened and is unchanged, so no third prompt appears beyond the two
    // save prompts above.
    f.doc->OpenProjectAfterPrompt(project); // saved: no prompt
    QCOMPARE(f.prompts.messages.size(), 2);
}

void TestFileMgr::backgroundSoundAndDelayChoices()
{
    Fixture f;
    const QString sky = f.picture("sky.png");
    QSignalSpy bg(f.doc.get(), &TFileManager::backgroundChanged);
    QSignalSpy size(f.doc.get(), &TFileManager::projectSizeChanged);

    // std::nullopt stands for a cancelled chooser and changes nothing.
    f.dialogs.backgrounds.enqueue(std::nullopt);
    f.doc->ChooseBackground();
    QVERIFY(f.doc->Saved());

    f.dialogs.backgrounds.enqueue(BackgroundChoice{sky, true});
    f.doc->ChooseBackground();
    QCOMPARE(f.doc->BgPicture(), sky);
    QVERIFY(f.doc->BgTiled());
    // backgroundChanged arrives later, so the test polls for it. Its second argument is the tiled
    // flag.
    QTRY_COMPARE(bg.size(), 1); // decoded off the window thread
    QCOMPARE(bg.last().at(1).toBool(), true);
    // The choice is written into ProjectIni at once.
    QCOMPARE(f.doc->ProjectIni().readString("Paths", "BgImageFile", ""), sky.toStdString());
    QCOMPARE(f.doc->ProjectIni().readString("Settings", "BgImgIsTiled", ""), std::string("1"));
    QVERIFY(!f.doc->Saved());
    // With no photos, the size is the picture's bytes, the 1280 program bytes and the web data.
    QCOMPARE(size.last().at(0).toLongLong(), QFileInfo(sky).size() + 1280 + f.webDataBytes());

    const QString song = f.photo("song.wav", 5000);
    f.dialogs.sounds.enqueue(song);
    f.doc->ChooseBgSound();
    QCOMPARE(f.doc->BgSound(), song);
    QCOMPARE(f.doc->ProjectIni().readString("Paths", "WavFile", ""), song.toStdString());
    QCOMPARE(size.last().at(0).toLongLong(), QFileInfo(sky).size() + 1280 + 5000 + f.webDataBytes());

    const QString project = f.root.filePath("b.orv");
    QVERIFY(f.doc->SaveProjectTo(project));
    // The same choice again still counts as a change.
    f.dialogs.sounds.enqueue(song);
    f.doc->ChooseBgSound();
    QVERIFY(!f.doc->Saved());

    QVERIFY(f.doc->SaveProject());
    const int sizes = size.size();
    f.dialogs.delays.enqueue(std::nullopt);
    f.doc->ChoosePhotoDelay();
    QVERIFY(f.doc->Saved());
    f.dialogs.delays.enqueue(6500);
    f.doc->ChoosePhotoDelay();
    // The delay dialog is opened with 3000 both times. The new delay is not written to ProjectIni
    // until a save, and emits no size change.
    QCOMPARE(f.dialogs.delayShownWith, (QList<int>{3000, 3000}));
    QCOMPARE(f.doc->Delay(), 6500);
    QVERIFY(!f.doc->Saved());
    QCOMPARE(f.doc->ProjectIni().readString("Settings", "PicDelay", ""), std::string("3000"));
    QCOMPARE(size.size(), sizes);
    QVERIFY(f.doc->SaveProject());
    QVERIFY(readAll(project).contains("PicDelay=6500\r\n"));
}

void TestFileMgr::unreadableBackgroundIsRejected()
{
    Fixture f;
    const QString notPicture = f.photo("fake.jpg");
    f.dialogs.backgrounds.enqueue(BackgroundChoice{notPicture, false});
    f.doc->ChooseBackground();
    QCOMPARE(f.prompts.messages.size(), 1);
    QCOMPARE(f.prompts.messages.first().icon, MsgIcon::Error);
    QCOMPARE(f.doc->BgPicture(), QString());
    QVERIFY(f.doc->Saved());
    QVERIFY(!f.doc->ProjectIni().hasKey("Paths", "BgImageFile"));
}

void TestFileMgr::createProjectKeepsOpenPhotos()
{
    Fixture f;
    const QString a = f.photo("A"), b = f.photo("B"), c = f.photo("C"), d = f.photo("D");
    f.addPhotos({a, b});
    f.dialogs.delays.enqueue(8000);
    f.doc->ChoosePhotoDelay();
    const QString sky = f.picture("sky.png");
    const QString project = f.root.filePath("wiz.orv");
    // The wizard's photos arrive as CRLF-separated text, and the missing "none" is skipped. They
    // follow the photos already open. The delay chosen earlier is kept, and the sound path is
    // stored as given, though no such file exists.
    f.doc->CreateProject(project, sky, c + "\r\n" + f.pics + "none\r\n" + d + "\r\n", true, "/m/x.mp3");
    QCOMPARE(f.paths(), (QStringList{a, b, c, d}));
    QCOMPARE(f.doc->Delay(), 8000);
    QVERIFY(f.doc->Saved());
    QCOMPARE(f.doc->ProjectFile(), project);
    QCOMPARE(f.doc->BgSound(), QString("/m/x.mp3"));
    const QByteArray text = readAll(project);
    QVERIFY(text.contains(("BgImageFile=" + sky + "\r\n").toUtf8()));
    QVERIFY(text.contains("BgImgIsTiled=1\r\nPicDelay=8000\r\n"));
}

void TestFileMgr::failedWizardSaveLeavesProjectUnsaved()
{
    // The wizard's photos are in the project; a save that fails must not
    // let the next close go ahead without asking.
    Fixture f;
    const QString c = f.photo("C");
    // The save fails on a missing folder. The wizard's photos stay, with one error, and the
    // project is marked unsaved.
    f.doc->CreateProject(f.root.filePath("no/such/folder/wiz.orv"), QString(), c + "\r\n", false, QString());
    QCOMPARE(f.paths(), QStringList{c});
    QCOMPARE(f.prompts.messages.size(), 1); // the save's error
    QVERIFY(!f.doc->Saved());
    f.prompts.answers.enqueue(MsgAnswer::Cancel);
    QVERIFY(!f.doc->QuerySaveChanges());
    QCOMPARE(f.prompts.messages.last().caption, QString("Save Project?"));
}

void TestFileMgr::commasMakeNoEmptyEntries()
{
    // 5 MB of commas around two photos: only the photos become entries.
    const std::string value = std::string(2'500'000, ',') + "/p/a.jpg" + std::string(2'500'000, ',') + "/p/b.jpg,";
    const QStringList split = TFileManager::SplitImageList(std::string_view(value));
    QCOMPARE(split, (QStringList{"/p/a.jpg", "/p/b.jpg"}));
    QCOMPARE(TFileManager::SplitImageList(QString("a,,b,")), (QStringList{"a", "b"}));
    QVERIFY(TFileManager::SplitImageList(QString(",,,")).isEmpty());

    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    const QString project = f.root.filePath("commas.orv");
    Fixture::writeFile(project, ("[Paths]\r\nImageList=" + QString(1'000'000, ',') + a + ",," + b + ",\r\n").toUtf8());
    f.doc->OpenProject(project);
    QCOMPARE(f.paths(), (QStringList{a, b}));
}

void TestFileMgr::exactListReadInOnePass()
{
    // The exact list read by one pass over its section keeps the rules of
    // a lookup per key: names without regard to case, the last of a
    // repeated key, no number written with a leading zero.
    Fixture f;
    // Every name holds a comma, so only the percent-encoded [PhotoList] can restore it whole.
    const QString x = f.photo("x, 1.jpg"), y = f.photo("y, 2.jpg"), z = f.photo("z, 3.jpg");
    const QString list = x + "," + y + ",";
    const auto enc = [](const QString& p) { return QString::fromLatin1(QUrl::toPercentEncoding(p)); };
    struct Case {
        QString section;
        QStringList expected;
    };
    // Case 1: key names ignore case and their order. Case 2: the last repeated Photo0 wins. Case
    // 3: Photo00 is not index 0. Case 4: Count=3 with only two entries. The last two invalidate
    // the exact list, so ImageList is split at commas.
    const QList<Case> cases = {
        {"Count=2\r\nphoto1=" + enc(y) + "\r\nPHOTO0=" + enc(x), {x, y}},
        {"Count=2\r\nPhoto0=" + enc(z) + "\r\nPhoto1=" + enc(y) + "\r\nPhoto0=" + enc(x), {x, y}},
        {"Count=2\r\nPhoto00=" + enc(x) + "\r\nPhoto1=" + enc(y), {"x", " 1.jpg", "y", " 2.jpg"}},
        {"Count=3\r\nPhoto0=" + enc(x) + "\r\nPhoto1=" + enc(y), {"x", " 1.jpg", "y", " 2.jpg"}},
    };
    for (const Case& c : cases) {
        const QString project = f.root.filePath("exact.orv");
        Fixture::writeFile(project, ("[Paths]\r\nImageList=" + list + "\r\n[PhotoList]\r\n" + c.section + "\r\n").toUtf8());
        // The plain list splits into four pieces, such as "x" and " 1.jpg".
        QCOMPARE(TFileManager::SplitImageList(list).size(), 4);
        Fixture g;
        g.doc->OpenProject(project);
        // Pieces of a broken-up name are no files, so only exact reads open.
        QStringList expectedExisting;
        for (const QString& p : c.expected)
            if (QFileInfo(p).isFile())
                expectedExisting << p;
        QCOMPARE(g.paths(), expectedExisting);
    }
    // And a save writes the section back whole, in order.
    Fixture h;
    h.doc->AppendPhotos({z, x, y});
    const QString project = h.root.filePath("w.orv");
    QVERIFY(h.doc->SaveProjectTo(project));
    // Count comes first, then Photo0 onward in list order, followed by a blank line.
    QVERIFY(readAll(project).contains(("[PhotoList]\r\nCount=3\r\nPhoto0=" + enc(z) + "\r\nPhoto1=" + enc(x)
                                       + "\r\nPhoto2=" + enc(y) + "\r\n\r\n").toUtf8()));
    Fixture g;
    g.doc->OpenProject(project);
    QCOMPARE(g.paths(), (QStringList{z, x, y}));
}

void TestFileMgr::projectSize()
{
    Fixture f;
    // FileSizeOf returns 0 for an empty path, a missing file or a folder.
    QCOMPARE(TFileManager::FileSizeOf(""), qint64(0));
    QCOMPARE(TFileManager::FileSizeOf(f.pics + "missing"), qint64(0));
    QCOMPARE(TFileManager::FileSizeOf(f.pics), qint64(0)); // folders are not copied
    f.doc->UpdateProjectSize();
    // Both viewers, the audio library and SDL, and the web player's data.
    QCOMPARE(f.doc->ProjectSize(), qint64(1280) + f.webDataBytes());

    const QString big = f.photo("big.jpg", 4096);
    f.addPhotos({big, big});
    QCOMPARE(f.doc->ProjectSize(), qint64(2 * 4096 + 1280) + f.webDataBytes());
    // A symbolic link counts as the size of its target.
    QVERIFY(QFile::link(big, f.pics + "link.jpg"));
    QCOMPARE(TFileManager::FileSizeOf(f.pics + "link.jpg"), qint64(4096));
}

void TestFileMgr::hugeFilesDoNotWrap()
{
    Fixture f;
    const QString huge = f.pics + "huge.jpg";
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A sparse 3 GiB file is larger than a signed 32-bit int can hold, so the size must be carried
    // as qint64 all the way through.
    if (!file.resize(qint64(3) << 30))
        QSKIP("this file system cannot hold a sparse 3 GiB file");
    file.close();
    QCOMPARE(TFileManager::FileSizeOf(huge), qint64(3) << 30);
    f.doc->AppendPhotos({huge});
    f.doc->UpdateProjectSize();
    QCOMPARE(f.doc->ProjectSize(), (qint64(3) << 30) + 1280 + f.webDataBytes());
}

void TestFileMgr::shellOpen()
{
    Fixture f;
    // The address goes to the shell as given, with no message.
    f.doc->ShellOpen("https://example.org/");
    QCOMPARE(f.shell.opened, QStringList{"https://example.org/"});
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestFileMgr::shellOpenFailureGivesAddress()
{
    // No browser took it: say so and give the address to type in.
    Fixture f;
    f.shell.openResult = false;
    QVERIFY(!f.doc->ShellOpen("https://example.org/orvella/"));
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages.first().text.contains("https://example.org/orvella/"));
}

void TestFileMgr::previewFiles()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.doc->AppendPhotos({a, b});
    f.dialogs.delays.enqueue(4500);
    f.doc->ChoosePhotoDelay();
    // templist.txt holds one path per CRLF line. preview.ini names it by its bare file name,
    // leaves the folders empty, uses the key TiledBg, and takes the current delay of 4500 rather
    // than a saved value.
    QVERIFY(f.doc->WritePreviewList());
    QVERIFY(f.doc->WritePreviewConfig());
    QCOMPARE(readAll(f.program + "templist.txt"), (a + "\r\n" + b + "\r\n").toUtf8());
    QCOMPARE(readAll(f.program + "preview.ini"),
             QByteArray("[Files]\r\nBgImage=\r\nImageList=templist.txt\r\nWavFile=\r\n\r\n"
                        "[Folders]\r\nImages=\r\nWavs=\r\n\r\n[Settings]\r\nTiledBg=0\r\nPicDelay=4500\r\n\r\n"));
}

void TestFileMgr::startPreview()
{
    Fixture f;
    const QString a = f.photo("a.jpg"), b = f.photo("b.jpg");
    f.doc->AppendPhotos({a, b});
    f.doc->MovePhotoDown(0); // unsaved changes are previewed too
    f.doc->StartPreview();
    // The viewer is started with the single argument "preview". The list it reads follows the
    // unsaved order b, a.
    QCOMPARE(f.shell.started, (QList<QStringList>{{f.program + "viewer", "preview"}}));
    QCOMPARE(readAll(f.program + "templist.txt"), (b + "\r\n" + a + "\r\n").toUtf8());
    QVERIFY(f.prompts.messages.isEmpty());

    // A viewer that cannot be started is reported.
    f.shell.startResult = false;
    f.doc->StartPreview();
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY(f.prompts.messages.last().text.contains(f.program + "viewer"));

    // Preview files that cannot be written: an error, and no viewer.
    Fixture g;
    // A folder named templist.txt stops the list from being written.
    QVERIFY(QDir().mkpath(g.program + "templist.txt"));
    g.doc->StartPreview();
    QVERIFY(g.shell.started.isEmpty());
    QCOMPARE(g.prompts.messages.size(), 1);
    QCOMPARE(g.prompts.messages.first().icon, MsgIcon::Error);
    QVERIFY(g.prompts.messages.first().text.contains("templist.txt"));
}

QTEST_MAIN(TestFileMgr)
#include "tst_filemgr.moc"
