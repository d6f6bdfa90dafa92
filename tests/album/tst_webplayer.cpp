#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QtTest>

#include "AlbumScreen.h"
#include "Show.h"
#include "ShowLayout.h"
#include "KindsAlbum.h"
#include "TestAlbum.h"

// The album's web player in a real browser, as whoever gets the album
// plays it: the maker compiles the project, the folder is copied with cp -a,
// and index.html is opened in Debian's Chromium from file:// (a double
// click) or from a local web server. tests/album/browser/webplayer.js
// drives the browser and notes what the page showed; the checks are here,
// against the show core's layout and the screenshots.
class TestWebPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsFromFile();
    void playsOverHttp();
    void phoneWithTouch();
    void badPhotoIsSkipped();
    void emptyAlbum();
    void everyKindOfPhoto();

private:
    struct Run {
        QJsonObject result;
        QString folder; // the screenshots
        QJsonObject step(const QString& name) const;
        QImage shot(const QString& name) const;
    };
    bool drive(const QString& scenario, const QString& url, const QJsonObject& options, Run* run,
               const QString& name = QString());
    QString copyAlbum(const QString& albumFolder, const QString& name);
    QString compileOwn(const QString& name, TestAlbum::AlbumProject project);
    void checkPlays(const Run& run, QSize screen);

    QTemporaryDir dir_;
    QString node_, chromium_, modules_, album_;
    TestAlbum::Expect expect_;
};

// The photo's rectangle on a screen of this size, by the show core.
static QRect corePhotoRect(QSize screen, QSize photo)
{
    const orv::Rect box = orv::layout::photoBox({screen.width(), screen.height()});
    const orv::Rect r = orv::layout::fitPhoto({photo.width(), photo.height()}, {box.w, box.h});
    return QRect(box.x + r.x, box.y + r.y, r.w, r.h);
}

static QRect rectOf(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt());
}

static QSize naturalOf(const QJsonObject& step)
{
    const QJsonArray n = step.value("photo").toObject().value("natural").toArray();
    return QSize(n.at(0).toInt(), n.at(1).toInt());
}

static QString photoOf(const QJsonObject& step)
{
    return step.value("photo").toObject().value("src").toString();
}

static double musicTime(const QJsonObject& step)
{
    return step.value("music").toObject().value("time").toDouble();
}

static bool musicPaused(const QJsonObject& step)
{
    return step.value("music").toObject().value("paused").toBool();
}

// When the photos reached the screen, in ms after the click.
static QList<double> photoTimes(const QJsonObject& step)
{
    const QJsonObject t = step.value("timeline").toObject();
    QList<double> out;
    for (const QJsonValue& p : t.value("photos").toArray())
        out << p.toObject().value("at").toDouble() - t.value("clickAt").toDouble();
    return out;
}

QJsonObject TestWebPlayer::Run::step(const QString& name) const
{
    for (const QJsonValue& s : result.value("steps").toArray())
        if (s.toObject().value("step").toString() == name)
            return s.toObject();
    qWarning("no step %s", qPrintable(name));
    return {};
}

QImage TestWebPlayer::Run::shot(const QString& name) const
{
    return QImage(folder + name + ".png");
}

void TestWebPlayer::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    node_ = QStandardPaths::findExecutable("node");
    if (node_.isEmpty())
        QSKIP("node is missing (scripts/deps installs nodejs)");
    chromium_ = qEnvironmentVariable("ORV_CHROMIUM", QStandardPaths::findExecutable("chromium"));
    if (chromium_.isEmpty() || !QFileInfo(chromium_).isExecutable())
        QSKIP("Chromium is missing (scripts/deps installs Debian's chromium)");
    modules_ = qEnvironmentVariable("ORV_WEB_MODULES");
    if (!QFileInfo::exists(modules_ + "/puppeteer-core/package.json"))
        QSKIP(qPrintable("puppeteer-core is not installed in " + modules_
                         + " (the test webplayer_modules installs it with npm)"));
    QVERIFY(dir_.isValid());

    const TestAlbum::Result made = TestAlbum::compile(qEnvironmentVariable("ORV_BIN_DIR"), dir_.filePath("made"));
    QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
    expect_ = made.expect;
    album_ = copyAlbum(made.folder, "Album");
}

