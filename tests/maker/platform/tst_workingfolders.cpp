// Where the maker keeps things: beside a program folder it may write, else
// in the user's data and cache folders, whatever the XDG variables say.
#include <QtTest>

#include <QDirIterator>

#include "MakerFixture.h"
#include "Scripted.h"
#include "common/AlbumFileNames.h"
#include "platform/WorkingFolders.h"

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Root may write into any folder, so as root a read-only program folder is
// only read-only to somebody else: the body then runs in a child process
// with the ids of "nobody". It returns text for the test to check; files
// it makes stay for the test to look at.
QString asUnprivilegedUser(const std::function<QString()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        QByteArray text;
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0))
            text = "could not become nobody";
        else
            text = body().toUtf8();
        for (qsizetype done = 0; done < text.size();) {
            const ssize_t n = ::write(out[1], text.constData() + done, size_t(text.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return QStringLiteral("the child process crashed");
    return QString::fromUtf8(text);
}

QString placeName(WorkingFolders::Place place)
{
    return place == WorkingFolders::Place::BesideProgram ? QStringLiteral("beside") : QStringLiteral("per user");
}

// Every entry below a folder with its size, to see that nothing changed.
QStringList listing(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << path + QLatin1Char(' ') + QString::number(QFileInfo(path).size());
    }
    out.sort();
    return out;
}

void write(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    QVERIFY(f.setPermissions(permissions));
}

const QFile::Permissions kProgram = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kData = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kReadOnlyFolder =
    QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const QFile::Permissions kSharedFolder = kReadOnlyFolder | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
// The file's own mode, not what the asking user may do.
const QFile::Permissions kModeBits = kSharedFolder;

} // namespace

class TestWorkingFolders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void choice_data();
    void choice();
    void systemFoldersAreNeverWorkingFolders();
    void samplesOnlyOnTheFirstStart();
    void viewerCopiedOnlyWhenChanged();
    void previewPlaysFromTheUsersCopy();

private:
    // A program folder with its data and the viewer's files; made
    // read-only unless writable.
    void makeProgramFolder(bool writable);
    void setEnvironment(const QString& how);
    QString path(const QString& below) const { return tmp_->filePath(below); }

    QTemporaryDir* tmp_ = nullptr;
    QString program_;
    QList<QPair<QByteArray, QByteArray>> savedEnvironment_;
};

void TestWorkingFolders::init()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvella"));
    tmp_ = new QTemporaryDir;
    QVERIFY(tmp_->isValid());
    // Reachable, and the home folders writable, for the unprivileged child.
    QVERIFY(QFile::setPermissions(tmp_->path(), kReadOnlyFolder | QFile::WriteOwner));
    for (const char* d : {"home", "data", "cache"}) {
        QVERIFY(QDir(tmp_->path()).mkpath(d));
        QVERIFY(QFile::setPermissions(path(d), kSharedFolder));
    }
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        savedEnvironment_ << qMakePair(QByteArray(name), qgetenv(name));
    program_ = path("program/");
}

void TestWorkingFolders::cleanup()
{
    for (const auto& [name, value] : savedEnvironment_)
        value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    savedEnvironment_.clear();
    // Writable again, so that it can be removed.
    for (const QString& folder : {program_, program_ + "Backgrounds"})
        QFile::setPermissions(folder, kProgram);
    delete tmp_;
    tmp_ = nullptr;
}

void TestWorkingFolders::makeProgramFolder(bool writable)
{
    QVERIFY(QDir().mkpath(program_ + "Backgrounds"));
    write(program_ + "bg.jpg", "background", kData);
    write(program_ + "Backgrounds/Dusk.jpg", "dusk", kData);
    write(program_ + "Backgrounds/Linen Tile.jpg", "linen", kData);
    write(program_ + orv::kViewerProgram, "#!/bin/sh\nexit 0\n", kProgram);
    write(program_ + orv::kAudioLibrary, "audio layer", kData);
    write(program_ + orv::kSdlLibrary, "sdl", kData);
    write(program_ + orv::kWindowsViewer, "MZ", kData);
    for (const QString& folder : {program_ + "Backgrounds", program_})
        QVERIFY(QFile::setPermissions(folder, writable ? kSharedFolder : kReadOnlyFolder));
}

// "set": every variable an absolute path of the test's own; "unset",
// "empty", "relative": XDG_DATA_HOME and XDG_CACHE_HOME so, HOME set.
void TestWorkingFolders::setEnvironment(const QString& how)
{
    qputenv("HOME", QFile::encodeName(path("home")));
    if (how == "set") {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
    } else if (how == "unset") {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    } else if (how == "empty") {
        qputenv("XDG_DATA_HOME", "");
        qputenv("XDG_CACHE_HOME", "");
    } else {
        // The XDG rules: a relative path is no path, it is ignored.
        qputenv("XDG_DATA_HOME", "data");
        qputenv("XDG_CACHE_HOME", "cache");
    }
}

