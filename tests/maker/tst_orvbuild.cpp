// The real maker program: one per user, a second start steps aside.
#include <QtTest>

#include <QDirIterator>
#include <QProcess>

#include "commands/CommandLine.h"
#include "common/AlbumFileNames.h"
#include "platform/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

namespace {

// Every file below a folder with its content, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Maps each entry's full path to its bytes; an entry that cannot be opened for reading, such
    // as a folder, is stored as the "<dir>" marker, so two snapshots differ when any entry is
    // added, removed or changed.
    QMap<QString, QByteArray> out;
    // Hidden is included so dot files and dot folders a start writes count as changes, and
    // Subdirectories walks the whole tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>"));
    }
    return out;
}

} // namespace

// Runs copies of the built orvbuild as child processes whose environment points into a fresh
// temporary folder, and also checks SingleInstance, the usage text and the shipped pictures in
// process; init prepares the folders before each test function and cleanup kills and deletes
// whatever it started.
class TestOrvbuild : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartStepsAside();
    void killedMakerDoesNotBlock();
    void missingBackgroundEndsAndReleases_data();
    void missingBackgroundEndsAndReleases();
    void guardInProcess();
    void guardFolderIsPrivate_data();
    void guardFolderIsPrivate();
    void commandLine_data();
    void commandLine();
    void manPageNamesEveryOption();
    void projectGivenOnTheCommandLineOpens();
    void projectGivenToASecondStartOpensInTheFirst();
    void programFolderPictures_data();
    void programFolderPictures();

private:
    // A program folder of its own: the maker and its bg.jpg.
    QString programFolder(const QString& name, bool withBackground = true);
    QProcess* start(const QString& folder, const QStringList& arguments = {});
    QProcessEnvironment environment() const;
    bool waitReady(QProcess* p, const QString& folder);
    bool waitForText(QProcess* p, const QByteArray& text, int ms = 10000);

    // Owned here: made in init and deleted in cleanup, so every test function gets new config,
    // cache, runtime and home folders, and a guard held in one test cannot reach the next.
    QTemporaryDir* tmp_ = nullptr;
    // Every QProcess made by start, owned by the test until cleanup.
    QList<QProcess*> processes_;
    // Error output gathered per process by the readyRead connection; after waitForFinished the
    // tests append readAllStandardError themselves to pick up what is still unread.
    QMap<QProcess*, QByteArray> stderr_;
};

