// The video export, checked from the file it writes: ffprobe for what a
// player reads first, frames and sound pulled out with ffmpeg for what a
// viewer sees and hears, and headless Chromium playing it in a <video>.
// Then everything that can go wrong: a clear message, no partial file, an
// older file of that name as it was.

#include <QtTest>

#include "project/ProjectSnapshot.h"
#include "video/VideoExporter.h"
#include "video/VideoFramePainter.h"
#include "video/VideoZoomPan.h"

#include "viewer/core/ShowLayout.h"

#include "FileSizeLimit.h"
#include "HostileJpegMarkers.h"
#include "PhotoFitCases.h"
#include "PhotoKinds.h"
#include "Pictures.h"
#include "WavFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Five fill colours far apart in RGB, so a decoded pixel still matches one of them after lossy
// encoding. Magenta and yellow belong only to the background tile, and both carry full red, which
// the stripe photos further down never have.
const QColor kRed(255, 0, 0), kGreen(0, 128, 0), kBlue(0, 0, 255), kMagenta(255, 0, 255), kYellow(255, 255, 0);

// Each of red, green and blue must lie within tolerance of the wanted colour. With the default of
// 40, (215, 40, 40) passes as red but (200, 0, 0) does not, since 255 − 200 = 55.
bool near(QRgb got, const QColor& want, int tolerance = 40)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance
           && std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// Formats a pixel for failure messages, e.g. "(128, 64, 0)", so a failing check shows the colour
// it actually found.
QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Runs a program to its end, waiting at most 120 s, and returns only its standard output; standard
// error is dropped. When status is asked for, it gets the exit code, or -1 when the process did
// not end with a normal exit, such as a crash.
QByteArray run(const QString& program, const QStringList& args, int* status = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Asks ffprobe for every stream and for the container, as JSON, with stream side data included so
// a rotation mark would show. An unreadable file or bad JSON gives an empty object, and every
// lookup on it then yields empty values that fail the comparisons.
QJsonObject probe(const QString& file)
{
    const QByteArray json = run(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format",
                                                            "-show_entries", "stream_side_data", "-of", "json", file});
    return QJsonDocument::fromJson(json).object();
}

// Returns the first stream whose codec_type matches, such as "video" or "audio". It returns an
// empty object when the file has none, and callers test that with isEmpty to learn whether a sound
// track exists at all.
QJsonObject stream(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    return {};
}

// ffprobe writes the container's duration as a JSON string such as "6.000000", so it is read as a
// string and then converted. An absent duration gives 0, which fails every length check.
double duration(const QJsonObject& probed)
{
    return probed.value("format").toObject().value("duration").toString().toDouble();
}

// The pictures a player shows at some moments, in one run of ffmpeg: a
// still photo is one frame kept on screen until the next, so the frames
// are first repeated at 30 a second, as a player's screen refreshes.
QList<QImage> framesAt(const QString& file, const QList<double>& seconds)
{
    // Each wanted time becomes a frame number on the 30-a-second grid. For example, 5.95 s gives
    // qRound(178.5) = 179, the last of a 6-second video's 180 frames. The picks are joined with +
    // so that select keeps a frame when any one of them matches.
    QStringList picks;
    for (double t : seconds)
        picks << QStringLiteral("eq(n,%1)").arg(qRound(t * 30));
    // passthrough stops ffmpeg from filling the gaps between selected frames with copies, so one
    // PNG comes out for each distinct pick, in stream order. Repeated or unsorted times therefore
    // come back as fewer or reordered pictures, and the callers check the count.
    const QByteArray pngs =
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-vf", "fps=30,select='" + picks.join('+') + "'",
                                       "-fps_mode", "passthrough", "-f", "image2pipe", "-c:v", "png", "-"});
    QList<QImage> frames;
    // The PNGs arrive back to back on one pipe. Every PNG ends with these eight bytes, so the
    // stream is cut just after each match and each piece is decoded on its own.
    static const QByteArray end("IEND\xae\x42\x60\x82", 8);
    // from moves past each end marker in turn; any trailing bytes without a marker are not
    // decoded.
    for (qsizetype from = 0, at; (at = pngs.indexOf(end, from)) >= 0; from = at + end.size())
        frames << QImage::fromData(pngs.mid(from, at + end.size() - from), "PNG");
    return frames;
}

QImage frameAt(const QString& file, double seconds)
{
    const QList<QImage> frames = framesAt(file, {seconds});
    // A null image when ffmpeg produced nothing, so a later size check fails cleanly instead of
    // reading pixels that are not there.
    return frames.isEmpty() ? QImage() : frames.first();
}

// The sound as mono samples at 48 kHz.
std::vector<qint16> soundOf(const QString& file)
{
    // ffmpeg mixes the sound down to one channel at 48000 Hz and writes raw signed 16-bit
    // little-endian samples, so second s begins at index s × 48000.
    const QByteArray pcm =
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    // Halving the byte count drops an odd trailing byte. An empty output gives an empty vector and
    // a copy of zero bytes.
    std::vector<qint16> samples(size_t(pcm.size() / 2));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return samples;
}

double rms(const std::vector<qint16>& s, double from, double to)
{
    // Turns seconds into sample indices and clamps the end to the samples there are. For example,
    // 4.95 to 5.05 s covers indices 237600 to 242400, which is 4800 samples. A window that starts
    // past the end gives b ≤ a, and the level is then 0.
    const size_t a = size_t(from * 48000), b = std::min(s.size(), size_t(to * 48000));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The top-level boxes of an MP4 file, in file order.
QStringList topBoxes(const QString& file)
{
    QFile f(file);
    QStringList boxes;
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    while (!f.atEnd()) {
        const QByteArray head = f.read(8);
        if (head.size() < 8)
            break;
        // Each box begins with a 32-bit big-endian size that counts its own header, followed by a
        // four-letter type. A size of 1 means the real size follows as 64 bits, as the ISO base
        // media format defines.
        quint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1)
            size = qFromBigEndian<quint64>(f.read(8).constData());
        boxes << QString::fromLatin1(head.mid(4, 4));
        // A size under 8, which includes 0, stops the walk so that it cannot loop on the spot; a
        // failed seek stops it too. Otherwise the file moves on by the box's size: a 24-byte box
        // read at offset 0 leaves pos at 8, and 8 − 8 + 24 = 24, the start of the next box.
        if (size < 8 || !f.seek(f.pos() - (size == 1 ? 16 : 8) + qint64(size)))
            break;
    }
    return boxes;
}

// Returns the whole contents, or an empty array when the file cannot be opened. A missing file
// therefore never equals the expected older bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in a folder, hidden files too.
QStringList entries(const QString& dir)
{
    // The list is sorted by name and leaves out . and .. only. A leftover temporary file, even a
    // hidden one, therefore makes it differ from the single expected name.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every frame the file holds, as ffmpeg decodes it (none repeated or
// dropped), scaled down to size, with its time.
struct TimedFrame {
    // The frame's presentation time, as ffprobe reports it in pts_time.
    double seconds;
    QImage image;
};

// ffprobe lists the frame times and ffmpeg decodes the raw RGB pictures, in two separate runs
// whose outputs are paired by index. Area scaling averages each block, so every small pixel is the
// mean colour of the region it covers.
QList<TimedFrame> everyFrame(const QString& file, QSize size)
{
    const QByteArray times = run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v", "-show_entries",
                                                             "frame=pts_time", "-of", "csv=p=0", file});
    const QByteArray rgb =
        run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-vf",
                                       QStringLiteral("scale=%1:%2:flags=area").arg(size.width()).arg(size.height()),
                                       "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // One line a frame, some with a comma and an empty line for side data.
    QList<QByteArray> lines;
    // Blank lines are skipped and only the text before any comma is kept, so each remaining line
    // holds one time.
    for (const QByteArray& line : times.split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed().split(',').first();
    // The bytes in one frame: 32 × 18 × 3 = 1728 at the usual size. Frame i starts at i × bytes,
    // and the loop stops early if the raw data runs short.
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 3;
    QList<TimedFrame> frames;
    for (qsizetype i = 0; i < lines.size() && (i + 1) * bytes <= rgb.size(); ++i) {
        // This QImage only wraps the shared buffer. copy() gives each frame pixels of its own
        // before rgb goes out of scope.
        QImage image(reinterpret_cast<const uchar*>(rgb.constData() + i * bytes), size.width(), size.height(),
                     size.width() * 3, QImage::Format_RGB888);
        frames.push_back({lines[i].toDouble(), image.copy()});
    }
    // Callers then see an empty list, which their isEmpty or count checks treat as a failure.
    if (frames.size() != lines.size())
        frames.clear(); // the times and the pictures disagree
    return frames;
}

// When each of the colours first fills the middle of the picture.
QList<double> startsOf(const QList<TimedFrame>& frames, const QList<QColor>& colours)
{
    // -1 marks a colour that no frame showed. The frames must be in time order, because only the
    // first time each colour wins is kept.
    QList<double> starts(colours.size(), -1);
    for (const TimedFrame& f : frames) {
        // The centre pixel goes to the colour with the smallest sum of channel differences. For
        // example, (10, 120, 5) is 23 from green but 370 from red and 380 from blue.
        const QRgb c = f.image.pixel(f.image.width() / 2, f.image.height() / 2);
        int nearest = 0, best = INT_MAX;
        for (int i = 0; i < colours.size(); ++i) {
            const int d = std::abs(qRed(c) - colours[i].red()) + std::abs(qGreen(c) - colours[i].green())
                          + std::abs(qBlue(c) - colours[i].blue());
            if (d < best)
                best = d, nearest = i;
        }
        if (starts[nearest] < 0)
            starts[nearest] = f.seconds;
    }
    return starts;
}

