/*
 * Tests TSndMgr, built over ScriptedPrompts and a TReg store. It covers the device list with and
 * without a sound server, keeping one preview stream at a time, stopping, error prompts, the two
 * error-name tables, the support address setting and CD-track previews through a replaceable
 * stream factory. Every test builds its own manager and reads what was shown from
 * prompts.messages. The tone files written in initTestCase are shared by all tests.
 */
#include <QtTest>

#include "MkrSoundMgr.h"
#include "OrvSound.h"
#include "RegData.h"
#include "Scripted.h"
#include "TestSettings.h"
#include "WavFile.h"

class TestSndMgr : public QObject {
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
    // Holds the WAV files written once for every test.
    QTemporaryDir dir_;
    PrivateSettings settings_;
    // The two tones last three seconds, so they still play when checked; the blip lasts 0.05 s, so
    // it ends quickly.
    QString toneA_, toneB_, blip_;
};

namespace {

// Sets environment variables for one test and puts them back after.
class EnvOverride {
public:
    // A name that was unset before set is unset again, because it was saved as a null QByteArray;
    // any other name gets back its old value.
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
        // Only the first set of a name records its value, so setting a name twice still restores
        // what it held before the first call.
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray());
        qputenv(name.constData(), value);
    }

private:
    QMap<QByteArray, QByteArray> saved_;
};

// The exact text the manager must show, with " \r\n" between the two sentences; the tests compare
// it whole.
QString expectedText(const QString& name, const QString& address)
{
    return "There was an error with the sound file. Error Code: " + name
        + " \r\nPlease report this error to Quillmont via email: " + address;
}

} // namespace

void TestSndMgr::initTestCase()
{
    QCoreApplication::setApplicationName("Orvella");
    QVERIFY(dir_.isValid());
    toneA_ = writeToneWav(dir_.filePath("a.wav"), 3.0);
    toneB_ = writeToneWav(dir_.filePath("b.wav"), 3.0);
    blip_ = writeToneWav(dir_.filePath("blip.wav"), 0.05);
    QVERIFY(!toneA_.isEmpty() && !toneB_.isEmpty() && !blip_.isEmpty());
}

