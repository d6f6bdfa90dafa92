#pragma once
// Looking at a playing album from outside: a screenshot of the X display
// checked against where the photo box and fit rule put the first photo and
// the tiled background; key presses sent through XTest; when the music
// starts in a recording of the sound server's sink.
//
// The geometry is worked out here on its own, not taken from the viewer,
// so the check stays an independent one.

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "viewer/core/ShowLayout.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ScreenBoxes.h"
#include "TestAlbum.h"

namespace AlbumScreen {

// Where the first photo lands: the show core's photo box and fit rule.
inline QRect photoBox(const QSize& screen)
{
    const orv::Rect b = orv::layout::photoBox({screen.width(), screen.height()});
    return QRect(b.x, b.y, b.w, b.h);
}

inline QRect fitPhoto(const QSize& photo, const QSize& box)
{
    const orv::Rect r = orv::layout::fitPhoto({photo.width(), photo.height()}, {box.width(), box.height()});
    return QRect(r.x, r.y, r.w, r.h);
}

// The first photo's rectangle on the screen.
inline QRect firstPhotoRect(const QSize& screen, const TestAlbum::Expect& e)
{
    const QRect box = photoBox(screen);
    return fitPhoto(e.photoSize, box.size()).translated(box.topLeft());
}

// The whole X screen of `display` (DISPLAY when empty), or a null image.
inline QImage grab(const QString& display = QString(), QString* error = nullptr)
{
    QProcess import;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        import.setProcessEnvironment(env);
    }
    import.start("import", {"-window", "root", "png:-"});
    if (!import.waitForFinished(15000) || import.exitCode() != 0) {
        if (error)
            *error = "import failed: " + QString::fromLocal8Bit(import.readAllStandardError());
        return {};
    }
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

inline bool near(QColor a, QColor b, int tolerance = 48)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The background colour the tiles put at screen point p, or an invalid
// colour where p is too near a colour edge of the tile to judge (JPEG
// blurs edges).
inline QColor tileColourAt(const QImage& tile, QPoint p, int guard = 4)
{
    const int x = p.x() % tile.width(), y = p.y() % tile.height();
    const QColor c = tile.pixelColor(x, y);
    for (int dy = -guard; dy <= guard; dy += guard)
        for (int dx = -guard; dx <= guard; dx += guard) {
            const int tx = (p.x() + dx) % tile.width(), ty = (p.y() + dy) % tile.height();
            if (p.x() + dx < 0 || p.y() + dy < 0 || !near(tile.pixelColor(tx, ty), c, 8))
                return QColor();
        }
    return c;
}

// Empty when the screenshot shows the first photo where the fit rule puts
// it and the tiled background around it; else what is wrong.
inline QString checkFirstPhoto(const QImage& shot, const TestAlbum::Expect& e)
{
    if (shot.isNull())
        return "no screenshot";
    const QSize screen = shot.size();
    // The tool bar and the labels sit in the bottom band; nothing is judged there.
    const QRect judged = QRect(QPoint(0, 0), screen).adjusted(0, 0, 0, -60);
    const QRect photo = firstPhotoRect(screen, e);
    QStringList faults;

    // Inside the photo: a grid, and a line 4 px in from each edge, all the
    // photo's colour.
    QList<QPoint> inside;
    const QRect inner = photo.adjusted(4, 4, -4, -4);
    for (int i = 0; i <= 24; ++i)
        for (int j = 0; j <= 24; ++j)
            inside << QPoint(inner.left() + inner.width() * i / 24, inner.top() + inner.height() * j / 24);
    int wrongInside = 0, samplesInside = 0;
    QString firstWrong;
    for (const QPoint& p : inside) {
        if (!judged.contains(p))
            continue;
        ++samplesInside;
        if (!near(shot.pixelColor(p), e.photoColour) && !wrongInside++)
            firstWrong = QString("(%1,%2) is %3").arg(p.x()).arg(p.y()).arg(shot.pixelColor(p).name());
    }
    if (samplesInside == 0 || wrongInside)
        faults << QString("%1 of %2 points inside the photo rect %3,%4 %5x%6 are not %7; first %8")
                      .arg(wrongInside)
                      .arg(samplesInside)
                      .arg(photo.x())
                      .arg(photo.y())
                      .arg(photo.width())
                      .arg(photo.height())
                      .arg(e.photoColour.name(), firstWrong);

    // Outside: lines 4 to 16 px beyond each edge, where the photo must
    // stop and the background show; and the band above the photo, where the
    // tiles must be where tiling from the top-left corner puts them. Points
    // too near a colour edge of the tile are not judged.
    int judgedOut = 0, wrongOut = 0;
    QString firstOut;
    auto judge = [&](QPoint p) {
        if (!judged.contains(p))
            return false;
        const QColor want = e.tiled ? tileColourAt(e.tile, p) : QColor();
        if (!want.isValid())
            return false;
        ++judgedOut;
        if (!near(shot.pixelColor(p), want) && !wrongOut++)
            firstOut = QString("(%1,%2) is %3, the tile there is %4")
                           .arg(p.x())
                           .arg(p.y())
                           .arg(shot.pixelColor(p).name(), want.name());
        return true;
    };
    const QPoint edges[4][2] = {{photo.topLeft(), QPoint(0, -1)},
                                {photo.bottomLeft(), QPoint(0, 1)},
                                {photo.topLeft(), QPoint(-1, 0)},
                                {photo.topRight(), QPoint(1, 0)}};
    for (const auto& edge : edges) {
        const QPoint along = edge[1].x() ? QPoint(0, photo.height()) : QPoint(photo.width(), 0);
        const QPoint start = edge[0], out = edge[1];
        int seen = 0;
        for (int d : {4, 7, 11, 16})
            for (int i = 1; i < 16; ++i)
                seen += judge(start + along * i / 16 + out * d);
        if (seen == 0 && judged.contains(start + along / 2 + out * 16))
            faults << QString("no background point could be judged beyond the photo's edge at %1,%2")
                          .arg(start.x())
                          .arg(start.y());
    }
    for (int y = 12; y < std::min(photo.top() - 12, judged.bottom()); y += 17)
        for (int x = 30; x < screen.width() - 30; x += 53)
            judge(QPoint(x, y));
    if (judgedOut < 10)
        faults << QString("too few background points to judge (%1)").arg(judgedOut);
    else if (wrongOut > judgedOut / 50)
        faults << QString("%1 of %2 background points differ from the tiles; first %3")
                      .arg(wrongOut)
                      .arg(judgedOut)
                      .arg(firstOut);
    return faults.join("; ");
}

using ScreenBoxes::pressKey;

// Milliseconds on a steady clock, to set events of different threads side by side.
inline qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Records a sink's monitor as 16-bit stereo at 44100 Hz until stopped, and
// when the first sound reached the recording. A null sink renders up to its
// latency (seconds) ahead, so a sample's place in the recording does not tell
// when it was played; the time it arrived does. The recorder writes to a
// file, so it never waits for the test, and a thread notes the file's size
// every 10 ms.
class SinkRecorder {
public:
    static constexpr int kRate = 44100;
    bool start(const QString& server, const QString& sink)
    {
        if (!dir_.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", server);
        proc_.setProcessEnvironment(env);
        proc_.setStandardOutputFile(file());
        proc_.start("parec", {"--device=" + sink + ".monitor", "--raw", "--format=s16le", "--rate=44100",
                              "--channels=2", "--latency-msec=20"});
        if (!proc_.waitForStarted(5000))
            return false;
        const QString path = file();
        poller_ = std::thread([this, path] {
            while (!stop_) {
                const qint64 size = QFileInfo(path).size();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (sizes_.empty() || sizes_.back().second != size)
                        sizes_.emplace_back(steadyMs(), size);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        return true;
    }
    void stop()
    {
        stopPolling();
        proc_.terminate();
        proc_.waitForFinished(3000);
    }
    ~SinkRecorder()
    {
        stopPolling();
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    // Everything recorded so far.
    QByteArray take()
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Seconds from `sinceMs` (steadyMs()) until the first 10 ms with sound
    // above the noise reached the recording; -1 when all was silent.
    double soundArrival(qint64 sinceMs, int threshold = 1500)
    {
        const qsizetype at = soundOnset(take(), threshold);
        if (at < 0)
            return -1;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [ms, size] : sizes_)
            if (size >= at + 4 * kRate / 100)
                return double(ms - sinceMs) / 1000.0;
        return -1;
    }
    // Byte offset of the first 10 ms with sound above the noise, or -1.
    static qsizetype soundOnset(const QByteArray& pcm, int threshold = 1500)
    {
        const int frame = 4, window = kRate / 100;
        const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
        const qsizetype frames = pcm.size() / frame;
        for (qsizetype w = 0; w + window <= frames; w += window) {
            int peak = 0;
            for (qsizetype i = w; i < w + window; ++i)
                peak = std::max({peak, std::abs(int(s[2 * i])), std::abs(int(s[2 * i + 1]))});
            if (peak > threshold)
                return w * frame;
        }
        return -1;
    }

private:
    void stopPolling()
    {
        stop_ = true;
        if (poller_.joinable())
            poller_.join();
    }
    QString file() const { return dir_.filePath("sink.raw"); }
    QProcess proc_;
    QTemporaryDir dir_;
    std::thread poller_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<qint64, qint64>> sizes_; // (steady ms, bytes)
};

// What was seen of one album run.
struct Watched {
    bool started = false;
    bool aliveAt2s = false;
    qint64 endedAtMs = -1; // when the program ended by itself, before Escape
    qint64 photoAtMs = -1; // first screenshot that showed the first photo
    QString screenFault;   // why the last screenshot did not match
    QImage lastShot;
    double musicAtS = -1; // sound in the sink, seconds after start; -1 silent
    bool recorded = false;
    bool escapeEnded = false; // Escape ended it within a few seconds
    bool crashed = false;     // ended by a signal
    int exitCode = -1;
    QString stderrText;
    qint64 boxAtMs = -1; // the expected box was on the screen, with its text
    QString boxFault;    // what was wrong with the box, when one was there
};

inline QString describe(const Watched& w)
{
    return QString("alive at 2 s: %1; first photo seen at %2 ms; music at %3 s%4; ended by itself at %5 ms; "
                   "Escape ended it: %6; exit code %7%8")
        .arg(w.aliveAt2s ? "yes" : "no")
        .arg(w.photoAtMs)
        .arg(w.musicAtS, 0, 'f', 2)
        .arg(w.recorded ? "" : " (not recorded)")
        .arg(w.endedAtMs)
        .arg(w.escapeEnded ? "yes" : "no")
        .arg(w.exitCode)
        .arg(w.crashed ? ", by a signal" : "");
}

// A display and a sound server of the test's own, so that no other test's
// windows or sounds get into its screenshots and recordings: Xvfb at
// 1920x1080 on a free display number, PulseAudio with one null sink.
class PrivateSession {
public:
    QString display;     // ":N"
    QString pulseServer; // "unix:/.../pulse/native"
    QString pulseSocket;
    QString sink = "orvalbum";

    // Empty on success, else what failed.
    QString start()
    {
        // -noreset: by default the server resets when its last client goes,
        // and a program that connects just then is turned away.
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
        if (!xvfb_.waitForStarted(5000))
            return "Xvfb did not start";
        QByteArray number;
        QElapsedTimer t;
        t.start();
        while (!number.contains('\n') && t.elapsed() < 10000 && xvfb_.state() == QProcess::Running) {
            xvfb_.waitForReadyRead(200);
            number += xvfb_.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return "Xvfb gave no display number";
        display = ":" + QString::fromLatin1(number).trimmed();

        if (!runtime_.isValid())
            return "no runtime folder";
        QFile::setPermissions(runtime_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        pulseSocket = runtime_.path() + "/pulse/native";
        pulseServer = "unix:" + pulseSocket;
        QProcess pulse;
        pulse.setProcessEnvironment(pulseEnv());
        pulse.start("pulseaudio", {"-D", "-n", "--exit-idle-time=-1", "--disable-shm=yes", "-L",
                                   "module-null-sink sink_name=" + sink + " rate=44100 channels=2", "-L",
                                   "module-native-protocol-unix auth-anonymous=1 socket=" + pulseSocket,
                                   "--log-target=stderr", "--log-level=error"});
        if (!pulse.waitForFinished(15000) || pulse.exitCode() != 0)
            return "PulseAudio did not start: " + QString::fromLocal8Bit(pulse.readAllStandardError());
        pulseStarted_ = true;
        for (int i = 0; i < 100 && !QFileInfo::exists(pulseSocket); ++i)
            QTest::qWait(50);
        return QFileInfo::exists(pulseSocket) ? QString() : "no PulseAudio socket";
    }
    ~PrivateSession()
    {
        if (pulseStarted_) {
            QProcess kill;
            kill.setProcessEnvironment(pulseEnv());
            kill.start("pulseaudio", {"--kill"});
            kill.waitForFinished(5000);
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            if (!xvfb_.waitForFinished(5000))
                xvfb_.kill();
            xvfb_.waitForFinished(2000);
        }
    }

private:
    QProcessEnvironment pulseEnv() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove("PULSE_SERVER");
        // With a display, PulseAudio finds (or autolaunches) a session bus
        // and claims its one well-known name there: a second server on the
        // same bus refuses to start.
        env.remove("DISPLAY");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        return env;
    }
    QProcess xvfb_;
    QTemporaryDir runtime_;
    bool pulseStarted_ = false;
};

struct WatchOptions {
    QString display;              // DISPLAY for screenshots and keys
    QString pulseServer;          // the server of the sink below
    QString sink;                 // record this sink's monitor; empty: no recording
    qint64 lookForPhotoMs = 9000; // screenshots until then
    qint64 listenMs = 5000;       // how long the sink is recorded after start
    qint64 returnFromMs = -1;     // from then, press Return now and then (closes a message box)
    QString boxCaption;           // a message box to look for, answered with Return once seen
    std::vector<QImage> boxLines; // its text's lines (ScreenBoxes::showsLines)
};

// Starts `proc` (set up by the caller, not yet started), then watches it:
// alive after 2 s, screenshots until the first photo shows, the sink's
// sound, and finally Escape (or what `end` does instead), which must end it.
inline Watched watch(QProcess& proc, const TestAlbum::Expect& e, const WatchOptions& o,
                     const std::function<bool()>& end = {})
{
    Watched w;
    SinkRecorder rec;
    if (!o.sink.isEmpty() && rec.start(o.pulseServer, o.sink)) {
        w.recorded = true;
        QTest::qWait(300);
    }
    QElapsedTimer t;
    t.start();
    const qint64 startedMs = steadyMs();
    proc.start();
    w.started = proc.waitForStarted(10000);
    if (!w.started)
        return w;
    auto running = [&] { return proc.state() == QProcess::Running; };
    auto ended = [&] {
        if (!running() && w.endedAtMs < 0)
            w.endedAtMs = t.elapsed();
        return !running();
    };
    while (t.elapsed() < 2000 && !ended())
        QTest::qWait(50);
    w.aliveAt2s = !ended();

    qint64 lastReturn = 0;
    const qint64 until = std::max(o.lookForPhotoMs, o.listenMs);
    while (t.elapsed() < until && !ended()) {
        if (w.photoAtMs < 0 && t.elapsed() < o.lookForPhotoMs) {
            const qint64 at = t.elapsed();
            QString err;
            w.lastShot = grab(o.display, &err);
            w.screenFault = err.isEmpty() ? checkFirstPhoto(w.lastShot, e) : err;
            if (w.screenFault.isEmpty())
                w.photoAtMs = at;
        }
        if (!o.boxCaption.isEmpty() && w.boxAtMs < 0) {
            const QList<QRect> boxes = ScreenBoxes::windowsTitled(o.boxCaption, o.display);
            if (!boxes.isEmpty()) {
                const qint64 at = t.elapsed();
                QTest::qWait(200); // drawn
                const QImage shot = grab(o.display);
                if (ScreenBoxes::showsLines(shot.copy(boxes.first()), o.boxLines)) {
                    w.boxAtMs = at;
                    pressKey("Return", o.display);
                } else {
                    w.boxFault = "a box titled \"" + o.boxCaption + "\" without the expected text";
                    w.lastShot = shot;
                }
            }
        }
        if (o.returnFromMs >= 0 && t.elapsed() >= o.returnFromMs && w.photoAtMs < 0
            && t.elapsed() - lastReturn > 1000) {
            pressKey("Return", o.display);
            lastReturn = t.elapsed();
        }
        QTest::qWait(100);
        if (w.photoAtMs >= 0 && t.elapsed() >= o.listenMs)
            break;
    }
    if (w.recorded) {
        rec.stop();
        w.musicAtS = rec.soundArrival(startedMs);
    }
    if (!ended()) {
        if (end)
            end();
        else
            pressKey("Escape", o.display);
        // waitForFinished() answers false for a program that already ended.
        w.escapeEnded = proc.waitForFinished(5000) || proc.state() == QProcess::NotRunning;
        if (!w.escapeEnded) {
            proc.terminate();
            if (!proc.waitForFinished(5000)) {
                proc.kill();
                proc.waitForFinished(5000);
            }
        }
    }
    w.crashed = proc.exitStatus() == QProcess::CrashExit;
    w.exitCode = proc.exitCode();
    w.stderrText = QString::fromLocal8Bit(proc.readAllStandardError());
    return w;
}

} // namespace AlbumScreen
