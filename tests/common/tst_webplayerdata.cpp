/*
 * Checks the script that webPlayerScript makes from webShowOfAlbum: one comment line, then one
 * JSON object assigned to window.orvellaShow. Names taken from outside are run through it, and the
 * script must stay printable ASCII without angle brackets. The title must read back unchanged, and
 * file names must become percent-encoded paths. Further tests cover the names the compile gives,
 * an empty album and writing the script to a file.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FileIo.h"
#include "WebPlayerData.h"

using namespace orv;

// The object the script assigns, read as JSON; fails the test when the
// script has any other shape.
static QJsonObject parsed(const std::string& script)
{
    const std::string head = "window.orvellaShow = ";
    const size_t at = script.find(head);
    // end is the last "};" and must have exactly one character after it, so any text trailing the
    // object breaks the shape.
    const size_t end = script.rfind("};");
    if (at == std::string::npos || end == std::string::npos || end + 3 != script.size()) {
        qWarning("unexpected script: %s", script.c_str());
        return {};
    }
    // Only a comment line comes before the assignment.
    const std::string before = script.substr(0, at);
    // rfind at position 0 only tests the prefix. The text before the assignment must open with //
    // and hold a single line break, as its last character.
    if (before.rfind("//", 0) != 0 || before.find('\n') != before.size() - 1)
        return {};
    QJsonParseError error;
    // The JSON runs from just after the head through the closing brace at end, hence the length
    // end + 1 - at - head.size().
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromStdString(script.substr(at + head.size(), end + 1 - at - head.size())), &error);
    // A parse error only warns; doc.object() is then empty, and the comparisons that follow fail.
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

static QByteArray fromUrl(const QString& url)
{
    return QByteArray::fromPercentEncoding(url.toLatin1());
}

class TestWebPlayerData : public QObject {
    Q_OBJECT
private slots:
    void outsideNamesStayData_data();
    void outsideNamesStayData();
    void namesAsTheCompileGivesThem();
    void emptyAlbum();
    void writtenAtomically();
};

void TestWebPlayerData::outsideNamesStayData_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("title"); // as the page shows it
    QTest::newRow("plain") << QByteArray("Summer 2024") << QString("Summer 2024");
    QTest::newRow("ends the script") << QByteArray("</script><script>alert(1)</script>")
                                     << QString("</script><script>alert(1)</script>");
    QTest::newRow("comment opener") << QByteArray("<!--x") << QString("<!--x");
    QTest::newRow("quotes") << QByteArray("say \"hi\" 'all'") << QString("say \"hi\" 'all'");
    QTest::newRow("backslashes") << QByteArray("a\\b\\\\\\") << QString("a\\b\\\\\\");
    QTest::newRow("line breaks") << QByteArray("one\r\ntwo\nthree\tfour") << QString("one\r\ntwo\nthree\tfour");
    QTest::newRow("control bytes") << QByteArray("a\x01\x1f\x7f"
                                                 "b")
                                   << QString("a\x01\x1f\x7f"
                                              "b");
    QTest::newRow("non-ASCII") << QByteArray("Fr\xc3\xbchling \xe2\x82\xac \xf0\x9f\x8c\xbb")
                               << QString::fromUtf8("Fr\xc3\xbchling \xe2\x82\xac \xf0\x9f\x8c\xbb");
    QTest::newRow("JS line separators") << QByteArray("a\xe2\x80\xa8"
                                                      "b\xe2\x80\xa9")
                                        << QString::fromUtf8("a\xe2\x80\xa8"
                                                             "b\xe2\x80\xa9");
    // Each byte that cannot begin or finish a valid UTF-8 sequence becomes one U+FFFD: the lone
    // 0xff, the 0xc3 before "(", and both bytes of the unfinished sequence at the end. The
    // overlong and surrogate rows below follow the same rule, one replacement per byte.
    QTest::newRow("not UTF-8") << QByteArray("a\xff"
                                             "b\xc3(\xe2\x82")
                               << QString("a\ufffd"
                                          "b\ufffd(\ufffd\ufffd");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << QString("a\ufffd\ufffd");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QString("\ufffd\ufffd\ufffd");
    QTest::newRow("URL look-alikes") << QByteArray("a#b?c=%41&d:e") << QString("a#b?c=%41&d:e");
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void TestWebPlayerData::outsideNamesStayData()
{
    // Names are outside input: the project's name becomes the title, and the
    // background's and the music's file names become URLs.
    QFETCH(QByteArray, name);
    QFETCH(QString, title);
    AlbumSettings s;
    s.background = "/pictures/" + name.toStdString();
    s.music = "/music/" + name.toStdString();
    // Index 0 names it img0, and AsNamed keeps what follows the last dot of "/p/x." + name, which
    // is the whole name when it has no dot.
    const std::string photo0 = photoNameInAlbum(0, "/p/x." + name.toStdString(), AlbumPicture::AsNamed);
    const std::string script = webPlayerScript(webShowOfAlbum(s, {photo0}, name.toStdString()));

    // Whether char is signed or not, every byte from 0x80 fails this check. Non-ASCII characters,
    // tabs and carriage returns must therefore reach the script escaped.
    for (const char c : script)
        QVERIFY2((c >= 0x20 && c < 0x7f) || c == '\n', "only printable ASCII and line ends");
    // With no < or > anywhere, no name can close the script element or open a comment in the page.
    QVERIFY(script.find('<') == std::string::npos);
    QVERIFY(script.find('>') == std::string::npos);

    const QJsonObject o = parsed(script);
    QCOMPARE(o.value("title").toString(), title);
    // A name holding a slash would be split into folders, so for such names only the title is
    // checked.
    if (name.contains('/'))
        return; // not a file name
    // Named as the album holds the file: a control character or a
    // backslash (a folder for the players) as "_".
    QByteArray inAlbum = name;
    for (char& c : inAlbum)
        if (uchar(c) < 0x20 || c == 0x7f || c == '\\')
            c = '_';
    QCOMPARE(fromUrl(o.value("background").toString()), inAlbum);
    QCOMPARE(fromUrl(o.value("music").toString()), "Wavs/" + inAlbum);
    const QString photo = o.value("photos").toArray().at(0).toString();
    QCOMPARE(fromUrl(photo), "Images/img0." + name.mid(name.lastIndexOf('.') + 1));
    // Every URL stays a path below the page: no scheme, host, query or fragment.
    for (const QString& url : {o.value("background").toString(), o.value("music").toString(), photo})
        QVERIFY2(QRegularExpression("^[A-Za-z0-9._~/%-]*$").match(url).hasMatch(), qPrintable(url));
}

void TestWebPlayerData::namesAsTheCompileGivesThem()
{
    AlbumSettings s;
    s.background = "/bg/viewcfg.ini"; // an album file's name: the compile renames it
    s.backgroundTiled = true;
    s.music = "/m/Song One.MP3";
    s.delay = 4500;
    const std::vector<std::string> photos = {
        photoNameInAlbum(0, "/p/beach.jpg", AlbumPicture::Jpeg),
        photoNameInAlbum(1, "/p/Dog.JPG", AlbumPicture::Jpeg),
        photoNameInAlbum(2, "/q/noext", AlbumPicture::AsNamed),
        photoNameInAlbum(3, "/p/beach.heic", AlbumPicture::Converted),
    };
    const QJsonObject o = parsed(webPlayerScript(webShowOfAlbum(s, photos, "Summer")));
    QCOMPARE(o.value("title").toString(), QString("Summer"));
    QCOMPARE(o.value("delay").toInt(), 4500);
    QCOMPARE(o.value("tiled").toBool(), true);
    // The background keeps its extension but takes the album's own name, so viewcfg.ini arrives as
    // background.ini.
    QCOMPARE(o.value("background").toString(), QString::fromStdString(backgroundNameInAlbum(s.background)));
    QCOMPARE(o.value("background").toString(), QString("background.ini"));
    QCOMPARE(o.value("music").toString(), QString("Wavs/Song%20One.MP3"));
    // Each photo is named by its index. Jpeg keeps the extension with its case, AsNamed with no
    // extension gets none, and Converted ends in .jpg whatever it came from.
    QCOMPARE(o.value("photos").toArray(),
             (QJsonArray{"Images/img0.jpg", "Images/img1.JPG", "Images/img2", "Images/img3.jpg"}));
}

void TestWebPlayerData::emptyAlbum()
{
    // No photos, background or music: the page says "Sorry, Orvella
    // incorrect..." as the viewer does, on a black screen, in silence.
    AlbumSettings s;
    s.delay = -5;
    const QJsonObject o = parsed(webPlayerScript(webShowOfAlbum(s, {}, "")));
    QCOMPARE(o.value("photos").toArray(), QJsonArray());
    QCOMPARE(o.value("background").toString(), QString(""));
    QCOMPARE(o.value("music").toString(), QString(""));
    // The default of true makes a missing key fail, so tiled must be present and false.
    QCOMPARE(o.value("tiled").toBool(true), false);
    QCOMPARE(o.value("delay").toInt(), -5); // never ticks, as in the viewer
}

void TestWebPlayerData::writtenAtomically()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("showdata.js").toStdString();
    WebShow show;
    show.title = "A";
    QVERIFY(writeWebPlayerScript(path, show));
    std::string text;
    // The file must read back byte for byte as webPlayerScript gives it for the same show.
    QCOMPARE(readFile(path, text), ReadResult::Ok);
    QCOMPARE(text, webPlayerScript(show));
    std::string error;
    // A folder that does not exist makes the write fail and fills in the error text.
    QVERIFY(!writeWebPlayerScript(dir.filePath("no/such/folder/showdata.js").toStdString(), show, &error));
    QVERIFY(!error.empty());
}

QTEST_GUILESS_MAIN(TestWebPlayerData)
#include "tst_webplayerdata.moc"