void TestSndMgr::devicesWithSoundServer()
{
    if (qgetenv("PULSE_SERVER").isEmpty())
        QSKIP("needs the null-sink sound server that scripts/test starts (PULSE_SERVER is not set)");
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    QVERIFY2(!snd.DeviceNames.isEmpty(), "the sound server offers no output device");
    // The manager picks device 1, the first one listed.
    QCOMPARE(snd.Device, 1);
    // Item i stands for device i + 1; device 0, the no-sound device, is not listed.
    for (int i = 0; i < snd.DeviceNames.size(); ++i)
        QCOMPARE(snd.DeviceNames[i], QString::fromUtf8(orvsound_device_description(uint32_t(i + 1))));
    // One past the last listed device has no description, so the list holds every device the
    // library reports.
    QVERIFY(!orvsound_device_description(uint32_t(snd.DeviceNames.size() + 1)));
    QVERIFY(!snd.DeviceNames.contains(QString::fromUtf8(orvsound_device_description(0))));
    QCOMPARE(snd.PreviewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

// PULSE_SERVER points at a socket that does not exist in the temporary folder, so no server can be
// reached. The manager must fall back to device 0 without a prompt.
void TestSndMgr::devicesWithoutSoundServer()
{
    EnvOverride env;
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.filePath("no-such-socket")));
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    QVERIFY(snd.DeviceNames.isEmpty());
    QCOMPARE(snd.Device, 0);
    QVERIFY(prompts.messages.isEmpty()); // the fall-back is silent
    // Previews are still attempted, on the no-sound device.
    snd.PlayFile(toneA_);
    QVERIFY(snd.PreviewStream != 0);
    QCOMPARE(orvsound_is_active(snd.PreviewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

void TestSndMgr::secondPreviewStopsFirst()
{
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    snd.PlayFile(toneA_);
    const uint32_t first = snd.PreviewStream;
    QVERIFY(first != 0);
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_PLAYING));
    snd.PlayFile(toneB_);
    QVERIFY(snd.PreviewStream != 0);
    QVERIFY(snd.PreviewStream != first);
    // The first stream is gone, not merely paused.
    QCOMPARE(orvsound_is_active(first), uint32_t(OS_ACTIVE_STOPPED));
    // Read straight after is_active on the freed handle, this shows the handle was released.
    QCOMPARE(orvsound_error(), int32_t(OS_ERROR_HANDLE));
    QCOMPARE(orvsound_is_active(snd.PreviewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

void TestSndMgr::stopSoundTwice()
{
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    snd.StopSound(); // nothing held: nothing happens
    QCOMPARE(snd.PreviewStream, 0u);
    snd.PlayFile(toneA_);
    const uint32_t stream = snd.PreviewStream;
    QVERIFY(stream != 0);
    snd.StopSound();
    QCOMPARE(snd.PreviewStream, 0u);
    QCOMPARE(orvsound_is_active(stream), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_error(), int32_t(OS_ERROR_HANDLE)); // released
    // A second stop after a release also leaves PreviewStream at 0.
    snd.StopSound();
    QCOMPARE(snd.PreviewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

void TestSndMgr::unreadableFileIsReported()
{
    // The stream can't be opened; playing "no stream" fails with the
    // handle code, which the file table names.
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    const QString notSound = dir_.filePath("notes.wav");
    QFile f(notSound);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a sound file at all");
    f.close();
    // A missing file and a file holding plain text must end the same way: no stream kept and a
    // single Ok error box.
    for (const QString& path : {dir_.filePath("missing.wav"), notSound}) {
        prompts.messages.clear();
        snd.PlayFile(path);
        QCOMPARE(snd.PreviewStream, 0u);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].caption, QString("Sound Error"));
        QCOMPARE(prompts.messages[0].text,
                 expectedText("OS_ERROR_HANDLE", QString::fromLatin1(TSndMgr::kDefaultSupportAddress)));
        QCOMPARE(prompts.messages[0].icon, MsgIcon::Error);
        QCOMPARE(prompts.messages[0].buttons, MsgButtons::Ok);
    }
}

// Five codes have names in both tables. Eleven are named only by the track table, where
// FileErrorName returns an empty string, meaning no prompt. Six codes are named by neither. For
// example, code 5 gives "OS_ERROR_HANDLE" from both tables.
void TestSndMgr::errorTables_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");  // empty: silent
    QTest::addColumn<QString>("track");
    const char* both[] = {"HANDLE", "START", "DECODE", "BUFLOST", "NOHW"};
    const int bothCodes[] = {5, 9, 38, 4, 29};
    // The loop bounds 5 and 11 match the lengths of the paired name and code arrays.
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("OS_ERROR_") + both[i];
        QTest::addRow("%d both", bothCodes[i]) << bothCodes[i] << name << name;
    }
    const char* trackOnly[] = {"FILEOPEN", "FILEFORM", "DEVICE", "ALREADY", "ILLPARAM", "NOTAVAIL",
                               "FORMAT",   "SPEAKER",  "MEM",    "UNKNOWN", "INIT"};
    const int trackCodes[] = {2, 41, 23, 14, 20, 37, 6, 42, 1, -1, 8};
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%d track only", trackCodes[i])
            << trackCodes[i] << QString() << QStringLiteral("OS_ERROR_") + trackOnly[i];
    // Codes in neither table stay silent.
    for (int code : {0, 3, 7, 24, 45, 1000})
        QTest::addRow("%d silent", code) << code << QString() << QString();
}

void TestSndMgr::errorTables()
{
    QFETCH(int, code);
    QFETCH(QString, file);
    QFETCH(QString, track);
    QCOMPARE(TSndMgr::FileErrorName(code), file);
    QCOMPARE(TSndMgr::TrackErrorName(code), track);
}

// The default stands while Settings/SupportEmail is unset or empty. A value written after the
// manager was built shows up in the next report, so the setting is read when a report is made.
void TestSndMgr::supportAddressIsASetting()
{
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    QCOMPARE(snd.SupportAddress(), QString::fromLatin1(TSndMgr::kDefaultSupportAddress));
    QVERIFY(snd.SupportAddress().endsWith("@quillmont.example"));
    reg.WriteSetting("Settings", "SupportEmail", "help@quillmont.example");
    snd.ReportSoundError("OS_ERROR_START");
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].text, expectedText("OS_ERROR_START", "help@quillmont.example"));
    reg.WriteSetting("Settings", "SupportEmail", "");
    QCOMPARE(snd.SupportAddress(), QString::fromLatin1(TSndMgr::kDefaultSupportAddress));
}

