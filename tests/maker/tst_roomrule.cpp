// The rule of the house holds by construction: a room's own sources are
// compiled again, with exactly the flags the build gave them, on a line that
// includes something the room may or may not see. What a room may not see
// must not be found at all.
// What include folders cannot stop, a relative include that climbs out of
// the including file's folder, the build's check over the sources
// (cmake/RoomRule.cmake) refuses: it passes the real tree and names every
// fault planted in a copy of it.
#include <QtTest>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <iterator>

#if !defined(ORV_COMPILE_COMMANDS) || !defined(ORV_SOURCE_DIR) || !defined(ORV_CMAKE) || !defined(ORV_QT_INCLUDE_ROOT)
#error "ORV_COMPILE_COMMANDS, ORV_SOURCE_DIR, ORV_CMAKE and ORV_QT_INCLUDE_ROOT must be defined"
#endif

// The include rows borrow one room source's recorded compile flags to compile a probe file. The
// check rows run the CMake script over the real tree and over a copy with planted lines.
// initTestCase must run first, because flagsOf reads commands_ and include writes its probes into
// tmp_.
class TestRoomRule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void include_data();
    void include();
    void realSourcesKeepTheRule();
    void plantedFaults_data();
    void plantedFaults();

private:
    // The compiler and its arguments for one source of the build, without
    // the source, the object and the dependency file.
    QStringList flagsOf(const QString& source) const;
    // Runs the build's check over a tree; its exit code and what it said.
    static int check(const QString& tree, QString* said);

    // The top-level array of the compile database, loaded once. Each entry is an object read for
    // its "file" and "command" keys; if the array is empty, every flagsOf call returns an empty
    // list.
    QJsonArray commands_;
    // Holds the probe sources. Each include row writes its own file here, so no probe sits beside
    // a room's headers.
    QTemporaryDir tmp_;
};

void TestRoomRule::initTestCase()
{
    QFile f(QStringLiteral(ORV_COMPILE_COMMANDS));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    // A document that is not valid JSON, or is not an array, yields an empty array here. The
    // isEmpty check below then fails it, rather than the parse.
    commands_ = QJsonDocument::fromJson(f.readAll()).array();
    QVERIFY(!commands_.isEmpty());
    QVERIFY(tmp_.isValid());
}

// Takes the first entry whose file ends with "/" plus source and splits its command shell-style.
// It drops the source itself, the object and dependency outputs and -c, keeping the rest in order,
// so the first word is the compiler. Example: "c++ -Iinc -o a/AlbumSize.cpp.o -c
// /s/maker/album/AlbumSize.cpp" gives "c++ -Iinc". It returns an empty list if nothing matches.
QStringList TestRoomRule::flagsOf(const QString& source) const
{
    for (const QJsonValue& v : commands_) {
        const QJsonObject entry = v.toObject();
        // The leading slash anchors the match at a folder boundary, so "maker/project/Project.cpp"
        // cannot match a path ending in "xmaker/project/Project.cpp".
        if (!entry.value("file").toString().endsWith(QLatin1Char('/') + source))
            continue;
        const QStringList words = QProcess::splitCommand(entry.value("command").toString());
        QStringList flags;
        for (int i = 0; i < words.size(); ++i) {
            const QString& w = words[i];
            // Each of these takes its value as the next word, so ++i skips the flag and its value
            // together.
            if (w == "-o" || w == "-MT" || w == "-MF") {
                ++i;
                continue;
            }
            // The endsWith test drops the source path as well as any other word ending with it.
            if (w == "-c" || w == "-MD" || w.endsWith(source))
                continue;
            flags << w;
        }
        return flags;
    }
    return {};
}

