// File names are bytes: a photo, background or music whose name is no
// UTF-8 (an old archive's Latin-1, a Japanese disc's Shift JIS), or holds a
// comma or a line break, works wherever the maker takes it: a drop from a
// file manager, the photo list's thumbnail, the preview pane, the compiled
// album as its players read it, the preview run, the video and the sound
// preview.
#include <QBuffer>
#include <QMimeData>
#include <QtTest>
#include <QtWidgets>

#include <memory>

#include "MakerWindowFixture.h"
#include "RawNameFile.h"
#include "WavFile.h"
#include "audio/OrvSound.h"
#include "common/AlbumFileNames.h"
#include "common/AlbumFormat.h"
#include "project/NativeFile.h"
#include "project/NativePath.h"
#include "project/ProjectFile.h"
#include "video/VideoExporter.h"
#include "windows/PhotoIcons.h"
#include "windows/PhotoListView.h"
#include "windows/PreviewPane.h"

namespace {

const QColor kPhoto(200, 30, 30);
const QColor kBackground(30, 40, 190);

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QByteArray pictureBytes(const char* format, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

QByteArray fileBytes(const QByteArray& name)
{
    QFile f;
    return NativeFile::open(f, NativePath::decode(name)) ? f.readAll() : QByteArray();
}

QColor centreColour(const QByteArray& pictureFile)
{
    const QImage image = QImage::fromData(fileBytes(pictureFile));
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// What a file manager hands over: the name's bytes, percent-encoded.
bool dropFileOnList(QListView* list, const QByteArray& path)
{
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), "file://" + path.toPercentEncoding("/") + "\r\n");
    QWidget* viewport = list->viewport();
    const QPoint pos(10, 10);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

struct Maker : MakerWithWindow {
    Maker()
    {
        // Stand-ins for the players the album gets.
        for (const char* name : orv::kProgramFiles) {
            QFile f(folder.path() + QLatin1String(name));
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write(QByteArray(100, 'x'));
        }
        win.resize(900, 650);
        win.show();
    }
};

} // namespace

class TestNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName("Orvella"); }
    void namesWorkEverywhere_data();
    void namesWorkEverywhere();
};

void TestNames::namesWorkEverywhere_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<QByteArray>("background");
    QTest::addColumn<QByteArray>("music");
    // A JPEG is copied as it is, a PNG becomes a JPEG: both paths read the name.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.jpg") << QByteArray("for\xeat.png")
                             << QByteArray("chanson d'\xe9t\xe9.wav");
    // "Photo", "cover" (its first character's second byte is a backslash,
    // which divides folders for the players) and "music".
    QTest::newRow("Shift JIS") << QByteArray("\x8e\xca\x90\x5e.png") << QByteArray("\x95\x5c\x8e\x86.jpg")
                               << QByteArray("\x89\xb9\x8a\x79.wav");
    QTest::newRow("a comma") << QByteArray("sea, sky.jpg") << QByteArray("sand, stones.jpg")
                             << QByteArray("waves, wind.wav");
    QTest::newRow("a line break") << QByteArray("two\nlines.jpg") << QByteArray("back\nground.png")
                                  << QByteArray("mu\nsic.wav");
}