// The album as its recipient gets it: a copy of the folder, links, modes
// and times as they were.
QString TestWebPlayer::copyAlbum(const QString& albumFolder, const QString& name)
{
    const QString to = dir_.filePath("copy/") + name;
    QDir().mkpath(dir_.filePath("copy"));
    QProcess cp;
    cp.start("cp", {"-a", QDir::cleanPath(albumFolder), to});
    if (!cp.waitForFinished(60000) || cp.exitCode() != 0)
        return {};
    return to + '/';
}

QString TestWebPlayer::compileOwn(const QString& name, TestAlbum::AlbumProject project)
{
    QString error;
    const QString albumFolder =
        TestAlbum::compileProject(qEnvironmentVariable("ORV_BIN_DIR"), dir_.filePath("made-" + name), project, &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return albumFolder.isEmpty() ? QString() : copyAlbum(albumFolder, project.name);
}

// Runs one scenario of webplayer.js; its screenshots stay in the build
// folder (tests/webplayer/NAME/, NAME the scenario's by default) for a
// person to look at.
bool TestWebPlayer::drive(const QString& scenario, const QString& url, const QJsonObject& options, Run* run,
                          const QString& name)
{
    run->folder = QCoreApplication::applicationDirPath() + "/webplayer/" + (name.isEmpty() ? scenario : name) + "/";
    QDir(run->folder).removeRecursively();
    QDir().mkpath(run->folder);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NODE_PATH", modules_);
    env.insert("ORV_CHROMIUM", chromium_);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(node_, {QStringLiteral(ORV_WEB_DRIVER), scenario, url, run->folder,
                    QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact))});
    const bool ended = p.waitForFinished(180000);
    const QByteArray output = p.readAll();
    QFile f(run->folder + "result.json");
    if (f.open(QIODevice::ReadOnly))
        run->result = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& s : run->result.value("steps").toArray())
        if (s.toObject().value("step").toString() == "page error")
            qWarning("page error: %s", qPrintable(s.toObject().value("error").toString()));
    if (!ended || p.exitCode() != 0) {
        qWarning("webplayer.js %s: %s\n%s", qPrintable(scenario), qPrintable(run->result.value("error").toString()),
                 output.constData());
        if (!ended)
            p.kill();
        return false;
    }
    return true;
}

// Start screen, click, music, first photo, second photo: what every way of
// opening the album must show.
void TestWebPlayer::checkPlays(const Run& run, QSize screen)
{
    for (const QJsonValue& s : run.result.value("steps").toArray())
        QVERIFY2(s.toObject().value("step").toString() != "page error",
                 qPrintable(s.toObject().value("error").toString()));

    // Before the click: the album's title and one large button on the
    // tiled background; nothing plays yet.
    const QJsonObject start = run.step("start");
    QVERIFY(start.value("start").toBool());
    QVERIFY(!start.value("stage").toBool());
    QCOMPARE(start.value("title").toString(), QString("Album"));
    QCOMPARE(start.value("button").toString(), QString("Play the album"));
    QCOMPARE(start.value("active").toString(), QString("play-album"));
    QCOMPARE(start.value("startNote").toString(), QString());
    QVERIFY(musicPaused(start));
    QVERIFY(start.value("photo").isNull());

    // The click starts the music and the show, with the viewer's texts.
    const QJsonObject loading = run.step("loading");
    QVERIFY(!loading.value("start").toBool());
    QCOMPARE(loading.value("panel").toString(), QString(orv::Show::loadingText()));
    const QJsonObject music = run.step("music");
    QVERIFY2(!musicPaused(music) && music.value("music").toObject().value("error").toInt() == 0, "the music plays");
    QVERIFY2(musicTime(music) > musicTime(loading) + 0.3, "the music goes on");
    QVERIFY(music.value("music").toObject().value("src").toString().endsWith("/Album/Wavs/music.mp3"));
    // Full screen, and the screen kept on while the show runs.
    QVERIFY(music.value("fullscreen").toBool());
    QCOMPARE(music.value("wakeLocks").toInt(), 1);

    // The first photo one delay after the click, where the fit rule puts it;
    // the second one delay later.
    const QJsonObject first = run.step("first");
    QCOMPARE(photoOf(first), QString("Images/img0.jpg"));
    QCOMPARE(naturalOf(first), expect_.photoSize);
    QCOMPARE(rectOf(first.value("photo").toObject().value("rect")), corePhotoRect(screen, expect_.photoSize));
    QVERIFY(first.value("panel").isNull());
    const QString fault = AlbumScreen::checkFirstPhoto(run.shot("first"), expect_);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const QJsonObject second = run.step("second");
    QCOMPARE(photoOf(second), QString("Images/img1.bmp"));
    const QList<double> at = photoTimes(second);
    QCOMPARE(at.size(), 2);
    const int delay = expect_.delayMs;
    QVERIFY2(at[0] >= delay - 50 && at[0] < delay + 5000, qPrintable(QString("first photo at %1 ms").arg(at[0])));
    QVERIFY2(at[1] - at[0] >= delay - 50 && at[1] - at[0] < delay + 5000,
             qPrintable(QString("second photo %1 ms after the first").arg(at[1] - at[0])));
    // The start timer's text came in between, as in the viewer.
    bool pleaseWait = false;
    for (const QJsonValue& m : second.value("timeline").toObject().value("messages").toArray())
        pleaseWait |= m.toObject().value("text").toString() == orv::Show::pleaseWaitText();
    QVERIFY(pleaseWait);
}