// Writes each value with four decimals, separated by spaces, for failure messages.
QString join(const QList<double>& values)
{
    QStringList s;
    for (double v : values)
        s << QString::number(v, 'f', 4);
    return s.join(' ');
}

// A listener the tests can steer: cancel receives how many times cancellation has been asked so
// far, and onProgress runs after each report, so a test can act while the export is under way.
class Listener : public VideoExportListener {
public:
    // By default it never cancels.
    std::function<bool(int asked)> cancel = [](int) { return false; };
    std::function<void()> onProgress = [] {};
    int asked = 0;
    int progressCalls = 0;
    // Starts at -1, so the first report, even one at 0, never counts as going back.
    double lastDone = -1;
    // Set as soon as any report is lower than the one before it, and it stays set.
    bool wentBack = false;

    void progress(double done, double) override
    {
        ++progressCalls;
        wentBack = wentBack || done < lastDone;
        lastDone = done;
        onProgress();
    }
    // The count is incremented before the call, so the first ask passes 1.
    bool cancelRequested() override { return cancel(++asked); }
};

// A small tmpfs for the full disk, mounted for one scope.
class SmallDisk {
public:
    // A 64 KiB tmpfs mounted over dir. Mounting needs root; when it fails, mounted_ stays false
    // and the destructor unmounts nothing.
    explicit SmallDisk(const QString& dir) : dir_(dir)
    {
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH unmounts even while a file in it is still open, so the folder above can be
        // removed afterwards.
        if (mounted_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QString dir_;
    bool mounted_ = false;
};

} // namespace

// initTestCase writes the inputs and one 1080p video of m_show. Most tests read that video, or
// copy m_show, change only what they test, and export under their own output name in m_dir.
class TestVideoExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void fileIsWhatPlayersExpect();
    void framesShowTheAlbum_data();
    void framesShowTheAlbum();
    void framesPlacePhotosByTheFitRule_data();
    void framesPlacePhotosByTheFitRule();
    void musicFadesOut();
    void crossFadeMixesThePhotos();
    void musicModes_data();
    void musicModes();
    void phoneVideoStandsUpright();
    void playsInChromium();

    void framesLieOnAGrid_data();
    void framesLieOnAGrid();
    void constantFrameRate_data();
    void constantFrameRate();
    void movementStaysInsideThePhoto_data();
    void movementStaysInsideThePhoto();
    void zoomAndPanStayInsideThePhoto_data();
    void zoomAndPanStayInsideThePhoto();
    void interestFollowsTheDetail();

    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void replacesAnOlderFileWhenComplete();
    void refusesToReplaceAnInput_data();
    void refusesToReplaceAnInput();
    void skipsUnreadablePhotosWhenAsked();
    void exportsTheProjectAsItWasAtTheStart();
    void showIsTheProjectsSnapshot();

    void commandLine_data();
    void commandLine();
    void commandLineCancelsOnCtrlC();
    void everyKindOfPhoto();

private:
    VideoExportResult exportTo(const QString& out, const VideoShow& show, VideoExportOptions options,
                               Listener* listener = nullptr);
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString writeProject(const QString& name, const QStringList& photos, const QString& music);

    // Holds every input and output the tests make; it is removed together with the test object.
    QTemporaryDir m_dir;
    // Red, turned green and keyed blue photos at 2000 ms each, over the tiled background, with the
    // 10-second tone.
    VideoShow m_show;
    QString m_video;               // the show in 1080p with cuts and looped music
    QMap<double, QImage> m_frames; // of m_video, by time
};

// Sets the output path on a copy of the options, so callers pass options without a path. Without a
// listener, a quiet one is used, which never cancels.
VideoExportResult TestVideoExport::exportTo(const QString& out, const VideoShow& show, VideoExportOptions options,
                                            Listener* listener)
{
    Listener quiet;
    options.outputPath = out;
    VideoExporter exporter;
    return exporter.run(show, options, listener ? *listener : quiet);
}

void TestVideoExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A QSKIP here skips every test, since they all read video through ffprobe or ffmpeg.
    if (QStandardPaths::findExecutable("ffprobe").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
        QSKIP("ffmpeg and ffprobe are needed to read the video (scripts/deps installs them)");

    // Red and blue photos on their sides, a green one that the camera took
    // turned (EXIF orientation 6: stored 600 x 300, shown 300 x 600), and
    // a blue bitmap in a white frame, white being its key colour.
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(kRed);
    QVERIFY(red.save(path("red.jpg"), "JPG", 95));
    QImage green(600, 300, QImage::Format_RGB32);
    green.fill(kGreen);
    QVERIFY(Pictures::saveJpegWithOrientation(green, path("green.jpg"), 6));
    QImage blue(640, 480, QImage::Format_RGB32);
    blue.fill(Qt::white);
    QPainter(&blue).fillRect(40, 40, 560, 400, kBlue);
    QVERIFY(blue.save(path("blue.bmp"), "BMP"));
    // A 100 x 100 tile: magenta top-left quarter, the rest yellow.
    QImage tile(100, 100, QImage::Format_RGB32);
    tile.fill(kYellow);
    QPainter(&tile).fillRect(0, 0, 50, 50, kMagenta);
    QVERIFY(tile.save(path("tile.png"), "PNG"));
    // Tones of 10, 4.5, 2.5 and 9.03 seconds: longer than the show, exactly a fitted show, too
    // short for three photos, and a length with no whole number of frames per photo.
    QVERIFY(!writeToneWav(path("tone10.wav"), 10).isEmpty());
    QVERIFY(!writeToneWav(path("tone4.5.wav"), 4.5).isEmpty());
    QVERIFY(!writeToneWav(path("tone2.5.wav"), 2.5).isEmpty());
    QVERIFY(!writeToneWav(path("tone9.03.wav"), 9.03).isEmpty());
    // Text saved under a picture name and under a sound name, for the failure and skipping tests.
    QVERIFY(Pictures::writeBytes(path("bad.jpg"), "This is no picture.\n"));
    QVERIFY(Pictures::writeBytes(path("words.wav"), QByteArray("This is no sound.\n").repeated(50)));

    m_show.photos = {path("red.jpg"), path("green.jpg"), path("blue.bmp")};
    m_show.background = path("tile.png");
    m_show.tiled = true;
    m_show.music = path("tone10.wav");
    m_show.delayMs = 2000;
    m_show.title = QStringLiteral("Summer holidays");

    m_video = path("Summer holidays.mp4");
    Listener listener;
    const VideoExportResult r = exportTo(m_video, m_show, {}, &listener);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    QCOMPARE(r.outputPath, m_video);
    // Three photos at 2000 ms each make 6 seconds. Progress must end at exactly 1.0 and must never
    // have gone back on the way.
    QCOMPARE(r.seconds, 6.0);
    QVERIFY(r.notes.isEmpty());
    QVERIFY(listener.progressCalls > 0);
    QVERIFY(!listener.wentBack);
    QCOMPARE(listener.lastDone, 1.0);
}

void TestVideoExport::fileIsWhatPlayersExpect()
{
    const QJsonObject probed = probe(m_video);
    const QJsonObject video = stream(probed, "video"), audio = stream(probed, "audio");
    QCOMPARE(video.value("codec_name").toString(), QString("h264"));
    QCOMPARE(video.value("profile").toString(), QString("High"));
    QCOMPARE(video.value("pix_fmt").toString(), QString("yuv420p"));
    QCOMPARE(video.value("width").toInt(), 1920);
    QCOMPARE(video.value("height").toInt(), 1080);
    // ffprobe reports the H.264 level times ten, so 40 is level 4.0.
    QCOMPARE(video.value("level").toInt(), 40);
    QCOMPARE(video.value("color_space").toString(), QString("bt709"));
    QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
    QCOMPARE(audio.value("sample_rate").toString(), QString("48000"));
    QCOMPARE(audio.value("channels").toInt(), 2);
    // Both the container and the video stream must last 6 s to within 50 ms, so the pictures do
    // not stop short of the sound.
    QVERIFY2(std::abs(duration(probed) - 6.0) < 0.05, qPrintable(QString::number(duration(probed))));
    QVERIFY(std::abs(video.value("duration").toString().toDouble() - 6.0) < 0.05);
    QCOMPARE(probed.value("format").toObject().value("tags").toObject().value("title").toString(),
             QString("Summer holidays"));
    // The index first, so a player starts before the file has arrived.
    const QStringList boxes = topBoxes(m_video);
    // indexOf gives -1 for a missing box, so a file without moov, or without mdat, fails here too.
    QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"), qPrintable(boxes.join(' ')));
}

