/*
 * Tests SoundPreview, which holds at most one preview stream number and reports sound failures as
 * messages. Every slot builds its own ScriptedPrompts and MakerSettings and constructs a preview
 * on them. It then drives playFile, playCdTrack or stopSound and checks three things together: the
 * held previewStream number, the state the orvsound layer reports for that number, and the
 * messages the prompts recorded. initTestCase must run first, because it writes the tone files
 * that every playing slot reads. The track slots replace the createTrackStream member so that a
 * track path opens a generated WAV file.
 */
#include <QtTest>

#include "Scripted.h"
#include "TestSettings.h"
#include "WavFile.h"
#include "audio/OrvSound.h"
#include "platform/MakerSettings.h"
#include "sound/SoundPreview.h"

class TestSoundPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void devicesWithSoundServer();
    void devicesWithoutSoundServer();
    void secondPreviewStopsFirst();
    void stopSoundTwice();
    void unreadableFileIsReported();
    void errorTables_data();
    void errorTables();
    void supportAddressIsASetting();
    void trackPreviewThroughItsSeam();
    void trackWithoutStreamsIsReported();
    void endedTrackPreviewIsForgotten();

private:
    QTemporaryDir dir_;
    PrivateSettings settings_;
    // Set by initTestCase. The two three-second tones are long enough that a second preview starts
    // while the first still plays, and the 0.05-second blip ends by itself well inside the
    // 20-second waits.
    QString toneA_, toneB_, blip_;
};

namespace {

// Sets environment variables for one test and puts them back after.
class EnvOverride {
public:
    // Puts back each variable touched by set(): a null saved value means it was unset before and
    // is removed, and anything else is written back as it was.
    ~EnvOverride()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    void set(const QByteArray& name, const QByteArray& value)
    {
        // Only the first set() of a name records its prior state, so setting one variable twice
        // still restores what it held before the test; an unset variable is recorded as a null
        // array.
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray());
        qputenv(name.constData(), value);
    }

private:
    QMap<QByteArray, QByteArray> saved_;
};

// Builds the exact text a reported error must show: the error name, a space, CR LF, then the
// support address after the email label.
QString expectedText(const QString& name, const QString& address)
{
    return "There was an error with the sound file. Error Code: " + name
           + " \r\nPlease report this error to Quillmont via email: " + address;
}

} // namespace

void TestSoundPreview::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    QVERIFY(dir_.isValid());
    toneA_ = writeToneWav(dir_.filePath("a.wav"), 3.0);
    toneB_ = writeToneWav(dir_.filePath("b.wav"), 3.0);
    blip_ = writeToneWav(dir_.filePath("blip.wav"), 0.05);
    QVERIFY(!toneA_.isEmpty() && !toneB_.isEmpty() && !blip_.isEmpty());
}

