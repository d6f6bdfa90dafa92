// What the video export decides before it encodes a frame: the show's
// checks, in the words the user reads, and how long the show lasts (each
// photo its delay, or fitted to the music). Nothing is encoded here; the
// whole export is tst_videoexport.

#include <QtTest>

#include "video/VideoFramePainter.h"
#include "video/VideoShowCheck.h"
#include "video/VideoSoundTrack.h"
#include "video/VideoTimeline.h"

#include "Pictures.h"
#include "WavFile.h"

#include <atomic>

// Each check is a data-driven pair: Qt Test runs the _data slot to build the rows, then the slot
// of the same name once per row, with QFETCH reading that row's columns. Every file a row names is
// made once, in initTestCase, inside dir_.
class TestVideoShow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void beforeWriting_data();
    void beforeWriting();
    void inputs_data();
    void inputs();
    void length_data();
    void length();
    void fitToMusic_data();
    void fitToMusic();

private:
    // An empty name gives an empty path rather than the folder itself, so an empty background or
    // music column means none; any other name is joined to the temporary folder, e.g. "red.jpg"
    // becomes "<dir>/red.jpg".
    QString path(const QString& name) const { return name.isEmpty() ? QString() : dir_.filePath(name); }
    QStringList paths(const QStringList& names) const;

    // Removed with its contents when the test object goes away; all the fixtures live here.
    QTemporaryDir dir_;
};

// Maps each name through path(), keeping the order and any empty entries.
QStringList TestVideoShow::paths(const QStringList& names) const
{
    QStringList r;
    for (const QString& n : names)
        r << path(n);
    return r;
}

void TestVideoShow::initTestCase()
{
    QVERIFY(dir_.isValid());
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(path("red.jpg"), "JPG"));
    QVERIFY(red.save(path("tile.png"), "PNG"));
    QVERIFY(Pictures::writeBytes(path("bad.jpg"), "This is no picture.\n"));
    // A non-empty result from writeToneWav is taken as success; the length rows rely on the two
    // tones lasting 4.5 and 2.5 seconds.
    QVERIFY(!writeToneWav(path("tone4.5.wav"), 4.5).isEmpty());
    QVERIFY(!writeToneWav(path("tone2.5.wav"), 2.5).isEmpty());
    // 18 bytes repeated 50 times: a 900-byte file of plain text.
    QVERIFY(Pictures::writeBytes(path("words.wav"), QByteArray("This is no sound.\n").repeated(50)));
    QVERIFY(Pictures::writeBytes(path("Show.orv"), "[Paths]\r\n"));
}

// The failure column holds the one expected message, with %1 and %2 left for beforeWriting to fill
// in.
void TestVideoShow::beforeWriting_data()
{
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("failure"); // empty: none
    QTest::newRow("a show and a new file") << QStringList{"red.jpg"} << "Show.mp4" << QString();
    QTest::newRow("no photos") << QStringList{} << "Show.mp4"
                               << "The project has no photos.";
    QTest::newRow("the project file")
        << QStringList{"red.jpg"} << "Show.orv"
        << "The video cannot be written as \"%1\": it would replace the project file \"%2\". Choose another name.";
    // The output reaches the check as "<dir>/./tone4.5.wav", which is not the same text as the
    // music path, yet the row expects the clash with the music.
    QTest::newRow("the music by another spelling")
        << QStringList{"red.jpg"} << "./tone4.5.wav"
        << "The video cannot be written as \"%1\": it would replace the music \"%2\". Choose another name.";
}

void TestVideoShow::beforeWriting()
{
    QFETCH(QStringList, photos);
    QFETCH(QString, output);
    QFETCH(QString, failure);
    VideoShow show;
    show.photos = paths(photos);
    show.projectFile = path("Show.orv");
    show.music = path("tone4.5.wav");
    VideoExportOptions options;
    options.outputPath = path(output);
    VideoShowCheck check(show, options);
    // beforeWriting() has to answer true exactly when the row expects no failure.
    QCOMPARE(check.beforeWriting(), failure.isEmpty());
    // The file that would be overwritten: the project file for the Show.orv row, the music
    // otherwise; it only matters when the message has placeholders.
    const QString victim = output == "Show.orv" ? show.projectFile : show.music;
    if (failure.contains("%1"))
        failure = failure.arg(options.outputPath, victim);
    QCOMPARE(check.failures(), failure.isEmpty() ? QStringList() : QStringList{failure});
}