void TestVideoExport::framesShowTheAlbum_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    // The centre of the 1920 × 1080 frame. Each time falls inside one photo's two seconds, and
    // 5.95 s is the video's last frame.
    const QPoint centre(960, 540);
    QTest::newRow("the first frame is the first photo") << 0.0 << centre << kRed;
    QTest::newRow("the red photo during its time") << 1.0 << centre << kRed;
    QTest::newRow("the green photo during its time") << 3.0 << centre << kGreen;
    QTest::newRow("the blue photo during its time") << 5.0 << centre << kBlue;
    QTest::newRow("the last moment is the last photo") << 5.95 << centre << kBlue;
    // Stored lying, shown standing: 300 wide, 600 high around the centre.
    QTest::newRow("the turned photo reaches up") << 3.0 << QPoint(960, 540 - 250) << kGreen;
    // 250 px left of the centre lies beside the standing photo, where the tile shows. 710 mod 100
    // = 10 and 540 mod 100 = 40 are both under 50, which is the magenta quarter.
    QTest::newRow("the turned photo is narrow") << 3.0 << QPoint(960 - 250, 540) << kMagenta;
    // The bitmap's white frame (its key colour) lets the background through.
    QTest::newRow("the key colour is see-through") << 5.0 << QPoint(660, 320) << kYellow;
    // Tiles at their own size from the top-left corner.
    QTest::newRow("a tile at the corner") << 1.0 << QPoint(25, 25) << kMagenta;
    QTest::newRow("beside it") << 1.0 << QPoint(75, 25) << kYellow;
    QTest::newRow("the next tile") << 1.0 << QPoint(125, 125) << kMagenta;
    // 1910 and 1010 are both 10 past a multiple of 100, so magenta, as the tiles repeat from the
    // top-left corner.
    QTest::newRow("near the bottom-right corner") << 5.0 << QPoint(1910, 1010) << kMagenta;
}

void TestVideoExport::framesShowTheAlbum()
{
    QFETCH(double, seconds);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    // The frames are pulled once, on the first row, into m_frames. Later rows look them up by the
    // same literal times, so the keys match exactly. If the first pull fails, m_frames stays empty
    // and the next row tries again.
    if (m_frames.isEmpty()) {
        const QList<double> times = {0.0, 1.0, 3.0, 5.0, 5.95};
        const QList<QImage> frames = framesAt(m_video, times);
        QCOMPARE(frames.size(), times.size());
        for (int i = 0; i < times.size(); ++i)
            m_frames[times[i]] = frames[i];
    }
    const QImage frame = m_frames.value(seconds);
    QCOMPARE(frame.size(), QSize(1920, 1080));
    const QRgb got = frame.pixel(at);
    QVERIFY2(near(got, colour), qPrintable(describe(got)));
}

void TestVideoExport::framesPlacePhotosByTheFitRule_data()
{
    addPhotoFitRows();
}

// Each row's box is the photo box of some frame size; a white photo on
// black in that frame covers exactly the row's rectangle.
void TestVideoExport::framesPlacePhotosByTheFitRule()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, box);
    QFETCH(QRect, placed);
    // A photo of empty size has nothing to place.
    if (photo.isEmpty())
        QSKIP("an empty photo is never painted");

    // Searches for a frame whose photo box is exactly the row's. It first finds a width that
    // yields the box's width with a frame ten times the box's height, then at that width the
    // smallest height that yields both the width and the height. The search stops at twice the box
    // plus 40.
    QSize frame;
    for (int w = box.width(); w < 2 * box.width() + 40 && frame.isEmpty(); ++w) {
        const orv::Rect b = orv::layout::photoBox({w, 10 * box.height()});
        if (b.w != box.width())
            continue;
        for (int h = box.height(); h < 2 * box.height() + 40; ++h)
            if (orv::layout::photoBox({w, h}).h == box.height() && orv::layout::photoBox({w, h}).w == b.w) {
                frame = QSize(w, h);
                break;
            }
    }
    QVERIFY2(!frame.isEmpty(), "no frame has this photo box");
    // The box's position in the frame; the row's rectangle is given relative to it, hence the
    // translation below.
    const orv::Rect at = orv::layout::photoBox({frame.width(), frame.height()});

    VideoFramePainter painter(frame);
    QString error;
    QVERIFY(painter.setBackground(QString(), false, &error));
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QImage painted = painter.paint(white, photo);

    // covered grows into the bounding rectangle of every pixel brighter than mid grey.
    QRect covered;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (qGray(painted.pixel(x, y)) > 128)
                covered |= QRect(x, y, 1, 1);
    QCOMPARE(covered, placed.translated(at.x, at.y));
}

void TestVideoExport::musicFadesOut()
{
    const std::vector<qint16> sound = soundOf(m_video);
    // 6 seconds of samples at 48000 a second, to within 50 ms.
    QVERIFY(std::abs(double(sound.size()) / 48000 - 6.0) < 0.05);
    // The tone's amplitude is 8000: 5657 as RMS.
    const double full = rms(sound, 0.5, 3.5);
    QVERIFY2(full > 5000 && full < 6300, qPrintable(QString::number(full)));
    // Linear over the last two seconds: half way at 5 s, near nothing at the end.
    const double before = rms(sound, 3.5, 3.9) / full, middle = rms(sound, 4.95, 5.05) / full,
                 end = rms(sound, 5.9, 5.99) / full;
    // Each level is a ratio to the full level, so the tone's own loudness drops out. The window
    // from 3.5 to 3.9 s ends before the two-second fade that starts at 4 s.
    QVERIFY2(before > 0.95, qPrintable(QString::number(before)));
    QVERIFY2(middle > 0.4 && middle < 0.6, qPrintable(QString::number(middle)));
    QVERIFY2(end < 0.08, qPrintable(QString::number(end)));
}

