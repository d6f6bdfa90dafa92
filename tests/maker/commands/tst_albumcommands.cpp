#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/mount.h>

#include "MakerFixture.h"
#include "Pictures.h"
#include "album/AlbumFolderWriter.h"
#include "commands/CloseRequest.h"
#include "commands/CompileProgress.h"
#include "common/AlbumFileNames.h"
#include "common/AlbumFormat.h"
#include "platform/Shell.h"

// Progress that records what it was shown and can press Cancel at a
// chosen moment, as a click handled during a copy would.
class FakeProgress : public ICompileProgress {
public:
    bool cancelPressed = false;
    QStringList events;
    QList<qint64> done;
    QString cancelAtCopyOf; // press Cancel after the first chunk of this source
    bool armed = false;
    std::function<void()> duringBuild;
    // Runs once, after the first chunk of a source whose name ends so.
    QString changeAtCopyOf;
    std::function<void()> change;
    bool changeArmed = false;

    void beginCompile() override
    {
        cancelPressed = false;
        events << "begin";
    }
    void showProject(const QString& p) override { events << "project " + p; }
    void showCopy(const QString& s, const QString& t) override
    {
        events << "copy " + QFileInfo(s).fileName() + " -> " + t;
        armed = !cancelAtCopyOf.isEmpty() && s.endsWith(cancelAtCopyOf);
        changeArmed = !changeAtCopyOf.isEmpty() && s.endsWith(changeAtCopyOf);
        if (duringBuild) {
            duringBuild();
            duringBuild = nullptr;
        }
    }
    void showProgress(qint64 total, qint64 d) override
    {
        done << d;
        events << QString("progress %1 of %2").arg(d).arg(total);
        if (armed) {
            cancelPressed = true;
            armed = false;
        }
        if (changeArmed && change) {
            changeArmed = false;
            change();
        }
    }
    void endCompile() override { events << "end"; }
    bool cancelRequested() const override { return cancelPressed; }
};

struct Maker {
    PrivateSettings settings;
    QTemporaryDir root;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    FakeProgress progress;
    ScriptedDiscWriter disc;
    QString program, pics, albums;
    std::unique_ptr<MakerParts> maker;
    Project* project = nullptr;
    ProjectCommands* commands = nullptr;
    AlbumCommands* album = nullptr;

    // shell: the desktop to ask instead of the scripted one.
    explicit Maker(IShell* desktop = nullptr)
    {
        program = root.filePath("app/");
        pics = root.filePath("Pictures/");
        albums = root.filePath("Albums/");
        for (const QString& d : {program, pics, albums})
            QDir().mkpath(d);
        write(program + "viewer", QByteArray(3000, 'v'));
        write(program + "liborvsound.so", QByteArray(2000, 'l'));
        write(program + "libSDL2-2.0.so.0", QByteArray(1500, 's'));
        write(program + "viewer.exe", QByteArray(4000, 'w'));
        write(program + "index.html", QByteArray(900, 'h'));
        maker = std::make_unique<MakerParts>(program, prompts, desktop ? *desktop : shell, dialogs, disc);
        project = &maker->project;
        commands = &maker->projectCommands;
        album = &maker->albumCommands;
        album->setProgress(&progress);
        disc.drive = true;
        disc.staging = root.filePath("staging");
    }
    static void write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file of that many bytes. A photo (a name ending in .jpg or .jpeg,
    // or anything in the photo folder) holds a real JPEG of a grey shade
    // after fill, padded to size; a .bmp a real bitmap.
    QString file(const QString& path, int bytes, char fill = 'p')
    {
        if (path.endsWith(".bmp", Qt::CaseInsensitive)) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(QColor(uchar(fill), uchar(fill), uchar(fill)));
            QDir().mkpath(QFileInfo(path).absolutePath());
            img.save(path, "BMP"); // the test reads it back
        } else if (path.startsWith(pics) || path.endsWith(".jpg", Qt::CaseInsensitive)
                   || path.endsWith(".jpeg", Qt::CaseInsensitive)) {
            write(path, Pictures::jpegOfSize(bytes, uchar(fill)));
        } else {
            write(path, QByteArray(bytes, fill));
        }
        return path;
    }
    // A saved project: photos, background, music.
    void makeProject(const QString& name, const QStringList& photos, const QString& bg = QString(),
                     const QString& sound = QString())
    {
        maker->havePhotos(photos);
        if (!bg.isEmpty()) {
            QImage img(4, 4, QImage::Format_RGB32);
            img.fill(Qt::green);
            img.save(bg);
            dialogs.backgrounds.enqueue(BackgroundChoice{bg, false});
            commands->chooseBackground();
        }
        if (!sound.isEmpty())
            commands->setMusic(sound);
        QVERIFY(commands->saveTo(albums + name));
    }
    QStringList captions() const
    {
        QStringList out;
        for (const ShownMessage& m : prompts.messages)
            out << m.caption;
        return out;
    }
};

static QStringList tree(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out << p.mid(dir.size()) + (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink() ? "/" : "");
    }
    out.sort();
    return out;
}

static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry below dir with a hash of its content (folders and links
// marked), to see that nothing changed at all.
static QMap<QString, QByteArray> hashes(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : tree(dir)) {
        const QFileInfo info(dir + name);
        out[name] = info.isSymLink() ? "link " + QFile::encodeName(info.symLinkTarget())
                    : info.isDir()   ? QByteArray("folder")
                                   : QCryptographicHash::hash(readAll(dir + name), QCryptographicHash::Sha256).toHex();
    }
    return out;
}

class TestAlbumCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName("Orvella"); }
    void completeAlbum();
    void mustBeSavedFirst();
    void copiesInChunks();
    void cancelDuringSecondPhoto();
    void failedCompileLeavesEarlierAlbum_data();
    void failedCompileLeavesEarlierAlbum();
    void albumThatCannotGoInPutsAllBack();
    void staleStagingIsCleaned();
    void sourceChangedWhileCopied_data();
    void sourceChangedWhileCopied();
    void recompileRemovesOnlyOwnFiles();
    void hostileFolderLosesNothing();
    void albumInsidePhotoFolder();
    void shortProjectName();
    void missingSourcesAreReported();
    void fullDiskIsReported();
    void projectIsLockedWhileBuilding();
    void burnStagesAndStartsWriter();
    void burnWithoutWriter();
    void recompileKeepsSourcesInAlbum_data();
    void recompileKeepsSourcesInAlbum();
    void reservedBackgroundNames_data();
    void reservedBackgroundNames();
    void foreignFileListIsLeftAlone_data();
    void foreignFileListIsLeftAlone();
    void readOnlyFolderSaysWhy_data();
    void readOnlyFolderSaysWhy();
    void folderThatWillNotOpenIsNamed();
    void desktopAnswersLater_data();
    void desktopAnswersLater();
    void refusalWhileSuccessIsUpComesAfterIt();
    void slowDesktopDoesNotHoldTheWindow_data();
    void slowDesktopDoesNotHoldTheWindow();
    void closing_data();
    void closing();
};