void TestSoundPreview::devicesWithSoundServer()
{
    // Skips rather than fails when no sound server is named, since the device list would then
    // depend on what the machine offers.
    if (qgetenv("PULSE_SERVER").isEmpty())
        QSKIP("needs the null-sink sound server that scripts/test starts (PULSE_SERVER is not set)");
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    QVERIFY2(!snd.deviceNames.isEmpty(), "the sound server offers no output device");
    // With devices present the preview selects device 1, the first listed one.
    QCOMPARE(snd.device, 1);
    // Item i stands for device i + 1; device 0, the no-sound device, is not listed.
    for (int i = 0; i < snd.deviceNames.size(); ++i)
        QCOMPARE(snd.deviceNames[i], QString::fromUtf8(orvsound_device_description(uint32_t(i + 1))));
    // The list stops exactly where the sound layer's numbering does: the number one past the last
    // item has no description.
    QVERIFY(!orvsound_device_description(uint32_t(snd.deviceNames.size() + 1)));
    QVERIFY(!snd.deviceNames.contains(QString::fromUtf8(orvsound_device_description(0))));
    QCOMPARE(snd.previewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

void TestSoundPreview::devicesWithoutSoundServer()
{
    EnvOverride env;
    // Forces the PulseAudio driver and points it at a socket that is never created inside the
    // temporary directory, so enumeration finds no device; env restores both variables when the
    // slot returns.
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.filePath("no-such-socket")));
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    QVERIFY(snd.deviceNames.isEmpty());
    // An empty list makes the preview fall back to device 0.
    QCOMPARE(snd.device, 0);
    QVERIFY(prompts.messages.isEmpty()); // the fall-back is silent
    // Previews are still attempted, on the no-sound device.
    snd.playFile(toneA_);
    QVERIFY(snd.previewStream != 0);
    QCOMPARE(orvsound_is_active(snd.previewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

void TestSoundPreview::secondPreviewStopsFirst()
{
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    snd.playFile(toneA_);
    const uint32_t first = snd.previewStream;
    QVERIFY(first != 0);
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_PLAYING));
    snd.playFile(toneB_);
    QVERIFY(snd.previewStream != 0);
    QVERIFY(snd.previewStream != first);
    // The first stream is gone, not merely paused.
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_STOPPED));
    // Asking about a freed number reports stopped and leaves the handle error behind; that error
    // is what tells a released stream from one that merely stopped.
    QCOMPARE(orvsound_error(), int32_t(OS_ERROR_HANDLE));
    QCOMPARE(orvsound_is_active(snd.previewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

void TestSoundPreview::stopSoundTwice()
{
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    snd.stopSound(); // nothing held: nothing happens
    QCOMPARE(snd.previewStream, 0u);
    snd.playFile(toneA_);
    const uint32_t stream = snd.previewStream;
    QVERIFY(stream != 0);
    snd.stopSound();
    QCOMPARE(snd.previewStream, 0u);
    QCOMPARE(orvsound_is_active(stream), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_error(), int32_t(OS_ERROR_HANDLE)); // released
    snd.stopSound();
    QCOMPARE(snd.previewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

void TestSoundPreview::unreadableFileIsReported()
{
    // The stream can't be opened; playing "no stream" fails with the
    // handle code, which the file table names.
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    // A .wav name with text inside, so one path fails on its contents while the other fails for
    // not existing.
    const QString notSound = dir_.filePath("notes.wav");
    QFile f(notSound);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a sound file at all");
    f.close();
    for (const QString& path : {dir_.filePath("missing.wav"), notSound}) {
        prompts.messages.clear();
        snd.playFile(path);
        QCOMPARE(snd.previewStream, 0u);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QString("Sound Error"));
        QCOMPARE(prompts.messages[0].text,
                 expectedText("OS_ERROR_HANDLE", QString::fromLatin1(SoundPreview::kDefaultSupportAddress)));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Error);
        QCOMPARE(prompts.messages[0].buttons, MsgButtons::Ok);
    }
}

void TestSoundPreview::errorTables_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file"); // empty: silent
    QTest::addColumn<QString>("track");
    // The first rows hold codes that both tables name alike, then come codes that only the track
    // table names; the file column stays empty for those.
    const char* both[] = {"HANDLE", "DECODE"};
    const int bothCodes[] = {5, 38};
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("OS_ERROR_") + both[i];
        QTest::addRow("%d both", bothCodes[i]) << bothCodes[i] << name << name;
    }
    const char* trackOnly[] = {"FILEOPEN", "FILEFORM", "DEVICE", "ALREADY", "ILLPARAM",
                               "NOTAVAIL", "FORMAT",   "MEM",    "INIT"};
    const int trackCodes[] = {2, 41, 23, 14, 20, 37, 6, 1, 8};
    for (int i = 0; i < 9; ++i)
        QTest::addRow("%d track only", trackCodes[i])
            << trackCodes[i] << QString() << QStringLiteral("OS_ERROR_") + trackOnly[i];
    // Codes in neither table stay silent.
    for (int code : {0, 3, 7, 24, 45, -1, 1000})
        QTest::addRow("%d silent", code) << code << QString() << QString();
}

void TestSoundPreview::errorTables()
{
    QFETCH(int, code);
    QFETCH(QString, file);
    QFETCH(QString, track);
    // Both lookups are static, so the tables are checked without building a preview or opening a
    // device.
    QCOMPARE(SoundPreview::fileErrorName(code), file);
    QCOMPARE(SoundPreview::trackErrorName(code), track);
}