void TestVideoExport::crossFadeMixesThePhotos()
{
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    // A one-second fade around each change, which here are at 2 s and 4 s.
    options.crossFadeMs = 1000;
    const QString out = path("fade.mp4");
    const VideoExportResult r = exportTo(out, m_show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    const QJsonObject probed = probe(out);
    QCOMPARE(stream(probed, "video").value("width").toInt(), 1280);
    QVERIFY(std::abs(duration(probed) - 6.0) < 0.05);

    const QPoint centre(640, 360);
    const QList<QImage> frames = framesAt(out, {1.2, 2.0, 2.3, 2.8, 5.9});
    QCOMPARE(frames.size(), 5);
    // Each change is the middle of its fade: 1.5 s to 2.5 s between red and green.
    QVERIFY(near(frames[0].pixel(centre), kRed, 30));
    const QRgb half = frames[1].pixel(centre);
    // Half red (255, 0, 0) and half green (0, 128, 0) average to about (128, 64, 0).
    QVERIFY2(near(half, QColor(128, 64, 0), 30), qPrintable(describe(half)));
    const QRgb later = frames[2].pixel(centre);
    // At 2.3 s the mix has moved on towards green: there is less red and more green than at 2.0 s.
    QVERIFY2(qRed(later) < qRed(half) && qGreen(later) > qGreen(half), qPrintable(describe(later)));
    QVERIFY(near(frames[3].pixel(centre), kGreen, 30));
    QVERIFY(near(frames[4].pixel(centre), kBlue, 30));
}

void TestVideoExport::musicModes_data()
{
    QTest::addColumn<QString>("music");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("seconds");    // of the video
    QTest::addColumn<bool>("sound");        // an audio stream at all
    QTest::addColumn<double>("heardUntil"); // music heard at full level until then
    QTest::addColumn<bool>("noted");        // the result says what changed
    // The 2.5 s tone must restart to fill 6 s. At 3.9 s it is past the first play and still before
    // the fade from 4 s, so full level there shows the restart.
    QTest::newRow("loop: the music starts again")
        << "tone2.5.wav" << int(VideoMusic::Loop) << 6.0 << true << 3.9 << false;
    // The 4.5 s tone sets the video's length, and 2.4 s is just before its two-second fade from
    // 2.5 s.
    QTest::newRow("fit: the show ends with the music")
        << "tone4.5.wav" << int(VideoMusic::FitShow) << 4.5 << true << 2.4 << false;
    // Three photos need at least 3 s, longer than the 2.5 s tone, so 3 s is used and a note is
    // given. The fade then starts at 1.0 s.
    QTest::newRow("fit: never under a second a photo")
        << "tone2.5.wav" << int(VideoMusic::FitShow) << 3.0 << true << 0.9 << true;
    QTest::newRow("no music") << "tone10.wav" << int(VideoMusic::None) << 6.0 << false << 0.0 << false;
    // With no music to fit, the two seconds a photo stay, and a note says so.
    QTest::newRow("fit without music keeps the photos' time")
        << "" << int(VideoMusic::FitShow) << 6.0 << false << 0.0 << true;
}

void TestVideoExport::musicModes()
{
    QFETCH(QString, music);
    QFETCH(int, mode);
    QFETCH(double, seconds);
    QFETCH(bool, sound);
    QFETCH(double, heardUntil);
    QFETCH(bool, noted);
    VideoShow show = m_show;
    // An empty row means no music at all.
    show.music = music.isEmpty() ? QString() : path(music);
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.music = VideoMusic(mode);
    const QString out = path("music.mp4");
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    QCOMPARE(!r.notes.isEmpty(), noted);
    const QJsonObject probed = probe(out);
    QVERIFY2(std::abs(duration(probed) - seconds) < 0.05, qPrintable(QString::number(duration(probed))));
    QCOMPARE(!stream(probed, "audio").isEmpty(), sound);
    if (sound) {
        const std::vector<qint16> s = soundOf(out);
        // The level over the 0.4 s just before heardUntil must be near the tone's full level.
        const double level = rms(s, heardUntil - 0.4, heardUntil);
        QVERIFY2(level > 5000, qPrintable(QString::number(level)));
    }
    // The photos share the video's time evenly, in their order.
    const QPoint centre(640, 360);
    const QColor colours[] = {kRed, kGreen, kBlue};
    // The middle of each third of the video, e.g. 0.75, 2.25 and 3.75 s for a 4.5 s video.
    const QList<QImage> frames = framesAt(out, {seconds / 6, seconds / 2, seconds * 5 / 6});
    QCOMPARE(frames.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QRgb got = frames[i].pixel(centre);
        QVERIFY2(near(got, colours[i]), qPrintable(QString("photo %1: %2").arg(i).arg(describe(got))));
    }
}

void TestVideoExport::phoneVideoStandsUpright()
{
    VideoExportOptions options;
    options.format = VideoFormat::Phone;
    const QString out = path("phone.mp4");
    const VideoExportResult r = exportTo(out, m_show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    const QJsonObject video = stream(probe(out), "video");
    QCOMPARE(video.value("width").toInt(), 1080);
    QCOMPARE(video.value("height").toInt(), 1920);
    // Upright in its pixels, not turned by a player's rotation mark.
    QVERIFY(video.value("side_data_list").toArray().isEmpty());
    const QImage frame = frameAt(out, 1.0);
    QCOMPARE(frame.size(), QSize(1080, 1920));
    QVERIFY(near(frame.pixel(540, 960), kRed));
    // The photo box is 4:3 across the screen's width, in its middle:
    // background above it.
    QVERIFY(near(frame.pixel(25, 25), kMagenta));
    // 525 mod 100 = 25 is the magenta quarter and 575 mod 100 = 75 is yellow: the tile still shows
    // at y 525, above the photo box.
    QVERIFY(near(frame.pixel(525, 525), kMagenta));
    QVERIFY(near(frame.pixel(575, 525), kYellow));
}

void TestVideoExport::playsInChromium()
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/deps installs it)");
    // The page plays the video, then looks at its picture at three moments
    // and says what it saw on the console.
    const QString page = path("play.html");
    // The page's src is relative, so it loads the video that lies beside play.html in the test
    // folder. centre() copies a 16 × 16 block from the middle of the picture into the canvas and
    // returns the middle pixel as r,g,b.
    QVERIFY(Pictures::writeBytes(page, R"(<!doctype html><html><body>
<video id="v" src="Summer holidays.mp4" muted playsinline></video><canvas id="c" width="16" height="16"></canvas>
<script>
const v = document.getElementById('v');
const say = (text) => console.log('ORV ' + text);
v.addEventListener('error', () => say('error ' + (v.error && v.error.code)));
const centre = () => {
  const c = document.getElementById('c').getContext('2d');
  c.drawImage(v, v.videoWidth / 2 - 8, v.videoHeight / 2 - 8, 16, 16, 0, 0, 16, 16);
  return Array.from(c.getImageData(8, 8, 1, 1).data.slice(0, 3)).join(',');
};
// Done when the frame of the new time is on screen, not only decoded.
const seek = (t) => new Promise(done => { v.requestVideoFrameCallback(() => done()); v.currentTime = t; });
async function run() {
  await v.play();
  const start = v.currentTime;
  while (v.currentTime < start + 0.5 && !v.error) await new Promise(r => setTimeout(r, 50));
  say('advancing ' + v.currentTime.toFixed(2) + ' ' + v.duration + ' ' + v.videoWidth + 'x' + v.videoHeight);
  v.pause();
  for (const t of [1, 3, 5]) { await seek(t); say('at ' + t + ' ' + centre()); }
  say('done');
}
run().catch(e => say('failed ' + e));
</script></body></html>
)"));
    // A fresh profile inside the test folder, so no browser state carries over between runs.
    QTemporaryDir profile(path("chromium-XXXXXX"));
    profile.setAutoRemove(false); // removed below, once the helpers are gone
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // Autoplay without a gesture and file access let the page play a local file while headless.
    // Logging goes to stderr, and the merged channels bring it into readAll.
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-breakpad",
                             "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
                             "--enable-logging=stderr", "--v=0", "--user-data-dir=" + profile.path(),
                             QUrl::fromLocalFile(page).toString()});
    QVERIFY(browser.waitForStarted());
    QStringList said;
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    // Reads until the page says done, 90 s pass, or the browser exits. Part of a line waits in
    // pending until its newline arrives.
    while (clock.elapsed() < 90000 && !said.contains("done") && browser.state() == QProcess::Running) {
        browser.waitForReadyRead(200);
        pending += browser.readAll();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            // The log line carries the console text inside double quotes; the text after "ORV " up
            // to the next quote is kept.
            const int at = line.indexOf("\"ORV ");
            if (at >= 0)
                said << QString::fromUtf8(line.mid(at + 5, line.indexOf('"', at + 5) - at - 5));
        }
    }
    // Asked to end, the browser ends its helper processes, too.
    browser.terminate();
    if (!browser.waitForFinished(15000)) {
        browser.kill();
        browser.waitForFinished();
    }
    // Helper processes may hold the profile for a moment, so removal is tried up to 100 times, 100
    // ms apart, for at most 10 s.
    for (int i = 0; i < 100 && !QDir(profile.path()).removeRecursively(); ++i)
        QThread::msleep(100);
    // Checked before first(), so said is never empty when it is read below.
    QVERIFY2(said.contains("done"), qPrintable(said.join(" | ")));
    // The first report shows that playback advanced by half a second and that the browser saw a
    // 6-second 1920 × 1080 video.
    QVERIFY2(said.first().startsWith("advancing ") && said.first().endsWith(" 6 1920x1080"), qPrintable(said.first()));
    // The pixel the page reported for time t, or black when the line is missing or malformed,
    // which then fails near().
    auto colourAt = [&](const QString& t) {
        for (const QString& s : said)
            if (s.startsWith("at " + t + " ")) {
                const QStringList c = s.section(' ', 2).split(',');
                return c.size() == 3 ? qRgb(c[0].toInt(), c[1].toInt(), c[2].toInt()) : QRgb(0);
            }
        return QRgb(0);
    };
    QVERIFY2(near(colourAt("1"), kRed), qPrintable(said.join(" | ")));
    QVERIFY2(near(colourAt("3"), kGreen), qPrintable(said.join(" | ")));
    QVERIFY2(near(colourAt("5"), kBlue), qPrintable(said.join(" | ")));
}

void TestVideoExport::framesLieOnAGrid_data()
{
    QTest::addColumn<QString>("music");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fadeMs");
    QTest::addColumn<int>("rate"); // 0: the default
    const int fit = int(VideoMusic::FitShow), loop = int(VideoMusic::Loop);
    // 9.03 s over three photos: 3.01 s each, no whole number of frames.
    QTest::newRow("fitted to 9.03 s of music") << "tone9.03.wav" << fit << 0 << 0;
    // With a 250 ms fade, the mix runs 125 ms either side of each change.
    QTest::newRow("a quarter-second fade") << "tone10.wav" << loop << 250 << 0;
    QTest::newRow("fitted, with a quarter-second fade") << "tone9.03.wav" << fit << 250 << 0;
    QTest::newRow("constant 25 fps, fitted, with a quarter-second fade") << "tone9.03.wav" << fit << 250 << 25;
}

// Every frame time is a whole number of frames, so a player or an editor
// reading the file takes the rate it was made at, and a plain re-encode
// keeps each photo where it was and the pictures as long as the sound.
void TestVideoExport::framesLieOnAGrid()
{
    QFETCH(QString, music);
    QFETCH(int, mode);
    QFETCH(int, fadeMs);
    QFETCH(int, rate);
    VideoShow show = m_show;
    show.music = path(music);
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.music = VideoMusic(mode);
    options.crossFadeMs = fadeMs;
    options.frameRate = rate;
    const QString out = path("grid.mp4"), again = path("grid-again.mp4");
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    // The grid is 30 a second unless the row sets a rate.
    const int grid = rate > 0 ? rate : 30;
    const double frame = 1.0 / grid;

    // Pictures shrunk to 32 × 18 are enough to tell the three colours apart at the centre.
    const QList<TimedFrame> frames = everyFrame(out, {32, 18});
    QVERIFY(!frames.isEmpty());
    double last = -1;
    for (const TimedFrame& f : frames) {
        const double n = f.seconds * grid;
        // The time × rate must be within 1% of a whole number; for example, 3.0333 s × 30 = 91.0.
        QVERIFY2(std::abs(n - std::round(n)) < 0.01, qPrintable(QString("a frame at %1 s").arg(f.seconds, 0, 'f', 6)));
        // Times strictly rise, so no two frames share a time.
        QVERIFY(f.seconds > last);
        last = f.seconds;
    }
    const double seconds = duration(probe(out));
    const QList<QColor> colours = {kRed, kGreen, kBlue};
    const QList<double> starts = startsOf(frames, colours);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(starts[i] - i * seconds / 3) <= frame + 1e-3, qPrintable(join(starts)));

    QFile::remove(again);
    int status = -1;
    // ffmpeg's own choices of rate and timing; only its slowest part, the
    // picture encoder's search, made quick.
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", out, "-preset", "ultrafast", again}, &status);
    QCOMPARE(status, 0);
    // After the re-encode, each photo must still start within one frame of where it started
    // before.
    const QList<double> moved = startsOf(everyFrame(again, {32, 18}), colours);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(moved[i] - starts[i]) <= frame + 1e-3,
                 qPrintable(QString("%1 became %2").arg(join(starts), join(moved))));
    const QJsonObject probed = probe(again);
    const double pictures = stream(probed, "video").value("duration").toString().toDouble(),
                 sound = stream(probed, "audio").value("duration").toString().toDouble();
    // The re-encode's pictures and sound must agree within one frame plus 30 ms.
    QVERIFY2(std::abs(pictures - sound) < frame + 0.03,
             qPrintable(QString("%1 s of pictures, %2 s of sound").arg(pictures).arg(sound)));
}