void TestOrvbuild::init()
{
    // A new temporary folder per test function; it ends up as HOME and the XDG folders of every
    // child.
    tmp_ = new QTemporaryDir;
    QVERIFY(tmp_->isValid());
    for (const char* d : {"config", "cache", "runtime", "home"})
        QVERIFY(QDir(tmp_->path()).mkpath(d));
    // The runtime folder is owner-only (0700); the "private" row of guardFolderIsPrivate expects
    // the guard there and checks that no group or other write bit is set.
    QFile::setPermissions(tmp_->filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestOrvbuild::cleanup()
{
    // A process still running is killed and waited for before its QProcess is deleted, since
    // deleting a running QProcess kills it and warns.
    for (QProcess* p : processes_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    processes_.clear();
    stderr_.clear();
    // Deleting the QTemporaryDir removes the folder with everything the children wrote.
    delete tmp_;
    tmp_ = nullptr;
}

// Gives each start its own program folder ending in "/", because the maker makes its Imports,
// Projects and Backgrounds folders next to itself; withBackground false leaves bg.jpg out for the
// failure tests.
QString TestOrvbuild::programFolder(const QString& name, bool withBackground)
{
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    const QString folder = tmp_->filePath(name) + "/";
    QDir().mkpath(folder);
    // Copies from ORV_BIN_DIR; QFile::copy does not overwrite, so a name used twice in one test
    // keeps the first copy.
    QFile::copy(bin + "/orvbuild", folder + "orvbuild");
    if (withBackground)
        QFile::copy(bin + "/bg.jpg", folder + "bg.jpg");
    return folder;
}

QProcessEnvironment TestOrvbuild::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the maker make its windows with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The tests read the maker's messages, such as the "already running" text, from its error
    // output.
    env.insert("ORVBUILD_MESSAGES", "stderr");
    // Settings, caches and the guard all in this test's own folders.
    env.insert("HOME", tmp_->filePath("home"));
    env.insert("XDG_CONFIG_HOME", tmp_->filePath("config"));
    env.insert("XDG_CACHE_HOME", tmp_->filePath("cache"));
    // Points at the owner-only folder made in init, so the guard of every child in one test lands
    // in the same place and they see each other.
    env.insert("XDG_RUNTIME_DIR", tmp_->filePath("runtime"));
    return env;
}

QProcess* TestOrvbuild::start(const QString& folder, const QStringList& arguments)
{
    // Registered before it starts so cleanup reaches it even when a check fails early.
    auto* p = new QProcess;
    processes_ << p;
    p->setProcessEnvironment(environment());
    // Appends output as it arrives; this handler only runs while the event loop runs, which
    // waitReady, waitForText and qWaitFor do.
    connect(p, &QProcess::readyReadStandardError, this, [this, p] { stderr_[p] += p->readAllStandardError(); });
    p->start(folder + "orvbuild", arguments);
    return p;
}

// Returns false when the process ends or 20 seconds pass; true only if it is still running 300 ms
// after its Backgrounds folder appears.
bool TestOrvbuild::waitReady(QProcess* p, const QString& folder)
{
    // The working folders appear once the guard is held and the modules exist.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (p->state() == QProcess::NotRunning)
            return false;
        // Backgrounds serves as the sign that the working folders exist.
        if (QDir(folder + "Backgrounds").exists()) {
            QTest::qWait(300); // into its event loop
            return p->state() == QProcess::Running;
        }
        // qWait runs the event loop, so stderr_ keeps filling while this polls.
        QTest::qWait(50);
    }
    return false;
}

// Polls the collected error output every 50 ms, running the event loop in between; the check after
// the deadline catches text that arrived during the last wait.
bool TestOrvbuild::waitForText(QProcess* p, const QByteArray& text, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (stderr_.value(p).contains(text))
            return true;
        QTest::qWait(50);
    }
    return stderr_.value(p).contains(text);
}

void TestOrvbuild::secondStartStepsAside()
{
    // The first start gets its own program folder and must come up fully before the second tries.
    const QString first = programFolder("first");
    QProcess* a = start(first);
    QVERIFY(waitReady(a, first));
    for (const char* sub : {"Imports", "Projects", "Backgrounds"})
        QVERIFY(QDir(first + sub).exists());

    // The settings folder and the second program folder are taken before the second start, to show
    // afterwards that it changed neither.
    const auto settingsBefore = snapshot(tmp_->filePath("config"));
    const QString second = programFolder("second");
    const auto secondBefore = snapshot(second);
    QProcess* b = start(second);
    // The second start has to end by itself, with status 0: stepping aside is not a failure.
    QVERIFY(b->waitForFinished(15000));
    QCOMPARE(b->exitStatus(), QProcess::NormalExit);
    QCOMPARE(b->exitCode(), 0);
    // The process has ended, so what is left on its error stream is read directly.
    stderr_[b] += b->readAllStandardError();
    QVERIFY2(stderr_[b].contains("[Orvella] Orvella is already running!"), stderr_[b].constData());

    // The first was asked to come forward and did.
    QVERIFY2(waitForText(a, "brought to the front"), stderr_[a].constData());
    // Coming forward does not end the first maker.
    QCOMPARE(a->state(), QProcess::Running);
    // The second made no folder and touched no setting.
    QCOMPARE(snapshot(second), secondBefore);
    QCOMPARE(snapshot(tmp_->filePath("config")), settingsBefore);
}

