#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

#include <sndfile.h>

#include "AlbumScreen.h"
#include "KindsAlbum.h"
#include "Show.h"
#include "ShowLayout.h"
#include "TestAlbum.h"

// A copy of the album whose showdata.js was changed by hand, and what
// webplayer.js does with it (its "cases" scenario).
struct EditedCase {
    QString name, kind;
    QSize viewport;
    QByteArray (*edit)(QByteArray data);
    int waitMs = 0;
};

// The album's web player in a real browser, as whoever gets the album
// plays it: the maker compiles the project, the folder is copied with cp -a,
// and index.html is opened in Debian's Chromium from file:// (a double
// click) or from a local web server. tests/web/browser/webplayer.js
// drives the browser and notes what the page showed; the checks are here,
// against the show core's layout (the page runs that core compiled to
// WebAssembly; here it is the native build of the same code) and the
// screenshots.
class TestWebPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playsFromFile();
    void playsOverHttp();
    void phoneWithTouch();
    void badPhotoIsSkipped();
    void emptyAlbum();
    void startScreen_data();
    void startScreen();
    void delayAsTheViewerReadsIt_data();
    void delayAsTheViewerReadsIt();
    void brokenBackground();
    void webAddressIsALink();
    void nothingOverlaps_data();
    void nothingOverlaps();
    void photoWhereTheCorePutsIt();
    void heldKeyAbortsPassedOverLoads();
    void musicThatCannotPlay_data();
    void musicThatCannotPlay();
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
    // A local web server on a free port for folder; its address, or empty.
    QString serve(QProcess& server, const QString& folder);
    QString editedAlbum(const EditedCase& c);
    // What one of the cases below showed; they all play in one browser, the
    // first time one is asked for.
    QJsonObject caseResult(const QString& name);

    QTemporaryDir dir_;
    QString node_, chromium_, modules_, album_;
    TestAlbum::Expect expect_;
    QJsonObject cases_;
    bool casesRun_ = false;
};

// The page's layout for a viewport of this size, by the show core.
static orv::ScreenLayout pageLayout(QSize screen)
{
    return orv::screenLayout({screen.width(), screen.height()}, orv::LayoutStyle::Apart);
}

// The photo's rectangle on a page of this size, by the show core.
static QRect corePhotoRect(QSize screen, QSize photo)
{
    const orv::Rect box = pageLayout(screen).photoBox;
    const orv::Rect r = orv::layout::fitPhoto({photo.width(), photo.height()}, {box.w, box.h});
    return QRect(box.x + r.x, box.y + r.y, r.w, r.h);
}

static QRect qrect(const orv::Rect& r)
{
    return QRect(r.x, r.y, r.w, r.h);
}

static QRect rectOf(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt());
}

// A box the page measured, in fractions of a pixel.
static QRectF boxOf(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    return QRectF(o.value("x").toDouble(), o.value("y").toDouble(), o.value("w").toDouble(), o.value("h").toDouble());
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
    const QJsonObject options{{"delay", expect_.delayMs}};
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
    // The labels where the viewer has them, ending at the page's edge.
    const orv::Rect esc = pageLayout(screen).escLabel, web = pageLayout(screen).webLabel;
    QCOMPARE(esc.y + esc.h, screen.height());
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
    // The 12 s of music may have played to their end by now; on a busy
    // machine even before the pause, and then there is nothing to resume.
    const bool ended = playing.value("music").toObject().value("ended").toBool();
    QVERIFY(!musicPaused(playing) || ended);
    if (still.value("music").toObject().value("ended").toBool()) {
        qInfo("the music had ended before the pause: its resume is not checked");
    } else {
        QVERIFY2(musicTime(playing) > musicTime(still) + 0.3 || (ended && musicTime(playing) > musicTime(still)),
                 qPrintable(QString("the music goes on: %1 s when paused, %2 s now")
                                .arg(musicTime(still))
                                .arg(musicTime(playing))));
        // From where it was paused: no further on than the time since Space.
        const QJsonArray keys = again.value("timeline").toObject().value("keys").toArray();
        QVERIFY(!keys.isEmpty());
        const double sinceSpace =
            (again.value("now").toDouble() - keys.last().toObject().value("at").toDouble()) / 1000;
        QVERIFY2(musicTime(again) >= musicTime(still) - 0.05
                     && musicTime(again) <= musicTime(still) + sinceSpace + 0.25,
                 qPrintable(QString("music at %1 s, paused at %2 s, %3 s after Space")
                                .arg(musicTime(again))
                                .arg(musicTime(still))
                                .arg(sinceSpace)));
    }

    // Escape: back to the start screen, silent, out of full screen.
    const QJsonObject escape = run.step("escape");
    QVERIFY(escape.value("start").toBool());
    QVERIFY(!escape.value("stage").toBool());
    QVERIFY(musicPaused(escape));
    QVERIFY(!escape.value("fullscreen").toBool());
    QCOMPARE(escape.value("wakeLocks").toInt(), 0);
    QCOMPARE(escape.value("active").toString(), QString("play-album"));
    // Played again, from the first photo.
    const QJsonObject replayed = run.step("again");
    QCOMPARE(photoOf(replayed), QString("Images/img0.jpg"));
    QCOMPARE(rectOf(replayed.value("photo").toObject().value("rect")), corePhotoRect(screen, expect_.photoSize));
}