void TestVideoExport::constantFrameRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("fadeMs");
    QTest::addColumn<bool>("moving");
    QTest::newRow("25, cuts") << 25 << 0 << false;
    QTest::newRow("50, cross-fades") << 50 << 500 << false;
    QTest::newRow("60, moving") << 60 << 0 << true;
}

void TestVideoExport::constantFrameRate()
{
    QFETCH(int, rate);
    QFETCH(int, fadeMs);
    QFETCH(bool, moving);
    VideoShow show = m_show;
    // One second a photo gives three seconds, so 3 × rate frames, e.g. 180 at 60.
    show.delayMs = 1000;
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.frameRate = rate;
    options.crossFadeMs = fadeMs;
    options.motion = moving ? VideoMotion::Zoom : VideoMotion::None;
    const QString out = path("constant.mp4");
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    const QJsonObject probed = probe(out);
    const QJsonObject video = stream(probed, "video");
    const QString expected = QStringLiteral("%1/1").arg(rate);
    // r_frame_rate and avg_frame_rate both exactly rate/1 shows a constant rate.
    QCOMPARE(video.value("r_frame_rate").toString(), expected);
    QCOMPARE(video.value("avg_frame_rate").toString(), expected);
    QCOMPARE(video.value("nb_frames").toString().toInt(), 3 * rate);
    QVERIFY(std::abs(duration(probed) - 3.0) < 0.05);
    const QList<TimedFrame> frames = everyFrame(out, {32, 18});
    QCOMPARE(frames.size(), 3 * rate);
    for (int i = 0; i < frames.size(); ++i)
        QVERIFY2(std::abs(frames[i].seconds - double(i) / rate) < 1e-3, qPrintable(QString::number(frames[i].seconds)));
    // The middle of each one-second photo.
    const QList<QImage> pictures = framesAt(out, {0.25, 1.5, 2.75});
    QCOMPARE(pictures.size(), 3);
    QVERIFY(near(pictures[0].pixel(640, 360), kRed));
    QVERIFY(near(pictures[1].pixel(640, 360), kGreen));
    QVERIFY(near(pictures[2].pixel(640, 360), kBlue));
}

void TestVideoExport::movementStaysInsideThePhoto_data()
{
    QTest::addColumn<int>("fadeMs");
    QTest::addColumn<int>("rate");
    QTest::newRow("cuts") << 0 << 0;
    QTest::newRow("cross-fades") << 1000 << 0;
    QTest::newRow("constant 25 fps, cross-fades") << 500 << 25;
}

// Two striped photos, a wide and a 4:3 one, over the magenta and yellow
// tiles: the stripes move, and no frame lets the tiles through where a
// photo is shown, in a fade neither.
void TestVideoExport::movementStaysInsideThePhoto()
{
    QFETCH(int, fadeMs);
    QFETCH(int, rate);
    // A 3:2 photo and a 4:3 photo, so each fits the box in its own way.
    const QSize sizes[2] = {{1200, 800}, {1200, 900}};
    QStringList photos;
    for (int i = 0; i < 2; ++i) {
        const QString file = path(QStringLiteral("stripes%1.png").arg(i));
        // The stripe files are built once and reused by later rows.
        if (!QFile::exists(file)) {
            QImage stripes(sizes[i], QImage::Format_RGB32);
            QPainter p(&stripes);
            // Stripes 30 px wide alternate between two colours with no red, while both tile
            // colours have full red, so red of 100 or more in a photo's place means the tiles
            // show. The first photo's stripes stand upright; the second's lie across.
            for (int x = 0; x < sizes[i].width(); x += 30)
                p.fillRect(i ? QRect(0, x, sizes[i].width(), 30) : QRect(x, 0, 30, sizes[i].height()),
                           (x / 30) % 2 ? QColor(0, 200, 0) : QColor(0, 0, 200));
            p.end();
            QVERIFY(stripes.save(file, "PNG"));
        }
        photos << file;
    }
    VideoShow show = m_show;
    show.photos = photos;
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.motion = VideoMotion::Zoom;
    options.crossFadeMs = fadeMs;
    options.frameRate = rate;
    const QString out = path("moving.mp4");
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));

    // A quarter of 1280 x 720; each photo's place a little inside its
    // edges, where scaling down blends it with the tiles.
    const int scale = 4;
    const QList<TimedFrame> frames = everyFrame(out, {1280 / scale, 720 / scale});
    // Two photos at 2 s each, with every frame different: 4 × 30 = 120, or 100 at 25.
    QCOMPARE(frames.size(), 4 * (rate > 0 ? rate : 30)); // every frame, moving
    QRect places[2];
    const orv::Rect box = orv::layout::photoBox({1280, 720});
    for (int i = 0; i < 2; ++i) {
        const orv::Rect fit = orv::layout::fitPhoto({sizes[i].width(), sizes[i].height()}, {box.w, box.h});
        // Scaled down by four, then moved in by 2 small pixels (8 full ones) from each edge.
        places[i] = QRect((box.x + fit.x) / scale, (box.y + fit.y) / scale, fit.w / scale, fit.h / scale)
                        .adjusted(2, 2, -2, -2);
    }
    // The change is at 2 s, and a fade spans half its length on either side: 1000 ms gives 1.5 to
    // 2.5 s. eps absorbs rounding in the reported frame times.
    const double half = fadeMs / 2000.0, eps = 1e-3;
    QList<QImage> firstAndLast[2];
    for (const TimedFrame& f : frames) {
        const bool first = f.seconds < 2.0 + half - eps;
        const bool second = f.seconds > 2.0 - half - eps;
        // In a fade both photos are partly visible, so the tiles must stay hidden only where their
        // two places overlap.
        QRect covered = first && second ? places[0] & places[1] : places[first ? 0 : 1];
        for (int y = covered.top(); y <= covered.bottom(); ++y)
            for (int x = covered.left(); x <= covered.right(); ++x)
                if (qRed(f.image.pixel(x, y)) >= 100) // built only then: this runs for every pixel
                    QFAIL(qPrintable(QString("the tiles at (%1, %2) at %3 s: %4")
                                         .arg(x * scale)
                                         .arg(y * scale)
                                         .arg(f.seconds)
                                         .arg(describe(f.image.pixel(x, y)))));
        // Outside a fade, the first frame and the latest frame of each photo are kept.
        if (first != second) {
            QList<QImage>& ends = firstAndLast[first ? 0 : 1];
            if (ends.size() < 2)
                ends << f.image;
            else
                ends[1] = f.image;
        }
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(firstAndLast[i].size(), 2);
        double diff = 0;
        const QRect& p = places[i];
        for (int y = p.top(); y <= p.bottom(); ++y)
            for (int x = p.left(); x <= p.right(); ++x)
                diff += std::abs(qGreen(firstAndLast[i][0].pixel(x, y)) - qGreen(firstAndLast[i][1].pixel(x, y)));
        diff /= double(p.width()) * p.height();
        // A mean green change above 20 between a photo's first and last frame, over its place,
        // shows that the stripes moved.
        QVERIFY2(diff > 20, qPrintable(QString("photo %1 changed by %2 on average").arg(i).arg(diff)));
    }
}

void TestVideoExport::zoomAndPanStayInsideThePhoto_data()
{
    QTest::addColumn<QPointF>("interest");
    QTest::addColumn<bool>("zoomIn");
    QTest::newRow("in, to the centre") << QPointF(0.5, 0.5) << true;
    QTest::newRow("out, from the centre") << QPointF(0.5, 0.5) << false;
    QTest::newRow("in, to the top-left corner") << QPointF(0, 0) << true;
    QTest::newRow("out, from the bottom-right corner") << QPointF(1, 1) << false;
    QTest::newRow("in, to a point beyond the photo") << QPointF(1.5, -0.2) << true;
}

void TestVideoExport::zoomAndPanStayInsideThePhoto()
{
    QFETCH(QPointF, interest);
    QFETCH(bool, zoomIn);
    const QSizeF photo(1200, 800);
    const VideoZoomPan zoom(photo, interest, zoomIn);
    const QRectF whole(QPointF(0, 0), photo);
    // At full zoom the shown width is the photo's width divided by kZoom.
    const double closest = photo.width() / VideoZoomPan::kZoom;
    // The whole photo is shown at the start of a zoom in and at the end of a zoom out.
    QCOMPARE(zoom.shown(zoomIn ? 0 : 1), whole);
    QCOMPARE(zoom.shown(zoomIn ? 1 : 0).width(), closest);
    QRectF before = zoom.shown(0);
    for (int step = 1; step <= 100; ++step) {
        const QRectF r = zoom.shown(step / 100.0);
        const QString at =
            QStringLiteral("at %1: %2,%3 %4x%5").arg(step).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        // The shown rectangle stays inside the photo, with 1e-9 slack for rounding, even for a
        // point of interest outside it.
        QVERIFY2(r.left() >= -1e-9 && r.top() >= -1e-9 && r.right() <= photo.width() + 1e-9
                     && r.bottom() <= photo.height() + 1e-9,
                 qPrintable(at));
        // The 1200 × 800 photo's 3:2 shape is kept at every step.
        QVERIFY2(std::abs(r.width() / r.height() - 1.5) < 1e-9, qPrintable(at));
        // The rectangle is strictly narrower at each step in, and strictly wider at each step out.
        QVERIFY2(zoomIn ? r.width() < before.width() : r.width() > before.width(), qPrintable(at));
        // Smooth: no jump of more than a small part of the photo a step.
        QVERIFY2(QLineF(r.center(), before.center()).length() < photo.width() / 200, qPrintable(at));
        before = r;
    }
}