// Each row gives a room source, used only for its flags, one include line, and whether the
// compiler must find that line's header.
void TestRoomRule::include_data()
{
    QTest::addColumn<QString>("source"); // a file of the room, for its flags
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("seen");

    const QString project = "maker/project/Project.cpp";
    const QString album = "maker/album/AlbumSize.cpp";
    const QString video = "maker/video/VideoExporter.cpp";
    const QString platform = "maker/platform/Prompts.cpp";
    const QString sound = "maker/sound/SoundPreview.cpp";
    const QString commands = "maker/commands/AlbumCommands.cpp";

    // What each room may use.
    QTest::newRow("project: its own room") << project << "#include \"project/ProjectFile.h\"" << true;
    QTest::newRow("project: the album format") << project << "#include \"common/AlbumFormat.h\"" << true;
    QTest::newRow("project: Qt Core") << project << "#include <QtCore/QString>" << true;
    QTest::newRow("project: Qt Gui") << project << "#include <QImage>" << true;
    QTest::newRow("album: project") << album << "#include \"project/ProjectSnapshot.h\"" << true;
    QTest::newRow("album: Qt Gui by module") << album << "#include <QtGui/QImage>" << true;
    QTest::newRow("video: album") << video << "#include \"album/PictureReader.h\"" << true;
    QTest::newRow("video: the show core") << video << "#include \"ShowLayout.h\"" << true;
    QTest::newRow("video: the audio layer") << video << "#include \"audio/OrvSound.h\"" << true;
    QTest::newRow("platform: project") << platform << "#include \"project/NativePath.h\"" << true;
    QTest::newRow("platform: widgets") << platform << "#include <QMessageBox>" << true;
    QTest::newRow("sound: platform") << sound << "#include \"platform/Prompts.h\"" << true;
    QTest::newRow("sound: the audio layer") << sound << "#include \"audio/OrvSound.h\"" << true;
    QTest::newRow("commands: a prompt") << commands << "#include \"platform/Prompts.h\"" << true;
    QTest::newRow("commands: a sound preview") << commands << "#include \"sound/SoundPreview.h\"" << true;
    QTest::newRow("commands: video") << commands << "#include \"video/VideoExporter.h\"" << true;

    // What none of them may.
    const struct {
        const char* what;
        const char* line;
    } forbidden[] = {
        {"a prompt", "#include \"platform/Prompts.h\""},
        {"a prompt from the root", "#include \"maker/platform/Prompts.h\""},
        {"a command", "#include \"commands/ProjectCommands.h\""},
        {"a window", "#include \"windows/MainWindow.h\""},
        {"a widget by module", "#include <QtWidgets/QWidget>"},
        {"a widget", "#include <QWidget>"},
        {"the viewer's SDL layer", "#include \"viewer/sdl/SurfaceDecoder.h\""},
    };
    // The forbidden list applies to the project, album and video rooms alike. section('/', 1, 1)
    // turns "maker/video/VideoExporter.cpp" into "video" for the row name. Tags stay distinct
    // because include names its probe file by the tag.
    for (const QString& source : {project, album, video}) {
        const QString room = source.section('/', 1, 1);
        for (const auto& f : forbidden)
            QTest::newRow(qPrintable(room + ": " + f.what)) << source << f.line << false;
    }
    // The rules that differ from room to room follow one row at a time.
    QTest::newRow("project: album") << project << "#include \"album/AlbumSize.h\"" << false;
    QTest::newRow("project: video") << project << "#include \"video/VideoExporter.h\"" << false;
    QTest::newRow("album: video") << album << "#include \"video/VideoExporter.h\"" << false;
    QTest::newRow("album: the show core") << album << "#include \"ShowLayout.h\"" << false;
    QTest::newRow("video: a sound preview") << video << "#include \"sound/SoundPreview.h\"" << false;
    QTest::newRow("platform: album") << platform << "#include \"album/AlbumSize.h\"" << false;
    QTest::newRow("platform: a sound preview") << platform << "#include \"sound/SoundPreview.h\"" << false;
    QTest::newRow("platform: a command") << platform << "#include \"commands/ProjectCommands.h\"" << false;
    QTest::newRow("platform: a window") << platform << "#include \"windows/MainWindow.h\"" << false;
    QTest::newRow("sound: album") << sound << "#include \"album/AlbumSize.h\"" << false;
    QTest::newRow("sound: a command") << sound << "#include \"commands/ProjectCommands.h\"" << false;
    QTest::newRow("sound: a window") << sound << "#include \"windows/MainWindow.h\"" << false;
    QTest::newRow("sound: a widget") << sound << "#include <QWidget>" << false;
    QTest::newRow("commands: a window") << commands << "#include \"windows/MainWindow.h\"" << false;
    QTest::newRow("commands: a window from the root") << commands << "#include \"maker/windows/MainWindow.h\"" << false;
    QTest::newRow("commands: a widget") << commands << "#include <QWidget>" << false;
    QTest::newRow("commands: a widget by module") << commands << "#include <QtWidgets/QWidget>" << false;
}