void TestWorkingFolders::choice_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("base");    // below the test folder
    QTest::addColumn<QString>("preview"); // below the test folder
    // The build folder, a portable install: everything stays beside the program.
    QTest::newRow("writable program folder") << true << "set"
                                             << "beside"
                                             << "program/"
                                             << "program/";
    QTest::newRow("writable, no XDG variables") << true << "unset"
                                                << "beside"
                                                << "program/"
                                                << "program/";
    // Installed for the system: the user's data and cache folders.
    QTest::newRow("read-only program folder") << false << "set"
                                              << "per user"
                                              << "data/Quillmont/Orvella/"
                                              << "cache/Quillmont/Orvella/Preview/";
    QTest::newRow("read-only, no XDG variables") << false << "unset"
                                                 << "per user"
                                                 << "home/.local/share/Quillmont/Orvella/"
                                                 << "home/.cache/Quillmont/Orvella/Preview/";
    QTest::newRow("read-only, empty XDG variables") << false << "empty"
                                                    << "per user"
                                                    << "home/.local/share/Quillmont/Orvella/"
                                                    << "home/.cache/Quillmont/Orvella/Preview/";
    QTest::newRow("read-only, relative XDG variables") << false << "relative"
                                                       << "per user"
                                                       << "home/.local/share/Quillmont/Orvella/"
                                                       << "home/.cache/Quillmont/Orvella/Preview/";
}

void TestWorkingFolders::choice()
{
    QFETCH(bool, writable);
    QFETCH(QString, environment);
    QFETCH(QString, place);
    QFETCH(QString, base);
    QFETCH(QString, preview);
    makeProgramFolder(writable);
    setEnvironment(environment);
    const QStringList programBefore = listing(program_);

    // Run where the working directory holds "data" and "cache" folders of
    // its own: a relative variable that were taken would land there.
    QDir::setCurrent(path("home"));
    const QString seen = asUnprivilegedUser([&] {
        const WorkingFolders f(program_);
        return QStringList{placeName(f.place()), f.programFolder(),     f.projects(),
                           f.backgrounds(),      f.imports(),           f.previewFolder(),
                           f.viewerProgram(),    f.defaultBackground(), QString(f.description()).replace('\n', ' ')}
            .join('\n');
    });
    QDir::setCurrent(QDir::tempPath());
    const QStringList got = seen.split('\n');
    QCOMPARE(got.size(), 9);
    const QString b = path(base), p = path(preview);
    QCOMPARE(got.mid(0, 8), (QStringList{place, program_, b + "Projects/", b + "Backgrounds/", b + "Imports/", p,
                                         p + "viewer", program_ + "bg.jpg"}));
    // The About box says where.
    QVERIFY2(got[8].contains(b), qPrintable(got[8]));

    for (const char* sub : {"Projects", "Backgrounds", "Imports"})
        QVERIFY2(QFileInfo(b + sub).isDir(), sub);
    if (!writable) {
        // Nothing was written among the program's files; the samples came over.
        QCOMPARE(listing(program_), programBefore);
        QVERIFY(QFileInfo(p).isDir());
        QCOMPARE(QDir(b + "Backgrounds").entryList(QDir::Files), (QStringList{"Dusk.jpg", "Linen Tile.jpg"}));
        QVERIFY(!QFileInfo::exists(path("home/data")));
        QVERIFY(!QFileInfo::exists(path("home/cache")));
    }
}

void TestWorkingFolders::systemFoldersAreNeverWorkingFolders()
{
    // Even for root, who may write there: below /usr is the package's.
    QVERIFY(!WorkingFolders::keepsFoldersBeside("/usr/bin/"));
    QVERIFY(!WorkingFolders::keepsFoldersBeside("/usr"));
    QVERIFY(!WorkingFolders::keepsFoldersBeside(path("no such folder")));
    QVERIFY(WorkingFolders::keepsFoldersBeside(path("home")));
}