void TestOrvbuild::killedMakerDoesNotBlock()
{
    // Both starts share one program folder and one environment, so they compete for the same
    // guard.
    const QString folder = programFolder("maker");
    QProcess* a = start(folder);
    QVERIFY(waitReady(a, folder));
    // A kill gives the maker no chance to release the guard, so the next start has to cope with
    // what it left.
    a->kill();
    QVERIFY(a->waitForFinished(5000));

    // The next start runs normally and holds the guard itself.
    QProcess* b = start(folder);
    QVERIFY2(waitReady(b, folder), stderr_[b].constData());
    QVERIFY(!stderr_[b].contains("already running"));
    // A third start stepping aside shows that the second really holds the guard.
    QProcess* c = start(folder);
    QVERIFY(c->waitForFinished(15000));
    stderr_[c] += c->readAllStandardError();
    QVERIFY(stderr_[c].contains("Orvella is already running!"));
    QVERIFY(waitForText(b, "brought to the front"));
}

void TestOrvbuild::missingBackgroundEndsAndReleases_data()
{
    // An empty value writes no bg.jpg at all, since programFolder is called without one.
    QTest::addColumn<QByteArray>("background"); // bg.jpg's content; empty: none
    QTest::newRow("bg.jpg missing") << QByteArray();
    QTest::newRow("bg.jpg unreadable") << QByteArray("not a picture\n");
}

// The start ends after its message, with a status that says it failed.
void TestOrvbuild::missingBackgroundEndsAndReleases()
{
    QFETCH(QByteArray, background);
    const QString folder = programFolder("nobg", false);
    // A non-empty row writes the given bytes as bg.jpg; "not a picture" cannot decode as an image.
    if (!background.isEmpty()) {
        QFile bg(folder + "bg.jpg");
        QVERIFY(bg.open(QIODevice::WriteOnly));
        bg.write(background);
    }
    QProcess* a = start(folder);
    QVERIFY(a->waitForFinished(20000));
    QCOMPARE(a->exitStatus(), QProcess::NormalExit);
    // Status 1 marks the failure, unlike the 0 of a start that steps aside.
    QCOMPARE(a->exitCode(), 1);
    stderr_[a] += a->readAllStandardError();
    QVERIFY2(stderr_[a].contains("bg.jpg"), stderr_[a].constData());
    // The working folders of a started maker exist all the same.
    QVERIFY(QDir(folder + "Projects").exists());

    // The guard was released: a start with the picture in place runs.
    QFile::remove(folder + "bg.jpg");
    // The remove before it is needed because QFile::copy does not overwrite; in the "missing" row
    // there is nothing to remove.
    QVERIFY(QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + "/bg.jpg", folder + "bg.jpg"));
    QProcess* b = start(folder);
    // Waits for either output or a running state, then gives the start one more second, in which a
    // start that stepped aside or failed would already have ended.
    QVERIFY(QTest::qWaitFor([&] { return stderr_[b].size() > 0 || b->state() == QProcess::Running; }, 10000));
    QTest::qWait(1000);
    QCOMPARE(b->state(), QProcess::Running);
    QVERIFY(!stderr_[b].contains("already running"));
}