// createTrackStream replaces how track streams are made. It records the path and flags it is given
// and opens toneA_ with those flags, so a track plays without a disc. Starting the track must also
// stop the file preview.
void TestSndMgr::trackPreviewThroughItsSeam()
{
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    QByteArray askedPath;
    uint32_t askedFlags = 0;
    snd.createTrackStream = [&](const QByteArray& path, uint32_t flags) {
        askedPath = path;
        askedFlags = flags;
        return orvsound_stream_create_file(0, QFile::encodeName(toneA_).constData(), 0, 0, flags);
    };
    snd.PlayFile(toneB_);
    const uint32_t file = snd.PreviewStream;
    snd.PlayCDTrack("/media/cdrom/Track 03.cda");
    QCOMPARE(askedPath, QByteArray("/media/cdrom/Track 03.cda"));
    QCOMPARE(askedFlags, uint32_t(OS_STREAM_AUTOFREE)); // releases itself at its end
    QVERIFY(snd.PreviewStream != 0 && snd.PreviewStream != file);
    QCOMPARE(orvsound_is_active(file), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_is_active(snd.PreviewStream), uint32_t(OS_ACTIVE_PLAYING));
    snd.StopSound();
    QCOMPARE(snd.PreviewStream, 0u);
    QVERIFY(prompts.messages.isEmpty());
}

// With no factory set, this path gives no stream; PreviewStream stays 0 and one prompt is shown.
void TestSndMgr::trackWithoutStreamsIsReported()
{
    // A track that gives no stream: the play fails and the track table
    // names the code.
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    snd.PlayCDTrack("/media/cdrom/Track 01.cda");
    QCOMPARE(snd.PreviewStream, 0u);
    QCOMPARE(prompts.messages.size(), 1);
    QCOMPARE(prompts.messages[0].text,
             expectedText("OS_ERROR_HANDLE", QString::fromLatin1(TSndMgr::kDefaultSupportAddress)));
}

// An autofreed stream that ends leaves its number in PreviewStream. Both StopSound and the next
// play must then handle a number that no longer names a stream, without any prompt.
void TestSndMgr::endedTrackPreviewIsForgotten()
{
    ScriptedPrompts prompts;
    TReg reg;
    TSndMgr snd(prompts, reg);
    snd.createTrackStream = [&](const QByteArray&, uint32_t flags) {
        return orvsound_stream_create_file(0, QFile::encodeName(blip_).constData(), 0, 0, flags);
    };
    snd.PlayCDTrack("/media/cdrom/Track 02.cda");
    const uint32_t track = snd.PreviewStream;
    QVERIFY(track != 0);
    // Waits for the short blip to end and free itself.
    QTRY_COMPARE_WITH_TIMEOUT(orvsound_is_active(track), uint32_t(OS_ACTIVE_STOPPED), 20000);
    QCOMPARE(snd.PreviewStream, track); // the number is still held
    snd.StopSound();
    QCOMPARE(snd.PreviewStream, 0u);
    // Replacing an ended track works the same way.
    snd.PlayCDTrack("/media/cdrom/Track 02.cda");
    const uint32_t again = snd.PreviewStream;
    QTRY_COMPARE_WITH_TIMEOUT(orvsound_is_active(again), uint32_t(OS_ACTIVE_STOPPED), 20000);
    snd.PlayFile(toneA_);
    QVERIFY(snd.PreviewStream != again);
    QCOMPARE(orvsound_is_active(snd.PreviewStream), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(prompts.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestSndMgr)
#include "tst_sndmgr.moc"