QString TestWebPlayer::serve(QProcess& server, const QString& folder)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return {};
    // On a free port of the loopback address, which it names once it listens.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(python, {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
    if (!server.waitForStarted())
        return {};
    QByteArray said;
    const QRegularExpression portIs(" port (\\d+)");
    QElapsedTimer t;
    t.start();
    while (!portIs.match(said).hasMatch() && t.elapsed() < 15000) {
        server.waitForReadyRead(100);
        said += server.readAllStandardOutput();
    }
    const QRegularExpressionMatch m = portIs.match(said);
    return m.hasMatch() ? QString("http://127.0.0.1:%1/").arg(m.captured(1)) : QString();
}

static void stopServer(QProcess& server)
{
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
}

void TestWebPlayer::playsOverHttp()
{
    QVERIFY(!album_.isEmpty());
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("python3 is missing");
    QProcess server;
    const QString address = serve(server, dir_.filePath("copy"));
    auto stop = qScopeGuard([&] { stopServer(server); });
    QVERIFY(!address.isEmpty());
    Run run;
    const QJsonObject options{{"delay", expect_.delayMs}, {"brief", true}};
    QVERIFY(drive("landscape", address + "Album/index.html", options, &run, "http"));
    checkPlays(run, QSize(1920, 1080));
    // The page names its own icon: no request for /favicon.ico, nor any other that fails.
    QVERIFY(run.step("start").value("icon").toString().startsWith("data:image/png;base64"));
    QVERIFY2(run.result.value("httpErrors").toArray().isEmpty(),
             QJsonDocument(run.result.value("httpErrors").toArray()).toJson().constData());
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
    QCOMPARE(note.value("panel").toString(),
             QString("The photo \"Images/img1.jpg\" cannot be shown: it is not a picture this browser can read"));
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

// Every element's box on the page, as the page measured it.
static QList<QPair<QString, QRect>> boxesOf(const QJsonObject& step)
{
    QList<QPair<QString, QRect>> out;
    if (!step.value("photo").isNull())
        out << qMakePair(QString("photo"), rectOf(step.value("photo").toObject().value("rect")));
    const QJsonArray buttons = step.value("buttons").toArray();
    for (int i = 0; i < buttons.size(); ++i)
        out << qMakePair(QString("button %1").arg(i), rectOf(buttons.at(i).toObject().value("rect")));
    for (const char* label : {"escapeLabel", "webLabel"})
        if (!step.value(label).isNull())
            out << qMakePair(QString(label), rectOf(step.value(label).toObject().value("rect")));
    return out;
}

void TestWebPlayer::nothingOverlaps_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::newRow("phone 390x844") << QSize(390, 844);
    QTest::newRow("phone turned 844x390") << QSize(844, 390);
    QTest::newRow("tablet 768x1024") << QSize(768, 1024);
    QTest::newRow("desktop 1920x1080") << QSize(1920, 1080);
    QTest::newRow("small phone 320x480") << QSize(320, 480);
}