void TestAlbumCommands::completeAlbum()
{
    Maker m;
    const QString a = m.file(m.pics + "beach.jpg", 5000), b = m.file(m.pics + "Dog.JPG", 7000);
    const QString c = m.file(m.pics + "noext", 100);
    const QString song = m.file(m.root.filePath("Music/song.mp3"), 4000);
    m.makeProject("Summer.orv", {a, b, c}, m.root.filePath("sky.png"), song);
    m.dialogs.delays.enqueue(4500);
    m.commands->choosePhotoDelay();
    m.album->compile();

    const QString pkg = m.albums + "Summer/";
    // A JPEG without an extension gets one the album's players go by; the
    // PNG background goes in as a JPEG.
    QCOMPARE(tree(pkg), (QStringList{".orvella-package", "Images/", "Images/img0.jpg", "Images/img1.JPG",
                                     "Images/img2.jpg", "Wavs/", "Wavs/song.mp3", "autorun.inf", "autorun.sh",
                                     "imglist.txt", "index.html", "libSDL2-2.0.so.0", "liborvsound.so", "showdata.js",
                                     "sky.jpg", "viewcfg.ini", "viewer", "viewer.exe"}));
    QCOMPARE(readAll(pkg + "Images/img1.JPG"), readAll(b));
    QCOMPARE(readAll(pkg + "Images/img2.jpg"), readAll(c));
    QVERIFY(readAll(pkg + "sky.jpg").startsWith("\xff\xd8\xff"));
    QCOMPARE(readAll(pkg + "imglist.txt"), QByteArray("img0.jpg\r\nimg1.JPG\r\nimg2.jpg\r\n"));
    QCOMPARE(readAll(pkg + "viewcfg.ini"),
             QByteArray("[Files]\r\nBgImage=sky.jpg\r\nImageList=imglist.txt\r\nWavFile=song.mp3\r\n\r\n"
                        "[Folders]\r\nImages=Images\\\r\nWavs=Wavs\\\r\n\r\n"
                        "[Settings]\r\nTiledBg=0\r\nPicDelay=4500\r\n\r\n"));
    QCOMPARE(readAll(pkg + "autorun.inf"), QByteArray("[autorun]\r\nOPEN=viewer.exe\r\n\r\n"));
    // The web player's page as the program folder holds it, and the show's
    // data naming what imglist.txt and viewcfg.ini name.
    QCOMPARE(readAll(pkg + "index.html"), QByteArray(900, 'h'));
    const QByteArray data = readAll(pkg + "showdata.js");
    const QJsonObject show =
        QJsonDocument::fromJson(data.mid(data.indexOf('{'), data.lastIndexOf('}') - data.indexOf('{') + 1)).object();
    QCOMPARE(show.value("title").toString(), QString("Summer"));
    QCOMPARE(show.value("photos").toArray(), (QJsonArray{"Images/img0.jpg", "Images/img1.JPG", "Images/img2.jpg"}));
    QCOMPARE(show.value("background").toString(), QString("sky.jpg"));
    QCOMPARE(show.value("tiled").toBool(true), false);
    QCOMPARE(show.value("music").toString(), QString("Wavs/song.mp3"));
    QCOMPARE(show.value("delay").toInt(), 4500);
    // Programs start from the album (and from a cp -a of it); data files are
    // never executable.
    for (const QString& f : tree(pkg)) {
        if (f.endsWith('/'))
            continue;
        const bool program =
            f == "viewer" || f == "liborvsound.so" || f == "libSDL2-2.0.so.0" || f == "viewer.exe" || f == "autorun.sh";
        QCOMPARE(bool(QFileInfo(pkg + f).permissions() & QFileDevice::ExeOwner), program);
    }
    QCOMPARE(m.captions(), QStringList{"Success!"});
    QCOMPARE(m.prompts.messages.last().text,
             QString("View package compiled successfully! You will now be able to browse the folder."));
    QCOMPARE(m.shell.explored, QStringList{pkg});
    QCOMPARE(m.album->lastResult().done, m.album->lastResult().total); // the bar ends full
    QCOMPARE(m.progress.events.first(), QString("begin"));
    QCOMPARE(m.progress.events.at(1), "project " + m.albums + "Summer.orv");
    QCOMPARE(m.progress.events.last(), QString("end"));
    QVERIFY(m.project->isSaved());
}

void TestAlbumCommands::mustBeSavedFirst()
{
    Maker m;
    m.maker->havePhotos({m.file(m.pics + "a.jpg", 10)});
    m.album->compile(); // never saved: the save dialog, cancelled
    QCOMPARE(m.prompts.dialogs.last().name, QString("saveProject"));
    QCOMPARE(m.captions(), QStringList{"Save Project"});
    QCOMPARE(m.prompts.messages.last().text, QString("You have to save the project before you can compile."));
    QVERIFY(m.progress.events.isEmpty());
    QVERIFY(tree(m.albums).isEmpty());
}

void TestAlbumCommands::copiesInChunks()
{
    Maker m;
    const QString photo = m.file(m.pics + "big.jpg", 25000);
    const QString empty = m.file(m.pics + "empty.jpg", 0);
    m.makeProject("p.orv", {photo, empty});
    m.album->compile();
    QList<qint64> steps;
    for (int i = 1; i < m.progress.done.size(); ++i)
        steps << m.progress.done[i] - m.progress.done[i - 1];
    // liborvsound.so 2000, viewer 3000, libSDL2-2.0.so.0 1500, viewer.exe 4000,
    // index.html 900, then the photo in three chunks, then the web player's
    // data. The empty file is no photo: it counts nothing, is left out and
    // named.
    QVERIFY(!steps.isEmpty() && steps.last() > 0);
    const qint64 webData = steps.last();
    QCOMPARE(steps, (QList<qint64>{3000, 1500, 4000, 900, 10240, 10240, 4520, webData}));
    // The gauge may still show its first guess while the compile runs; once
    // the photos were looked at it counts what the album got.
    QTRY_COMPARE(m.commands->sizeCount().bytes(), m.album->lastResult().done);
    QVERIFY2(m.progress.events.contains(QString("progress 21640 of %1").arg(m.commands->sizeCount().bytes())),
             qPrintable(m.progress.events.join(", ")));
    QVERIFY(!QFileInfo::exists(m.albums + "p")); // no album at all rather than half of one
    QCOMPARE(m.captions(), QStringList{"Compile Failed"});
    QVERIFY(m.prompts.messages.last().text.contains("\"" + empty + "\" cannot be shown: the file is empty"));
}