void TestWebPlayer::playsFromFile()
{
    QVERIFY(!album_.isEmpty());
    Run run;
    const QJsonObject options{{"delay", expect_.delayMs}, {"cases", QStringLiteral(ORV_WEB_LAYOUT_CASES)}};
    QVERIFY(drive("landscape", QUrl::fromLocalFile(album_ + "index.html").toString(), options, &run));
    const QSize screen(1920, 1080);
    checkPlays(run, screen);
    if (QTest::currentTestFailed())
        return;

    // The tool bar and the labels where the show core puts them, with the
    // viewer's pictures and texts; the hints come on hover.
    const QJsonObject first = run.step("first");
    const QJsonArray buttons = first.value("buttons").toArray();
    QCOMPARE(buttons.size(), orv::layout::kButtonCount);
    const orv::Size s{screen.width(), screen.height()};
    for (int i = 0; i < orv::layout::kButtonCount; ++i) {
        const QJsonObject b = buttons.at(i).toObject();
        const orv::Rect r = orv::layout::toolButton(s, i), p = orv::layout::buttonPicture(s, i);
        QCOMPARE(rectOf(b.value("rect")), QRect(r.x, r.y, r.w, r.h));
        QCOMPARE(rectOf(b.value("picture")), QRect(p.x, p.y, p.w, p.h));
        QCOMPARE(b.value("natural").toArray(), (QJsonArray{p.w, p.h}));
        QCOMPARE(b.value("label").toString(), QString(orv::kCommands[i].caption));
        QCOMPARE(b.value("description").toString(), QString(orv::kCommands[i].hint));
    }
    const orv::Rect esc = orv::layout::escLabel(s), web = orv::layout::webLabel(s);
    QCOMPARE(rectOf(first.value("escapeLabel").toObject().value("rect")), QRect(esc.x, esc.y, esc.w, esc.h));
    QCOMPARE(first.value("escapeLabel").toObject().value("text").toString(), QString(orv::Show::escapeLabelText()));
    QCOMPARE(rectOf(first.value("webLabel").toObject().value("rect")), QRect(web.x, web.y, web.w, web.h));
    QCOMPARE(first.value("webLabel").toObject().value("text").toString(), QString(orv::Show::webAddressText()));
    QVERIFY(first.value("hint").isNull());
    const QJsonObject credit = run.step("hover address").value("hint").toObject();
    QCOMPARE(credit.value("text").toString(), QString(orv::Show::creditText()));
    QVERIFY(rectOf(credit.value("rect")).bottom() < web.y);
    QVERIFY(QRect(QPoint(0, 0), screen).contains(rectOf(credit.value("rect"))));
    QCOMPARE(run.step("hover play").value("hint").toObject().value("text").toString(), QString(orv::kCommands[1].hint));

    // The page's layout is the show core's, on many screens and photos.
    const QJsonObject layout = run.result.value("layout").toObject();
    QVERIFY(layout.value("checked").toInt() > 50);
    QVERIFY2(layout.value("wrong").toArray().isEmpty(),
             QJsonDocument(layout.value("wrong").toArray()).toJson().constData());

    // The bitmap lets the background through where it has its bottom-left
    // pixel's colour (its red left half); its blue half covers it.
    const QJsonObject second = run.step("second");
    QVERIFY(second.value("photo").toObject().value("keyed").toBool());
    const QRect bmp = rectOf(second.value("photo").toObject().value("rect"));
    QCOMPARE(bmp, corePhotoRect(screen, QSize(200, 150)));
    const QImage keyed = run.shot("second");
    for (const QPoint p : {QPoint(bmp.left() + 20, bmp.top() + 20), QPoint(bmp.left() + 80, bmp.bottom() - 30)}) {
        const QColor tile = AlbumScreen::tileColourAt(expect_.tile, p);
        if (tile.isValid())
            QVERIFY2(AlbumScreen::near(keyed.pixelColor(p), tile), "the background shows through the key colour");
    }
    QVERIFY(AlbumScreen::near(keyed.pixelColor(bmp.right() - 20, bmp.center().y()), QColor(0, 0, 255)));

    // Right: the next photo at once, the phone photo upright (red on top).
    const QJsonObject right = run.step("right");
    QCOMPARE(photoOf(right), QString("Images/img2.jpg"));
    QCOMPARE(naturalOf(right), QSize(300, 400));
    const QRect upright = rectOf(right.value("photo").toObject().value("rect"));
    QCOMPARE(upright, corePhotoRect(screen, QSize(300, 400)));
    const QImage turned = run.shot("right");
    QVERIFY(AlbumScreen::near(turned.pixelColor(upright.center().x(), upright.top() + 40), QColor(255, 0, 0)));
    QVERIFY(AlbumScreen::near(turned.pixelColor(upright.center().x(), upright.bottom() - 40), QColor(0, 0, 255)));

    // Left: the photo before, and the show stands (the music goes on).
    // Space plays on with the next photo at once; Space again pauses the
    // show and the music; Space once more plays on, the music from where it
    // stopped.
    const QJsonObject left = run.step("left");
    QCOMPARE(photoOf(left), QString("Images/img1.bmp"));
    QVERIFY(!musicPaused(left));
    QCOMPARE(photoOf(run.step("played")), QString("Images/img2.jpg"));
    const QJsonObject paused = run.step("paused"), still = run.step("still paused");
    QVERIFY(musicPaused(paused));
    QCOMPARE(photoTimes(still).size(), photoTimes(paused).size());
    QCOMPARE(photoOf(still), QString("Images/img2.jpg"));
    QVERIFY(qAbs(musicTime(still) - musicTime(paused)) < 0.05);
    const QJsonObject again = run.step("played again"), playing = run.step("playing");
    QCOMPARE(photoOf(again), QString("Images/img3.JPG"));
    // (The 12 s of music may have played to their end by now.)
    QVERIFY(!musicPaused(playing) || playing.value("music").toObject().value("ended").toBool());
    QVERIFY2(musicTime(playing) > musicTime(still) + 0.3, "the music goes on");
    // From where it was paused: no further on than the time since Space.
    const QJsonArray keys = again.value("timeline").toObject().value("keys").toArray();
    QVERIFY(!keys.isEmpty());
    const double sinceSpace = (again.value("now").toDouble() - keys.last().toObject().value("at").toDouble()) / 1000;
    QVERIFY2(musicTime(again) >= musicTime(still) - 0.05 && musicTime(again) <= musicTime(still) + sinceSpace + 0.25,
             qPrintable(QString("music at %1 s, paused at %2 s, %3 s after Space")
                            .arg(musicTime(again))
                            .arg(musicTime(still))
                            .arg(sinceSpace)));

    // Escape: back to the start screen, silent, out of full screen.
    const QJsonObject escape = run.step("escape");
    QVERIFY(escape.value("start").toBool());
    QVERIFY(!escape.value("stage").toBool());
    QVERIFY(musicPaused(escape));
    QVERIFY(!escape.value("fullscreen").toBool());
    QCOMPARE(escape.value("wakeLocks").toInt(), 0);
    QCOMPARE(escape.value("active").toString(), QString("play-album"));
}