// At phone, tablet and desktop sizes the tool bar, the labels and the photo
// never overlap (labels that do not fit are left out), the photo is where
// the core puts it, and the texts and the hint stay on the page.
void TestWebPlayer::nothingOverlaps()
{
    QFETCH(QSize, viewport);
    QVERIFY(!album_.isEmpty());
    Run run;
    const QString name = QString("sizes-%1x%2").arg(viewport.width()).arg(viewport.height());
    QVERIFY(drive("sizes", QUrl::fromLocalFile(album_ + "index.html").toString(),
                  {{"delay", expect_.delayMs}, {"width", viewport.width()}, {"height", viewport.height()}}, &run,
                  name));
    const orv::ScreenLayout core = pageLayout(viewport);
    const QRect page(QPoint(0, 0), viewport);
    const QJsonObject first = run.step("first");
    QCOMPARE(first.value("viewport").toArray(), (QJsonArray{viewport.width(), viewport.height()}));
    QCOMPARE(rectOf(first.value("photo").toObject().value("rect")), corePhotoRect(viewport, expect_.photoSize));
    QCOMPARE(first.value("escapeLabel").isNull(), core.escLabel.empty());
    QCOMPARE(first.value("webLabel").isNull(), core.webLabel.empty());
    const auto boxes = boxesOf(first);
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY2(page.contains(boxes[i].second), qPrintable(boxes[i].first));
        for (int j = i + 1; j < boxes.size(); ++j)
            QVERIFY2(!boxes[i].second.intersects(boxes[j].second),
                     qPrintable(boxes[i].first + " overlaps " + boxes[j].first));
    }
    for (int i = 0; i < orv::layout::kButtonCount; ++i)
        QCOMPARE(rectOf(first.value("buttons").toArray().at(i).toObject().value("rect")), qrect(core.buttons[i]));
    // The loading text in the message panel, clear of the tool bar and the labels.
    const QJsonObject loading = run.step("loading");
    QCOMPARE(loading.value("panel").toString(), QString(orv::Show::loadingText()));
    const QRect panel = rectOf(loading.value("panelRect"));
    QCOMPARE(panel, qrect(core.panel));
    for (const auto& b : boxesOf(loading))
        QVERIFY2(b.first == "photo" || !panel.intersects(b.second), qPrintable("the panel overlaps " + b.first));
    // The Exit button's hint, above it and on the page.
    const QJsonObject hint = run.step("hint").value("hint").toObject();
    QCOMPARE(hint.value("text").toString(), QString(orv::kCommands[4].hint));
    QVERIFY2(page.contains(rectOf(hint.value("rect"))), qPrintable(name));
    QVERIFY(rectOf(hint.value("rect")).bottom() < qrect(core.buttons[4]).top());
}

// A photo whose fit a copy of the rule in JavaScript rounded otherwise: 63
// x 1750 in a box of 1000 x 750 (a page of 1110 x 834).
void TestWebPlayer::photoWhereTheCorePutsIt()
{
    const QSize viewport(1110, 834);
    QCOMPARE(qrect(pageLayout(viewport).photoBox).size(), QSize(1000, 750));
    const QString src = dir_.filePath("odd-sources/");
    QDir().mkpath(src);
    QImage thin(63, 1750, QImage::Format_RGB32);
    thin.fill(QColor(0, 0, 230));
    QVERIFY(Pictures::save(thin, src + "thin.jpg", "JPG"));
    TestAlbum::AlbumProject project;
    project.name = "Thin";
    project.photos = QStringList{src + "thin.jpg"};
    project.delayMs = 2000;
    const QString album = compileOwn("thin", project);
    QVERIFY(!album.isEmpty());
    Run run;
    QVERIFY(drive("sizes", QUrl::fromLocalFile(album + "index.html").toString(),
                  {{"delay", project.delayMs}, {"width", viewport.width()}, {"height", viewport.height()}}, &run,
                  "thin"));
    const QRect shown = rectOf(run.step("first").value("photo").toObject().value("rect"));
    const orv::Rect fit = orv::layout::fitPhoto({63, 1750}, {1000, 750});
    QCOMPARE(shown, corePhotoRect(viewport, QSize(63, 1750)));
    QCOMPARE(shown.size(), QSize(fit.w, fit.h));
}