void TestVideoShow::inputs_data()
{
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("music");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("withMusic");
    // The beginnings of each failure and note, in order; "@/" is the
    // folder of the files.
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QStringList>("notes");
    // The mode column is an int, so the enum values are converted here and back with
    // VideoMusic(mode) in the test.
    const int loop = int(VideoMusic::Loop), fit = int(VideoMusic::FitShow), none = int(VideoMusic::None);
    QTest::newRow("everything can be used") << QStringList{"red.jpg", "tile.png"} << "tile.png"
                                            << "tone2.5.wav" << loop << false << QStringList{"red.jpg", "tile.png"}
                                            << true << QStringList{} << QStringList{};
    // Faults are gathered rather than stopping at the first: the photos in list order, then the
    // background, then the music; only red.jpg is left to show.
    QTest::newRow("every fault found at once")
        << QStringList{"bad.jpg", "red.jpg", "gone.jpg"} << "bad.jpg"
        << "words.wav" << loop << false << QStringList{"red.jpg"} << true
        << QStringList{"The photo \"@/bad.jpg\" cannot be shown:",
                       "The photo \"@/gone.jpg\" cannot be shown: the file does not exist.",
                       "The background picture \"@/bad.jpg\" cannot be shown:",
                       "The music \"@/words.wav\" cannot be played:"}
        << QStringList{};
    // With skipUnreadable set, an unreadable photo or background turns from a failure into a note,
    // but unreadable music still fails.
    QTest::newRow("left out when asked, but never the music")
        << QStringList{"bad.jpg", "red.jpg"} << "bad.jpg"
        << "words.wav" << loop << true << QStringList{"red.jpg"} << true
        << QStringList{"The music \"@/words.wav\" cannot be played:"}
        << QStringList{"The photo \"@/bad.jpg\" is left out:",
                       "The background picture \"@/bad.jpg\" is left out, the background is black:"};
    // Both photos are skipped, so the only failure is that nothing remains; the empty background
    // and music columns mean none, and withMusic is false.
    QTest::newRow("nothing left to show")
        << QStringList{"bad.jpg", "gone.jpg"} << ""
        << "" << loop << true << QStringList{} << false << QStringList{"No photo of the project can be shown."}
        << QStringList{"The photo \"@/bad.jpg\" is left out:",
                       "The photo \"@/gone.jpg\" is left out: the file does not exist."};
    // With VideoMusic::None the unreadable words.wav brings no failure at all.
    QTest::newRow("without sound the music is not opened")
        << QStringList{"red.jpg"} << ""
        << "words.wav" << none << false << QStringList{"red.jpg"} << false << QStringList{} << QStringList{};
    // Fitting to music that is absent is a note, not a failure, and the photos keep their delay.
    QTest::newRow("fitted to music there is none of")
        << QStringList{"red.jpg"} << ""
        << "" << fit << false << QStringList{"red.jpg"} << false << QStringList{}
        << QStringList{"The project has no music to fit the show to: each photo keeps its time."};
}

void TestVideoShow::inputs()
{
    QFETCH(QStringList, photos);
    QFETCH(QString, background);
    QFETCH(QString, music);
    QFETCH(int, mode);
    QFETCH(bool, skip);
    QFETCH(QStringList, shown);
    QFETCH(bool, withMusic);
    QFETCH(QStringList, failures);
    QFETCH(QStringList, notes);
    VideoShow show;
    show.photos = paths(photos);
    show.background = path(background);
    show.music = path(music);
    VideoExportOptions options;
    options.music = VideoMusic(mode);
    options.skipUnreadable = skip;
    VideoShowCheck check(show, options);
    // The painter is sized for the HD format; inputs() loads what it can into it and into the
    // sound track.
    VideoFramePainter painter(videoFrameSize(VideoFormat::Hd));
    VideoSoundTrack sound;
    // Never set, so inputs() runs to its end.
    const std::atomic<bool> stop{false};
    QCOMPARE(check.inputs(painter, sound, stop), failures.isEmpty());
    // photos() lists only the photos that can be shown, in their order.
    QCOMPARE(check.photos(), paths(shown));
    QCOMPARE(check.withMusic(), withMusic);
    // Each a whole sentence that names its file.
    const auto matches = [&](const QStringList& got, const QStringList& want) {
        if (got.size() != want.size())
            return false;
        for (int i = 0; i < got.size(); ++i) {
            // "@/bad.jpg" becomes "<dir>/bad.jpg", the folder the fixtures were written to.
            const QString start = QString(want[i]).replace("@/", dir_.path() + '/');
            if (!got[i].startsWith(start) || !got[i].endsWith('.'))
                return false;
        }
        return true;
    };
    // On a mismatch the actual messages are printed one per line.
    QVERIFY2(matches(check.failures(), failures), qPrintable(check.failures().join('\n')));
    QVERIFY2(matches(check.notes(), notes), qPrintable(check.notes().join('\n')));
}

