// The rule of the house holds by construction: a room's own sources are
// compiled again, with exactly the flags the build gave them, on a line that
// includes something the room may or may not see. What a room may not see
// must not be found at all.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#ifndef ORV_COMPILE_COMMANDS
#error "ORV_COMPILE_COMMANDS must name the build's compile_commands.json"
#endif

class TestRoomRule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void include_data();
    void include();

private:
    // The compiler and its arguments for one source of the build, without
    // the source, the object and the dependency file.
    QStringList flagsOf(const QString& source) const;

    QJsonArray commands_;
    QTemporaryDir tmp_;
};

void TestRoomRule::initTestCase()
{
    QFile f(QStringLiteral(ORV_COMPILE_COMMANDS));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    commands_ = QJsonDocument::fromJson(f.readAll()).array();
    QVERIFY(!commands_.isEmpty());
    QVERIFY(tmp_.isValid());
}

QStringList TestRoomRule::flagsOf(const QString& source) const
{
    for (const QJsonValue& v : commands_) {
        const QJsonObject entry = v.toObject();
        if (!entry.value("file").toString().endsWith(QLatin1Char('/') + source))
            continue;
        const QStringList words = QProcess::splitCommand(entry.value("command").toString());
        QStringList flags;
        for (int i = 0; i < words.size(); ++i) {
            const QString& w = words[i];
            if (w == "-o" || w == "-MT" || w == "-MF") {
                ++i;
                continue;
            }
            if (w == "-c" || w == "-MD" || w.endsWith(source))
                continue;
            flags << w;
        }
        return flags;
    }
    return {};
}

void TestRoomRule::include_data()
{
    QTest::addColumn<QString>("source"); // a file of the room, for its flags
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("seen");

    const QString project = "maker/project/Project.cpp";
    const QString album = "maker/album/AlbumSize.cpp";
    const QString video = "maker/video/VideoExporter.cpp";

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
    for (const QString& source : {project, album, video}) {
        const QString room = source.section('/', 1, 1);
        for (const auto& f : forbidden)
            QTest::newRow(qPrintable(room + ": " + f.what)) << source << f.line << false;
    }
    QTest::newRow("project: album") << project << "#include \"album/AlbumSize.h\"" << false;
    QTest::newRow("project: video") << project << "#include \"video/VideoExporter.h\"" << false;
    QTest::newRow("album: video") << album << "#include \"video/VideoExporter.h\"" << false;
    QTest::newRow("album: the show core") << album << "#include \"ShowLayout.h\"" << false;
    QTest::newRow("video: a sound preview") << video << "#include \"sound/SoundPreview.h\"" << false;
}

void TestRoomRule::include()
{
    QFETCH(QString, source);
    QFETCH(QString, line);
    QFETCH(bool, seen);

    const QStringList flags = flagsOf(source);
    QVERIFY2(flags.size() > 1, qPrintable("no compile command for " + source));

    const QString probe = tmp_.filePath(QString::number(qHash(QString(QTest::currentDataTag()))) + ".cpp");
    QFile f(probe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(line.toUtf8() + "\nint probe();\n");
    f.close();

    QProcess cc;
    cc.setProcessChannelMode(QProcess::MergedChannels);
    cc.start(flags.first(), flags.mid(1) << "-fsyntax-only" << probe);
    QVERIFY(cc.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(cc.readAll());
    if (seen) {
        QVERIFY2(cc.exitStatus() == QProcess::NormalExit && cc.exitCode() == 0, qPrintable(out));
    } else {
        QVERIFY2(cc.exitCode() != 0, qPrintable(line + " compiles in " + source));
        // Refused because it is not there, not for some other fault.
        QVERIFY2(out.contains("No such file or directory"), qPrintable(out));
    }
}

QTEST_GUILESS_MAIN(TestRoomRule)
#include "tst_roomrule.moc"