// An arrow key held down over big photos served over HTTP: the photos
// passed over are not loaded at all (a load starts once the presses rest),
// none of them is decoded (beyond one a browser could not stop), and the
// last press's photo is the one that comes on the screen after it.
void TestWebPlayer::heldKeyAbortsPassedOverLoads()
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("python3 is missing");
    const QString src = dir_.filePath("big-sources/");
    QDir().mkpath(src);
    // Noise keeps the file big (about 6 MB), so no load ends between two presses.
    QImage big(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = rng.generate() | 0xff000000u;
    }
    QVERIFY(big.save(src + "big.jpg", "JPG", 85));
    TestAlbum::AlbumProject project;
    project.name = "Big";
    for (int i = 0; i < 16; ++i)
        project.photos << src + "big.jpg";
    project.delayMs = 10000;
    const QString album = compileOwn("big", project);
    QVERIFY(!album.isEmpty());
    QProcess server;
    const QString address = serve(server, dir_.filePath("copy"));
    auto stop = qScopeGuard([&] { stopServer(server); });
    QVERIFY(!address.isEmpty());

    const int presses = 12;
    Run run;
    QVERIFY(drive("held", address + "Big/index.html", {{"delay", project.delayMs}, {"presses", presses}, {"gap", 20}},
                  &run));
    QCOMPARE(run.result.value("keys").toInt(), presses);
    // After the last press only its photo came on the screen.
    const QJsonArray after = run.result.value("last").toObject().value("after").toArray();
    QCOMPARE(after, (QJsonArray{QString("Images/img%1.jpg").arg(presses)}));
    qInfo("last press to its photo painted: %.0f ms", run.result.value("last").toObject().value("lag").toDouble());
    // What was loaded from the first press on: the last press's photo, the
    // next one, and (where a press came late on a busy machine) a few passed
    // over, aborted; decoded were the last press's photo, the next one, and
    // at most one passed over.
    const QJsonObject timeline = run.step("after").value("timeline").toObject();
    const double firstKey = run.step("before").value("timeline").toObject().value("keys").toArray().size();
    const QJsonArray keys = timeline.value("keys").toArray();
    const double from = keys.at(int(firstKey)).toObject().value("at").toDouble();
    int started = 0, aborted = 0, passedOverLoaded = 0;
    QStringList loads;
    for (const QJsonValue& v : timeline.value("fetches").toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value("at").toDouble() < from)
            continue;
        ++started;
        const int photo = QRegularExpression("img(\\d+)").match(f.value("url").toString()).captured(1).toInt();
        aborted += f.value("aborted").toBool();
        if (!f.value("aborted").toBool() && photo < presses)
            ++passedOverLoaded;
        loads << QString("img%1%2").arg(photo).arg(f.value("aborted").toBool() ? " aborted" : "");
    }
    int decodes = 0;
    for (const QJsonValue& v : timeline.value("decodes").toArray())
        decodes += v.toObject().value("at").toDouble() >= from && v.toObject().value("from").toString() == "Blob";
    qInfo("from the first press on: %d loads started, %d aborted, %d decodes: %s", started, aborted, decodes,
          qPrintable(loads.join(", ")));
    QVERIFY2(started <= 5, qPrintable(loads.join(", ")));
    QVERIFY2(passedOverLoaded <= 1, qPrintable(loads.join(", ")));
    QVERIFY2(aborted >= started - 3, qPrintable(loads.join(", ")));
    QVERIFY2(decodes <= 3, qPrintable(loads.join(", ")));
    QVERIFY(run.result.value("httpErrors").toArray().isEmpty());
}

// Music the browser cannot play: a note on the start screen, as for a
// background that cannot be shown, and on the screen once the show runs;
// the show goes on.
void TestWebPlayer::musicThatCannotPlay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("64-bit float WAV") << "float64";
    QTest::newRow("empty WAV") << "empty";
}