void TestVideoShow::length_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("music");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<bool>("loops");
    QTest::addColumn<QString>("note"); // empty: none
    const int loop = int(VideoMusic::Loop), fit = int(VideoMusic::FitShow);
    // Three photos of 3 s at 30 frames a second: 3 × 3 × 30 = 270 frames; in Loop mode the 2.5 s
    // tone repeats.
    QTest::newRow("each photo its delay") << 3000 << "tone2.5.wav" << loop << 30 << qint64(270) << true << QString();
    // 40 ms is raised to 0.1 s a photo: 3 × 0.1 s at 25 frames a second is 7.5 frames, and the
    // expected 8 is that total rounded up.
    QTest::newRow("a delay too short for a video")
        << 40 << "" << loop << 25 << qint64(8) << true
        << "Each photo is shown for 0.1 seconds: the project's 40 ms is too short for a video.";
    // The 4.5 s tone gives 4.5 × 30 = 135 frames, and the music plays once.
    QTest::newRow("fitted: the show ends with the music")
        << 3000 << "tone4.5.wav" << fit << 30 << qint64(135) << false << QString();
    // The 2.5 s tone is under one second for each of the three photos, so the show takes 3 s, 3 ×
    // 30 = 90 frames, and the music starts again.
    QTest::newRow("fitted: never under a second a photo")
        << 3000 << "tone2.5.wav" << fit << 30 << qint64(90) << true
        << "The music is shorter than one second a photo: it starts again until the show ends.";
}

void TestVideoShow::length()
{
    QFETCH(int, delayMs);
    QFETCH(QString, music);
    QFETCH(int, mode);
    QFETCH(int, rate);
    QFETCH(qint64, frames);
    QFETCH(bool, loops);
    QFETCH(QString, note);
    VideoShow show;
    // red.jpg appears twice and counts twice: three photos in all.
    show.photos = paths({"red.jpg", "tile.png", "red.jpg"});
    show.music = path(music);
    show.delayMs = delayMs;
    VideoExportOptions options;
    options.music = VideoMusic(mode);
    VideoShowCheck check(show, options);
    VideoFramePainter painter(videoFrameSize(VideoFormat::Hd));
    VideoSoundTrack sound;
    const std::atomic<bool> stop{false};
    // length() uses the sound that inputs() loaded, so inputs() has to succeed first.
    QVERIFY(check.inputs(painter, sound, stop));
    QVERIFY(check.length(sound, rate));
    QCOMPARE(check.frames(), frames);
    QCOMPARE(check.musicLoops(), loops);
    QCOMPARE(check.notes(), note.isEmpty() ? QStringList() : QStringList{note});
}

// At 48 kHz one frame is 1600 samples at 30 frames a second and 1920 at 25; a row's length is the
// music's rounded to the nearest frame, half a frame rounding up, but not under one second a
// photo.
void TestVideoShow::fitToMusic_data()
{
    QTest::addColumn<int>("photos");
    QTest::addColumn<qint64>("samples"); // at 48 kHz
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<bool>("loops");
    QTest::newRow("as long as the music") << 3 << qint64(216000) << 30 << qint64(135) << false;
    // 216800 samples are 135.5 frames, rounded up to 136; 216799 fall just short of the half and
    // give 135.
    QTest::newRow("half a frame more rounds up") << 3 << qint64(216800) << 30 << qint64(136) << false;
    QTest::newRow("less than half a frame rounds down") << 3 << qint64(216799) << 30 << qint64(135) << false;
    // 433440 / 1920 = 225.75 frames, nearest 226.
    QTest::newRow("to the nearest frame at 25") << 2 << qint64(433440) << 25 << qint64(226) << false;
    QTest::newRow("exactly a second a photo") << 3 << qint64(144000) << 30 << qint64(90) << false;
    // 143200 samples are 89.5 frames and round to 90, which meets the one-second minimum, so
    // nothing loops; 143199 round to 89, so the minimum of 90 is used and the music loops.
    QTest::newRow("half a frame short is the same frame") << 3 << qint64(143200) << 30 << qint64(90) << false;
    QTest::newRow("shorter: a second a photo, looped") << 3 << qint64(143199) << 30 << qint64(90) << true;
    // Without music the four photos take a second each: 4 × 60 = 240 frames, marked as looping.
    QTest::newRow("no music at all") << 4 << qint64(0) << 60 << qint64(240) << true;
}

void TestVideoShow::fitToMusic()
{
    QFETCH(int, photos);
    QFETCH(qint64, samples);
    QFETCH(int, rate);
    QFETCH(qint64, frames);
    QFETCH(bool, loops);
    // Pure arithmetic on photo count, music samples, sample rate and frame rate; no file is
    // involved.
    const VideoTimeline::MusicFit fit = VideoTimeline::fitToMusic(photos, samples, 48000, rate);
    QCOMPARE(fit.frames, frames);
    QCOMPARE(fit.musicLoops, loops);
}

// Runs under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestVideoShow)
#include "tst_videoshow.moc"