void TestVideoExport::interestFollowsTheDetail()
{
    QImage flat(400, 300, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    // A picture without detail anywhere gives its centre.
    QCOMPARE(VideoZoomPan::interestOf(flat), QPointF(0.5, 0.5));
    // Sky above, a detailed subject at the bottom left.
    QImage subject = flat;
    QPainter p(&subject);
    // 4 px squares every 8 px over x 0 to 119 and y 200 to 299: detail only in the lower left.
    for (int y = 200; y < 300; y += 8)
        for (int x = 0; x < 120; x += 8)
            p.fillRect(x, y, 4, 4, ((x + y) / 8) % 3 ? Qt::black : Qt::white);
    p.end();
    const QPointF at = VideoZoomPan::interestOf(subject);
    QVERIFY2(at.x() < 0.4 && at.y() > 0.6, qPrintable(QString("%1, %2").arg(at.x()).arg(at.y())));
    // Half way to the centre: a wrong guess costs little.
    QVERIFY2(at.x() > 0.2 && at.y() < 0.8, qPrintable(QString("%1, %2").arg(at.x()).arg(at.y())));
}

void TestVideoExport::failuresLeaveNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message"); // %1: the failing file or folder
    // Rows without a message expect no failure text at all.
    const int failed = int(VideoExportResult::Outcome::Failed), cancelled = int(VideoExportResult::Outcome::Cancelled);
    QTest::newRow("a photo that is no picture") << "bad photo" << failed << "The photo \"%1\" cannot be shown:";
    QTest::newRow("a photo that is gone")
        << "missing photo" << failed << "The photo \"%1\" cannot be shown: the file does not exist.";
    QTest::newRow("a JPEG that asks for gigabytes") << "hostile photo" << failed << "The photo \"%1\" cannot be shown:";
    QTest::newRow("a background that is no picture")
        << "bad background" << failed << "The background picture \"%1\" cannot be shown:";
    QTest::newRow("music that is no sound") << "bad music" << failed << "The music \"%1\" cannot be played:";
    QTest::newRow("no photos") << "no photos" << failed << "The project has no photos.";
    QTest::newRow("a folder that does not exist")
        << "missing folder" << failed << "The video cannot be written to \"%1\": No such file or directory.";
    QTest::newRow("a file where the folder should be")
        << "file as folder" << failed << "The video cannot be written to \"%1\": Not a directory.";
    QTest::newRow("a folder without write permission")
        << "read-only folder" << failed << "The video cannot be written to \"%1\": Permission denied.";
    QTest::newRow("a file size limit") << "size limit" << failed
                                       << "The video cannot be written to \"%1\": File too large.";
    QTest::newRow("a full disk") << "full disk" << failed << "There is no room on the disk for the video in \"%1\".";
    QTest::newRow("Cancel while the photos are checked") << "cancel at once" << cancelled << "";
    QTest::newRow("Cancel while the frames are written") << "cancel later" << cancelled << "";
}

void TestVideoExport::failuresLeaveNoFile()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    // Each row gets a folder of its own, so the entries check sees only this row's files.
    QTemporaryDir dir(path("fail-XXXXXX"));
    QString folder = dir.path();
    std::unique_ptr<SmallDisk> disk;
    if (kind == "full disk") {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        folder = dir.filePath("small");
        QVERIFY(QDir().mkpath(folder));
        disk = std::make_unique<SmallDisk>(folder);
        QVERIFY2(disk->mounted(), "tmpfs could not be mounted");
    }
    if (kind == "read-only folder") {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // With 0555 the folder can be listed but not written to, except by root, which is skipped
        // above.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    }
    // An older video of the same name, which must come through untouched.
    const QByteArray older("an older video of the same name");
    // Folder rows may move out below; the older file always stays at folder/Summer.mp4.
    QString out = folder + "/Summer.mp4";
    QVERIFY(Pictures::writeBytes(out, older));

    VideoShow show = m_show;
    QString named = out; // what the message names
    Listener listener;
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == "bad photo" || kind == "missing photo" || kind == "hostile photo") {
        // gone.jpg is never created, and huge.jpg is written just below.
        named = kind == "bad photo" ? path("bad.jpg") : kind == "missing photo" ? path("gone.jpg") : path("huge.jpg");
        if (kind == "hostile photo")
            QVERIFY(Pictures::writeBytes(named, hostile::progressiveJpeg(30000, 30000, 1)));
        // Placed between the red and the green photo.
        show.photos.insert(1, named);
    } else if (kind == "bad background") {
        show.background = named = path("bad.jpg");
    } else if (kind == "bad music") {
        show.music = named = path("words.wav");
    } else if (kind == "no photos") {
        show.photos.clear();
    } else if (kind == "missing folder") {
        // The video is asked for inside a folder that does not exist, and the message names that
        // folder.
        named = folder + "/not here";
        out = named + "/Summer.mp4";
    } else if (kind == "file as folder") {
        // The older file is asked to serve as a folder.
        named = out;
        out = out + "/Summer.mp4";
    } else if (kind == "read-only folder" || kind == "full disk") {
        named = folder;
    } else if (kind == "size limit") {
        named = folder;
        limit = std::make_unique<FileSizeLimit>(100 * 1024);
    } else if (kind == "cancel at once") {
        // Cancels at the first ask.
        listener.cancel = [](int) { return true; };
    }
    VideoExportOptions options;
    if (kind == "cancel later") {
        // Once the first frames are out, in the middle of a cross-fade show.
        options.crossFadeMs = 1000;
        // Cancels once any progress above 0 has been reported.
        listener.cancel = [&listener](int) { return listener.lastDone > 0; };
    }
    // Only the full disk row uses 1080p; the others use 720p.
    options.format = kind == "full disk" ? VideoFormat::FullHd : VideoFormat::Hd;
    const VideoExportResult r = exportTo(out, show, options, &listener);
    // The limit ends right after the export, before the checks read any files.
    limit.reset();

    QCOMPARE(int(r.outcome), outcome);
    if (message.isEmpty()) {
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join('\n')));
    } else {
        QCOMPARE(r.failures.size(), 1);
        // Rows with %1 name the file or folder set above; "no photos" names none.
        const QString expected = message.contains("%1") ? message.arg(named) : message;
        QVERIFY2(r.failures.first().startsWith(expected), qPrintable(r.failures.first() + "\nnot: " + expected));
    }
    // A failed or cancelled export reports no output path.
    QVERIFY(r.outputPath.isEmpty());
    // Nothing new beside the older file, and that one as it was.
    QCOMPARE(entries(folder), QStringList{"Summer.mp4"});
    QCOMPARE(readAll(folder + "/Summer.mp4"), older);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

void TestVideoExport::replacesAnOlderFileWhenComplete()
{
    QTemporaryDir dir(path("replace-XXXXXX"));
    const QString out = dir.filePath("Summer.mp4");
    QVERIFY(Pictures::writeBytes(out, "an older video of the same name"));
    // Kept from others on purpose: the new video is just as private.
    QVERIFY(::chmod(QFile::encodeName(out).constData(), 0640) == 0);
    // The older file's inode, owner and group, kept for comparison.
    struct stat older { };
    QVERIFY(::stat(QFile::encodeName(out).constData(), &older) == 0);
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    const VideoExportResult r = exportTo(out, m_show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    QCOMPARE(entries(dir.path()), QStringList{"Summer.mp4"});
    QVERIFY(std::abs(duration(probe(out)) - 6.0) < 0.05);
    struct stat st { };
    QVERIFY(::stat(QFile::encodeName(out).constData(), &st) == 0);
    QVERIFY(st.st_ino != older.st_ino); // a new file, put in place
    // The older mode 0640 carries over to the new file, and so do its owner and group.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(st.st_uid, older.st_uid);
    QCOMPARE(st.st_gid, older.st_gid);

    // A new file is made as files are made here.
    const QString fresh = dir.filePath("Autumn.mp4");
    QVERIFY(exportTo(fresh, m_show, options).outcome == VideoExportResult::Outcome::Written);
    QVERIFY(::stat(QFile::encodeName(fresh).constData(), &st) == 0);
    // The umask can only be read by setting it, so it is set back at once. With 022, a new file
    // gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
}

void TestVideoExport::refusesToReplaceAnInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what"); // as the message names it
    QTest::newRow("the project file") << "project"
                                      << "the project file";
    QTest::newRow("a photo, through a symbolic link") << "photo"
                                                      << "the photo";
    QTest::newRow("the music, through a hard link") << "music"
                                                    << "the music";
    QTest::newRow("the background, by another spelling") << "background"
                                                         << "the background picture";
}