void TestOrvbuild::guardInProcess()
{
    // Two guards with one name in one folder behave like two starts of the maker.
    SingleInstance first("orvtest", tmp_->filePath("runtime"));
    SingleInstance second("orvtest", tmp_->filePath("runtime"));
    // A socket left behind by a killed holder is no obstacle.
    QFile stale(first.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    QVERIFY(first.acquire());
    // Refused while the first holds the guard.
    QVERIFY(!second.acquire());
    // The lock name carries the user id, so each user has a guard of their own.
    QVERIFY(first.lockPath().contains(QString::number(::getuid())));
    first.release();
    QVERIFY(second.acquire());
    // After handing over, the first is the one refused: whoever acquires last holds the guard, not
    // whoever was made first.
    QVERIFY(!first.acquire());
}

void TestOrvbuild::guardFolderIsPrivate_data()
{
    QTest::addColumn<QString>("runtime"); // "private", "shared", "unset"
    QTest::addColumn<bool>("withCacheHome");
    QTest::addColumn<QString>("expected"); // below the test folder
    // Rows by case: an owner-only runtime folder is used as it is; unset or shared falls back to
    // XDG_CACHE_HOME/orvbuild, or HOME/.cache/orvbuild when that variable is unset too.
    QTest::newRow("private runtime folder") << "private" << true << "runtime";
    QTest::newRow("no runtime folder") << "unset" << true << "cache/orvbuild";
    QTest::newRow("no runtime folder, no cache variable") << "unset" << false << "home/.cache/orvbuild";
    QTest::newRow("shared runtime folder") << "shared" << true << "cache/orvbuild";
}

void TestOrvbuild::guardFolderIsPrivate()
{
    // Never a name in a folder others can write, where another user could
    // create it first and keep the maker from starting.
    QFETCH(QString, runtime);
    QFETCH(bool, withCacheHome);
    QFETCH(QString, expected);
    // This test changes the test process's own environment; qgetenv gives a null array for an
    // unset variable, so the guard can unset it again rather than set it empty.
    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"), qgetenv("HOME")};
    const auto restore = qScopeGuard([&] {
        const char* names[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"};
        for (int i = 0; i < 3; ++i)
            saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    });
    // A world-writable folder with the sticky bit, the mode of a shared temporary folder, for the
    // "shared" row.
    const QString shared = tmp_->filePath("shared");
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    if (runtime == "private")
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp_->filePath("runtime")));
    else if (runtime == "shared")
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (withCacheHome)
        qputenv("XDG_CACHE_HOME", QFile::encodeName(tmp_->filePath("cache")));
    else
        qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(tmp_->filePath("home")));

    // Called after the variables are set, as the row expects its folder to follow from them.
    const QString folder = SingleInstance::defaultFolder();
    QCOMPARE(folder, tmp_->filePath(expected));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(folder).constData(), &st) == 0);
    // The folder belongs to this user and has no group or other write bit.
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(st.st_mode & 077 & (S_IWGRP | S_IWOTH), 0u);
    // A guard in the chosen folder can be taken and puts its lock inside it.
    SingleInstance guard("orvtest", folder);
    QVERIFY(guard.acquire());
    QVERIFY(guard.lockPath().startsWith(folder + "/"));
}

void TestOrvbuild::commandLine_data()
{
    // PROJECT stands for a good project, BROKEN for one whose background is
    // lost, LOST for one whose second photo is lost, HUGE for a sparse 1 GB
    // file.
    QTest::addColumn<QStringList>("arguments");
    // Status 0 for success, 1 for a compile that fails, 2 for a command line that is wrong.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on stdout or stderr; a failure on stderr alone
    QTest::addColumn<bool>("albumMade");
    // Placeholders in capitals are replaced in commandLine by paths below the test folder; other
    // arguments, such as "nowhere.orv", pass through as they are.
    QTest::newRow("compile") << QStringList{"--compile", "PROJECT"} << 0 << "100%" << true;
    QTest::newRow("compile, the background lost")
        << QStringList{"--compile", "BROKEN"} << 1 << "the file is missing" << false;
    QTest::newRow("compile, a photo lost")
        << QStringList{"--compile", "LOST"} << 1 << "gone.jpg\" cannot be read: the file is missing" << false;
    QTest::newRow("compile, a folder named as a photo")
        << QStringList{"--compile", "FOLDER"} << 1 << "x.jpg\" cannot be read: it is not a file" << false;
    QTest::newRow("compile, a project file too large")
        << QStringList{"--compile", "HUGE"} << 1 << "larger than a project file can be" << false;
    QTest::newRow("compile, no such project")
        << QStringList{"--compile", "nowhere.orv"} << 1 << "cannot be read: the file does not exist" << false;
    QTest::newRow("compile without a project") << QStringList{"--compile"} << 2 << "takes one project file" << false;
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--compile PROJECT.orv" << false;
    QTest::newRow("version") << QStringList{"--version"} << 0 << "orvbuild 1." << false;
    QTest::newRow("unknown option") << QStringList{"--compile", "--frobnicate"} << 2 << "Unknown option 'frobnicate'"
                                    << false;
}