void TestWorkingFolders::samplesOnlyOnTheFirstStart()
{
    makeProgramFolder(false);
    setEnvironment("set");
    const QString backgrounds = path("data/Quillmont/Orvella/Backgrounds/");
    QCOMPARE(asUnprivilegedUser([&] { return placeName(WorkingFolders(program_).place()); }), QString("per user"));
    QCOMPARE(QFile(backgrounds + "Dusk.jpg").size(), qint64(4));

    // What the user did to the folder since stays so.
    QVERIFY(QFile::remove(backgrounds + "Dusk.jpg"));
    write(backgrounds + "Linen Tile.jpg", "my own linen", kData);
    write(backgrounds + "Mine.jpg", "mine", kData);
    QCOMPARE(asUnprivilegedUser([&] { return placeName(WorkingFolders(program_).place()); }), QString("per user"));
    QCOMPARE(QDir(backgrounds).entryList(QDir::Files), (QStringList{"Linen Tile.jpg", "Mine.jpg"}));
    QCOMPARE(QFile(backgrounds + "Linen Tile.jpg").size(), qint64(12));
}

void TestWorkingFolders::viewerCopiedOnlyWhenChanged()
{
    makeProgramFolder(false);
    setEnvironment("set");
    const QString preview = path("cache/Quillmont/Orvella/Preview/");
    const auto prepare = [&] {
        return asUnprivilegedUser([&] {
            QString why;
            return WorkingFolders(program_).prepareViewer(&why) ? QStringLiteral("ready") : why;
        });
    };
    const auto inode = [](const QString& file) {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0;
    };

    QCOMPARE(prepare(), QString("ready"));
    for (const char* name : {orv::kViewerProgram, orv::kAudioLibrary, orv::kSdlLibrary}) {
        QFile copy(preview + name), source(program_ + name);
        QVERIFY2(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly), name);
        QCOMPARE(copy.readAll(), source.readAll());
        // Executable as the program's own file is, and no more.
        QCOMPARE(copy.permissions() & kModeBits, source.permissions() & kModeBits);
    }
    QVERIFY(QFileInfo(preview + "viewer").isExecutable());
    QVERIFY(!QFileInfo::exists(preview + orv::kWindowsViewer));

    // Unchanged: the copies stay as they are (a running preview keeps its files).
    const qulonglong viewerInode = inode(preview + "viewer");
    QCOMPARE(prepare(), QString("ready"));
    QCOMPARE(inode(preview + "viewer"), viewerInode);

    // An update of the program (same size, a new time) is copied over.
    QVERIFY(QFile::setPermissions(program_, kProgram));
    write(program_ + orv::kViewerProgram, "#!/bin/sh\nexit 1\n", kProgram);
    QFile viewer(program_ + orv::kViewerProgram);
    QVERIFY(viewer.open(QIODevice::ReadWrite));
    QVERIFY(viewer.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    viewer.close();
    QVERIFY(QFile::setPermissions(program_, kReadOnlyFolder));
    QCOMPARE(prepare(), QString("ready"));
    QVERIFY(inode(preview + "viewer") != viewerInode);
    QFile copy(preview + "viewer");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("#!/bin/sh\nexit 1\n"));
    QVERIFY(QFileInfo(preview + "viewer").isExecutable());

    // A program file gone from the program folder: said, by name.
    QVERIFY(QFile::setPermissions(program_, kProgram));
    QVERIFY(QFile::remove(program_ + orv::kSdlLibrary));
    QVERIFY(QFile::setPermissions(program_, kReadOnlyFolder));
    const QString why = prepare();
    QVERIFY2(why.contains(program_ + orv::kSdlLibrary), qPrintable(why));
}

void TestWorkingFolders::previewPlaysFromTheUsersCopy()
{
    // The preview command end to end: the preview files beside the user's
    // copy of the viewer, and that copy started.
    makeProgramFolder(false);
    setEnvironment("set");
    const QString preview = path("cache/Quillmont/Orvella/Preview/");
    const QString photo = ProgramFolder::picture(path("home/a.jpg"), QSize(40, 30), Qt::red);
    const QString seen = asUnprivilegedUser([&] {
        PrivateSettings settings;
        ScriptedPrompts prompts;
        ScriptedShell shell;
        ScriptedDialogs dialogs;
        ScriptedDiscWriter disc;
        MakerParts maker(program_, prompts, shell, dialogs, disc);
        maker.havePhotos({photo});
        maker.albumCommands.preview();
        QStringList out;
        for (const ShownMessage& m : prompts.messages)
            out << "message: " + m.text;
        for (const QStringList& s : shell.started)
            out << "started: " + s.join(' ');
        return out.join('\n');
    });
    QCOMPARE(seen, "started: " + preview + "viewer preview");
    QVERIFY(QFileInfo(preview + "viewer").isExecutable());
    QVERIFY(QFileInfo::exists(preview + "preview.ini"));
    QVERIFY(QFileInfo::exists(preview + "templist.txt"));
    QVERIFY(!QFileInfo::exists(program_ + "preview.ini"));
}

QTEST_MAIN(TestWorkingFolders)
#include "tst_workingfolders.moc"