// The export never takes the place of a file the show is made of: it
// refuses before anything is written, and the file stays as it was.
void TestVideoExport::refusesToReplaceAnInput()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QTemporaryDir dir(path("inputs-XXXXXX"));
    const QString project = dir.filePath("Show.orv"), photo = dir.filePath("red.jpg"), music = dir.filePath("tone.wav"),
                  background = dir.filePath("tile.png");
    // Just enough project text to compare before and after.
    QVERIFY(Pictures::writeBytes(project, "[Paths]\r\n"));
    QVERIFY(QFile::copy(path("red.jpg"), photo));
    QVERIFY(QFile::copy(path("tone2.5.wav"), music));
    QVERIFY(QFile::copy(path("tile.png"), background));
    VideoShow show = m_show;
    show.projectFile = project;
    show.photos = {path("green.jpg"), photo};
    show.music = music;
    show.background = background;

    QString out = dir.filePath("Show.mp4"), victim;
    if (kind == "project") {
        // The video's path is the project itself.
        out = victim = project;
    } else if (kind == "photo") {
        victim = photo;
        // Show.mp4 is made a symbolic link pointing at the photo.
        QVERIFY(QFile::link(photo, out));
    } else if (kind == "music") {
        victim = music;
        // A hard link: Show.mp4 and the music are one file under two names.
        QVERIFY(::link(QFile::encodeName(music).constData(), QFile::encodeName(out).constData()) == 0);
    } else {
        victim = background;
        // /./ spells the background's path in another way.
        out = dir.path() + "/./tile.png";
    }
    // The victim's contents and the folder listing before the export, to show that nothing was
    // written.
    const QByteArray before = readAll(victim);
    const QStringList files = entries(dir.path());
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    const VideoExportResult r = exportTo(out, show, options);
    QCOMPARE(int(r.outcome), int(VideoExportResult::Outcome::Failed));
    QCOMPARE(r.failures.size(), 1);
    const QString says = QString("it would replace %1 \"%2\"").arg(what, victim);
    QVERIFY2(r.failures.first().contains(says), qPrintable(r.failures.first()));
    QCOMPARE(readAll(victim), before);
    QCOMPARE(entries(dir.path()), files);
}

void TestVideoExport::skipsUnreadablePhotosWhenAsked()
{
    VideoShow show = m_show;
    // Two of the four photos cannot be read. The notes come in photo order, and the 2 photos left
    // at 2 s each make 4 s.
    show.photos = {path("red.jpg"), path("bad.jpg"), path("gone.jpg"), path("blue.bmp")};
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.skipUnreadable = true;
    const QString out = path("skipped.mp4");
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    QCOMPARE(r.notes.size(), 2);
    QVERIFY(r.notes[0].startsWith(QString("The photo \"%1\" is left out:").arg(path("bad.jpg"))));
    QVERIFY(
        r.notes[1].startsWith(QString("The photo \"%1\" is left out: the file does not exist.").arg(path("gone.jpg"))));
    QCOMPARE(r.seconds, 4.0);
    const QList<QImage> frames = framesAt(out, {1.0, 3.0});
    QCOMPARE(frames.size(), 2);
    // The two photos left, red and then blue.
    QVERIFY(near(frames[0].pixel(640, 360), kRed));
    QVERIFY(near(frames[1].pixel(640, 360), kBlue));
}

void TestVideoExport::exportsTheProjectAsItWasAtTheStart()
{
    // The window hands over its project, and the user goes on editing it.
    VideoShow project = m_show;
    Listener listener;
    // Each progress report rewrites the caller's show to one blue photo at 500 ms without tiles.
    // The video must still hold the three photos (6 s), with red at 1 s and the tile at the
    // corner.
    listener.onProgress = [&] {
        project.photos = {path("blue.bmp")};
        project.delayMs = 500;
        project.tiled = false;
    };
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    const QString out = path("snapshot.mp4");
    const VideoExportResult r = exportTo(out, project, options, &listener);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));
    QCOMPARE(project.photos.size(), 1); // it did change meanwhile
    QCOMPARE(r.seconds, 6.0);
    const QImage frame = frameAt(out, 1.0);
    QVERIFY(near(frame.pixel(640, 360), kRed));
    QVERIFY(near(frame.pixel(25, 25), kMagenta));
}

// A project file as the maker saves it (CR LF; each photo followed by ",";
// names ImageList cannot carry also in [PhotoList]).
QString TestVideoExport::writeProject(const QString& name, const QStringList& photos, const QString& music)
{
    // The photos go on one ImageList line, each followed by a comma, then the music, the tiled
    // tile background and 2000 ms a photo.
    QByteArray text = "[Paths]\r\nImageList=";
    for (const QString& p : photos)
        text += QFile::encodeName(p) + ",";
    text += "\r\nWavFile=" + QFile::encodeName(music) + "\r\nBgImageFile=" + QFile::encodeName(path("tile.png"))
            + "\r\n\r\n[Settings]\r\nBgImgIsTiled=1\r\nPicDelay=2000\r\n\r\n";
    // A name with a comma cannot be carried by the comma-separated ImageList, so a [PhotoList]
    // section repeats every photo, percent-encoded, together with the count.
    if (std::any_of(photos.begin(), photos.end(), [](const QString& p) { return p.contains(','); })) {
        text += "[PhotoList]\r\nCount=" + QByteArray::number(photos.size()) + "\r\n";
        for (int i = 0; i < photos.size(); ++i)
            text += "Photo" + QByteArray::number(i) + "=" + QFile::encodeName(photos[i]).toPercentEncoding() + "\r\n";
        text += "\r\n";
    }
    const QString file = path(name);
    // Returns an empty path when writing fails, so any later use of it fails too.
    return Pictures::writeBytes(file, text) ? file : QString();
}

// From a shell without a display, as a script runs it.
static QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the command line away from any desktop session the tests run inside.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "");
    return env;
}

// The window and the command line both export videoShowOf(the snapshot):
// every part of the project reaches the video, named after the project.
void TestVideoExport::showIsTheProjectsSnapshot()
{
    ProjectSnapshot snapshot;
    snapshot.projectFile = "/albums/Summer 2026.v2.orv";
    // A repeated photo must stay repeated, in its place.
    snapshot.photos = {"/p/a.heic", "/p/b.jpg", "/p/a.heic"};
    snapshot.background = "/bg/tiles.png";
    snapshot.backgroundTiled = true;
    snapshot.music = "/m/song.mp3";
    snapshot.delay = 4500;
    const VideoShow show = videoShowOf(snapshot);
    QCOMPARE(show.photos, snapshot.photos);
    QCOMPARE(show.background, snapshot.background);
    QVERIFY(show.tiled);
    QCOMPARE(show.music, snapshot.music);
    QCOMPARE(show.delayMs, 4500);
    // The title drops only the final suffix and keeps the dots inside the name.
    QCOMPARE(show.title, QString("Summer 2026.v2"));
}

void TestVideoExport::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // %P: a project of the three photos, %D: the test folder
    // In these rows, 0 means written, 1 means the export failed, and 2 means the arguments were
    // wrong.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("video"); // expected to be written (empty: none)
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("says"); // on the error stream (or, with --help/--version, the output)
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "" << QSize() << 0.0
                            << "orvbuild --export-video PROJECT.orv [OUT.mp4] [--format 1080p|720p|4k|phone|square]";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "" << QSize() << 0.0 << "orvbuild 1.0.1.1";
    QTest::newRow("export beside the project") << QStringList{"--export-video", "%P"} << 0 << "%D/Holiday.mp4"
                                               << QSize(1920, 1080) << 6.0 << "Exporting: 100%";
    // The 4.5 s tone fits the show to 4.5 s.
    QTest::newRow("phone, fitted to the music, with fades")
        << QStringList{"--export-video", "%P",  "%D/cli/phone.mp4", "--format", "phone",
                       "--music",        "fit", "--fade",           "0.5"}
        << 0 << "%D/cli/phone.mp4" << QSize(1080, 1920) << 4.5 << "Wrote %D/cli/phone.mp4 (4.5 s).";
    QTest::newRow("a photo whose name holds a comma")
        << QStringList{"--export-video", "%C", "%D/cli/comma.mp4", "--format", "720p", "--music", "none"} << 0
        << "%D/cli/comma.mp4" << QSize(1280, 720) << 6.0 << "Wrote";
    QTest::newRow("a photo that cannot be decoded") << QStringList{"--export-video", "%B", "%D/cli/bad.mp4"} << 1 << ""
                                                    << QSize() << 0.0 << "The photo \"%D/bad.jpg\" cannot be shown:";
    // Two photos are left at 2 s each: 4 s.
    QTest::newRow("... left out when asked")
        << QStringList{"--export-video", "%B", "%D/cli/skipped.mp4", "--format", "720p", "--skip-unreadable"} << 0
        << "%D/cli/skipped.mp4" << QSize(1280, 720) << 4.0 << "The photo \"%D/bad.jpg\" is left out:";
    QTest::newRow("a project that is not there")
        << QStringList{"--export-video", "%D/none.orv"} << 1 << "" << QSize() << 0.0
        << "The project \"%D/none.orv\" cannot be read: the file does not exist.";
    QTest::newRow("a folder that is not there")
        << QStringList{"--export-video", "%P", "%D/not/there.mp4"} << 1 << "" << QSize() << 0.0
        << "The video cannot be written to \"%D/not\": No such file or directory.";
    // Asked to write over its own project, it refuses with status 1.
    QTest::newRow("the project as its own video")
        << QStringList{"--export-video", "%P", "%P"} << 1 << "" << QSize() << 0.0
        << "The video cannot be written as \"%D/Holiday.orv\": it would replace the project file";
    QTest::newRow("an unknown format") << QStringList{"--export-video", "%P", "--format", "8k"} << 2 << "" << QSize()
                                       << 0.0 << "--format must be 1080p, 720p, 4k, phone or square.";
    QTest::newRow("moving, at a constant 25 frames a second")
        << QStringList{"--export-video", "%P", "%D/cli/moving.mp4", "--format", "720p", "--motion", "zoom",
                       "--frame-rate",   "25", "--music",           "none"}
        << 0 << "%D/cli/moving.mp4" << QSize(1280, 720) << 6.0 << "Wrote";
    QTest::newRow("an unknown frame rate") << QStringList{"--export-video", "%P", "--frame-rate", "24"} << 2 << ""
                                           << QSize() << 0.0 << "--frame-rate must be 25, 30, 50 or 60.";
    QTest::newRow("an unknown movement") << QStringList{"--export-video", "%P", "--motion", "pan"} << 2 << "" << QSize()
                                         << 0.0 << "--motion must be none or zoom.";
    QTest::newRow("a fade out of range") << QStringList{"--export-video", "%P", "--fade", "-1"} << 2 << "" << QSize()
                                         << 0.0 << "--fade takes seconds from 0 to 10.";
    QTest::newRow("an unknown option") << QStringList{"--export-video", "%P", "--colour"} << 2 << "" << QSize() << 0.0
                                       << "Unknown option 'colour'.";
    QTest::newRow("both commands at once") << QStringList{"--compile", "--export-video", "%P"} << 2 << "" << QSize()
                                           << 0.0 << "Give either --compile or --export-video.";
    QTest::newRow("--compile without a project")
        << QStringList{"--compile"} << 2 << "" << QSize() << 0.0 << "--compile takes one project file.";
}