void TestOrvbuild::commandLine()
{
    // From a shell with no display at all: no window is made.
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(bool, albumMade);
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR") + "/";
    const QString folder = programFolder("cli");
    // The player files are copied too, because a compiled album gets them, as its executable
    // viewer shows.
    for (const char* name : orv::kProgramFiles)
        QVERIFY2(QFile::copy(bin + name, folder + name), name);
    const QString photos = tmp_->filePath("photos/");
    QDir().mkpath(photos);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // A red 40 by 30 photo, the one good entry in every project.
    QVERIFY(photo.save(photos + "a.jpg"));
    // A folder named like a photo, for the FOLDER project.
    QVERIFY(QDir().mkpath(photos + "x.jpg"));
    for (const QString& name :
         {QString("Trip.orv"), QString("Broken.orv"), QString("Lost.orv"), QString("Folder.orv")}) {
        QFile f(tmp_->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString background = name == "Broken.orv" ? photos + "lost.jpg" : QString();
        const QString more = name == "Lost.orv"     ? photos + "gone.jpg,"
                             : name == "Folder.orv" ? photos + "x.jpg,"
                                                    : QString();
        // Each project lists a.jpg, then for LOST the never-made gone.jpg and for FOLDER the x.jpg
        // folder, each entry ending in a comma, with CRLF line ends; only BROKEN names a
        // background, the never-made lost.jpg.
        f.write(("[Paths]\r\nImageList=" + photos + "a.jpg," + more + "\r\nBgImageFile=" + background
                 + "\r\n[Settings]\r\nPicDelay=3000\r\n")
                    .toUtf8());
    }
    {
        QFile huge(tmp_->filePath("Huge.orv"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One shift thirty gives 1073741824 bytes.
        QVERIFY(huge.resize(qint64(1) << 30));
    }
    const QMap<QString, QString> projects{{"PROJECT", "Trip.orv"},
                                          {"BROKEN", "Broken.orv"},
                                          {"LOST", "Lost.orv"},
                                          {"FOLDER", "Folder.orv"},
                                          {"HUGE", "Huge.orv"}};
    QStringList args;
    for (const QString& a : arguments)
        args << (projects.contains(a) ? tmp_->filePath(projects[a]) : a);

    // A desktop that would open the album folder, and says when asked.
    const QString desktop = tmp_->filePath("desktop/");
    QDir().mkpath(desktop);
    const QString opened = tmp_->filePath("opened");
    {
        QFile xdgOpen(desktop + "xdg-open");
        QVERIFY(xdgOpen.open(QIODevice::WriteOnly));
        xdgOpen.write(("#!/bin/sh\necho \"$@\" >> '" + opened + "'\n").toUtf8());
        xdgOpen.setPermissions(xdgOpen.permissions() | QFile::ExeOwner);
    }

    QProcess p;
    QProcessEnvironment env = environment();
    // With no display variables, no platform setting and no message setting, the child runs as
    // from a plain shell.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.remove("ORVBUILD_MESSAGES");
    env.insert("PATH", desktop + ":" + env.value("PATH"));
    p.setProcessEnvironment(env);
    // The relative "nowhere.orv" is looked up in the test folder.
    p.setWorkingDirectory(tmp_->path());
    p.start(folder + "orvbuild", args);
    QVERIFY(p.waitForFinished(60000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    const QString out = stdOut + stdErr;
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, qPrintable(out));
    QVERIFY2(out.contains(said), qPrintable(out));
    // Failures and notes on the error stream, never where a script reads
    // the album folder.
    if (status != 0) {
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
        QVERIFY2(stdErr.contains(said), qPrintable(stdErr));
    }
    // The command line opens nothing on a desktop and does not say it tried.
    QVERIFY2(!QFileInfo::exists(opened), qPrintable(out));
    QVERIFY2(!out.contains("could not be opened"), qPrintable(out));
    // The album folder sits next to its project with the project's base name, Trip.orv giving
    // Trip/; rows without a named project use Trip/, and with albumMade false only its absence is
    // checked.
    const QString album = tmp_->filePath(arguments.contains("BROKEN")   ? "Broken/"
                                         : arguments.contains("LOST")   ? "Lost/"
                                         : arguments.contains("FOLDER") ? "Folder/"
                                                                        : "Trip/");
    // A successful compile prints the album folder and nothing else on its standard output.
    if (status == 0 && arguments.first() == "--compile")
        QCOMPARE(stdOut, album + "\n"); // the album folder, for a script
    if (albumMade) {
        QVERIFY(QFileInfo::exists(album + "viewcfg.ini"));
        QVERIFY(QFileInfo(album + "viewer").isExecutable());
        QVERIFY(QFileInfo::exists(album + "Images/img0.jpg"));
    } else {
        QVERIFY(!QFileInfo::exists(album + "viewcfg.ini"));
    }
}

void TestOrvbuild::manPageNamesEveryOption()
{
    // What --help offers, the man page documents (in roff, "-" is "\-").
    QFile page(ORV_MAN_PAGE);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString man = QString::fromUtf8(page.readAll());
    QStringList options;
    // Collects each long option in the usage text, for example "--compile" and "--help".
    for (const QRegularExpressionMatch& m : QRegularExpression("--[a-z][a-z-]*").globalMatch(CommandLine::usage()))
        options << m.captured();
    options.removeDuplicates();
    // At least four options, so a pattern that matches nothing cannot pass unnoticed.
    QVERIFY2(options.size() >= 4, qPrintable(options.join(' ')));
    for (const QString& option : options)
        QVERIFY2(man.contains(QString(option).replace("-", "\\-")), qPrintable(option + " is not in the man page"));
}

void TestOrvbuild::projectGivenOnTheCommandLineOpens()
{
    // A double click on a project starts the maker with it: no start-up
    // choice, the project open (and so remembered as the last one).
    const QString folder = programFolder("withproject");
    const QString project = tmp_->filePath("Given.orv");
    {
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A project with settings alone is enough to open.
        f.write("[Settings]\r\nPicDelay=4000\r\n");
    }
    QProcess* p = start(folder, {project});
    // The maker's settings file below XDG_CONFIG_HOME; LastFile there names the project it opened.
    const QString ini = tmp_->filePath("config/Quillmont/Orvella.ini");
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile f(ini);
            // The raw bytes are searched, which is enough for this plain name.
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(("LastFile=" + project).toUtf8());
        },
        20000));
    QVERIFY(p->state() == QProcess::Running);
    p->kill();
    p->waitForFinished(5000);

    // A project that is not there says so in words.
    const QString other = programFolder("missingproject");
    QProcess* q = start(other, {tmp_->filePath("Gone.orv")});
    // The missing project is reported in words on the error output while the maker keeps going.
    QVERIFY(waitForText(q, "cannot be read: there is no such file", 20000));
}

void TestOrvbuild::projectGivenToASecondStartOpensInTheFirst()
{
    // A double click on a project while the maker runs: the running maker
    // opens it (a name with a comma and a line break, which the project
    // format keeps, arrives whole); the second start ends quietly.
    const auto makeProject = [&](const QString& name) {
        const QString path = tmp_->filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("[Settings]\r\nPicDelay=4000\r\n");
        return path;
    };
    // The second name holds a line break and a comma.
    const QString first = makeProject("First.orv"), second = makeProject("New\nYear, 2026.orv");
    const QString ini = tmp_->filePath("config/Quillmont/Orvella.ini");
    const auto lastFile = [&] {
        // QSettings undoes the ini escaping, so a name with a line break or a comma compares
        // whole, which a search of the raw bytes would not do.
        QSettings settings(ini, QSettings::IniFormat);
        return settings.value("Settings/LastFile").toString();
    };

    const QString folder = programFolder("running");
    QProcess* a = start(folder, {first});
    // The first maker has opened its project before the second start comes.
    QVERIFY(QTest::qWaitFor([&] { return lastFile() == first; }, 20000));

    // Another program folder but the same environment, so the same guard: the second start hands
    // its project over.
    QProcess* b = start(programFolder("double-click"), {second});
    QVERIFY(b->waitForFinished(20000));
    QCOMPARE(b->exitStatus(), QProcess::NormalExit);
    QCOMPARE(b->exitCode(), 0);
    stderr_[b] += b->readAllStandardError();
    // The hand-over replaces the "already running" message.
    QVERIFY2(!stderr_[b].contains("already running"), stderr_[b].constData());
    QVERIFY2(QTest::qWaitFor([&] { return lastFile() == second; }, 10000), qPrintable(lastFile()));
    QVERIFY2(waitForText(a, "asked to open"), stderr_[a].constData());
    QCOMPARE(a->state(), QProcess::Running);

    // One that is not there: the running maker says so.
    QProcess* c = start(programFolder("gone"), {tmp_->filePath("Gone.orv")});
    QVERIFY(c->waitForFinished(20000));
    QCOMPARE(c->exitCode(), 0);
    QVERIFY(waitForText(a, "cannot be read: there is no such file"));
    // The missing project was not opened, so LastFile still names the second.
    QCOMPARE(lastFile(), second);
}

void TestOrvbuild::programFolderPictures_data()
{
    // The default background and the sample backgrounds the build puts in
    // the program folder, from the pictures kept in the sources.
    QTest::addColumn<QString>("inProgram");
    QTest::addColumn<QString>("kept");
    // The three full pictures are 1024 by 768; the tiles are smaller squares.
    QTest::addColumn<QSize>("size"); // tiles are small
    const QSize full(1024, 768);
    // The default background is the same picture as Dusk.
    QTest::newRow("default") << "bg.jpg"
                             << "Dusk.jpg" << full;
    QTest::newRow("Dusk") << "Backgrounds/Dusk.jpg"
                          << "Dusk.jpg" << full;
    QTest::newRow("Morning Sky") << "Backgrounds/Morning Sky.jpg"
                                 << "Morning Sky.jpg" << full;
    QTest::newRow("Night") << "Backgrounds/Night.jpg"
                           << "Night.jpg" << full;
    QTest::newRow("Linen Tile") << "Backgrounds/Linen Tile.jpg"
                                << "Linen Tile.jpg" << QSize(128, 128);
    QTest::newRow("Checker Tile") << "Backgrounds/Checker Tile.jpg"
                                  << "Checker Tile.jpg" << QSize(96, 96);
    QTest::newRow("Teal Dots Tile") << "Backgrounds/Teal Dots Tile.jpg"
                                    << "Teal Dots Tile.jpg" << QSize(64, 64);
}

void TestOrvbuild::programFolderPictures()
{
    QFETCH(QString, inProgram);
    QFETCH(QString, kept);
    QFETCH(QSize, size);
    // The shipped file from the build output against its source file.
    QFile shipped(qEnvironmentVariable("ORV_BIN_DIR") + "/" + inProgram);
    QFile source(QString(ORV_BACKGROUNDS) + "/" + kept);
    QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    const QByteArray bytes = shipped.readAll();
    // Byte for byte the same, and it still decodes as a JPEG of the expected size.
    QCOMPARE(bytes, source.readAll());
    QCOMPARE(QImage::fromData(bytes, "JPEG").size(), size);
}

QTEST_MAIN(TestOrvbuild)
#include "tst_orvbuild.moc"