void TestWebPlayer::playsOverHttp()
{
    QVERIFY(!album_.isEmpty());
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is missing");
    // On a free port of the loopback address, which it names once it listens.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(python, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir_.filePath("copy")});
    QVERIFY(server.waitForStarted());
    auto stop = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });
    QByteArray said;
    const QRegularExpression portIs(" port (\\d+)");
    QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput(), portIs.match(said).hasMatch()), 15000);
    const int port = portIs.match(said).captured(1).toInt();
    Run run;
    const QJsonObject options{{"delay", expect_.delayMs}, {"brief", true}};
    QVERIFY(drive("landscape", QString("http://127.0.0.1:%1/Album/index.html").arg(port), options, &run, "http"));
    checkPlays(run, QSize(1920, 1080));
}

void TestWebPlayer::phoneWithTouch()
{
    QVERIFY(!album_.isEmpty());
    // This browser, as some phones do, refuses sound and has no full screen:
    // the show plays all the same.
    Run run;
    QVERIFY(drive("phone", QUrl::fromLocalFile(album_ + "index.html").toString(),
                  {{"delay", expect_.delayMs}, {"refuse", true}}, &run));
    for (const QJsonValue& s : run.result.value("steps").toArray())
        QVERIFY2(s.toObject().value("step").toString() != "page error",
                 qPrintable(s.toObject().value("error").toString()));
    const QSize screen(1080, 1920);
    const QJsonObject first = run.step("first");
    QCOMPARE(first.value("viewport").toArray(), (QJsonArray{1080, 1920}));
    QCOMPARE(photoOf(first), QString("Images/img0.jpg"));
    QVERIFY(musicPaused(first));
    QVERIFY(!first.value("fullscreen").toBool());
    const QRect photo = rectOf(first.value("photo").toObject().value("rect"));
    QCOMPARE(photo, corePhotoRect(screen, expect_.photoSize));
    QVERIFY(QRect(QPoint(0, 0), screen).contains(photo));
    const QString fault = AlbumScreen::checkFirstPhoto(run.shot("first"), expect_);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // A swipe to the left brings the next photo, one to the right the one
    // before; a swipe up or down is no step.
    QCOMPARE(photoOf(run.step("swiped left")), QString("Images/img1.bmp"));
    QCOMPARE(photoTimes(run.step("swiped up")).size(), 2);
    QCOMPARE(photoOf(run.step("swiped right")), QString("Images/img0.jpg"));
}

