// The maker's Debian package as a user meets it: made from this build by
// cpack, installed with apt-get into a clean Debian 12 root (debootstrap,
// cached; tests/recipient/root.sh makes it) from the machine's own
// mirror, then used as a plain user: the command line, the window on a
// real X display (opener, compile, preview), the desktop's own checks of
// what it installed, an upgrade and a removal that leave the user's files.
#include <QProcess>
#include <QtTest>

#include <functional>
#include <optional>
#include <unistd.h>

#include "AlbumScreen.h"
#include "ShotFolder.h"
#include "TestAlbum.h"
#include "XWindows.h"
#include "project/ProjectFile.h"

namespace {

// Builds this tree's Debian package with cpack, installs it into a throwaway Debian root through
// the shared root script, and checks it from the user's side. initTestCase makes the package, the
// root and a display session. QtTest then runs the slots in the order they are declared, and that
// order matters. installed_ lets the later slots run, and expect_ is filled by the command-line
// compile before the window test. userFiles() takes a snapshot of the home before the upgrade and
// before the removal, and compares it after each. exec() and apt() run every command inside the
// root through root.sh. cleanupTestCase keeps the root on disk if something is still mounted in
// it.
const QString kUserHome = "/home/orvuser";
const QString kShow = kUserHome + "/Show/";

// Result of one finished command. status stays -1 when the process did not exit normally, for
// example when it crashed or was terminated after its timeout. seconds is the wall time from start
// to end.
struct Ran {
    int status = -1;
    QString output; // stdout and stderr together
    double seconds = 0;
};

QString lastLines(const QString& text, int count = 25)
{
    const QStringList lines = text.trimmed().split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join('\n');
}

// Brightness from 0 to 255 with the usual BT.601 luma weights. The screen scans below treat
// anything under 90 as dark text.
double luminance(QRgb c)
{
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// Groups the positions where `dark` holds into runs that lie closer than
// `gap` to each other: words on a line, or lines of text.
QList<QPair<int, int>> runs(int from, int to, const std::function<bool(int)>& dark, int gap)
{
    QList<QPair<int, int>> out;
    for (int i = from; i < to; ++i) {
        if (!dark(i))
            continue;
        // A dark position within gap of the current run's last position extends that run; any
        // other starts a new run. With gap 2 and dark positions 10, 11, 13 and 20, the runs are
        // (10,13) and (20,20). Each pair holds the first and last dark position, both included.
        if (!out.isEmpty() && i - out.last().second <= gap)
            out.last().second = i;
        else
            out.append({i, i});
    }
    return out;
}

} // namespace

// Test object whose slots QtTest runs in declaration order. Each slot after installsWithApt
// depends on state left by earlier ones: installed_, expect_, the project files in the root and
// the settings file. Most slots skip rather than fail when that state is missing.
class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { shots_.keepIfFailed(); }
    void installsWithApt();
    void compilesFromTheCommandLine();
    void desktopFindsIt();
    void windowOpensCompilesAndPreviews();
    void upgradeKeepsProjectsAndSettings();
    void removeKeepsTheUsersFiles();

private:
    // root.sh exec in the root: as the plain user unless asRoot.
    Ran exec(const QStringList& command, bool asRoot = false, const QStringList& options = {}, int timeoutMs = 600000);
    // apt-get in the root, one at a time on this machine (they share the
    // cache of downloaded packages).
    Ran apt(const QStringList& arguments);
    // root_ is a host path and paths inside the root begin with '/', so plain concatenation gives
    // the host view. For example, "/usr/bin/orvbuild" becomes root_ followed by
    // "/usr/bin/orvbuild".
    QString inRoot(const QString& path) const { return root_ + path; }
    QStringList userFiles() const;

    // The root script. This file calls its unpack, sources and exec commands.
    QString script_ = QStringLiteral(ORV_ROOT_SCRIPT);
    QString deb_;
    QString root_;
    // Removed with everything under it when the test object is destroyed, unless cleanupTestCase
    // switches auto-removal off.
    QTemporaryDir rootDir_{QDir::tempPath() + "/orv-package-root-XXXXXX"};
    AlbumScreen::PrivateSession session_;
    // Filled by compilesFromTheCommandLine. While delayMs is still 0, the window test skips.
    TestAlbum::Expect expect_;
    // Set only once apt-get install has succeeded and printed no dpkg warning. Every later slot
    // skips while it is false.
    bool installed_ = false;
    ShotFolder shots_{"tst_package"};
};