void TestNames::namesWorkEverywhere()
{
    QFETCH(QByteArray, photo);
    QFETCH(QByteArray, background);
    QFETCH(QByteArray, music);
    Maker m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.win));
    const QByteArray dir = NativePath::encode(m.folder.photoDir());
    const auto format = [](const QByteArray& name) { return name.endsWith(".png") ? "PNG" : "JPEG"; };
    const RawNameFile photoFile(dir + photo, pictureBytes(format(photo), QSize(160, 120), kPhoto));
    const RawNameFile backgroundFile(dir + background, pictureBytes(format(background), QSize(64, 48), kBackground));
    QVERIFY(photoFile.ok() && backgroundFile.ok());
    QString wav;
    QVERIFY(!(wav = writeToneWav(m.folder.photoDir() + "tone.wav", 1.5)).isEmpty());
    const RawNameFile musicFile(dir + music, fileBytes(NativePath::encode(wav)));
    QVERIFY(musicFile.ok());

    // Dropped from a file manager: taken as it is, no message.
    QVERIFY(dropFileOnList(m.win.photoList(), photoFile.path()));
    QCOMPARE(m.photos().size(), 1);
    const QString photoPath = m.photos().first();
    QCOMPARE(NativePath::encode(photoPath), photoFile.path());
    QVERIFY2(m.prompts.messages.isEmpty(), qPrintable(m.prompts.messages.value(0).text));
    m.project.setBackground(NativePath::decode(backgroundFile.path()), false);
    m.project.setMusic(NativePath::decode(musicFile.path()));

    // The thumbnail is made and the row is not marked.
    QTRY_VERIFY_WITH_TIMEOUT(m.win.photoIcons()->surveyed() && m.win.photoIcons()->hasIcon(photoPath), 30000);
    QVERIFY(!m.project.photos()->isUnreadable(0));
    const QImage icon = m.win.photoIcons()->icon(photoPath).toImage();
    QVERIFY2(near(icon.pixelColor(icon.width() / 2, icon.height() / 2), kPhoto),
             qPrintable(icon.pixelColor(icon.width() / 2, icon.height() / 2).name()));

    // The preview pane shows the photo on the background.
    m.win.photoList()->selectionModel()->select(m.project.photos()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    PreviewPane* pane = m.win.previewPane();
    QTRY_VERIFY(pane->photoPath() == photoPath && !pane->decoding());
    const QImage shown = pane->grab().toImage();
    QVERIFY2(near(shown.pixelColor(pane->photoRect().center()), kPhoto),
             qPrintable(shown.pixelColor(pane->photoRect().center()).name()));
    QVERIFY2(near(shown.pixelColor(3, 3), kBackground), qPrintable(shown.pixelColor(3, 3).name()));

    // The album, as its players find its files.
    // Saved and read back as they are.
    QVERIFY(m.commands.saveTo(m.folder.path() + "names.orv"));
    const ProjectFile::Loaded reopened = ProjectFile::load(m.folder.path() + "names.orv");
    QVERIFY(reopened.ok);
    QCOMPARE(reopened.content.photos, m.photos());
    QCOMPARE(NativePath::encode(reopened.content.background), backgroundFile.path());
    QCOMPARE(NativePath::encode(reopened.content.music), musicFile.path());
    m.album.compile();
    QVERIFY2(m.album.lastResult().completed, qPrintable(m.album.lastResult().failures.join('\n')));
    const std::string album = NativePath::encode(m.project.snapshot().albumFolder).toStdString();
    const orv::AlbumPaths paths = orv::loadAlbumConfig(album, false);
    const std::vector<std::string> list = orv::loadAlbumPhotoList(paths);
    QCOMPARE(list.size(), size_t(1));
    const QByteArray albumPhoto = QByteArray::fromStdString(orv::photoPath(paths, list[0], false));
    if (photo.endsWith(".jpg"))
        QCOMPARE(fileBytes(albumPhoto), fileBytes(photoFile.path()));
    else
        QVERIFY2(near(centreColour(albumPhoto), kPhoto), albumPhoto.constData());
    const QByteArray albumBackground = QByteArray::fromStdString(paths.backgroundFile);
    if (background.endsWith(".jpg"))
        QCOMPARE(fileBytes(albumBackground), fileBytes(backgroundFile.path()));
    else
        QVERIFY2(near(centreColour(albumBackground), kBackground), albumBackground.constData());
    QCOMPARE(fileBytes(QByteArray::fromStdString(paths.musicFile)), fileBytes(musicFile.path()));
    // The web page's data is text a browser takes.
    QVERIFY(fileBytes(QByteArray::fromStdString(album) + orv::kWebPlayerData).isValidUtf8());

    // The preview run: the viewer is handed files it can open.
    m.album.preview();
    QCOMPARE(m.shell.started.size(), 1);
    QVERIFY2(m.prompts.messages.size() == 1, qPrintable(m.prompts.messages.last().text)); // the compile's
    const orv::AlbumPaths played =
        orv::loadAlbumConfig(NativePath::encode(m.parts.folders.previewFolder()).toStdString(), true);
    const std::vector<std::string> playedList = orv::loadAlbumPhotoList(played);
    QCOMPARE(playedList.size(), size_t(1));
    QVERIFY(near(centreColour(QByteArray::fromStdString(orv::photoPath(played, playedList[0], false))), kPhoto));
    QVERIFY(near(centreColour(QByteArray::fromStdString(played.backgroundFile)), kBackground));
    QCOMPARE(fileBytes(QByteArray::fromStdString(played.musicFile)), fileBytes(musicFile.path()));

    // The video: the photo on the background, with the music.
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.music = VideoMusic::FitShow;
    options.outputPath = m.folder.path() + "names.mp4";
    VideoShow show = videoShowOf(m.project.snapshot());
    show.delayMs = 1000;
    struct : VideoExportListener {
        void progress(double, double) override { }
        bool cancelRequested() override { return false; }
    } quiet;
    const VideoExportResult video = VideoExporter().run(show, options, quiet);
    QVERIFY2(video.outcome == VideoExportResult::Outcome::Written, qPrintable(video.failures.join('\n')));
    QVERIFY2(video.notes.isEmpty(), qPrintable(video.notes.join('\n')));
    if (!QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        const QImage frame =
            QImage::fromData(run("ffmpeg", {"-v", "error", "-ss", "0.5", "-i", options.outputPath, "-frames:v", "1",
                                            "-f", "image2pipe", "-c:v", "png", "-"}));
        QCOMPARE(frame.size(), QSize(1280, 720));
        QVERIFY2(near(frame.pixelColor(640, 360), kPhoto), qPrintable(frame.pixelColor(640, 360).name()));
        QVERIFY2(near(frame.pixelColor(8, 8), kBackground), qPrintable(frame.pixelColor(8, 8).name()));
        const QByteArray streams =
            run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv", options.outputPath});
        QVERIFY2(streams.contains("audio"), streams.constData());
    }

    // The sound preview plays the music.
    SoundPreview& sound = m.sound();
    sound.playFile(m.project.music());
    QVERIFY(sound.previewStream != 0);
    QCOMPARE(orvsound_is_active(sound.previewStream), uint32_t(OS_ACTIVE_PLAYING));
    sound.stopSound();
    QCOMPARE(m.prompts.messages.size(), 1);
}

QTEST_MAIN(TestNames)
#include "tst_names.moc"