// The probe is compiled with -fsyntax-only and exactly the room's own flags. It lives in tmp_, so
// a quoted include can be found only through the room's include folders, never next to the
// including file.
void TestRoomRule::include()
{
    QFETCH(QString, source);
    QFETCH(QString, line);
    QFETCH(bool, seen);

    const QStringList flags = flagsOf(source);
    // A list of one word would be the compiler alone, with none of the room's include folders to
    // test.
    QVERIFY2(flags.size() > 1, qPrintable("no compile command for " + source));

    // The probe's name is the hash of the row tag, so each row writes and compiles its own file.
    const QString probe = tmp_.filePath(QString::number(qHash(QString(QTest::currentDataTag()))) + ".cpp");
    QFile f(probe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(line.toUtf8() + "\nint probe();\n");
    f.close();

    QProcess cc;
    cc.setProcessChannelMode(QProcess::MergedChannels);
    cc.start(flags.first(), flags.mid(1) << "-fsyntax-only" << probe);
    // Returns false if the compiler cannot start or runs past two minutes.
    QVERIFY(cc.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(cc.readAll());
    if (seen) {
        // For a header the room may see, both a crash and any compile error fail the row; the
        // compiler's output is shown.
        QVERIFY2(cc.exitStatus() == QProcess::NormalExit && cc.exitCode() == 0, qPrintable(out));
    } else {
        // A forbidden line that compiles fails here, naming both the line and the room.
        QVERIFY2(cc.exitCode() != 0, qPrintable(line + " compiles in " + source));
        // Refused because it is not there, not for some other fault.
        QVERIFY2(out.contains("No such file or directory"), qPrintable(out));
    }
}

// Runs cmake in script mode on RoomRule.cmake. The -D definitions come before -P so the script
// sees them. A timeout returns -1 and leaves *said unchanged; a crash also gives -1; otherwise the
// script's exit code is returned, with stdout and stderr merged into *said.
int TestRoomRule::check(const QString& tree, QString* said)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(ORV_CMAKE),
                {"-DORV_TREE=" + tree, QStringLiteral("-DORV_QT_INCLUDE_ROOT=" ORV_QT_INCLUDE_ROOT), "-P",
                 QStringLiteral(ORV_SOURCE_DIR "/cmake/RoomRule.cmake")});
    if (!cmake.waitForFinished(120000))
        return -1;
    *said = QString::fromLocal8Bit(cmake.readAll());
    return cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1;
}

// The real tree must exit with 0 and print nothing, so any output at all from the script fails
// this test.
void TestRoomRule::realSourcesKeepTheRule()
{
    QString said;
    QCOMPARE(check(QStringLiteral(ORV_SOURCE_DIR), &said), 0);
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

namespace {

// One planted line: its row name, the file relative to the tree, the line appended to that file,
// and a fragment of text the script's report for that line must contain.
struct Planted {
    const char* what;
    const char* file;
    const char* line;
    const char* reason; // empty: not a fault
};

// Every row is planted in the same copy, each in a different file. The reason fragments are
// matched by contains. The digraph row writes "%:", the alternative token for "#", with leading
// spaces. The last rows are allowed lines that the script must pass over.
const Planted kPlanted[] = {
    // The spellings include folders cannot stop: relative to the file.
    {"project: a prompt, relative", "maker/project/Project.cpp", "#include \"../platform/Prompts.h\"",
     "climbs out of its folder"},
    {"album: a prompt, relative", "maker/album/AlbumSize.h", "#include \"../platform/Prompts.h\"",
     "climbs out of its folder"},
    {"video: a prompt, relative", "maker/video/VideoExporter.cpp", "#include \"../platform/Prompts.h\"",
     "climbs out of its folder"},
    {"album: a command, relative", "maker/album/AlbumPlan.cpp", "#include \"../commands/ProjectCommands.h\"",
     "climbs out of its folder"},
    {"video: a command, relative", "maker/video/VideoTimeline.h", "#include \"../commands/ProjectCommands.h\"",
     "climbs out of its folder"},
    {"album: through a room it sees", "maker/album/PhotoCheck.cpp", "#include \"project/../platform/Prompts.h\"",
     "climbs out of its folder"},
    {"album: as a digraph", "maker/album/PhotoCheck.h", "  %: include \"../platform/Prompts.h\"",
     "climbs out of its folder"},
    {"video: widgets through Qt Core", "maker/video/VideoEncoder.cpp", "#include <QtCore/../QtWidgets/QWidget>",
     "climbs out of its folder"},
    {"video: an absolute path", "maker/video/VideoEncoder.h", "#include \"/usr/include/stdio.h\"", "an absolute path"},
    {"the show core: relative", "viewer/core/Show.cpp", "#include \"../../maker/platform/Prompts.h\"",
     "climbs out of its folder"},
    // What include folders refuse too, found before anything compiles.
    {"commands: a window", "maker/commands/AlbumCommands.cpp", "#include \"windows/MainWindow.h\"",
     "the commands room may not include windows/"},
    {"commands: a widget", "maker/commands/CommandLine.h", "#include <QWidget>",
     "the commands room may not use Qt Widgets"},
    {"sound: a command", "maker/sound/TrackRipper.h", "#include \"commands/ProjectCommands.h\"",
     "the sound room may not include commands/"},
    {"platform: album", "maker/platform/Shell.cpp", "#include \"album/AlbumSize.h\"",
     "the platform room may not include album/"},
    {"project: album, in a header", "maker/project/Project.h", "#include \"album/AlbumPlan.h\"",
     "the project room may not include album/"},
    {"album: widgets by module", "maker/album/Thumbnailer.cpp", "#include <QtWidgets/QLabel>",
     "the album room may not use Qt Widgets"},
    {"album: a header of another room, bare", "maker/album/AlbumSize.cpp", "#include \"Prompts.h\"", "named bare"},
    {"album: a macro", "maker/album/AlbumPlan.h", "#include ORV_SOMEWHERE", "an include the check cannot read"},
    // Allowed, in the same copy: none of these is named.
    {"platform: widgets", "maker/platform/Prompts.cpp", "#include <QMessageBox>", ""},
    {"video: the show core, bare", "maker/video/VideoExporter.h", "#include \"Show.h\"", ""},
    {"windows: every room", "maker/windows/MainWindow.h", "#include \"video/VideoExporter.h\"", ""},
    {"the viewer: its own folder", "viewer/core/Player.cpp", "#include \"./Show.h\"", ""},
};

} // namespace

// The row's value is its index into kPlanted, and its tag is the row's what text.
void TestRoomRule::plantedFaults_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kPlanted)); ++i)
        QTest::newRow(kPlanted[i].what) << i;
}