// Skips, rather than fails, when the machine cannot run the test. Otherwise it builds the package,
// prepares the root and starts the display session that the window test uses.
void TestPackage::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    if (geteuid() != 0)
        QSKIP("needs root (debootstrap, apt-get, chroot and mount namespaces); CI runs it as root");
    // Each tool is looked up on PATH and also in the sbin folders, which a root shell may have and
    // a plain PATH may lack.
    for (const char* tool : {"debootstrap", "unshare", "chroot", "zstd", "flock", "Xvfb", "pulseaudio", "import",
                             "dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(tool).isEmpty()
            && QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
            QSKIP(qPrintable(QString("needs %1 (scripts/deps installs it)").arg(tool)));
    const QString bin = qEnvironmentVariable("ORV_BIN_DIR");
    QFile maker(bin + "/orvbuild");
    if (!maker.open(QIODevice::ReadOnly))
        QSKIP("the maker is not built");
    // A binary linked against the address sanitizer carries the library's name in its bytes, so
    // this byte search detects such a build.
    if (maker.readAll().contains("libasan.so"))
        QSKIP("a sanitizer build is no package for users; the normal build runs this test");
    if (!QFileInfo::exists(bin + "/viewer.exe"))
        QSKIP("viewer.exe is not built (no mingw-w64): the package needs it");

    // The package, from this build.
    QElapsedTimer t;
    t.start();
    const QString out = QStringLiteral(ORV_BUILD_DIR) + "/package";
    // Clearing the output folder first means the glob below sees only the package made now.
    QDir(out).removeRecursively();
    QProcess cpack;
    cpack.setProcessChannelMode(QProcess::MergedChannels);
    cpack.setWorkingDirectory(ORV_BUILD_DIR);
    cpack.start(ORV_CPACK, {"-G", "DEB", "-B", out});
    QVERIFY(cpack.waitForFinished(900000));
    const QString cpackSaid = QString::fromLocal8Bit(cpack.readAll());
    QVERIFY2(cpack.exitCode() == 0, qPrintable(lastLines(cpackSaid)));
    const QStringList debs = QDir(out).entryList({"orvbuild_*_amd64.deb"});
    // Exactly one matching package is required. Otherwise deb_ would be ambiguous, and the whole
    // cpack log is shown.
    QVERIFY2(debs.size() == 1, qPrintable(cpackSaid));
    deb_ = out + "/" + debs.first();
    qInfo("package %s made in %.1f s", qPrintable(debs.first()), t.elapsed() / 1000.0);

    // A clean root: made by debootstrap once, then unpacked from the cache.
    t.restart();
    QVERIFY(rootDir_.isValid());
    root_ = rootDir_.path();
    QProcess unpack;
    unpack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    unpack.start(script_, {"unpack", "maker", root_});
    // Allows up to 30 minutes, because the first run has to build the root with debootstrap before
    // it can be cached.
    QVERIFY(unpack.waitForFinished(1800000));
    QCOMPARE(unpack.exitCode(), 0);
    QCOMPARE(QProcess::execute(script_, {"sources", root_}), 0);
    QVERIFY(QFile::copy(deb_, inRoot("/tmp/" + debs.first())));
    qInfo("clean root ready in %.1f s", t.elapsed() / 1000.0);

    // start() returns an empty string on success and a message otherwise. The display and pulse
    // socket it sets up are used by the window test.
    const QString failed = session_.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void TestPackage::cleanupTestCase()
{
    // root_ is still empty when initTestCase skipped or failed before the root was made, so there
    // is nothing to check.
    if (root_.isEmpty())
        return;
    // Nothing may be left mounted in a root that is about to be removed.
    QFile mounts("/proc/self/mounts");
    // Each mounts line has the form "source mountpoint type ...". The leading space matches the
    // root path in the mount-point field, so mounts below the root also match. Recursive removal
    // through a live mount would reach into the mounted source, such as the bound package cache,
    // so the folder is kept instead.
    if (mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(' ' + QFile::encodeName(root_))) {
        rootDir_.setAutoRemove(false);
        qCritical("still mounted below %s; the root is kept", qPrintable(root_));
    }
}

// Runs a program to its end (or until timeoutMs), its output kept.
static Ran run(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    // On timeout, the process gets SIGTERM and ten more seconds. Its exit then counts as a crash,
    // so status becomes -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.terminate();
        p.waitForFinished(10000);
    }
    Ran r;
    r.seconds = t.elapsed() / 1000.0;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

Ran TestPackage::exec(const QStringList& command, bool asRoot, const QStringList& options, int timeoutMs)
{
    // The call becomes "exec ROOT [--root] OPTIONS -- COMMAND". For example, exec({"orvbuild",
    // "--version"}) runs the script as exec, root_, --, orvbuild, --version, as the plain user,
    // with a ten-minute limit.
    QStringList args{"exec", root_};
    if (asRoot)
        args << "--root";
    return run(script_, args + options + QStringList{"--"} + command, timeoutMs);
}

Ran TestPackage::apt(const QStringList& arguments)
{
    // Follows the XDG rule: XDG_CACHE_HOME if it is set, otherwise ~/.cache.
    const QString cache = (qEnvironmentVariable("XDG_CACHE_HOME").isEmpty() ? QDir::homePath() + "/.cache"
                                                                            : qEnvironmentVariable("XDG_CACHE_HOME"))
                          + "/orvella/package-root-debs";
    // apt-get expects a partial subfolder inside its archives folder. It has to exist in the bound
    // host folder.
    QDir().mkpath(cache + "/partial");
    // flock on the cache's lock file serialises every apt run on this machine. Inside, the command
    // runs as root with network access, and the host cache is bound over the root's archive
    // folder, so downloaded packages outlive this temporary root. The limit is 30 minutes.
    return run("flock",
               QStringList{cache + "/.lock", script_, "exec", root_, "--root", "--network", "--bind", cache,
                           "/var/cache/apt/archives", "--", "apt-get"}
                   + arguments,
               1800000);
}

void TestPackage::installsWithApt()
{
    // What any Debian system has: lists from its mirror. Then the one step.
    const Ran update = apt({"update"});
    QVERIFY2(update.status == 0, qPrintable(lastLines(update.output)));
    qInfo("apt-get update: %.1f s", update.seconds);
    const Ran install = apt({"install", "-y", "/tmp/" + QFileInfo(deb_).fileName()});
    QVERIFY2(install.status == 0, qPrintable(lastLines(install.output)));
    // dpkg can warn and still exit 0, so its warnings are failures too.
    QVERIFY2(!install.output.contains("dpkg: warning"), qPrintable(lastLines(install.output)));
    qInfo("apt-get install ./%s: %.1f s", qPrintable(QFileInfo(deb_).fileName()), install.seconds);
    installed_ = true;

    // Where Debian puts things; the maker finds its program files beside itself.
    QCOMPARE(QFileInfo(inRoot("/usr/bin/orvbuild")).symLinkTarget(), inRoot("/usr/lib/orvbuild/orvbuild"));
    for (const char* file : {"orvbuild", "viewer"})
        QVERIFY2(QFileInfo(inRoot(QString("/usr/lib/orvbuild/") + file)).isExecutable(), file);
    for (const char* file : {"viewer.exe", "index.html", "bg.jpg", "orvbuild.qch", "Backgrounds/Dusk.jpg"})
        QVERIFY2(QFileInfo(inRoot(QString("/usr/lib/orvbuild/") + file)).isFile(), file);
    QVERIFY(QFileInfo(inRoot("/usr/share/orvbuild/bg.jpg")).isFile());
    QVERIFY(QFileInfo(inRoot("/usr/share/man/man1/orvbuild.1.gz")).isFile());
    QVERIFY(QFileInfo(inRoot("/usr/share/icons/hicolor/48x48/apps/orvbuild.png")).isFile());
    // The MIME database and the desktop's cache took them in (their triggers ran).
    QFile globs(inRoot("/usr/share/mime/globs2"));
    QVERIFY(globs.open(QIODevice::ReadOnly));
    // Present only if the shared-MIME-info trigger rebuilt the database after the package added
    // its type.
    QVERIFY(globs.readAll().contains("application/x-orvella-project:*.orv"));
    QFile cache(inRoot("/usr/share/applications/mimeinfo.cache"));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    QVERIFY(cache.readAll().contains("application/x-orvella-project=orvbuild.desktop"));

    const Ran version = exec({"orvbuild", "--version"});
    // The version line must start with major version 1.
    QVERIFY2(version.status == 0 && version.output.contains("orvbuild 1."), qPrintable(version.output));
    QProcess zcat;
    zcat.start("zcat", {inRoot("/usr/share/man/man1/orvbuild.1.gz")});
    QVERIFY(zcat.waitForFinished());
    const QByteArray man = zcat.readAllStandardOutput();
    // The man page is in roff, where option hyphens are written as \-, so the search strings
    // escape them the same way.
    for (const char* option : {"\\-\\-compile", "\\-\\-export\\-video", "\\-\\-help", "\\-\\-version"})
        QVERIFY2(man.contains(option), option);
}

void TestPackage::compilesFromTheCommandLine()
{
    if (!installed_)
        QSKIP("the package did not install");
    // The user's project: photos, a tiled background and music in the
    // user's home, as the user would have them.
    const TestAlbum::Sources sources = TestAlbum::writeSources(inRoot(kShow + "sources/"));
    QVERIFY2(sources.error.isEmpty(), qPrintable(sources.error));
    expect_ = sources.expect;
    // Removes the root_ prefix so that the project stores paths as they look inside the root,
    // where orvbuild reads them.
    const auto there = [&](const QString& path) { return path.mid(root_.size()); };
    ProjectFile::Content content;
    for (const QString& photo : sources.photos)
        content.photos << there(photo);
    content.background = there(sources.background);
    content.backgroundTiled = true;
    content.music = there(sources.music);
    content.delay = sources.expect.delayMs;
    QString error;
    QVERIFY2(ProjectFile::save(inRoot(kShow + "Show.orv"), content, &error), qPrintable(error));
    // Gives the project folder to uid and gid 1000 so the compile, run as the plain user, can read
    // the project and write the album beside it.
    QCOMPARE(QProcess::execute("chown", {"-R", "1000:1000", inRoot(kShow)}), 0);

    const Ran compile = exec({"orvbuild", "--compile", kShow + "Show.orv"});
    QVERIFY2(compile.status == 0, qPrintable(lastLines(compile.output)));
    qInfo("orvbuild --compile as the user: %.1f s", compile.seconds);
    // The album is compiled into a folder named after the project, next to Show.orv.
    const QString album = inRoot(kShow + "Show/");
    QVERIFY(QFileInfo(album + "viewer").isExecutable());
    for (const char* file : {"viewer.exe", "viewcfg.ini", "index.html", "showdata.js"})
        QVERIFY2(QFileInfo(album + file).isFile(), file);
    // One image per source photo.
    QCOMPARE(QDir(album + "Images").entryList(QDir::Files).size(), sources.photos.size());
    // The installed program folder is the system's: the user's working
    // folders went to the user's data folder, the samples with them.
    const QString data = inRoot(kUserHome + "/.local/share/Quillmont/Orvella/");
    for (const char* sub : {"Projects", "Imports"})
        QVERIFY2(QFileInfo(data + sub).isDir(), sub);
    QCOMPARE(QDir(data + "Backgrounds").entryList(QDir::Files),
             QDir(inRoot("/usr/share/orvbuild/Backgrounds")).entryList(QDir::Files));
    // Nothing of the user's may be written into the installed program folder.
    QVERIFY(!QFileInfo::exists(inRoot("/usr/lib/orvbuild/Projects")));

    // The video export finds its libraries (the package's dependencies).
    const Ran video = exec({"orvbuild", "--export-video", kShow + "Show.orv", "--format", "720p"});
    QVERIFY2(video.status == 0, qPrintable(lastLines(video.output)));
    qInfo("orvbuild --export-video (720p) as the user: %.1f s", video.seconds);
    // A real 720p video is far larger than 10 000 bytes, so this rules out an empty or truncated
    // file.
    QVERIFY(QFileInfo(inRoot(kShow + "Show.mp4")).size() > 10000);
}

void TestPackage::desktopFindsIt()
{
    if (!installed_)
        QSKIP("the package did not install");
    const Ran desktop = exec({"desktop-file-validate", "/usr/share/applications/orvbuild.desktop"});
    // desktop-file-validate prints hints even when it exits 0, so any output at all is a failure.
    QVERIFY2(desktop.status == 0 && desktop.output.trimmed().isEmpty(), qPrintable(desktop.output));
    // The metainfo's web address is not reachable from here; everything
    // else is checked.
    const Ran appstream =
        exec({"appstreamcli", "validate", "--no-net", "/usr/share/metainfo/example.quillmont.orvella.metainfo.xml"});
    QVERIFY2(appstream.status == 0, qPrintable(appstream.output));
    const Ran mime = exec({"xdg-mime", "query", "default", "application/x-orvella-project"});
    QVERIFY2(mime.status == 0 && mime.output.trimmed() == "orvbuild.desktop", qPrintable(mime.output));
}

void TestPackage::windowOpensCompilesAndPreviews()
{
    if (!installed_)
        QSKIP("the package did not install");
    // delayMs is still 0 when the command-line test stopped before setting expect_.
    if (expect_.delayMs == 0)
        QSKIP("no project (the command line test did not get as far)");
    // The last project is remembered, so the opener offers it.
    const QString ini = inRoot(kUserHome + "/.config/Quillmont/Orvella.ini");
    QDir().mkpath(QFileInfo(ini).path());
    // Starts from a fresh settings file so that the only last file is this project.
    QFile::remove(ini);
    {
        QSettings settings(ini, QSettings::IniFormat);
        // The QSettings object goes out of scope at the closing brace, which writes the file
        // before chown hands it to the user.
        settings.setValue("Settings/LastFile", kShow + "Show.orv");
    }
    // Reads the file again on every call, so the polling loops below see what the running maker
    // has saved.
    const auto recentFiles = [&] { return QSettings(ini, QSettings::IniFormat).value("MRU/RecentFiles").toString(); };
    QCOMPARE(QProcess::execute("chown", {"-R", "1000:1000", inRoot(kUserHome + "/.config")}), 0);
    const QString display = session_.display;
    const std::string xDisplay = display.toStdString();

    QProcess maker;
    maker.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    maker.setProcessEnvironment(env);
    // The window runs inside the root as the plain user, with the session's display and pulse
    // socket passed through.
    maker.start(script_, {"exec", root_, "--display", "--pulse", session_.pulseSocket, "--", "orvbuild"});
    QVERIFY(maker.waitForStarted());
    // Runs on every exit from this test, failed checks included. It sends terminate first, then
    // kill if the maker is still running after ten seconds.
    auto stop = qScopeGuard([&] {
        if (maker.state() != QProcess::NotRunning) {
            maker.terminate();
            if (!maker.waitForFinished(10000)) {
                maker.kill();
                maker.waitForFinished(5000);
            }
        }
    });
    auto shot = [&](const char* name) { return shots_.save(AlbumScreen::grab(display), name); };
    auto windows = [&] { return XWindows::shown(xDisplay); };
    // Polls the visible windows until one matches, or until the maker has exited, for at most ms
    // milliseconds. It returns the last match, or nothing. With ms 0, the windows are looked at
    // once more without waiting.
    auto find = [&](const std::function<bool(const XWindows::Shown&)>& wanted, int ms) {
        std::optional<XWindows::Shown> found;
        const auto seen = [&] {
            for (const XWindows::Shown& w : windows())
                if (wanted(w))
                    found = w;
            return found.has_value() || maker.state() == QProcess::NotRunning;
        };
        if (!seen())
            (void)QTest::qWaitFor(seen, ms);
        return found;
    };
    QElapsedTimer t;
    t.start();

    // The opener: a small "Orvella" window over the main window.
    const auto opener = find([](const XWindows::Shown& w) { return w.title == "Orvella" && w.width < 600; }, 60000);
    QVERIFY2(opener, qPrintable("no opener on the screen: " + QString::fromLocal8Bit(maker.readAll()) + "; screenshot "
                                + shot("opener")));
    const auto mainWindow = find([](const XWindows::Shown& w) { return w.title == "Orvella" && w.width >= 760; }, 5000);
    QVERIFY2(mainWindow, qPrintable("no main window; screenshot " + shot("main")));
    qInfo("opener on the screen after %.1f s; %s", t.elapsed() / 1000.0, qPrintable(shot("opener")));

    // Its first choice, "Open last Orvella project file.": the first line
    // of text below the banner; then OK (Return).
    QImage screen = AlbumScreen::grab(display);
    const QRect dialog(opener->x, opener->y, opener->width, opener->height);
    // Scans the dialog's rows from 64 pixels below its top, under the banner, to 40 above its
    // bottom, above the buttons, staying 16 pixels in from each side. A row counts as dark if any
    // pixel is darker than 90. Dark rows at most 2 pixels apart join into one text line.
    const auto textLines = runs(
        dialog.top() + 64, dialog.bottom() - 40,
        [&](int y) {
            for (int x = dialog.left() + 16; x < dialog.right() - 16; ++x)
                if (luminance(screen.pixel(x, y)) < 90)
                    return true;
            return false;
        },
        2);
    QVERIFY2(textLines.size() >= 3, qPrintable("not the opener's three choices; screenshot " + shot("opener")));
    // The middle row of the first text line, which is the first choice.
    const int lineY = (textLines[0].first + textLines[0].second) / 2;
    int textX = dialog.left() + 16;
    // Walks right to the first dark pixel of that line, then clicks 40 pixels further in, which
    // lands on the text itself.
    while (textX < dialog.right() && luminance(screen.pixel(textX, lineY)) >= 90)
        ++textX;
    QVERIFY(XWindows::click(xDisplay, textX + 40, lineY));
    QTest::qWait(300);
    QVERIFY(AlbumScreen::pressKey("Return", display));
    // Opening the project puts its path at the front of the recent-files list, and the maker saves
    // that list to the settings file.
    QVERIFY2(QTest::qWaitFor([&] { return recentFiles().startsWith(kShow + "Show.orv"); }, 20000),
             qPrintable("the last project did not open; screenshot " + shot("opened")));

    // Build > Compile Project to Folder, from the menu bar's fourth menu.
    const auto openMenu = [&](int index) {
        screen = AlbumScreen::grab(display);
        const QRect bar(mainWindow->x, mainWindow->y, mainWindow->width, 24);
        const auto menus = runs(
            bar.left() + 2, bar.right() - 2,
            [&](int x) {
                for (int y = bar.top() + 3; y < bar.bottom() - 3; ++y)
                    if (luminance(screen.pixel(x, y)) < 90)
                        return true;
                return false;
            },
            8);
        if (menus.size() != 5)
            return false;
        return XWindows::click(xDisplay, (menus[index].first + menus[index].second) / 2, bar.top() + 11);
    };
    const auto openBuildMenu = [&] { return openMenu(3); };
    const QDir albumDir(inRoot(kShow + "Show/Images"));
    // Empties the album's Images folder, so that the image count after the compile proves this
    // compile wrote them.
    for (const QString& f : albumDir.entryList(QDir::Files))
        QFile::remove(albumDir.filePath(f));
    t.restart();
    QVERIFY2(openBuildMenu(), qPrintable("no menu bar of five menus; screenshot " + shot("menus")));
    QTest::qWait(500);
    QVERIFY(AlbumScreen::pressKey("Down", display));
    QVERIFY(AlbumScreen::pressKey("Return", display));
    const auto success = find([](const XWindows::Shown& w) { return w.title == "Success!"; }, 60000);
    QVERIFY2(success, qPrintable("no \"Success!\" after the compile; screenshot " + shot("compile")));
    qInfo("compiled in the window in %.1f s; %s", t.elapsed() / 1000.0, qPrintable(shot("success")));
    QCOMPARE(albumDir.entryList(QDir::Files).size(), 5);
    QVERIFY(AlbumScreen::pressKey("Return", display));
    // Waits until the "Success!" box has closed, so that the next search cannot find it again.
    QVERIFY(QTest::qWaitFor([&] { return !find([](const XWindows::Shown& w) { return w.title == "Success!"; }, 0); },
                            10000));
    // This root has no file manager: the desktop's "no" comes after
    // "Success!", naming the album's folder; OK closes it.
    const auto isNotOpened = [](const XWindows::Shown& w) { return w.title == "Orvella" && w.width < 600; };
    // This box has the opener's title and width, so the same test recognises it.
    QVERIFY2(find(isNotOpened, 15000), qPrintable("no \"could not be opened\" box; screenshot " + shot("notopened")));
    QVERIFY(AlbumScreen::pressKey("Return", display));
    QVERIFY(QTest::qWaitFor([&] { return !find(isNotOpened, 0); }, 10000));

    // Build > Preview Project (past the disabled burn command): the viewer
    // plays the project from the user's copy, full screen.
    QVERIFY2(openBuildMenu(), qPrintable("no menu bar; screenshot " + shot("menus2")));
    QTest::qWait(500);
    QVERIFY(AlbumScreen::pressKey("Down", display));
    QVERIFY(AlbumScreen::pressKey("Down", display));
    t.restart();
    QVERIFY(AlbumScreen::pressKey("Return", display));
    qint64 photoAt = -1;
    QString fault;
    QImage last;
    // Takes a screenshot every 200 milliseconds until the first photo is recognised. It gives up
    // after the slide delay plus 20 seconds. fault keeps the last reason the check gave.
    while (t.elapsed() < expect_.delayMs + 20000 && photoAt < 0) {
        last = AlbumScreen::grab(display);
        fault = AlbumScreen::checkFirstPhoto(last, expect_);
        if (fault.isEmpty())
            photoAt = t.elapsed();
        else
            QTest::qWait(200);
    }
    const QString previewShot = shots_.save(last, "preview");
    QVERIFY2(photoAt >= 0, qPrintable("the preview never showed the first photo: " + fault + "; screenshot "
                                      + previewShot + "; maker: " + QString::fromLocal8Bit(maker.readAll())));
    qInfo("preview showed the first photo %.1f s after the command; %s", photoAt / 1000.0, qPrintable(previewShot));
    // The preview runs from a copy in the user's cache folder, not from the installed program
    // folder.
    const QString preview = inRoot(kUserHome + "/.cache/Quillmont/Orvella/Preview/");
    QVERIFY(QFileInfo(preview + "viewer").isExecutable());
    QVERIFY(QFileInfo(preview + "preview.ini").isFile());
    QVERIFY(AlbumScreen::pressKey("Escape", display));
    // Waits until the photo is gone from the screen, which shows Escape ended the full-screen
    // preview before the next menu is used.
    QVERIFY(QTest::qWaitFor(
        [&] { return !AlbumScreen::checkFirstPhoto(AlbumScreen::grab(display), expect_).isEmpty(); }, 10000));

    // Help > About Orvella says where the user's things are kept; Help >
    // Help shows the help file from the package's data folder.
    QVERIFY2(openMenu(4), qPrintable("no menu bar; screenshot " + shot("menus3")));
    QTest::qWait(500);
    QVERIFY(AlbumScreen::pressKey("Down", display));
    QVERIFY(AlbumScreen::pressKey("Return", display));
    QVERIFY2(find([](const XWindows::Shown& w) { return w.title == "About Orvella"; }, 20000),
             qPrintable("no About box; screenshot " + shot("about")));
    qInfo("About box: %s", qPrintable(shot("about")));
    QVERIFY(AlbumScreen::pressKey("Return", display));
    QVERIFY(QTest::qWaitFor(
        [&] { return !find([](const XWindows::Shown& w) { return w.title == "About Orvella"; }, 0); }, 10000));
    QVERIFY2(openMenu(4), qPrintable("no menu bar; screenshot " + shot("menus4")));
    QTest::qWait(500);
    QVERIFY(AlbumScreen::pressKey("Down", display));
    QVERIFY(AlbumScreen::pressKey("Down", display));
    QVERIFY(AlbumScreen::pressKey("Return", display));
    // rfind with position 0 matches only at the start, so this is a test that the title starts
    // with "Orvella Help".
    QVERIFY2(find([](const XWindows::Shown& w) { return w.title.rfind("Orvella Help", 0) == 0; }, 20000),
             qPrintable("no help window; screenshot " + shot("help")
                        + "; maker: " + QString::fromLocal8Bit(maker.readAll())));
    qInfo("help window: %s", qPrintable(shot("help")));
}

// Lists every entry under the user's home whose path contains one of the kept names. Each entry is
// "path size", with -1 for folders and the path as seen inside the root. The list is sorted, so
// comparing two lists finds any added, removed or resized file regardless of the order the
// directory walk returns.
QStringList TestPackage::userFiles() const
{
    QStringList out;
    QDirIterator it(inRoot(kUserHome), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // What the desktop tools leave in a home (caches of their own) is not the user's work.
        if (!path.contains("/Quillmont") && !path.contains("/Show") && !path.contains("/.config/Quillmont"))
            continue;
        out << path.mid(root_.size()) + " " + QString::number(info.isDir() ? -1 : info.size());
    }
    out.sort();
    return out;
}

void TestPackage::upgradeKeepsProjectsAndSettings()
{
    if (!installed_)
        QSKIP("the package did not install");
    // The same package with a later version, as an upgrade comes.
    const QString unpacked = root_ + "/tmp/next";
    // dpkg-deb -R unpacks both the files and the DEBIAN control folder, so the package can be
    // rebuilt.
    QCOMPARE(QProcess::execute("dpkg-deb", {"-R", deb_, unpacked}), 0);
    QFile control(unpacked + "/DEBIAN/control");
    QVERIFY(control.open(QIODevice::ReadOnly));
    QByteArray text = control.readAll();
    control.close();
    QVERIFY(text.contains("\nVersion: "));
    // 10 is the length of "\nVersion: ". For "Version: 1.4.0", this takes what follows up to the
    // line's end, which is "1.4.0".
    const QByteArray version = text.mid(text.indexOf("\nVersion: ") + 10).split('\n').first();
    // Debian version comparison sorts "1.4.0+1" after "1.4.0", so apt treats the rebuilt package
    // as an upgrade.
    text.replace("\nVersion: " + version, "\nVersion: " + version + "+1");
    QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    control.write(text);
    control.close();
    // --root-owner-group makes every file in the package owned by root, as cpack's package is.
    QCOMPARE(QProcess::execute("dpkg-deb", {"--root-owner-group", "-b", unpacked, root_ + "/tmp/next.deb"}), 0);
    QDir(unpacked).removeRecursively();

    const QStringList before = userFiles();
    // More than ten entries shows the earlier tests left real project, album and settings files to
    // protect.
    QVERIFY(before.size() > 10);
    const Ran upgrade = apt({"install", "-y", "/tmp/next.deb"});
    QVERIFY2(upgrade.status == 0, qPrintable(lastLines(upgrade.output)));
    // dpkg prints this line only when it unpacks a new version over an installed one, so it proves
    // an upgrade and not a fresh install.
    QVERIFY2(upgrade.output.contains("Unpacking orvbuild (" + version + "+1) over (" + version + ")"),
             qPrintable(lastLines(upgrade.output)));
    qInfo("upgrade: %.1f s", upgrade.seconds);
    QCOMPARE(userFiles(), before);
    QSettings settings(inRoot(kUserHome + "/.config/Quillmont/Orvella.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value("Settings/LastFile").toString(), kShow + "Show.orv");
    const Ran compile = exec({"orvbuild", "--compile", kShow + "Show.orv"});
    QVERIFY2(compile.status == 0, qPrintable(lastLines(compile.output)));
}

void TestPackage::removeKeepsTheUsersFiles()
{
    if (!installed_)
        QSKIP("the package did not install");
    const QStringList before = userFiles();
    QVERIFY(before.size() > 10);
    // A remove, not a purge: the package's files go, and the home must stay exactly as listed
    // before.
    const Ran remove = apt({"remove", "-y", "orvbuild"});
    QVERIFY2(remove.status == 0, qPrintable(lastLines(remove.output)));
    qInfo("apt-get remove: %.1f s", remove.seconds);
    QVERIFY(!QFileInfo::exists(inRoot("/usr/lib/orvbuild")));
    QVERIFY(!QFileInfo::exists(inRoot("/usr/bin/orvbuild")));
    QCOMPARE(userFiles(), before);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