void TestAlbumCommands::cancelDuringSecondPhoto()
{
    Maker m;
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos << m.file(m.pics + QString("p%1.jpg").arg(i), 30000);
    m.makeProject("c.orv", photos, m.root.filePath("sky.png"), m.file(m.root.filePath("s.wav"), 100));
    m.progress.cancelAtCopyOf = "p1.jpg";
    m.album->compile();
    QCOMPARE(m.captions(), (QStringList{"Compile Cancelled", "Compile Cancelled", "Compile Cancelled"}));
    QCOMPARE(m.prompts.messages.first().text, QString("Compiling of project was cancelled by user."));
    // Nothing of the album that was cut short: not even its folder.
    const QString pkg = m.albums + "c/";
    QVERIFY(!QFileInfo::exists(pkg));
    QVERIFY(m.shell.explored.isEmpty());
    QVERIFY(m.album->cancelRequested());
    QVERIFY(!m.album->isBuilding());

    m.progress.cancelAtCopyOf.clear();
    m.album->compile();
    QCOMPARE(QFileInfo(pkg + "Images/img1.jpg").size(), 30000);
    QCOMPARE(m.captions().last(), QString("Success!"));
}

// What stops an album from playing: a listed photo, the background or the
// music not there, a listed file changed since; empty when it is whole.
static QStringList albumFaults(const QString& pkg)
{
    QStringList faults;
    const auto need = [&](const QString& name) {
        if (!QFileInfo(pkg + name).isFile())
            faults << name + " is not there";
    };
    const QByteArray list = readAll(pkg + "imglist.txt");
    if (list == "<missing>")
        faults << "no imglist.txt";
    for (const QByteArray& entry : list.split('\n'))
        if (!entry.trimmed().isEmpty())
            need("Images/" + QString::fromUtf8(entry.trimmed()));
    for (const QByteArray& line : readAll(pkg + "viewcfg.ini").split('\n')) {
        const QString l = QString::fromUtf8(line.trimmed());
        if (l.startsWith("BgImage=") && l.size() > 8)
            need(l.mid(8));
        if (l.startsWith("WavFile=") && l.size() > 8)
            need("Wavs/" + l.mid(8));
    }
    for (const char* name : orv::kProgramFiles)
        need(name);
    for (const char* name : {"autorun.inf", "showdata.js"})
        need(name);
    // Every file the album's list names is as it was written.
    for (const QByteArray& line : readAll(pkg + ".orvella-package").split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 3 && QFileInfo(pkg + QString::fromUtf8(f[2])).size() != f[0].toLongLong())
            faults << QString::fromUtf8(f[2]) + " is not as listed";
    }
    return faults;
}

void TestAlbumCommands::failedCompileLeavesEarlierAlbum_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel during a photo") << "cancel photo";
    QTest::newRow("Cancel during the music, near the end") << "cancel music";
    QTest::newRow("a photo removed during the compile") << "removed";
}