void TestWebPlayer::musicThatCannotPlay()
{
    QFETCH(QString, kind);
    const QString src = dir_.filePath("music-" + kind + "/");
    QDir().mkpath(src);
    TestAlbum::AlbumProject project;
    project.name = "Music " + kind;
    QImage green(800, 600, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QVERIFY(Pictures::save(green, src + "one.jpg", "JPG"));
    project.photos = QStringList{src + "one.jpg"};
    project.music = src + "song.wav";
    if (kind == "empty") {
        QVERIFY(Pictures::writeBytes(project.music, QByteArray()));
    } else {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
        SNDFILE* f = sf_open(QFile::encodeName(project.music).constData(), SFM_WRITE, &info);
        QVERIFY(f);
        std::vector<double> tone(44100 * 2 * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5 * std::sin(2 * M_PI * 440.0 * double(i / 2) / 44100.0);
        QCOMPARE(sf_writef_double(f, tone.data(), 44100 * 2), sf_count_t(44100 * 2));
        sf_close(f);
    }
    project.delayMs = 2000;
    const QString album = compileOwn("music-" + kind, project);
    QVERIFY(!album.isEmpty());
    Run run;
    QVERIFY(drive("music", QUrl::fromLocalFile(album + "index.html").toString(), {{"delay", project.delayMs}}, &run,
                  "music-" + kind));
    const QString note = "The music \"song.wav\" cannot be played.";
    QCOMPARE(run.step("start").value("startNote").toString(), note);
    QCOMPARE(run.step("loading").value("panel").toString(), note);
    const QJsonObject first = run.step("first");
    QCOMPARE(photoOf(first), QString("Images/img0.jpg"));
    QVERIFY(first.value("panel").isNull()); // the note goes with the next photo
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
        const QRect placed = KindsAlbum::placed(screen, album.kinds[album.shown[n]].size);
        if (rectOf(s.value("photo").toObject().value("rect")) != placed)
            faults << QString("%1: the photo is not where the fit rule puts it").arg(name);
        const QString fault = PhotoKinds::check(run.shot(name), placed, album.kinds[album.shown[n]], 24);
        if (!fault.isEmpty())
            faults << name + ": " + fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n') + "\n(screenshots in " + run.folder + ")"));
}

// ---- showdata.js changed by hand: read as the viewer reads its files ----

static QByteArray withDelay(QByteArray data, const QByteArray& delay)
{
    return data.replace(QRegularExpression("\"delay\": [^,]*,").match(data).captured(0).toUtf8(),
                        "\"delay\": " + delay + ",");
}

static QByteArray withTitle(QByteArray data, const QByteArray& title)
{
    return data.replace(QRegularExpression("\"title\": \"[^\"]*\",").match(data).captured(0).toUtf8(),
                        "\"title\": \"" + title + "\",");
}

// A title of words, 251 characters, and one of 10,000 without a space.
static QByteArray wordyTitle()
{
    QByteArray t;
    while (t.size() < 251)
        t += "Holidays ";
    return t.left(251);
}

static const QString kMissing =
    QString::fromUtf8("The album\xe2\x80\x99s file showdata.js is missing beside this page.");
static const QString kDamaged =
    QString::fromUtf8("The album\xe2\x80\x99s file showdata.js beside this page is damaged.");

static const QList<QPair<QByteArray, int>> kDelays = {
    // (text in showdata.js, the delay the viewer reads from it; 0: no tick at all)
    {"2147483648", 3000}, {"1e308", 3000},     {"-2147483649", 3000}, {"\"soon\"", 3000},
    {"2.5", 3000},        {"\"0x7D0\"", 2000}, {"-1000", 0},
};

// The album's background is a file that is no picture (the data file itself).
static QByteArray withBrokenBackground(QByteArray data)
{
    const QString was = QRegularExpression("\"background\": \"[^\"]*\"").match(data).captured(0);
    return was.isEmpty() ? QByteArray() : data.replace(was.toUtf8(), "\"background\": \"showdata.js\"");
}

static QList<EditedCase> allCases()
{
    using E = QByteArray (*)(QByteArray);
    QList<EditedCase> out;
    const QSize small(320, 480);
    out.append({"title 251 at 320x480", "start", small, E([](QByteArray d) { return withTitle(d, wordyTitle()); })});
    out.append(
        {"title 251 at 390x844", "start", QSize(390, 844), E([](QByteArray d) { return withTitle(d, wordyTitle()); })});
    out.append(
        {"title 251 at 844x390", "start", QSize(844, 390), E([](QByteArray d) { return withTitle(d, wordyTitle()); })});
    out.append({"title 10000 at 320x480", "start", small,
                E([](QByteArray d) { return withTitle(d, QByteArray(10000, 'W')); })});
    out.append({"cut short", "start", small, E([](QByteArray d) { return d.left(d.size() / 2); })});
    out.append({"missing", "start", small, nullptr});
    for (int i = 0; i < kDelays.size(); ++i)
        out.append({"delay " + QString::fromUtf8(kDelays[i].first), "delay", QSize(1280, 720), nullptr,
                    kDelays[i].second ? kDelays[i].second + 6000 : 4000});
    out.append({"link", "link", QSize(1280, 720), nullptr});
    out.append({"broken background", "delay", QSize(1280, 720), withBrokenBackground, 4000});
    return out;
}

QString TestWebPlayer::editedAlbum(const EditedCase& c)
{
    const QString folder =
        copyAlbum(album_, "case-" + QString(c.name).replace(QRegularExpression("[^A-Za-z0-9]"), "_"));
    if (folder.isEmpty())
        return {};
    QFile data(folder + "showdata.js");
    if (c.name == "missing")
        return data.remove() ? folder : QString();
    if (!data.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = data.readAll();
    data.close();
    if (c.kind == "delay" && !c.edit)
        text = withDelay(text, c.name.mid(6).toUtf8());
    else if (c.edit)
        text = c.edit(text);
    return Pictures::writeBytes(folder + "showdata.js", text) ? folder : QString();
}

QJsonObject TestWebPlayer::caseResult(const QString& name)
{
    if (!casesRun_) {
        casesRun_ = true;
        QJsonArray list;
        for (const EditedCase& c : allCases()) {
            const QString folder = editedAlbum(c);
            if (folder.isEmpty()) {
                qWarning("cannot make the album of %s", qPrintable(c.name));
                continue;
            }
            list.append(QJsonObject{{"name", c.name},
                                    {"kind", c.kind},
                                    {"url", QUrl::fromLocalFile(folder + "index.html").toString()},
                                    {"width", c.viewport.width()},
                                    {"height", c.viewport.height()},
                                    {"waitMs", c.waitMs}});
        }
        Run run;
        if (drive("cases", QString(), {{"cases", list}}, &run))
            cases_ = run.result.value("cases").toObject();
    }
    return cases_.value(name).toObject();
}

static QJsonObject caseStep(const QJsonObject& c, const QString& name)
{
    for (const QJsonValue& s : c.value("steps").toArray())
        if (s.toObject().value("step").toString() == name)
            return s.toObject();
    return {};
}

// The start screen with a long title, or without the album's data: Play on
// the screen where a finger reaches it, or no Play at all.
void TestWebPlayer::startScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note"); // on the start screen; empty: Play is there
    for (const EditedCase& c : allCases())
        if (c.kind == "start")
            QTest::newRow(qPrintable(c.name)) << c.name
                                              << (c.name == "missing"     ? kMissing
                                                  : c.name == "cut short" ? kDamaged
                                                                          : QString());
}

void TestWebPlayer::startScreen()
{
    QFETCH(QString, name);
    QFETCH(QString, note);
    QVERIFY(!album_.isEmpty());
    const QJsonObject c = caseResult(name);
    QVERIFY2(!c.isEmpty(), "the case did not run");
    const QJsonObject start = caseStep(c, "start");
    const QJsonArray size = start.value("viewport").toArray();
    const QRectF page(0, 0, size.at(0).toInt(), size.at(1).toInt());
    QCOMPARE(start.value("startNote").toString(), note);
    const QJsonObject play = start.value("play").toObject();
    if (!note.isEmpty()) {
        // Nothing to play: no Play that leads to a black screen.
        QVERIFY(!play.value("shown").toBool());
        QVERIFY(caseStep(c, "clicked").isEmpty());
        return;
    }
    QVERIFY(c.value("errors").toArray().isEmpty());
    // The title takes what room there is, cut short with an ellipsis; Play
    // stays wholly on the page, where a click reaches it, and starts the show.
    QVERIFY(play.value("shown").toBool());
    const QRectF playBox = boxOf(play.value("rect")),
                 titleBox = boxOf(start.value("titleBox").toObject().value("rect"));
    QVERIFY2(!playBox.isEmpty() && page.contains(playBox), qPrintable(QString("Play at %1,%2 %3x%4")
                                                                          .arg(playBox.x())
                                                                          .arg(playBox.y())
                                                                          .arg(playBox.width())
                                                                          .arg(playBox.height())));
    QVERIFY(play.value("hit").toBool());
    QVERIFY(page.contains(titleBox));
    QVERIFY(start.value("titleBox").toObject().value("cut").toBool());
    QVERIFY(!titleBox.intersects(playBox));
    const QJsonObject clicked = caseStep(c, "clicked");
    QVERIFY(clicked.value("stage").toBool());
    QVERIFY(!clicked.value("start").toBool());
}

// The delay of showdata.js edited by hand, read by the viewer's rule for
// its own files: a number out of range or no whole number is the default
// (3000 ms); what the viewer reads as no tick at all, the page does too.
void TestWebPlayer::delayAsTheViewerReadsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("delay");
    for (const auto& d : kDelays)
        QTest::newRow(d.first.constData()) << "delay " + QString::fromUtf8(d.first) << d.second;
}

// A background that cannot be shown: the album is not, as in the viewer;
// the start screen says why, and no photo ever came.
void TestWebPlayer::brokenBackground()
{
    QVERIFY(!album_.isEmpty());
    const QJsonObject c = caseResult("broken background");
    QVERIFY2(!c.isEmpty(), "the case did not run");
    QVERIFY(c.value("errors").toArray().isEmpty());
    const QJsonObject waited = caseStep(c, "waited");
    QVERIFY(photoTimes(waited).isEmpty());
    QVERIFY(waited.value("start").toBool());
    QVERIFY(!waited.value("stage").toBool());
    QCOMPARE(waited.value("startNote").toString(),
             QString("The background picture \"showdata.js\" cannot be shown: it is not a picture this browser can "
                     "read"));
}

void TestWebPlayer::delayAsTheViewerReadsIt()
{
    QFETCH(QString, name);
    QFETCH(int, delay);
    QVERIFY(!album_.isEmpty());
    const QJsonObject c = caseResult(name);
    QVERIFY2(!c.isEmpty(), "the case did not run");
    QVERIFY(c.value("errors").toArray().isEmpty());
    const QJsonObject waited = caseStep(c, "waited");
    const QList<double> at = photoTimes(waited);
    if (delay == 0) {
        QVERIFY(at.isEmpty());
        QCOMPARE(waited.value("panel").toString(), QString(orv::Show::pleaseWaitText()));
        return;
    }
    QVERIFY2(!at.isEmpty(), "no photo came");
    QVERIFY2(at[0] >= delay - 50 && at[0] < delay + 5000, qPrintable(QString("first photo at %1 ms").arg(at[0])));
}

// The web address label is a link the keyboard reaches and Enter follows.
void TestWebPlayer::webAddressIsALink()
{
    QVERIFY(!album_.isEmpty());
    const QJsonObject c = caseResult("link");
    QVERIFY2(!c.isEmpty(), "the case did not run");
    const QJsonObject focused = caseStep(c, "focused");
    QCOMPARE(focused.value("active").toString(), QString("web-label"));
    const QJsonObject node = focused.value("accessible").toObject();
    QCOMPARE(node.value("role").toString(), QString("link"));
    QVERIFY(node.value("name").toString().startsWith(orv::Show::webAddressText()));
    const QString link = QString("https://") + orv::Show::webAddressText() + "/";
    QCOMPARE(focused.value("webLabel").toObject().value("href").toString(), link);
    QCOMPARE(focused.value("opened").toString(), link);
    // The credit comes as for a pointer over it.
    QCOMPARE(focused.value("hint").toObject().value("text").toString(), QString(orv::Show::creditText()));
}

QTEST_MAIN(TestWebPlayer)
#include "tst_webplayer.moc"