void TestWebPlayer::badPhotoIsSkipped()
{
    // A photo that cannot be shown among good ones (the compile refuses
    // one, so it goes bad in the copy, as on a damaged disc), in an album
    // whose name, background and music have names a page could trip over.
    const QString src = dir_.filePath("bad-sources/");
    QDir().mkpath(src);
    TestAlbum::AlbumProject project;
    project.name = QString::fromUtf8("Trip <!-- \"\xc3\x84&\xc3\xb6\" 'x' \\ <script>");
    QImage green(800, 600, QImage::Format_RGB32), blue(640, 480, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    blue.fill(QColor(0, 0, 230));
    QVERIFY(Pictures::save(green, src + "one.jpg", "JPG"));
    QVERIFY(Pictures::save(green, src + "two.jpg", "JPG"));
    QVERIFY(Pictures::save(blue, src + "three.jpg", "JPG"));
    project.photos = QStringList{src + "one.jpg", src + "two.jpg", src + "three.jpg"};
    QImage sky(64, 48, QImage::Format_RGB32);
    sky.fill(QColor(200, 100, 50));
    project.background = src + QString::fromUtf8("sky #1 \xc3\xa4%20.jpg");
    QVERIFY(sky.save(project.background, "JPG", 100));
    project.tiled = false;
    project.music = src + QString::fromUtf8("my song \xc3\xbc #2?.mp3");
    QVERIFY(TestAlbum::writeToneMp3(project.music, 8.0));
    project.delayMs = 1500;
    const QString album = compileOwn("bad", project);
    QVERIFY(!album.isEmpty());
    QVERIFY(Pictures::writeBytes(album + "Images/img1.jpg", "this is no picture"));

    Run run;
    QVERIFY(drive("bad", QUrl::fromLocalFile(album + "index.html").toString(), {{"delay", project.delayMs}}, &run));
    const QJsonObject start = run.step("start");
    QCOMPARE(start.value("title").toString(), project.name);
    QCOMPARE(start.value("documentTitle").toString(), project.name + QString::fromUtf8(" \xe2\x80\x93 Orvella"));
    QCOMPARE(start.value("startNote").toString(), QString());
    // The background stretched over the whole screen.
    const QImage shot = run.shot("start");
    for (const QPoint p : {QPoint(5, 5), QPoint(1914, 5), QPoint(5, 1074), QPoint(1914, 1074)})
        QVERIFY2(AlbumScreen::near(shot.pixelColor(p), QColor(200, 100, 50)), qPrintable(shot.pixelColor(p).name()));

    const QJsonObject first = run.step("first");
    QCOMPARE(photoOf(first), QString("Images/img0.jpg"));
    // The show goes on past the bad photo, with a note; the good photo
    // before it stays meanwhile, and the next one follows.
    const QJsonObject note = run.step("note");
    QCOMPARE(note.value("panel").toString(), QString("The photo \"img1.jpg\" cannot be shown."));
    QCOMPARE(photoOf(note), QString("Images/img0.jpg"));
    const QJsonObject after = run.step("after");
    QCOMPARE(photoOf(after), QString("Images/img2.jpg"));
    QVERIFY(after.value("panel").isNull());
    // The music, under its awkward name, plays.
    QVERIFY(!musicPaused(after));
    QCOMPARE(after.value("music").toObject().value("error").toInt(), 0);
    QVERIFY(musicTime(after) > 1.0);
}

void TestWebPlayer::emptyAlbum()
{
    TestAlbum::AlbumProject project;
    project.name = "Empty";
    project.delayMs = 1000;
    const QString album = compileOwn("empty", project);
    QVERIFY(!album.isEmpty());
    Run run;
    QVERIFY(drive("empty", QUrl::fromLocalFile(album + "index.html").toString(), {{"delay", project.delayMs}}, &run));
    const QJsonObject tick = run.step("tick");
    QCOMPARE(tick.value("panel").toString(), QString(orv::Show::incorrectText()));
    QVERIFY(tick.value("photo").isNull());
}

// Every kind of photo people bring shows in the page too, upright and in
// its colours, from the JPEGs and bitmaps the album holds.
void TestWebPlayer::everyKindOfPhoto()
{
    const KindsAlbum::Album album =
        KindsAlbum::compile(qEnvironmentVariable("ORV_BIN_DIR"), dir_.filePath("made-kinds"));
    QVERIFY2(album.error.isEmpty(), qPrintable(album.error));
    for (const QString& s : album.skipped)
        qWarning("not made: %s", qPrintable(s));
    const QString copy = copyAlbum(album.folder, "Kinds");
    QVERIFY(!copy.isEmpty());
    Run run;
    const QJsonObject options{{"delay", album.delayMs}, {"count", int(album.shown.size())}};
    QVERIFY(drive("kinds", QUrl::fromLocalFile(copy + "index.html").toString(), options, &run));
    const QSize screen(1920, 1080);
    QStringList faults;
    for (int n = 0; n < album.shown.size(); ++n) {
        const QString name = QString("photo %1").arg(n + 1);
        const QJsonObject s = run.step(name);
        const QRect placed = KindsAlbum::placed(screen, album.shown[n]);
        if (rectOf(s.value("photo").toObject().value("rect")) != placed)
            faults << QString("%1: the photo is not where the fit rule puts it").arg(name);
        const QString fault = PhotoKinds::check(run.shot(name), placed, album.kinds[album.shown[n]], 24);
        if (!fault.isEmpty())
            faults << name + ": " + fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n') + "\n(screenshots in " + run.folder + ")"));
}

QTEST_MAIN(TestWebPlayer)
#include "tst_webplayer.moc"