void TestAlbumCommands::failedCompileLeavesEarlierAlbum()
{
    // An album of six photos, with the user's own files beside it; then a
    // project of five other photos and other music compiled into the same
    // folder, stopped half-way: the earlier album stays, byte for byte.
    QFETCH(QString, how);
    Maker m;
    QStringList first;
    for (int i = 0; i < 6; ++i)
        first << m.file(m.pics + QString("old%1.jpg").arg(i), 20000 + i, char('a' + i));
    m.makeProject("Trip.orv", first, m.root.filePath("sky.png"), m.file(m.root.filePath("song.wav"), 30000, 's'));
    m.album->compile();
    QCOMPARE(m.captions(), QStringList{"Success!"});
    const QString pkg = m.albums + "Trip/";
    m.write(pkg + "notes.txt", "mine");
    m.write(pkg + "Images/mine.jpg", "my own photo");
    const QMap<QString, QByteArray> before = hashes(pkg);
    QCOMPARE(albumFaults(pkg), QStringList());

    m.project->removePhotos({0, 1, 2, 3, 4, 5});
    QStringList second;
    for (int i = 0; i < 5; ++i)
        second << m.file(m.pics + QString("new%1.jpg").arg(i), 30000 + i, char('k' + i));
    m.maker->havePhotos(second);
    const QString tune = m.file(m.root.filePath("tune.wav"), 40000, 't');
    m.commands->setMusic(tune);
    QVERIFY(m.commands->save());
    const QByteArray removed = readAll(second[3]);
    if (how == "cancel photo") {
        m.progress.cancelAtCopyOf = "new3.jpg";
    } else if (how == "cancel music") {
        m.progress.cancelAtCopyOf = "tune.wav";
    } else {
        m.progress.changeAtCopyOf = "new1.jpg";
        m.progress.change = [&] { QVERIFY(QFile::remove(second[3])); };
    }
    m.prompts.messages.clear();
    m.album->compile();
    QCOMPARE(m.captions().last(), QString(how == "removed" ? "Compile Failed" : "Compile Cancelled"));
    if (how == "removed")
        QVERIFY(m.prompts.messages.last().text.contains(second[3] + "\" cannot be read: the file is missing"));
    QCOMPARE(hashes(pkg), before);
    QCOMPARE(albumFaults(pkg), QStringList());

    // Undisturbed, the new album takes the earlier one's place; the user's
    // files stay, the earlier album's others go.
    m.progress.cancelAtCopyOf.clear();
    m.progress.changeAtCopyOf.clear();
    m.write(second[3], removed);
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Success!"));
    QCOMPARE(albumFaults(pkg), QStringList());
    QCOMPARE(readAll(pkg + "imglist.txt"), QByteArray("img0.jpg\r\nimg1.jpg\r\nimg2.jpg\r\nimg3.jpg\r\nimg4.jpg\r\n"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(readAll(pkg + QString("Images/img%1.jpg").arg(i)), readAll(second[i]));
    QCOMPARE(readAll(pkg + "Wavs/tune.wav"), readAll(tune));
    QCOMPARE(readAll(pkg + "notes.txt"), QByteArray("mine"));
    QCOMPARE(readAll(pkg + "Images/mine.jpg"), QByteArray("my own photo"));
    QVERIFY(!QFileInfo::exists(pkg + "Images/img5.jpg"));
    QVERIFY(!QFileInfo::exists(pkg + "Wavs/song.wav"));
    QVERIFY(!tree(pkg).join(' ').contains(".orvella-build"));
}

void TestAlbumCommands::albumThatCannotGoInPutsAllBack()
{
    // The last step, putting the new files in place, fails part of the way
    // (Wavs/ is a file system of its own, so nothing moves into it): the
    // files already moved go back and the earlier album is as it was.
    Maker m;
    const QString song = m.file(m.root.filePath("song.wav"), 3000, 's');
    m.makeProject("Back.orv", {m.file(m.pics + "a.jpg", 5000, 'a')}, QString(), song);
    m.album->compile();
    QCOMPARE(m.captions(), QStringList{"Success!"});
    const QString pkg = m.albums + "Back/";
    if (::mount("orvtest", QFile::encodeName(pkg + "Wavs").constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("cannot mount a file system here (needs root and mount rights)");
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{pkg + "Wavs"};
    QVERIFY(QFile::copy(song, pkg + "Wavs/song.wav"));
    const QMap<QString, QByteArray> before = hashes(pkg);

    m.maker->havePhotos({m.file(m.pics + "b.jpg", 6000, 'b')});
    m.commands->setMusic(m.file(m.root.filePath("tune.wav"), 4000, 't'));
    QVERIFY(m.commands->save());
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Compile Failed"));
    QVERIFY2(m.prompts.messages.last().text.contains(pkg + "Wavs/tune.wav"),
             qPrintable(m.prompts.messages.last().text));
    QCOMPARE(hashes(pkg), before);
    QCOMPARE(albumFaults(pkg), QStringList());
}

void TestAlbumCommands::staleStagingIsCleaned()
{
    // A maker killed while it wrote left its staging folder (an older one,
    // the files it held): the next compile takes them away, and nothing of
    // the user's of a like name, nor the folder of a build still running.
    Maker m;
    m.makeProject("s.orv", {m.file(m.pics + "a.jpg", 100)});
    const QString pkg = m.albums + "s/";
    m.write(pkg + ".orvella-build-Ab12Cd/.orvella-staging", "");
    m.write(pkg + ".orvella-build-Ab12Cd/Images/img0.jpg", "half a photo");
    m.write(pkg + ".orvella-build-Ab12Cd/viewer", "half a viewer");
    QDir().mkpath(pkg + ".orvella-build-Zz99Zz"); // killed before it marked it
    m.write(pkg + ".orvella-hold-Qw34Er/0", "held");
    m.write(pkg + ".orvella-build-mine00/letter.txt", "mine");
    m.write(pkg + ".orvella-hold-mine00/notes.txt", "mine too");
    AlbumFolderWriter running;
    QVERIFY(running.open(pkg));
    const QString runningName = QDir(running.stagedPathOf(QString())).dirName();

    m.album->compile();
    QCOMPARE(m.captions(), QStringList{"Success!"});
    const QStringList now = tree(pkg);
    for (const char* gone : {".orvella-build-Ab12Cd/", ".orvella-build-Zz99Zz/", ".orvella-hold-Qw34Er/"})
        QVERIFY2(!now.contains(gone), qPrintable(gone));
    QCOMPARE(readAll(pkg + ".orvella-build-mine00/letter.txt"), QByteArray("mine"));
    QCOMPARE(readAll(pkg + ".orvella-hold-mine00/notes.txt"), QByteArray("mine too"));
    QVERIFY(now.contains(runningName + "/"));
    QCOMPARE(albumFaults(pkg), QStringList());
}

void TestAlbumCommands::sourceChangedWhileCopied_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("grows") << "grow";
    QTest::newRow("shrinks") << "shrink";
    QTest::newRow("rewritten, same size") << "touch";
    QTest::newRow("unchanged") << "";
}

void TestAlbumCommands::sourceChangedWhileCopied()
{
    QFETCH(QString, how);
    Maker m;
    // Big enough to take several chunks and several read blocks.
    const QString a = m.file(m.pics + "a.jpg", 3'000'000), b = m.file(m.pics + "b.jpg", 50'000);
    m.makeProject("g.orv", {a, b});
    m.progress.changeAtCopyOf = "a.jpg";
    m.progress.change = [&] {
        QFile f(a);
        if (how == "grow") {
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(100'000, 'q'));
        } else if (how == "shrink") {
            QVERIFY(f.resize(1'000'000));
        } else if (how == "touch") {
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QFileInfo(a).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
        }
    };
    m.album->compile();
    const QString pkg = m.albums + "g/";
    if (how.isEmpty()) {
        QCOMPARE(m.captions(), QStringList{"Success!"});
        QCOMPARE(readAll(pkg + "Images/img0.jpg"), readAll(a));
        return;
    }
    // Never "Success!" for a copy that does not match its source.
    QCOMPARE(m.captions(), QStringList{"Compile Failed"});
    QVERIFY2(m.prompts.messages.last().text.contains(a + "\" changed while it was copied"),
             qPrintable(m.prompts.messages.last().text));
    QVERIFY(!QFileInfo::exists(pkg));
}

void TestAlbumCommands::recompileRemovesOnlyOwnFiles()
{
    Maker m;
    const QString a = m.file(m.pics + "a.jpg", 100), b = m.file(m.pics + "b.bmp", 100);
    m.makeProject("r.orv", {a, b});
    m.album->compile();
    const QString pkg = m.albums + "r/";
    m.write(pkg + "notes.txt", "mine");
    m.write(pkg + "Images/extra.jpg", "mine too");
    QDir().mkpath(pkg + "Images/sub");

    m.project->removePhotos({1});
    QVERIFY(m.commands->save());
    m.album->compile();
    QCOMPARE(tree(pkg),
             (QStringList{".orvella-package", "Images/", "Images/extra.jpg", "Images/img0.jpg", "Images/sub/", "Wavs/",
                          "autorun.inf", "autorun.sh", "imglist.txt", "index.html", "libSDL2-2.0.so.0",
                          "liborvsound.so", "notes.txt", "showdata.js", "viewcfg.ini", "viewer", "viewer.exe"}));
    QCOMPARE(readAll(pkg + "notes.txt"), QByteArray("mine"));

    // A file of ours that the user changed afterwards is theirs now: the
    // compile says so and leaves the folder as it was.
    m.write(pkg + "imglist.txt", "edited by hand");
    const QMap<QString, QByteArray> before = hashes(pkg);
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Compile Failed"));
    QVERIFY(m.prompts.messages.last().text.contains(pkg + "imglist.txt"));
    QCOMPARE(hashes(pkg), before);
}

void TestAlbumCommands::hostileFolderLosesNothing()
{
    Maker m;
    const QString outside = m.root.filePath("Outside/");
    QDir().mkpath(outside);
    m.write(outside + "precious.jpg", "precious");
    m.write(outside + "img0.jpg", "outside img0");
    const QString a = m.file(m.pics + "a.jpg", 100);
    m.makeProject("h.orv", {a});
    const QString pkg = m.albums + "h/";
    QDir().mkpath(pkg);
    m.write(pkg + "holiday.jpg", "user photo");
    m.write(pkg + "liborvsound.so", "user's own file of that name");
    QVERIFY(QFile::link(outside, pkg + "Images"));                  // a link to a folder outside
    QVERIFY(QFile::link(outside + "precious.jpg", pkg + "viewer")); // a link to a file outside
    m.write(pkg + "Wavs/locked.wav", "read-only");
    QFile::setPermissions(pkg + "Wavs/locked.wav", QFileDevice::ReadOwner);
    const QStringList before = tree(m.root.path() + "/");
    const QByteArray outsideBefore = readAll(outside + "precious.jpg") + readAll(outside + "img0.jpg");

    m.album->compile();
    m.album->compile();

    QCOMPARE(readAll(outside + "precious.jpg") + readAll(outside + "img0.jpg"), outsideBefore);
    QCOMPARE(tree(outside), (QStringList{"img0.jpg", "precious.jpg"}));
    QCOMPARE(readAll(pkg + "holiday.jpg"), QByteArray("user photo"));
    QCOMPARE(readAll(pkg + "liborvsound.so"), QByteArray("user's own file of that name"));
    QCOMPARE(readAll(pkg + "Wavs/locked.wav"), QByteArray("read-only"));
    QVERIFY(QFileInfo(pkg + "Images").isSymLink());
    QVERIFY(QFileInfo(pkg + "viewer").isSymLink());
    for (const QString& p : before)
        QVERIFY2(QFileInfo::exists(m.root.path() + "/" + p) || QFileInfo(m.root.path() + "/" + p).isSymLink(),
                 qPrintable(p));
    // It says what it could not do, and never claims success.
    QVERIFY(!m.captions().contains("Success!"));
    QCOMPARE(m.captions().last(), QString("Compile Failed"));
    const QString text = m.prompts.messages.last().text;
    QVERIFY(text.contains(pkg + "Images"));
    QVERIFY(text.contains(pkg + "liborvsound.so"));
}

void TestAlbumCommands::albumInsidePhotoFolder()
{
    // The user keeps the photos in /Albums/Trip/ and saves the project as
    // /Albums/Trip.orv: the album folder is the photo folder itself.
    Maker m;
    const QString trip = m.albums + "Trip/";
    const QString a = m.file(trip + "a.jpg", 1300);
    const QString img = m.file(trip + "Images/img0.jpg", 1400, 'u'); // the user's own file of an album file's name
    const QByteArray aBytes = readAll(a), imgBytes = readAll(img);
    QImage bgImage(4, 4, QImage::Format_RGB32);
    bgImage.fill(Qt::red);
    QVERIFY(bgImage.save(trip + "bg.bmp"));
    const QByteArray bgBytes = readAll(trip + "bg.bmp");
    m.makeProject("Trip.orv", {img, a}, QString());
    m.dialogs.backgrounds.enqueue(BackgroundChoice{trip + "bg.bmp", true});
    m.commands->chooseBackground();
    QVERIFY(m.commands->save());
    m.album->compile();
    m.album->compile();

    QCOMPARE(readAll(a), aBytes);
    QCOMPARE(readAll(img), imgBytes);
    QCOMPARE(readAll(trip + "bg.bmp"), bgBytes); // the background already in place is used, not copied onto itself
    QVERIFY(readAll(trip + "viewcfg.ini").contains("BgImage=bg.bmp"));
}

void TestAlbumCommands::shortProjectName()
{
    Maker m;
    m.makeProject("a.b", {m.file(m.pics + "a.jpg", 10)});
    m.write(m.albums + "keep.txt", "mine");
    m.album->compile();
    m.album->compile();
    QCOMPARE(m.project->albumFolder(), m.albums + "a.b Album/");
    QVERIFY(QFileInfo::exists(m.albums + "a.b Album/viewcfg.ini"));
    QCOMPARE(readAll(m.albums + "keep.txt"), QByteArray("mine"));
    QVERIFY(QFileInfo::exists(m.albums + "a.b"));
}

void TestAlbumCommands::missingSourcesAreReported()
{
    Maker m;
    const QString a = m.file(m.pics + "a.jpg", 10), b = m.file(m.pics + "b.jpg", 10), c = m.file(m.pics + "c.jpg", 10);
    const QString song = m.file(m.root.filePath("song.wav"), 10);
    m.makeProject("m.orv", {a, b, c}, m.root.filePath("sky.png"), song);
    QFile::remove(b);
    QFile::remove(m.root.filePath("sky.png"));
    QFile::remove(song);
    m.album->compile();
    QVERIFY(!QFileInfo::exists(m.albums + "m/")); // no album with empty stand-ins, nor half of one
    QCOMPARE(m.captions(), QStringList{"Compile Failed"});
    const QString text = m.prompts.messages.last().text;
    QVERIFY(text.contains(b) && text.contains("sky.png") && text.contains(song));
    QVERIFY(m.shell.explored.isEmpty());
}

void TestAlbumCommands::fullDiskIsReported()
{
    Maker m;
    const QString small = m.root.filePath("small/");
    QDir().mkpath(small);
    if (::mount("orvtest", small.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small file system here (needs root and mount rights)");
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{small};
    const QString big = m.file(m.pics + "big.jpg", 200000);
    const QString a = m.file(m.pics + "a.jpg", 1000);
    m.maker->havePhotos({a, big});
    QVERIFY(m.commands->saveTo(small + "Full.orv"));
    m.album->compile();
    const QString pkg = small + "Full/";
    QCOMPARE(m.captions(), QStringList{"Compile Failed"});
    QVERIFY(m.prompts.messages.last().text.contains("img1.jpg"));
    QVERIFY(!QFileInfo::exists(pkg)); // no half album left behind, nor what it was written in
    QCOMPARE(tree(small), QStringList{"Full.orv"});
    QVERIFY(m.shell.explored.isEmpty());
}

void TestAlbumCommands::projectIsLockedWhileBuilding()
{
    Maker m;
    const QString a = m.file(m.pics + "a.jpg", 10), b = m.file(m.pics + "b.jpg", 10);
    m.makeProject("l.orv", {a});
    QSignalSpy building(m.album, &AlbumCommands::buildingChanged);
    m.progress.duringBuild = [&] {
        QVERIFY(m.album->isBuilding());
        m.prompts.files.enqueue({b});
        m.commands->addPhotos();
        m.commands->openProject(m.albums + "l.orv");
        QVERIFY(!m.commands->saveTo(m.albums + "other.orv"));
        m.album->compile();
    };
    m.album->compile();
    QCOMPARE(m.project->photos()->paths(), QStringList{a});
    QVERIFY(!QFileInfo::exists(m.albums + "other.orv"));
    QCOMPARE(building.size(), 2);
    QVERIFY(!m.album->isBuilding());
    QCOMPARE(m.captions(), QStringList{"Success!"});
}

void TestAlbumCommands::burnStagesAndStartsWriter()
{
    Maker m;
    m.write(m.disc.staging + "/left-over.txt", "from an earlier burn");
    m.makeProject("b.orv", {m.file(m.pics + "a.jpg", 10)});
    m.album->burn();
    QCOMPARE(m.disc.burnt, QStringList{m.disc.staging});
    QVERIFY(QFileInfo::exists(m.disc.staging + "/Images/img0.jpg"));
    QVERIFY(QFileInfo::exists(m.disc.staging + "/viewer"));
    QCOMPARE(readAll(m.disc.staging + "/left-over.txt"), QByteArray("from an earlier burn"));
    QCOMPARE(m.captions(), QStringList{"Success!"});
    QCOMPARE(m.shell.explored, QStringList{m.disc.staging + "/"});

    // Cancelled staging: no burn.
    m.progress.cancelAtCopyOf = "a.jpg";
    m.album->burn();
    QCOMPARE(m.disc.burnt.size(), 1);
}

void TestAlbumCommands::burnWithoutWriter()
{
    Maker m;
    m.disc.drive = false;
    QVERIFY(!m.album->canBurn());
    m.makeProject("n.orv", {m.file(m.pics + "a.jpg", 10)});
    m.album->burn();
    QCOMPARE(m.captions(), QStringList{"CD Writer Error"});
    QCOMPARE(m.prompts.messages.last().text,
             QString("The system is not capable of burning the CD. You can compile to a folder and then use a third "
                     "party\r\n        software to create the CD."));
    QCOMPARE(m.prompts.messages.last().icon, MsgIcon::Error);
    QVERIFY(!QFileInfo::exists(m.disc.staging));

    // A drive, but no name for the staging folder: nothing is staged.
    Maker n;
    n.disc.staging.clear();
    n.makeProject("n.orv", {n.file(n.pics + "a.jpg", 10)});
    n.album->burn();
    QCOMPARE(n.captions(), QStringList{"CD Writer Error"});
    QVERIFY(n.disc.burnt.isEmpty());
}

void TestAlbumCommands::closing_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<MsgAnswer>("answer"); // to the save prompt
    QTest::addColumn<bool>("closes");
    QTest::newRow("saved") << "saved" << MsgAnswer::Ok << true;
    QTest::newRow("unsaved, not saved now") << "unsaved" << MsgAnswer::No << true;
    QTest::newRow("unsaved, cancelled") << "unsaved" << MsgAnswer::Cancel << false;
    QTest::newRow("unsaved, saved now") << "unsaved" << MsgAnswer::Yes << true;
    QTest::newRow("during a build") << "building" << MsgAnswer::Ok << false;
}

void TestAlbumCommands::closing()
{
    QFETCH(QString, when);
    QFETCH(MsgAnswer, answer);
    QFETCH(bool, closes);
    Maker m;
    const QString album = m.albums + "Closing/";
    m.makeProject("Closing.orv", {m.file(m.pics + "a.jpg", 30000), m.file(m.pics + "b.jpg", 30000)});
    CloseRequest request(*m.commands, *m.album);
    QSignalSpy again(&request, &CloseRequest::closeAgain);
    m.prompts.messages.clear();

    if (when != "building") {
        if (when == "unsaved") {
            m.commands->setMusic(m.file(m.root.filePath("tune.wav"), 100));
            m.prompts.answers.enqueue(answer);
        }
        QCOMPARE(request.mayClose(), closes);
        QCOMPARE(m.captions(), when == "saved" ? QStringList() : QStringList{"Save Project?"});
        QCOMPARE(m.project->isSaved(), when == "saved" || answer == MsgAnswer::Yes);
        QVERIFY(!m.album->cancelRequested());
        QCOMPARE(again.size(), 0);
        return;
    }

    // Asked while the build copies: the build stops, the earlier album (none)
    // stays, and the close is asked for again once the build has unwound.
    bool mayCloseDuring = true;
    m.progress.changeAtCopyOf = "a.jpg";
    m.progress.change = [&] { mayCloseDuring = request.mayClose(); };
    m.album->compile();
    QVERIFY(!mayCloseDuring);
    QVERIFY(m.album->lastResult().cancelled);
    QVERIFY(!QFileInfo::exists(album + "imglist.txt"));
    QCOMPARE(m.captions().last(), QString("Compile Cancelled"));
    QVERIFY(!m.captions().contains("Save Project?"));
    QCOMPARE(again.size(), 0); // not inside the build's calls
    QTRY_COMPARE(again.size(), 1);
    QVERIFY(request.mayClose()); // saved: nothing to ask
    m.progress.change = nullptr;
    // A later build that no close interrupted asks for nothing.
    m.album->compile();
    QVERIFY(m.album->lastResult().completed);
    QTest::qWait(20);
    QCOMPARE(again.size(), 1);
}

QTEST_MAIN(TestAlbumCommands)
#include "tst_albumcommands.moc"

void TestAlbumCommands::recompileKeepsSourcesInAlbum_data()
{
    // Photos of the second project, by their names in the first album's
    // Images/ (p0 ... p3: the first album's photos, 1000 to 1003 bytes).
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<bool>("bgAndMusicFromAlbum");
    QTest::newRow("photo 3 becomes photo 0") << QStringList{"img3.jpg"} << false;
    QTest::newRow("swapped") << QStringList{"img1.jpg", "img0.jpg"} << false;
    QTest::newRow("turned round") << QStringList{"img3.jpg", "img2.jpg", "img1.jpg", "img0.jpg"} << false;
    QTest::newRow("in place and twice") << QStringList{"img0.jpg", "img0.jpg", "img2.jpg"} << false;
    QTest::newRow("background and music too") << QStringList{"img2.jpg"} << true;
}

void TestAlbumCommands::recompileKeepsSourcesInAlbum()
{
    // A user picks photos out of an album compiled before and compiles
    // again into the same folder: nothing picked may be lost, every copy
    // must be the photo it was picked as.
    QFETCH(QStringList, picked);
    QFETCH(bool, bgAndMusicFromAlbum);
    Maker m;
    QStringList first;
    for (int i = 0; i < 4; ++i)
        first << m.file(m.pics + QString("p%1.jpg").arg(i), 1000 + i, char('a' + 20 * i));
    const QString song = m.file(m.root.filePath("song.wav"), 50, 's');
    m.makeProject("Summer.orv", first, m.root.filePath("sky.png"), song);
    m.album->compile();
    const QString pkg = m.albums + "Summer/";
    QCOMPARE(m.captions().last(), QString("Success!"));

    QMap<QString, QByteArray> content; // what each picked file holds now
    for (const QString& name : tree(pkg))
        if (!name.endsWith('/'))
            content[name] = readAll(pkg + name);
    m.project->removePhotos({0, 1, 2, 3});
    QStringList photos;
    for (const QString& p : picked)
        photos << pkg + "Images/" + p;
    m.maker->havePhotos(photos);
    if (bgAndMusicFromAlbum) {
        m.dialogs.backgrounds.enqueue(BackgroundChoice{pkg + "sky.jpg", false}); // the PNG as the album has it
        m.commands->chooseBackground();
        m.commands->setMusic(pkg + "Wavs/song.wav");
    }
    QVERIFY(m.commands->save());
    // Cancelled first: nothing picked, nothing at all, changes.
    const QMap<QString, QByteArray> earlier = hashes(pkg);
    m.progress.cancelAtCopyOf = picked.last();
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Compile Cancelled"));
    QCOMPARE(hashes(pkg), earlier);
    m.progress.cancelAtCopyOf.clear();
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Success!"));
    for (int i = 0; i < picked.size(); ++i)
        QCOMPARE(readAll(pkg + QString("Images/img%1.jpg").arg(i)), content["Images/" + picked[i]]);
    // A picked photo that is no longer an album file stays where it was.
    for (const QString& p : picked)
        if (p.mid(3, 1).toInt() >= picked.size())
            QCOMPARE(readAll(pkg + "Images/" + p), content["Images/" + p]);
    if (bgAndMusicFromAlbum) {
        QCOMPARE(readAll(pkg + "sky.jpg"), content["sky.jpg"]);
        QCOMPARE(readAll(pkg + "Wavs/song.wav"), content["Wavs/song.wav"]);
    }
    QVERIFY(!tree(pkg).join(' ').contains(".orvella-build")); // nothing of the build is left over
    // Compiling once more copies from the files as they are now (a swap
    // swaps back), and leaves the same files.
    const QStringList after = tree(pkg);
    QMap<QString, QByteArray> now;
    for (const QString& p : picked)
        now[p] = readAll(pkg + "Images/" + p);
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Success!"));
    QCOMPARE(tree(pkg), after);
    for (int i = 0; i < picked.size(); ++i)
        QCOMPARE(readAll(pkg + QString("Images/img%1.jpg").arg(i)), now[picked[i]]);
}

void TestAlbumCommands::reservedBackgroundNames_data()
{
    // expected: the name a file of that name gets in an album; inAlbum: the
    // name a JPEG of that name gets (its extension then says JPEG).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("inAlbum");
    QStringList reserved = {"imglist.txt",      "viewcfg.ini", "autorun.sh", "autorun.inf",
                            ".orvella-package", "showdata.js", "Images",     "Wavs"};
    for (const char* program : orv::kProgramFiles)
        reserved << QString::fromLatin1(program);
    for (const QString& name : std::as_const(reserved)) {
        const int dot = name.lastIndexOf('.');
        const QString stem = dot <= 0 ? (dot < 0 ? name : QString("background")) : name.left(dot);
        QTest::newRow(qPrintable(name)) << name << "background" + (dot < 0 ? QString() : name.mid(dot))
                                        << stem + ".jpg";
    }
    QTest::newRow("other letter case") << "VIEWCFG.INI"
                                       << "background.INI"
                                       << "VIEWCFG.jpg";
    QTest::newRow("a name of its own") << "sky.jpg"
                                       << "sky.jpg"
                                       << "sky.jpg";
    // A JPEG named as a program file of its own extension keeps away from it.
    QTest::newRow("a JPEG named .jpg of an album file") << "bg.jpg"
                                                        << "bg.jpg"
                                                        << "bg.jpg";
}

void TestAlbumCommands::reservedBackgroundNames()
{
    // A background named like a file of the package gets a name of its own,
    // and viewcfg.ini names that; the album's own files stay intact.
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, inAlbum);
    QCOMPARE(QString::fromStdString(orv::backgroundNameInAlbum("/some/where/" + name.toStdString())), expected);
    QCOMPARE(QString::fromStdString(
                 orv::backgroundNameInAlbum("/some/where/" + name.toStdString(), orv::AlbumPicture::Jpeg)),
             inAlbum);
    Maker m;
    const QString a = m.file(m.pics + "a.jpg", 100);
    const QString bg = m.root.filePath("Bg/") + name;
    QDir().mkpath(m.root.filePath("Bg"));
    m.makeProject("n.orv", {a});
    m.write(bg, Pictures::jpegOfSize(777, 66));
    m.dialogs.backgrounds.enqueue(BackgroundChoice{bg, false});
    // Set in the project file, as a name may come from anywhere.
    m.album->compile();
    const QString projectFile = m.project->file();
    QFile f(projectFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    text.replace("BgImageFile=\r\n", ("BgImageFile=" + bg + "\r\n").toUtf8());
    m.write(projectFile, text);
    m.commands->openProject(projectFile);
    QCOMPARE(m.project->background(), bg);
    m.album->compile();
    const QString pkg = m.albums + "n/";
    QCOMPARE(m.captions().last(), QString("Success!"));
    QCOMPARE(readAll(pkg + inAlbum), Pictures::jpegOfSize(777, 66));
    QVERIFY(readAll(pkg + "viewcfg.ini").contains(("BgImage=" + inAlbum + "\r\n").toUtf8()));
    QCOMPARE(readAll(pkg + "viewer"), QByteArray(3000, 'v'));
    QCOMPARE(readAll(pkg + "liborvsound.so"), QByteArray(2000, 'l'));
    QCOMPARE(readAll(pkg + "imglist.txt"), QByteArray("img0.jpg\r\n"));
    QVERIFY(readAll(pkg + "autorun.inf").startsWith("[autorun]"));
    QVERIFY(readAll(pkg + ".orvella-package").startsWith("# Orvella album file list"));
    QVERIFY(QFileInfo(pkg + "Images").isDir() && QFileInfo(pkg + "Wavs").isDir());
}

void TestAlbumCommands::foreignFileListIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("user's text") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("folder") << "folder";
    QTest::newRow("entries and other lines") << "mixed";
}

void TestAlbumCommands::foreignFileListIsLeftAlone()
{
    QFETCH(QString, kind);
    Maker m;
    const QString a = m.file(m.pics + "a.jpg", 100);
    m.makeProject("f.orv", {a});
    const QString pkg = m.albums + "f/";
    const QString list = pkg + ".orvella-package";
    m.write(pkg + "notes.txt", "mine");
    QByteArray userText;
    if (kind == "folder") {
        QDir().mkpath(list);
    } else {
        userText = kind == "text"    ? QByteArray("my own notes\nabout notes.txt\n")
                   : kind == "mixed" ? QByteArray("4\t0\tnotes.txt\nshopping list\n")
                                     : QByteArray();
        m.write(list, userText);
    }
    m.album->compile();
    QCOMPARE(readAll(pkg + "notes.txt"), QByteArray("mine"));
    if (kind == "folder")
        QVERIFY(QFileInfo(list).isDir());
    else
        QCOMPARE(readAll(list), userText);
    QVERIFY(!m.captions().contains("Success!"));
    QCOMPARE(m.captions().last(), QString("Compile Failed"));
    QVERIFY(m.prompts.messages.last().text.contains(list));
    QVERIFY(!QFileInfo::exists(pkg + "viewer")); // nothing written that could not be listed
}

void TestAlbumCommands::readOnlyFolderSaysWhy_data()
{
    QTest::addColumn<bool>("withFolders");
    QTest::newRow("empty read-only album folder") << false;
    QTest::newRow("read-only album folder with Images and Wavs") << true;
}

void TestAlbumCommands::readOnlyFolderSaysWhy()
{
    QFETCH(bool, withFolders);
    Maker m;
    m.makeProject("ro.orv", {m.file(m.pics + "a.jpg", 100)});
    const QString pkg = m.albums + "ro/";
    QDir().mkpath(pkg);
    if (::mount("orvtest", pkg.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("cannot mount a file system here (needs root and mount rights)");
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{pkg};
    if (withFolders) {
        QDir().mkpath(pkg + "Images");
        QDir().mkpath(pkg + "Wavs");
    }
    QVERIFY(::mount("orvtest", pkg.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    m.album->compile();
    QCOMPARE(m.captions().last(), QString("Compile Failed"));
    const QString text = m.prompts.messages.last().text;
    QVERIFY2(text.contains(QString::fromLocal8Bit(strerror(EROFS))), qPrintable(text));
    QVERIFY2(!text.contains("in the way"), qPrintable(text));
}

void TestAlbumCommands::folderThatWillNotOpenIsNamed()
{
    // No file manager took the folder: the message gives its path instead
    // of promising a window that never comes.
    Maker m;
    m.shell.openResult = false;
    m.makeProject("w.orv", {m.file(m.pics + "a.jpg", 100)});
    m.album->compile();
    QCOMPARE(m.captions(), QStringList{"Success!"});
    const QString text = m.prompts.messages.last().text;
    QVERIFY(!text.contains("You will now be able to browse the folder"));
    QVERIFY(text.contains(m.albums + "w/"));
}

void TestAlbumCommands::desktopAnswersLater_data()
{
    QTest::addColumn<bool>("compile"); // else the web address
    QTest::addColumn<bool>("taken");
    QTest::newRow("folder, opened") << true << true;
    QTest::newRow("folder, refused") << true << false;
    QTest::newRow("address, opened") << false << true;
    QTest::newRow("address, refused") << false << false;
}

void TestAlbumCommands::desktopAnswersLater()
{
    // The desktop answers after the command has returned: "Success!" is
    // already said, and a "no" comes on its own with the path or address.
    QFETCH(bool, compile);
    QFETCH(bool, taken);
    Maker m;
    m.shell.answerLater = true;
    const QString address = "https://example.org/orvella/";
    if (compile) {
        m.makeProject("late.orv", {m.file(m.pics + "a.jpg", 100)});
        m.album->compile();
        QCOMPARE(m.captions(), QStringList{"Success!"});
        QCOMPARE(m.prompts.messages.last().text,
                 QString("View package compiled successfully! You will now be able to browse the folder."));
    } else {
        m.album->openAddress(address);
        QVERIFY(m.prompts.messages.isEmpty());
    }
    QCOMPARE(m.shell.heldAnswers(), 1);
    const int before = m.prompts.messages.size();
    m.shell.answerHeld(taken);
    QCOMPARE(m.prompts.messages.size(), before + (taken ? 0 : 1));
    if (!taken) {
        const QString text = m.prompts.messages.last().text;
        QVERIFY2(text.contains(compile ? m.albums + "late/" : address), qPrintable(text));
        QVERIFY(text.contains("could not be opened") || text.contains("No program on this computer opened"));
    }

    // An answer that comes after the commands are gone is dropped.
    m.shell.answerLater = true;
    m.album->openAddress(address);
    m.maker.reset();
    m.shell.answerHeld(false);
}

void TestAlbumCommands::refusalWhileSuccessIsUpComesAfterIt()
{
    // A "no" that comes while "Success!" is up is said once that is
    // answered, not in a second box over it.
    Maker m;
    m.shell.answerLater = true;
    m.makeProject("up.orv", {m.file(m.pics + "a.jpg", 100)});
    int shownMeanwhile = -1;
    m.prompts.whileShown = [&](const ShownMessage& shown) {
        if (shown.caption != "Success!")
            return;
        m.shell.answerHeld(false);
        shownMeanwhile = m.prompts.messages.size();
    };
    m.album->compile();
    QCOMPARE(shownMeanwhile, 1);
    QCOMPARE(m.captions(), (QStringList{"Success!", "Orvella"}));
    QVERIFY(m.prompts.messages.last().text.contains(m.albums + "up/"));
}

void TestAlbumCommands::slowDesktopDoesNotHoldTheWindow_data()
{
    // What the desktop's xdg-open does: seconds to wait, then its status;
    // a status of -1 is a program that cannot be started at all.
    QTest::addColumn<bool>("compile"); // else the web address
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");
    for (bool compile : {true, false}) {
        const char* what = compile ? "folder" : "address";
        QTest::addRow("%s: refused after 3 s", what) << compile << 3 << 4 << true;
        QTest::addRow("%s: opened after 3 s", what) << compile << 3 << 0 << false;
        QTest::addRow("%s: no program for it", what) << compile << 0 << 3 << true;
        QTest::addRow("%s: xdg-open cannot start", what) << compile << 0 << -1 << true;
    }
}

void TestAlbumCommands::slowDesktopDoesNotHoldTheWindow()
{
    // The real desktop shell with a stand-in for xdg-open on the path: the
    // command returns while it still runs, and its "no" still reaches the
    // user, with the album's path or the address.
    QFETCH(bool, compile);
    QFETCH(int, seconds);
    QFETCH(int, status);
    QFETCH(bool, refused);
    QTemporaryDir bin;
    const QString ended = bin.filePath("ended");
    const QString asked = bin.filePath("asked");
    {
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        if (status < 0)
            script.write("#!/nonexistent/interpreter\n");
        else
            script.write(QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nsleep %2\n: > '%3'\nexit %4\n")
                             .arg(asked)
                             .arg(seconds)
                             .arg(ended)
                             .arg(status)
                             .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    DesktopShell desktop;
    Maker m(&desktop);
    const QString address = "https://example.org/orvella/";
    if (compile)
        m.makeProject("slow.orv", {m.file(m.pics + "a.jpg", 100)});
    if (compile)
        m.album->compile();
    else
        m.album->openAddress(address);
    // Back before the stand-in has slept its seconds: nothing waited for it.
    if (seconds > 0)
        QVERIFY(!QFileInfo::exists(ended));
    QCOMPARE(m.captions(), compile ? QStringList{"Success!"} : QStringList());

    const int notices = refused ? 1 : 0;
    const int expected = (compile ? 1 : 0) + notices;
    if (status >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ended), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m.prompts.messages.size(), expected, 20000);
    QTest::qWait(300); // and nothing more comes
    QCOMPARE(m.prompts.messages.size(), expected);
    if (status >= 0)
        QCOMPARE(readAll(asked), compile ? QUrl::fromLocalFile(m.albums + "slow/").toEncoded() : address.toUtf8());
    if (refused) {
        const QString text = m.prompts.messages.last().text;
        QVERIFY2(text.contains(compile ? m.albums + "slow/" : address), qPrintable(text));
    }
}