void TestSoundPreview::supportAddressIsASetting()
{
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    // No SupportEmail value is stored yet, so the default constant is used.
    QCOMPARE(snd.supportAddress(), QString::fromLatin1(SoundPreview::kDefaultSupportAddress));
    QVERIFY(snd.supportAddress().endsWith("@quillmont.example"));
    // The new value shows up in the next report without rebuilding the preview, so the address is
    // read when a message is built.
    reg.writeSetting("Settings", "SupportEmail", "help@quillmont.example");
    snd.reportSoundError("OS_ERROR_DECODE");
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].text, expectedText("OS_ERROR_DECODE", "help@quillmont.example"));
    // An empty value falls back to the default instead of leaving the address blank.
    reg.writeSetting("Settings", "SupportEmail", "");
    QCOMPARE(snd.supportAddress(), QString::fromLatin1(SoundPreview::kDefaultSupportAddress));
}

void TestSoundPreview::trackPreviewThroughItsSeam()
{
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    QByteArray askedPath;
    uint32_t askedFlags = 0;
    // Replaces how a track path becomes a stream: records the raw path and flags it was asked
    // with, then opens the long tone A with those same flags.
    snd.createTrackStream = [&](const QByteArray& path, uint32_t flags) {
        askedPath = path;
        askedFlags = flags;
        return orvsound_stream_create_file(0, QFile::encodeName(toneA_).constData(), 0, 0, flags);
    };
    snd.playFile(toneB_);
    const uint32_t file = snd.previewStream;
    snd.playCdTrack("/media/cdrom/Track 03.cda");
    QCOMPARE(askedPath, QByteArray("/media/cdrom/Track 03.cda"));
    QCOMPARE(askedFlags, uint32_t(OS_STREAM_AUTOFREE)); // releases itself at its end
    QVERIFY(snd.previewStream != 0 && snd.previewStream != file);
    QCOMPARE(orvsound_is_active(file), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_is_active(snd.previewStream), uint32_t(OS_ACTIVE_PLAYING));
    snd.stopSound();
    QCOMPARE(snd.previewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

void TestSoundPreview::trackWithoutStreamsIsReported()
{
    // A track that gives no stream: the play fails and the track table
    // names the code.
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    // No createTrackStream is installed in this slot; the message text is the same one a failed
    // file preview gives.
    snd.playCdTrack("/media/cdrom/Track 01.cda");
    QCOMPARE(snd.previewStream, 0u);
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].text,
             expectedText("OS_ERROR_HANDLE", QString::fromLatin1(SoundPreview::kDefaultSupportAddress)));
}

void TestSoundPreview::endedTrackPreviewIsForgotten()
{
    ScriptedPrompts prompts;
    MakerSettings reg;
    SoundPreview snd(prompts, reg);
    // Opens the blip with the flags the preview asks for, so the autofree flag lets it end and
    // release itself.
    snd.createTrackStream = [&](const QByteArray&, uint32_t flags) {
        return orvsound_stream_create_file(0, QFile::encodeName(blip_).constData(), 0, 0, flags);
    };
    snd.playCdTrack("/media/cdrom/Track 02.cda");
    const uint32_t track = snd.previewStream;
    QVERIFY(track != 0);
    // Waits for the short blip to end and free itself.
    QTRY_COMPARE_WITH_TIMEOUT(orvsound_is_active(track), uint32_t(OS_ACTIVE_STOPPED), 20000);
    QCOMPARE(snd.previewStream, track); // the number is still held
    // Stopping a number whose stream already freed itself still clears the number and raises no
    // message.
    snd.stopSound();
    QCOMPARE(snd.previewStream, 0u);
    // Replacing an ended track works the same way.
    snd.playCdTrack("/media/cdrom/Track 02.cda");
    const uint32_t again = snd.previewStream;
    QTRY_COMPARE_WITH_TIMEOUT(orvsound_is_active(again), uint32_t(OS_ACTIVE_STOPPED), 20000);
    // playFile replaces the stale number even though its stream is already gone.
    snd.playFile(toneA_);
    QVERIFY(snd.previewStream != again);
    QCOMPARE(orvsound_is_active(snd.previewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestSoundPreview)
#include "tst_soundpreview.moc"