// The first row to run builds the copy, plants every line and runs the check once; later rows only
// read said and lineOf. The copy holds only maker and viewer/core.
void TestRoomRule::plantedFaults()
{
    QFETCH(int, index);
    // One copy of the tree gets every row's line at the end of its file and
    // is checked once; each row then looks for its own file and line.
    static QTemporaryDir copy;
    static QString said;
    static QHash<int, int> lineOf; // row -> its line number in the copy
    // lineOf is empty only before the first row completes this setup. The static directory lives
    // until the program exits.
    if (lineOf.isEmpty()) {
        QVERIFY(copy.isValid());
        const QDir source(QStringLiteral(ORV_SOURCE_DIR));
        for (const char* folder : {"maker", "viewer/core"}) {
            QDirIterator it(source.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                // relativeFilePath keeps the layout, so ".../maker/album/AlbumSize.cpp" lands at
                // "maker/album/AlbumSize.cpp" in the copy, the same path kPlanted names.
                const QString to = copy.filePath(source.relativeFilePath(it.next()));
                QVERIFY(QDir().mkpath(QFileInfo(to).path()));
                QVERIFY(QFile::copy(it.filePath(), to));
            }
        }
        QString clean;
        // Checking the copy before planting means any later report comes from a planted line, not
        // from the copied sources.
        QCOMPARE(check(copy.path(), &clean), 0); // the copy as it came keeps the rule
        for (int i = 0; i < int(std::size(kPlanted)); ++i) {
            QFile f(copy.filePath(kPlanted[i].file));
            QVERIFY2(f.open(QIODevice::ReadWrite), kPlanted[i].file);
            QByteArray text = f.readAll();
            // The newline makes the planted line start a line of its own.
            if (!text.isEmpty() && !text.endsWith('\n'))
                text += '\n';
            text += QByteArray(kPlanted[i].line) + '\n';
            QVERIFY(f.resize(0) && f.write(text) == text.size());
            // With a trailing newline, the newline count is the planted line's 1-based number. A
            // 10-line file becomes 11 lines, giving 11; an empty file gives 1.
            lineOf[i] = int(text.count('\n'));
        }
        QVERIFY(check(copy.path(), &said) != 0);
    }
    const Planted& p = kPlanted[index];
    // For example "maker/album/AlbumSize.cpp:11: #include \"Prompts.h\"". trimmed drops the
    // digraph row's leading spaces, so the report must quote that line without them.
    const QString where = QString("%1:%2: %3").arg(p.file).arg(lineOf.value(index)).arg(QString(p.line).trimmed());
    // The text after the first "where: ", up to the end of that line: the reason the script gave,
    // or empty if where is absent.
    const QString reported = said.section(where + ": ", 1, 1).section('\n', 0, 0);
    // A fault row needs both its location and its reason in the report. An allowed row fails if
    // its location appears at all.
    if (*p.reason)
        QVERIFY2(said.contains(where + ": ") && reported.contains(p.reason),
                 qPrintable("not named as \"" + where + ": ..." + p.reason + "\":\n" + said));
    else
        QVERIFY2(!said.contains(where), qPrintable(where + " taken for a fault:\n" + said));
}

QTEST_GUILESS_MAIN(TestRoomRule)
#include "tst_roomrule.moc"