void TestVideoExport::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, video);
    QFETCH(QSize, size);
    QFETCH(double, seconds);
    QFETCH(QString, says);
    const QString d = m_dir.path();
    QVERIFY(QDir().mkpath(path("cli")));
    const QStringList threePhotos = {path("red.jpg"), path("green.jpg"), path("blue.bmp")};
    QString comma = path("red, and more.jpg");
    // A copy of red.jpg with a comma in its name, made once and kept for later rows.
    QVERIFY(QFile::exists(comma) || QFile::copy(path("red.jpg"), comma));
    const QString project = writeProject("Holiday.orv", threePhotos, path("tone4.5.wav"));
    const QString commaProject = writeProject("Comma.orv", {comma, path("green.jpg"), path("blue.bmp")}, "");
    const QString badProject =
        writeProject("Bad.orv", {path("red.jpg"), path("bad.jpg"), path("blue.bmp")}, path("tone10.wav"));
    // Placeholders become full paths. The project paths already hold the folder, so %D, replaced
    // last, only changes the arguments that use it.
    for (QString& a : args)
        a.replace("%P", project).replace("%C", commaProject).replace("%B", badProject).replace("%D", d);
    video.replace("%D", d);
    says.replace("%D", d);
    // The expected video is removed first, so a file from an earlier run cannot pass for this one.
    if (!video.isEmpty())
        QFile::remove(video);

    QProcess cli;
    cli.setProcessEnvironment(noDisplay());
    cli.start(ORV_CLI, args);
    QVERIFY(cli.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == status, qPrintable(QString("status %1\n%2").arg(cli.exitCode()).arg(err)));
    QVERIFY2((out + err).contains(says), qPrintable(out + err));
    // Whatever the row did, the project file still begins as a project.
    QVERIFY(readAll(project).startsWith("[Paths]")); // never the video's place
    if (video.isEmpty()) {
        QVERIFY2(!err.contains("Wrote"), qPrintable(err));
        // After a failure, no .mp4 named on the command line exists.
        for (const QString& a : args)
            QVERIFY2(!a.endsWith(".mp4") || !QFileInfo::exists(a), qPrintable(a));
        QVERIFY(out.trimmed().isEmpty() || args.contains("--help") || args.contains("--version"));
        return;
    }
    // On success, standard output is the video's path followed by a newline, and nothing more.
    QCOMPARE(out, video + "\n");
    const QJsonObject probed = probe(video);
    const QJsonObject v = stream(probed, "video");
    QCOMPARE(QSize(v.value("width").toInt(), v.value("height").toInt()), size);
    const qsizetype rate = args.indexOf("--frame-rate");
    if (rate >= 0)
        QCOMPARE(v.value("avg_frame_rate").toString(), args[rate + 1] + "/1");
    QVERIFY2(std::abs(duration(probed) - seconds) < 0.05, qPrintable(QString::number(duration(probed))));
    // The title is the project's name without its suffix, e.g. Holiday.
    QCOMPARE(probed.value("format").toObject().value("tags").toObject().value("title").toString(),
             QFileInfo(args[1]).completeBaseName());
}

void TestVideoExport::commandLineCancelsOnCtrlC()
{
    const QString project =
        writeProject("Long.orv", {path("red.jpg"), path("green.jpg"), path("blue.bmp")}, path("tone10.wav"));
    const QString video = path("Long.mp4");
    QVERIFY(Pictures::writeBytes(video, "an older video"));
    QProcess cli;
    cli.setProcessEnvironment(noDisplay());
    // 4k with 2-second fades makes the export slow enough to be interrupted partway.
    cli.start(ORV_CLI, {"--export-video", project, "--format", "4k", "--fade", "2"});
    QVERIFY(cli.waitForStarted());
    // Once it is under way.
    QByteArray err;
    // Waits for the first progress line, or for the program to end early.
    while (!err.contains("Exporting: ") && cli.state() == QProcess::Running) {
        cli.waitForReadyRead(100);
        err += cli.readAllStandardError();
    }
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(30000));
    err += cli.readAllStandardError();
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // A cancelled export ends with status 3.
    QVERIFY2(cli.exitCode() == 3, err.constData());
    QVERIFY2(err.contains("The export was cancelled; no video was written."), err.constData());
    QCOMPARE(readAll(video), QByteArray("an older video"));
    // Only the older file matches, hidden names included, so no partial file is left beside it.
    QVERIFY(QDir(m_dir.path()).entryList({"*Long.mp4*"}, QDir::Files | QDir::Hidden).size() == 1);
}

// Every kind of photo people bring is in the video, upright and in its
// colours, read by the same reader as the maker's preview; among them a
// large 1-bit palette PNG, which Qt's PNG reader, asked for a smaller size,
// gives back in black and white.
void TestVideoExport::everyKindOfPhoto()
{
    QTemporaryDir dir;
    const QVector<PhotoKinds::Kind> kinds = PhotoKinds::make(dir.filePath("kinds/"));
    VideoShow show;
    QList<int> shown; // the kinds in the video, in its order
    // Kinds with a skip reason are left out; shown maps each video photo to its kind.
    for (int i = 0; i < kinds.size(); ++i)
        if (kinds[i].skip.isEmpty()) {
            show.photos << dir.filePath("kinds/" + kinds[i].file);
            shown << i;
        }
    const QString bigPalette = dir.filePath("big-palette.png");
    // ImageMagick's convert draws a 2400 × 1600 picture, left half kLeft and right half kRight,
    // saved as a 1-bit palette PNG. When convert is missing or fails, the picture is simply left
    // out.
    const bool withBig =
        QProcess::execute("convert", {"-size", "2400x1600", "xc:" + PhotoKinds::kRight.name(), "-fill",
                                      PhotoKinds::kLeft.name(), "-draw", "rectangle 0,0 1199,1599", "-define",
                                      "png:bit-depth=1", "-define", "png:color-type=3", "PNG8:" + bigPalette})
        == 0;
    if (withBig)
        show.photos << bigPalette;
    // One second a photo, so photo n is sampled at n + 0.5 s.
    show.delayMs = 1000;
    const QString out = dir.filePath("kinds.mp4");
    VideoExportOptions options;
    options.format = VideoFormat::Hd;
    options.music = VideoMusic::None;
    const VideoExportResult r = exportTo(out, show, options);
    QVERIFY2(r.outcome == VideoExportResult::Outcome::Written, qPrintable(r.failures.join('\n')));

    QList<double> at;
    for (int n = 0; n < show.photos.size(); ++n)
        at << n + 0.5;
    const QList<QImage> frames = framesAt(out, at);
    QCOMPARE(frames.size(), show.photos.size());
    const QSize frame = videoFrameSize(VideoFormat::Hd);
    const orv::Rect box = orv::layout::photoBox({frame.width(), frame.height()});
    // Where a photo of that size lands in the frame: its fit inside the box, moved by the box's
    // origin.
    const auto placed = [&](QSize photo) {
        const orv::Rect f = orv::layout::fitPhoto({photo.width(), photo.height()}, {box.w, box.h});
        return QRect(box.x + f.x, box.y + f.y, f.w, f.h);
    };
    QStringList faults;
    for (int n = 0; n < shown.size(); ++n) {
        const QString fault = PhotoKinds::check(frames[n], placed(kinds[shown[n]].size), kinds[shown[n]], 24);
        // Faults are gathered, so a single run reports every kind that fails.
        if (!fault.isEmpty())
            faults << fault;
    }
    if (withBig) {
        PhotoKinds::Kind big{"large 1-bit palette PNG", "big-palette.png", false, false, QString()};
        // The big PNG was added last, so its picture is the last frame.
        const QString fault = PhotoKinds::check(frames.last(), placed(QSize(2400, 1600)), big, 24);
        if (!fault.isEmpty())
            faults << fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// A main built on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestVideoExport)
#include "tst_videoexport.moc"
