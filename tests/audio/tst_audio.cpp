// The audio layer through its C interface: devices, file and decode
// streams, playback on the silent device, errors, and (when scripts/test
// runs a sound server with a null sink) sound that really comes out.

#include <QtTest>

#include "OrvSound.h"

#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends the low `bytes` bytes of v, least significant first, as RIFF fields are stored. For
// example, putLe(b, 0x1234, 2) appends 0x34 and then 0x12, and any bytes above the count are
// dropped.
void putLe(QByteArray& b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical 44-byte-header WAV; declaredData overrides the data size in
// the header (for truncated files).
QByteArray wavFile(quint16 format, quint16 bits, quint16 channels, quint32 rate, const QByteArray& data,
                   qint64 declaredData = -1)
{
    // The 44 header bytes are the RIFF tag and size, "WAVEfmt ", a 16-byte fmt body, and the data
    // tag and size. The RIFF size counts the 36 header bytes after it plus the declared data, so
    // 2000 declared bytes give 2036 even when less data follows.
    const quint32 dataSize = declaredData < 0 ? quint32(data.size()) : quint32(declaredData);
    QByteArray b("RIFF");
    putLe(b, 36 + dataSize, 4);
    b.append("WAVEfmt ");
    putLe(b, 16, 4);
    putLe(b, format, 2);
    putLe(b, channels, 2);
    putLe(b, rate, 4);
    // Byte rate and block align are derived from the other fields. For 16-bit stereo at 44100 Hz
    // that gives 44100*2*16/8 = 176400 bytes a second and 4 bytes a frame.
    putLe(b, rate * channels * bits / 8, 4);
    putLe(b, channels * bits / 8, 2);
    putLe(b, bits, 2);
    b.append("data");
    putLe(b, dataSize, 4);
    return b + data;
}

// A RIFF file from its chunks (id + body), each padded to an even size.
QByteArray riff(const QList<QPair<QByteArray, QByteArray>>& chunks, qint64 declaredData = -1)
{
    // The body starts with the WAVE form type, so the outer size written below counts it as well.
    QByteArray body("WAVE");
    for (const auto& c : chunks) {
        body += c.first;
        const bool isData = c.first == "data";
        // Only the data chunk's size field can be overridden; every other chunk declares its real
        // length.
        putLe(body, isData && declaredData >= 0 ? quint32(declaredData) : quint32(c.second.size()), 4);
        body += c.second;
        // The data chunk never gets a pad byte, so odd-sized data simply ends the file. Other odd
        // chunks, such as "junk" with body "x", get one zero byte after them.
        if (c.second.size() % 2 && !isData)
            body += '\0';
    }
    QByteArray b("RIFF");
    putLe(b, quint32(body.size()), 4);
    return b + body;
}

// The 16-byte body of a fmt chunk, without the "fmt " id or its size, which riff() adds. The
// fields are laid out as in wavFile.
QByteArray fmtChunk(quint16 format, quint16 bits, quint16 channels, quint32 rate)
{
    QByteArray f;
    putLe(f, format, 2);
    putLe(f, channels, 2);
    putLe(f, rate, 4);
    putLe(f, rate * channels * bits / 8, 4);
    putLe(f, channels * bits / 8, 2);
    putLe(f, bits, 2);
    return f;
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format of a plain format tag.
QByteArray extensibleFmt(quint16 subFormat, quint16 bits, quint16 validBits, quint16 channels, quint32 rate)
{
    // Starts from the plain body with tag 0xFFFE, then adds extension size 22, valid bits, channel
    // mask, the two-byte sub-format tag and 14 fixed bytes, 40 bytes in all. The bad-GUID row in
    // openErrors_data overwrites byte 30, which is the fifth of those 14.
    QByteArray f = fmtChunk(0xFFFE, bits, channels, rate);
    putLe(f, 22, 2);
    putLe(f, validBits, 2);
    putLe(f, channels == 2 ? 3 : 4, 4); // speaker mask
    putLe(f, subFormat, 2);
    f += QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return f;
}

// Sample i of channel c of a test signal, 16-bit; hits both extremes.
qint16 sample(int i, int c)
{
    // Frames 3 and 4 put full-scale values on both channels with opposite signs. Every fixture of
    // five or more frames therefore checks that both extremes survive decoding.
    if (i == 3)
        return c ? -32768 : 32767;
    if (i == 4)
        return c ? 32767 : -32768;
    // Otherwise this is a 440 Hz sine at amplitude 20000 on a 22050 Hz time base, with each
    // channel shifted by c radians. Frame 0 gives 0 on channel 0 and lround(20000*sin 1) = 16829
    // on channel 1.
    return qint16(std::lround(20000.0 * std::sin(2 * M_PI * 440.0 * i / 22050.0 + c)));
}

// Interleaved little-endian 16-bit frames, channel 0 first; 1000 mono frames make 2000 bytes.
QByteArray pcm16(int frames, int channels)
{
    QByteArray b;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            putLe(b, quint16(sample(i, c)), 2);
    return b;
}

// One decode case: the file's bytes and the exact 16-bit PCM a decode stream must return for them,
// with the rate and channel count the file declares.
struct Fixture {
    QByteArray file;     // the whole file
    QByteArray expected; // what a decode stream must deliver
    int rate;
    int channels;
};

// The same signal in different sample formats, each with the exact 16-bit
// PCM it must decode to.
Fixture pcm16Wav(int frames, int channels, int rate)
{
    // A 16-bit file's samples already are the decode result, so the same bytes serve as both the
    // data and the expected output.
    const QByteArray p = pcm16(frames, channels);
    return {wavFile(1, 16, quint16(channels), quint32(rate), p), p, rate, channels};
}

Fixture pcm8Wav(int frames)
{
    QByteArray data, expected;
    for (int i = 0; i < frames; ++i) {
        // The arithmetic shift keeps the top byte with its sign: 32767 becomes 127 and -32768
        // becomes -128.
        const int s8 = sample(i, 0) >> 8; // -128 .. 127
        // 8-bit WAV samples are unsigned and centred on 128, so 127 is stored as 255 and -128 as
        // 0. The expected output is then 127*256 = 32512, not the original 32767.
        data.append(char(quint8(s8 + 128)));
        putLe(expected, quint16(qint16(s8 * 256)), 2);
    }
    return {wavFile(1, 8, 1, 22050, data), expected, 22050, 1};
}

Fixture pcm24Wav(int frames)
{
    QByteArray data, expected;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The low byte stays below half a 16-bit step, so it rounds away.
            const qint32 s24 = sample(i, c) * 256 + 0x40;
            // The two's-complement value is written as three little-endian bytes. For example,
            // sample -32768 gives -8388608 + 64, which is stored as 0x800040.
            putLe(data, quint32(s24) & 0xFFFFFF, 3);
            putLe(expected, quint16(sample(i, c)), 2);
        }
    return {wavFile(1, 24, 2, 44100, data), expected, 44100, 2};
}

Fixture floatWav(int frames)
{
    QByteArray data, expected;
    // Each call adds one sample to the file and one to the expected output, which keeps the two in
    // step.
    auto put = [&](float f, qint16 s) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        putLe(data, bits, 4);
        putLe(expected, quint16(s), 2);
    };
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            put(float(sample(i, c)) / 32768.0f, sample(i, c));
    // Values a float file may hold but 16 bits cannot: clipped, NaN silent.
    put(1.5f, 32767);
    put(-2.0f, -32768);
    put(std::nanf(""), 0);
    put(1.0f, 32767);
    // Format tag 3 marks IEEE float samples, here 32 bits each, two channels at 44100 Hz.
    return {wavFile(3, 32, 2, 44100, data), expected, 44100, 2};
}

// The signal as 32-bit PCM and as 64-bit float.
Fixture pcm32Wav(int frames, bool extensible)
{
    QByteArray data, expected;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The 16-bit value sits in the top half. The low half, 0x1234, is below 32768 (half a
            // 16-bit step), so rounding to 16 bits gives the sample back; sample 1 is stored as
            // 0x00011234.
            putLe(data, quint32(qint32(sample(i, c)) * 65536 + 0x1234), 4);
            putLe(expected, quint16(sample(i, c)), 2);
        }
    // The extensible variant carries tag 1 as its sub-format, so both rows must decode to the same
    // expected bytes.
    const QByteArray fmt = extensible ? extensibleFmt(1, 32, 32, 2, 48000) : fmtChunk(1, 32, 2, 48000);
    return {riff({{"fmt ", fmt}, {"data", data}}), expected, 48000, 2};
}

Fixture double64Wav(int frames)
{
    QByteArray data, expected;
    for (int i = 0; i < frames; ++i) {
        // This uses the same scaling as the 32-bit float fixture, so each double decodes to the
        // exact 16-bit sample.
        const double v = double(sample(i, 0)) / 32768.0;
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        // The 64-bit pattern is written low word first, which puts all eight bytes in
        // little-endian order.
        putLe(data, quint32(bits), 4);
        putLe(data, quint32(bits >> 32), 4);
        putLe(expected, quint16(sample(i, 0)), 2);
    }
    return {riff({{"fmt ", fmtChunk(3, 64, 1, 96000)}, {"data", data}}), expected, 96000, 1};
}

QByteArray sineMp3(const QString& path, int rate, int channels, int frames)
{
    // libsndfile writes the MP3 from this info; zeroing it first leaves every field not set here
    // at zero.
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // An empty result tells callers the MP3 could not be written.
    if (!f)
        return {};
    std::vector<float> buf(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buf[size_t(i * channels + c)] = 0.5f * std::sin(float(2 * M_PI * 440.0 * i / rate));
    sf_writef_float(f, buf.data(), frames);
    sf_close(f);
    QFile file(path);
    // The written file's bytes come back so callers can check how the file starts; the result is
    // empty if it cannot be read back.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the largest absolute value among little-endian 16-bit samples. A trailing odd byte is
// ignored, and -32768 counts as 32768 because the absolute value is taken as an int.
int peak16(const QByteArray& pcm)
{
    int peak = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2) {
        const auto s = qint16(quint16(quint8(pcm[i])) | quint16(quint8(pcm[i + 1])) << 8);
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

// The all-ones values the layer returns when a 32-bit or 64-bit call fails, as the checks below
// compare against them.
constexpr uint32_t kFailed = 0xFFFFFFFFu;
constexpr uint64_t kFailed64 = ~uint64_t(0);

// Sets environment variables for one scope.
class EnvOverride {
public:
    // Records the variable's earlier value, and whether it was set at all, before overwriting it.
    // The name is kept as the pointer given, so it must stay valid until the destructor runs; the
    // string literals passed here do.
    void set(const char* name, const QByteArray& value)
    {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        // Restoring in reverse order means a name set twice ends in its state from before the
        // first set.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

} // namespace

// Slots run in declaration order, and cleanup() runs after each one, so every test starts with the
// layer uninitialised. The last three tests need the null-sink sound server and skip without it.
class TestAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void deviceList();
    void noSignalHandlersTaken();
    void callsBeforeInit();
    void initFreeCycle();
    void unreachableSoundServer();

    void decode_data();
    void decode();
    void decodeMp3_data();
    void decodeMp3();
    void openErrors_data();
    void openErrors();
    void handleErrors();
    void hugeWavIsStreamed();
    void decoderNeedsNoOutput_data();
    void decoderNeedsNoOutput();
    void decoderErrors();

    void silentDevicePlaysInRealTime();
    void playsToTheEnd_data();
    void playsToTheEnd();
    void callsRaceTheOutputThread();

    void soundServerPlaysAudibly();
    void deviceOneIsTheDefaultOutput();
    void freeWhilePlayingIsPrompt();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QString m_tone; // 3 s, 16-bit mono 22050 Hz
    QTemporaryDir m_dir;
};

QString TestAudio::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void TestAudio::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The shared tone is 3*22050 mono 16-bit frames, 132300 bytes, which is the length
    // handleErrors expects from a playback stream.
    m_tone = write("tone.wav", pcm16Wav(3 * 22050, 1, 22050).file);
}

void TestAudio::cleanup()
{
    // Every test starts uninitialised, whatever a failing one left behind.
    orvsound_free();
}

void TestAudio::deviceList()
{
    // Device 0 is described even with nothing initialised, and its description is not empty.
    const char* none = orvsound_device_description(0);
    QVERIFY(none);
    QVERIFY(std::strlen(none) > 0);
    const QByteArray first(none);
    uint32_t n = 1;
    // Counts devices until the first index without a description. The cap at 100 makes a list that
    // never ends fail the next check instead of looping forever.
    while (orvsound_device_description(n) && n < 100)
        ++n;
    QVERIFY(n < 100);
    QVERIFY(!orvsound_device_description(n));
    // Asking for an index past the end of the list sets the device error code.
    QCOMPARE(orvsound_error(), OS_ERROR_DEVICE);
    // Texts handed out earlier stay valid while the list is read again.
    QVERIFY(orvsound_device_description(0));
    // `none` is the pointer from the first call. Comparing its text after the list has been read
    // again shows that earlier strings are neither freed nor overwritten.
    QCOMPARE(QByteArray(none), first);
}

void TestAudio::noSignalHandlersTaken()
{
    // The programs that load us keep their own SIGINT and SIGTERM.
    struct sigaction before[2], after[2];
    const int sigs[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i)
        sigaction(sigs[i], nullptr, &before[i]);
    // Both the device lookup and init of device 0 run before the handlers are read again, since
    // either could install handlers.
    QVERIFY(orvsound_device_description(0));
    QVERIFY(orvsound_init(0, 44100));
    for (int i = 0; i < 2; ++i) {
        sigaction(sigs[i], nullptr, &after[i]);
        QVERIFY2(after[i].sa_handler == before[i].sa_handler, qPrintable(QString("signal %1").arg(sigs[i])));
    }
}

void TestAudio::callsBeforeInit()
{
    char buf[16];
    // Each entry pairs a name for the failure message with a call and its failure value. Handle 1
    // is used because no handle can be valid while nothing is initialised.
    const QList<QPair<const char*, std::function<bool()>>> calls = {
        {"create", [&] { return orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0) == 0; }},
        {"play", [] { return orvsound_play(1, 0) == 0; }},
        {"pause", [] { return orvsound_pause(1) == 0; }},
        {"stop", [] { return orvsound_stop(1) == 0; }},
        {"stream free", [] { return orvsound_stream_free(1) == 0; }},
        {"length", [] { return orvsound_length(1) == kFailed64; }},
        {"position", [] { return orvsound_position(1) == kFailed64; }},
        {"is active", [] { return orvsound_is_active(1) == OS_ACTIVE_STOPPED; }},
        {"get data", [&] { return orvsound_get_data(1, buf, sizeof buf) == kFailed; }},
        {"bytes to seconds", [] { return orvsound_bytes_to_seconds(1, 100) < 0; }},
        {"set device", [] { return orvsound_set_device(0) == 0; }},
        {"free", [] { return orvsound_free() == 0; }},
    };
    for (const auto& c : calls) {
        QVERIFY2(c.second(), c.first);
        // The last error is checked right after each call, before the next call can change it.
        QVERIFY2(orvsound_error() == OS_ERROR_INIT, c.first);
    }
}

void TestAudio::initFreeCycle()
{
    // Two rounds show that the layer can be initialised again after free and behaves the same the
    // second time.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(orvsound_init(0, 44100));
        QCOMPARE(orvsound_error(), OS_OK);
        // A second init while initialised fails with OS_ERROR_ALREADY and keeps the first, as the
        // calls that follow still work.
        QCOMPARE(orvsound_init(0, 44100), 0);
        QCOMPARE(orvsound_error(), OS_ERROR_ALREADY);
        QVERIFY(orvsound_set_device(0));
        // Device 1000 lies far beyond any list, so set_device fails with OS_ERROR_DEVICE.
        QCOMPARE(orvsound_set_device(1000), 0);
        QCOMPARE(orvsound_error(), OS_ERROR_DEVICE);

        const OrvHandle played = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
        const OrvHandle decoded = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, OS_STREAM_DECODE);
        // A playback stream and a decode stream from the same file get distinct, non-zero handles.
        QVERIFY(played && decoded && played != decoded);
        QVERIFY(orvsound_play(played, 0));

        // Free releases the playing stream too; its handle is gone after.
        QVERIFY(orvsound_free());
        QCOMPARE(orvsound_free(), 0);
        QCOMPARE(orvsound_error(), OS_ERROR_INIT);
        // Initialising again, at another rate, starts over: the handle from before the free reads
        // as stopped and is refused with OS_ERROR_HANDLE.
        QVERIFY(orvsound_init(0, 22050));
        QCOMPARE(orvsound_is_active(played), uint32_t(OS_ACTIVE_STOPPED));
        QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
        QVERIFY(orvsound_free());
    }
}

void TestAudio::unreachableSoundServer()
{
    // No sound server: device 1 fails with a code, device 0 still works.
    EnvOverride env;
    // These variables point the audio back end at a socket path that does not exist, so only
    // device 0 can open. The EnvOverride puts them back when the test ends.
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath("no-such-socket")));
    QVERIFY(orvsound_device_description(0));
    QVERIFY(!orvsound_device_description(1));
    QCOMPARE(orvsound_init(1, 44100), 0);
    const int code = orvsound_error();
    // Which of the two codes comes back depends on where opening fails, so either is accepted.
    QVERIFY2(code == OS_ERROR_DRIVER || code == OS_ERROR_DEVICE, qPrintable(QString::number(code)));
    QVERIFY(orvsound_init(0, 44100));
    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(h);
    // Playing on device 0 shows that the failed init of device 1 left nothing half-open.
    QVERIFY(orvsound_play(h, 0));
}

void TestAudio::decode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");

    // Builds a row straight from a fixture. Rows that need another expected output or a different
    // declared size use newRow directly.
    auto row = [](const char* name, const Fixture& f) {
        QTest::newRow(name) << f.file << f.expected << f.rate << f.channels;
    };
    row("16-bit mono 22050 Hz", pcm16Wav(5000, 1, 22050));
    row("16-bit stereo 44100 Hz", pcm16Wav(3001, 2, 44100));
    row("8-bit mono", pcm8Wav(4000));
    row("24-bit stereo", pcm24Wav(2500));
    row("32-bit float stereo", floatWav(2500));
    const QByteArray p = pcm16(1000, 1);
    // The data chunk claims more than the file holds: only what is there.
    QTest::newRow("data chunk longer than the file") << wavFile(1, 16, 1, 8000, p, 4 * p.size()) << p << 8000 << 1;
    // A data chunk with no bytes decodes to nothing, so decode() expects the stream to be stopped
    // from the start.
    QTest::newRow("no samples") << wavFile(1, 16, 2, 44100, {}) << QByteArray() << 44100 << 2;
    row("32-bit stereo 48000 Hz", pcm32Wav(2000, false));
    row("64-bit float mono 96000 Hz", double64Wav(2000));
    row("extensible, 32-bit", pcm32Wav(1500, true));
    const QByteArray s16 = pcm16(1200, 2);
    QTest::newRow("extensible, 16-bit") << riff({{"fmt ", extensibleFmt(1, 16, 16, 2, 44100)}, {"data", s16}}) << s16
                                        << 44100 << 2;
    const Fixture f24 = pcm24Wav(700);
    // The float fixture's samples, without its 44-byte header, under an extensible fmt whose
    // sub-format is 3.
    QTest::newRow("extensible float") << riff(
        {{"fmt ", extensibleFmt(3, 32, 32, 2, 44100)}, {"data", floatWav(700).file.mid(44)}})
                                      << floatWav(700).expected << 44100 << 2;
    // Chunks of odd size are padded; the reader must step over the pad byte.
    QTest::newRow("odd chunks before and after fmt")
        << riff({{"LIST", QByteArray("INFOabc", 7)}, {"fmt ", fmtChunk(1, 16, 1, 22050)}, {"junk", "x"}, {"data", p}})
        << p << 22050 << 1;
    // Writers that stream leave the size at 0 or 0xFFFFFFFF: all to the end.
    QTest::newRow("data size 0") << riff({{"fmt ", fmtChunk(1, 16, 1, 8000)}, {"data", p}}, 0) << p << 8000 << 1;
    QTest::newRow("data size 0xFFFFFFFF")
        << riff({{"fmt ", fmtChunk(1, 16, 1, 8000)}, {"data", p}}, 0xFFFFFFFF) << p << 8000 << 1;
    // The two bytes after 700 stereo 24-bit frames are a third of a frame. They must be dropped,
    // so the expected output is that of the 700 frames alone.
    QTest::newRow("half a frame at the end")
        << riff({{"fmt ", fmtChunk(1, 24, 2, 44100)}, {"data", f24.file.mid(44) + "ab"}}) << f24.expected << 44100 << 2;
    // 8000 and 192000 Hz are accepted, while openErrors_data shows 7999 and 192001 Hz refused.
    QTest::newRow("rate 8000 Hz") << wavFile(1, 16, 1, 8000, p) << p << 8000 << 1;
    QTest::newRow("rate 192000 Hz") << wavFile(1, 16, 1, 192000, p) << p << 192000 << 1;
}

void TestAudio::decode()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(int, rate);
    QFETCH(int, channels);
    // The output rate is 44100 Hz whatever the fixture's rate, yet decode streams return the
    // file's own samples, as the exact comparisons and the seconds check show.
    QVERIFY(orvsound_init(0, 44100));

    // The same file on disk, from memory, and as a part of a larger file.
    const QString plain = write("decode.wav", file);
    const QByteArray junk(333, 'j');
    // There are 333 junk bytes on each side. The part-of-a-file open gives offset 333 and the
    // fixture's length, so decoding must read neither the junk before nor the junk after.
    const QString embedded = write("embedded.bin", junk + file + junk);
    // With inMemory 1, path points to the bytes themselves. A path with length 0 opens the whole
    // file.
    struct Open {
        const char* how;
        int inMemory;
        const char* path;
        uint64_t offset, length;
    };
    // The encoded names are held in variables so the pointers stored in opens stay valid through
    // the loop.
    const QByteArray plainName = QFile::encodeName(plain), embeddedName = QFile::encodeName(embedded);
    const Open opens[] = {
        {"file", 0, plainName.constData(), 0, 0},
        {"memory", 1, file.constData(), 0, uint64_t(file.size())},
        {"part of a file", 0, embeddedName.constData(), uint64_t(junk.size()), uint64_t(file.size())},
    };
    // Decode streams hand out 16-bit samples, so a frame is two bytes per channel whatever the
    // file's own format.
    const int frameBytes = 2 * channels;
    for (const Open& o : opens) {
        const OrvHandle h = orvsound_stream_create_file(o.inMemory, o.path, o.offset, o.length, OS_STREAM_DECODE);
        QVERIFY2(h, o.how);
        QCOMPARE(orvsound_length(h), uint64_t(expected.size()));
        // rate * frameBytes * 3 bytes are three seconds of decoded output; for 44100 Hz stereo,
        // 44100*4*3 = 529200 bytes give 3.0.
        QCOMPARE(orvsound_bytes_to_seconds(h, uint64_t(rate) * uint64_t(frameBytes) * 3), 3.0);
        QCOMPARE(orvsound_position(h), uint64_t(0));
        QCOMPARE(orvsound_is_active(h), uint32_t(expected.isEmpty() ? OS_ACTIVE_STOPPED : OS_ACTIVE_PLAYING));

        // An odd request size: only whole frames come back.
        QByteArray got;
        // 1001 bytes is not a whole number of frames for either channel count used here. Each read
        // must round down to 1000 bytes.
        char buf[1001];
        // A decode stream counts as playing while it has data left, so this loop ends once
        // everything has been read.
        while (orvsound_is_active(h) == OS_ACTIVE_PLAYING) {
            const uint32_t n = orvsound_get_data(h, buf, sizeof buf);
            QVERIFY2(n != kFailed && n > 0 && n % uint32_t(frameBytes) == 0, o.how);
            got.append(buf, int(n));
            QCOMPARE(orvsound_position(h), uint64_t(got.size()));
            QVERIFY(got.size() <= expected.size());
        }
        QVERIFY2(got == expected, o.how);
        // Reading past the end fails with OS_ERROR_ENDED rather than returning 0, and the position
        // stays at the total.
        QCOMPARE(orvsound_get_data(h, buf, sizeof buf), kFailed);
        QCOMPARE(orvsound_error(), OS_ERROR_ENDED);
        QCOMPARE(orvsound_position(h), uint64_t(expected.size()));
        QVERIFY(orvsound_stream_free(h));
    }
}

void TestAudio::decodeMp3_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("44100 Hz stereo") << 44100 << 2;
    QTest::newRow("48000 Hz mono") << 48000 << 1;
    QTest::newRow("22050 Hz mono") << 22050 << 1;
}

void TestAudio::decodeMp3()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    const QString path = m_dir.filePath(QString("sine-%1-%2.mp3").arg(rate).arg(channels));
    const QByteArray bytes = sineMp3(path, rate, channels, rate);
    // An MP3 starts with a frame-sync byte 0xFF or an ID3 tag; any other start means libsndfile
    // did not write the file.
    QVERIFY2(bytes.startsWith("\xFF") || bytes.startsWith("ID3"), "the MP3 fixture was not written");

    QVERIFY(orvsound_init(0, 44100));
    const OrvHandle h = orvsound_stream_create_file(0, QFile::encodeName(path).constData(), 0, 0, OS_STREAM_DECODE);
    QVERIFY(h);
    const uint64_t length = orvsound_length(h);
    QVERIFY(length != kFailed64);
    // The length covers whole frames of 16-bit output.
    QCOMPARE(length % uint64_t(2 * channels), uint64_t(0));
    // One second written; the decoder may pad up to a frame or so.
    const double seconds = orvsound_bytes_to_seconds(h, length);
    QVERIFY2(seconds >= 0.95 && seconds <= 1.1, qPrintable(QString::number(seconds)));

    QByteArray got;
    QByteArray buf(40960, 0);
    while (orvsound_is_active(h) == OS_ACTIVE_PLAYING) {
        const uint32_t n = orvsound_get_data(h, buf.data(), uint32_t(buf.size()));
        QVERIFY(n != kFailed);
        got.append(buf.constData(), int(n));
    }
    // The total read must equal the length reported before reading, so that length is exact.
    QCOMPARE(uint64_t(got.size()), length);
    QCOMPARE(orvsound_position(h), length);
    // A sine of half the full scale.
    const int peak = peak16(got);
    // Half of full scale is 16384; the bounds leave room for the encoder's loss.
    QVERIFY2(peak > 12000 && peak < 20000, qPrintable(QString::number(peak)));
}

void TestAudio::openErrors_data()
{
    QTest::addColumn<QString>("name"); // empty: a missing file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("code");
    // Rows with an empty name use a path that is never created.
    QTest::newRow("missing file") << QString() << QByteArray() << int(OS_ERROR_FILEOPEN);
    QTest::newRow("a folder") << "folder" << QByteArray() << int(OS_ERROR_FILEOPEN);
    QTest::newRow("text") << "text.mp3" << QByteArray("This is not a sound at all.\n").repeated(40)
                          << int(OS_ERROR_FILEFORM);
    QTest::newRow("empty file") << "empty.wav" << QByteArray() << int(OS_ERROR_FILEFORM);
    QTest::newRow("header only") << "header.wav" << wavFile(1, 16, 2, 44100, {}).left(20) << int(OS_ERROR_FILEFORM);
    // The fmt body declares 0 channels, while the data holds 100 mono frames.
    QTest::newRow("zero channels") << "nochannels.wav" << wavFile(1, 16, 0, 44100, pcm16(100, 1))
                                   << int(OS_ERROR_FILEFORM);
    // Music nobody can hear; a 1 Hz file once cost hundreds of MB to play.
    QTest::newRow("1 Hz") << "1hz.wav" << wavFile(1, 16, 1, 1, pcm16(100, 1)) << int(OS_ERROR_FORMAT);
    // 7999 and 192001 Hz lie just outside the accepted 8000 to 192000 Hz. They give
    // OS_ERROR_FORMAT, not a file-format error.
    QTest::newRow("7999 Hz") << "7999.wav" << wavFile(1, 16, 1, 7999, pcm16(100, 1)) << int(OS_ERROR_FORMAT);
    QTest::newRow("192001 Hz") << "192001.wav" << wavFile(1, 16, 1, 192001, pcm16(100, 1)) << int(OS_ERROR_FORMAT);
    // Tag 2 at 4 bits is not decoded, so the file is refused as a file-format error, as is 12-bit
    // PCM.
    QTest::newRow("ADPCM") << "adpcm.wav" << wavFile(2, 4, 1, 22050, QByteArray(400, 'a')) << int(OS_ERROR_FILEFORM);
    QTest::newRow("12-bit PCM") << "12bit.wav" << wavFile(1, 12, 1, 22050, QByteArray(400, 'a'))
                                << int(OS_ERROR_FILEFORM);
    QTest::newRow("no data chunk") << "nodata.wav" << riff({{"fmt ", fmtChunk(1, 16, 1, 22050)}})
                                   << int(OS_ERROR_FILEFORM);
    // Byte 30 of the extensible body lies in the 14 fixed bytes after the sub-format tag, and
    // changing it must make the file unreadable.
    QTest::newRow("bad extensible GUID") << "guid.wav"
                                         << riff({{"fmt ", extensibleFmt(1, 16, 16, 2, 44100).replace(30, 1, "\x11")},
                                                  {"data", pcm16(100, 2)}})
                                         << int(OS_ERROR_FILEFORM);
    // A FIFO or device as a music file must not block the layer.
    QTest::newRow("FIFO") << "fifo" << QByteArray() << int(OS_ERROR_FILEOPEN);
    // Names that start with a slash are used as paths just as they stand.
    QTest::newRow("device") << "/dev/zero" << QByteArray() << int(OS_ERROR_FILEOPEN);
}

void TestAudio::openErrors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    // This is the default path for the missing-file row; the special names below replace it.
    QString path = m_dir.filePath("does-not-exist.wav");
    if (name == "folder")
        QVERIFY(QDir(m_dir.path()).mkpath(path = m_dir.filePath(name)));
    else if (name == "fifo") {
        path = m_dir.filePath("music.fifo");
        QFile::remove(path);
        // mkfifo creates a named pipe that has no writer, so opening and reading it as a file
        // would wait indefinitely.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name.startsWith('/'))
        path = name;
    else if (!name.isEmpty())
        path = write(name, content);

    QVERIFY(orvsound_init(0, 44100));
    // The error must be the same for playback, decode and auto-free streams.
    for (uint32_t flags : {0u, uint32_t(OS_STREAM_DECODE), uint32_t(OS_STREAM_AUTOFREE)}) {
        QCOMPARE(orvsound_stream_create_file(0, QFile::encodeName(path).constData(), 0, 0, flags), OrvHandle(0));
        QCOMPARE(orvsound_error(), code);
    }
    // The same bytes given from memory must fail with the same code; rows without content have
    // nothing to pass.
    if (!name.isEmpty() && !content.isEmpty()) {
        QCOMPARE(orvsound_stream_create_file(1, content.constData(), 0, uint64_t(content.size()), 0), OrvHandle(0));
        QCOMPARE(orvsound_error(), code);
    }
}

void TestAudio::handleErrors()
{
    QVERIFY(orvsound_init(0, 44100));
    // With inMemory 0, a null path is a file that cannot be opened. With inMemory 1, a null
    // pointer with a non-zero length is a bad parameter.
    QCOMPARE(orvsound_stream_create_file(0, nullptr, 0, 0, 0), OrvHandle(0));
    QCOMPARE(orvsound_error(), OS_ERROR_FILEOPEN);
    QCOMPARE(orvsound_stream_create_file(1, nullptr, 0, 10, 0), OrvHandle(0));
    QCOMPARE(orvsound_error(), OS_ERROR_ILLPARAM);

    // What the maker does when a file could not be opened: play handle 0.
    QCOMPARE(orvsound_play(0, 0), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    QCOMPARE(orvsound_pause(0), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);

    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(h);
    // Pause applies only to a playing stream, so here it gives OS_ERROR_NOPLAY.
    QCOMPARE(orvsound_pause(h), 0); // not playing yet
    QCOMPARE(orvsound_error(), OS_ERROR_NOPLAY);
    char buf[64];
    QCOMPARE(orvsound_get_data(h, buf, sizeof buf), kFailed); // only decode streams hand out data
    QCOMPARE(orvsound_error(), OS_ERROR_NOTAVAIL);
    // A playback stream's length is that of the tone's own 16-bit mono data: 3*22050*2 = 132300
    // bytes.
    QCOMPARE(orvsound_length(h), uint64_t(3 * 22050 * 2));

    // Freeing twice is harmless; the freed handle is refused everywhere.
    QVERIFY(orvsound_stream_free(h));
    QCOMPARE(orvsound_stream_free(h), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    QCOMPARE(orvsound_play(h, 0), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    QCOMPARE(orvsound_position(h), kFailed64);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);

    const OrvHandle d = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, OS_STREAM_DECODE);
    QVERIFY(d);
    // Decode streams cannot be played; play reports OS_ERROR_DECODE.
    QCOMPARE(orvsound_play(d, 0), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_DECODE);
    QCOMPARE(orvsound_get_data(d, nullptr, 100), kFailed);
    QCOMPARE(orvsound_error(), OS_ERROR_ILLPARAM);
    // One byte is less than a 2-byte mono frame, so nothing is read. This is not an error, and the
    // position stays 0.
    QCOMPARE(orvsound_get_data(d, buf, 1), 0u); // less than one frame
    QCOMPARE(orvsound_position(d), uint64_t(0));
}

// Reads the resident set size from /proc/self/status: a line "VmRSS:  12345 kB" gives 12345, and a
// missing file or line gives -1.
static qint64 residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void TestAudio::decoderNeedsNoOutput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // empty: the MP3 fixture
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    const Fixture stereo = pcm16Wav(3001, 2, 44100), mono = pcm8Wav(4000);
    QTest::newRow("16-bit stereo WAV") << "d1.wav" << stereo.file << stereo.expected << 44100 << 2;
    QTest::newRow("8-bit mono WAV") << "d2.wav" << mono.file << mono.expected << 22050 << 1;
    // An empty file and expected output select a generated one-second MP3. Its samples are checked
    // only by count and against its own second reading.
    QTest::newRow("MP3 48000 Hz mono") << "d3.mp3" << QByteArray() << QByteArray() << 48000 << 1;
}

// A video's sound track is decoded while the maker may open and close its
// output for a preview: the decoder must not care.
void TestAudio::decoderNeedsNoOutput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(int, rate);
    QFETCH(int, channels);
    const QString path = file.isEmpty() ? m_dir.filePath(name) : write(name, file);
    if (file.isEmpty())
        QVERIFY(!sineMp3(path, rate, channels, rate).isEmpty());

    // Decoders are opened with the layer uninitialised (cleanup freed it), so they need no output.
    const OrvHandle d = orvsound_decoder_open(QFile::encodeName(path).constData());
    QVERIFY(d);
    uint32_t gotRate = 0, gotChannels = 0;
    // Starting at -2 lets the check below catch a call that left the frame count unset; that count
    // is compared only for WAV files.
    int64_t frames = -2;
    QVERIFY(orvsound_decoder_format(d, &gotRate, &gotChannels, &frames));
    QCOMPARE(int(gotRate), rate);
    QCOMPARE(int(gotChannels), channels);
    if (!expected.isEmpty())
        QCOMPARE(frames, int64_t(expected.size() / (2 * channels)));

    // Reads 777 frames at a time as interleaved floats until the decoder returns 0 at its end. A
    // negative result empties the collected samples so the checks below fail.
    auto readAll = [&](bool cycleOutput) {
        std::vector<float> all, buf(size_t(777 * channels));
        for (int round = 0;; ++round) {
            // On the first pass, the output is opened and freed between the first and second
            // reads, so the decoder must keep working across it.
            if (cycleOutput && round == 1) {
                orvsound_init(0, 44100);
                orvsound_free(); // drops every stream, and no decoder
            }
            const int64_t n = orvsound_decoder_read(d, buf.data(), 777);
            if (n <= 0) {
                if (n < 0)
                    all.clear();
                return all;
            }
            // n counts frames, so n*channels floats are kept.
            all.insert(all.end(), buf.begin(), buf.begin() + n * channels);
        }
    };
    const std::vector<float> first = readAll(true);
    QVERIFY(!first.empty());
    if (!expected.isEmpty()) {
        QCOMPARE(int(first.size()), expected.size() / 2);
        for (size_t i = 0; i < first.size(); ++i) {
            const auto want =
                qint16(quint16(quint8(expected[int(2 * i)])) | quint16(quint8(expected[int(2 * i + 1)])) << 8);
            // Each float scaled by 32768 must come within one step of the expected 16-bit value.
            QVERIFY2(std::abs(std::lround(first[i] * 32768.0f) - want) <= 1, qPrintable(QString::number(i)));
        }
    } else {
        // One second of MP3 was written, and at least 95% of it must come back.
        QVERIFY(first.size() >= size_t(0.95 * rate * channels));
    }
    // Looping music starts over: the same samples (an MP3's but for rounding).
    QVERIFY(orvsound_decoder_rewind(d));
    const std::vector<float> again = readAll(false);
    QCOMPARE(again.size(), first.size());
    float worst = 0;
    for (size_t i = 0; i < first.size(); ++i)
        worst = std::max(worst, std::abs(again[i] - first[i]));
    // After the rewind, every sample must match the first pass within 1e-3, over the same count.
    QVERIFY(worst < 1e-3f);

    QVERIFY(orvsound_decoder_close(d));
    // A second close fails with OS_ERROR_HANDLE, and the closed handle is refused for reads too.
    QCOMPARE(orvsound_decoder_close(d), 0);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    float f[2];
    QCOMPARE(orvsound_decoder_read(d, f, 1), int64_t(-1));
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
}

void TestAudio::decoderErrors()
{
    // These decoder opens run before any init and report the same file codes that stream creation
    // does.
    QCOMPARE(orvsound_decoder_open(nullptr), OrvHandle(0));
    QCOMPARE(orvsound_error(), OS_ERROR_FILEOPEN);
    QCOMPARE(orvsound_decoder_open(qPrintable(m_dir.filePath("missing.wav"))), OrvHandle(0));
    QCOMPARE(orvsound_error(), OS_ERROR_FILEOPEN);
    const QString text = write("words.mp3", QByteArray("This is not a sound at all.\n").repeated(40));
    QCOMPARE(orvsound_decoder_open(qPrintable(text)), OrvHandle(0));
    QCOMPARE(orvsound_error(), OS_ERROR_FILEFORM);

    // Stream handles are not decoders, and the other way round.
    QVERIFY(orvsound_init(0, 44100));
    const OrvHandle s = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, OS_STREAM_DECODE);
    QVERIFY(s);
    float f[2];
    // A stream handle passed to a decoder call, or a decoder handle passed to get_data, is refused
    // with OS_ERROR_HANDLE; the two kinds cannot stand in for each other.
    QCOMPARE(orvsound_decoder_read(s, f, 1), int64_t(-1));
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    const OrvHandle d = orvsound_decoder_open(qPrintable(m_tone));
    QVERIFY(d);
    char buf[8];
    QCOMPARE(orvsound_get_data(d, buf, sizeof buf), kFailed);
    QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    // Once the handle is valid, a null buffer is a parameter error rather than a handle error.
    QCOMPARE(orvsound_decoder_read(d, nullptr, 4), int64_t(-1));
    QCOMPARE(orvsound_error(), OS_ERROR_ILLPARAM);
    QVERIFY(orvsound_decoder_close(d));
}

void TestAudio::hugeWavIsStreamed()
{
    // 5 GB of samples whose header gives no size (a recorder that never
    // finished): all of it is music, and none of it is read up front.
    const QString path = m_dir.filePath("huge.wav");
    // The data chunk is empty but declares 0xFFFFFFFF bytes; the file is then extended with zeros.
    const QByteArray head = riff({{"fmt ", fmtChunk(1, 16, 2, 44100)}, {"data", {}}}, 0xFFFFFFFF);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(head);
        // resize makes the file 5 GiB plus the header. Where the file system cannot hold that, the
        // test is skipped.
        if (!f.resize((qint64(5) << 30) + head.size()))
            QSKIP("this file system cannot hold a sparse 5 GiB file");
    }
    QVERIFY(orvsound_init(0, 44100));
    const qint64 before = residentKb();
    const OrvHandle h = orvsound_stream_create_file(0, QFile::encodeName(path).constData(), 0, 0, OS_STREAM_DECODE);
    QVERIFY(h);
    // The length is the 5 GiB after the header, 5368709120 bytes. It comes from the file's size,
    // since the header declares none.
    QCOMPARE(orvsound_length(h), uint64_t(5) << 30);
    QByteArray buf(1 << 20, 'x');
    QCOMPARE(orvsound_get_data(h, buf.data(), uint32_t(buf.size())), uint32_t(buf.size()));
    // The extended part reads as zeros, so one MiB of silence comes back.
    QCOMPARE(buf, QByteArray(1 << 20, '\0'));
    const qint64 grown = residentKb() - before;
    qInfo("resident memory grew by %lld kB", grown);
    // 64*1024 kB is 64 MiB, far below 5 GiB, so the file cannot have been loaded into memory.
    QVERIFY2(grown < 64 * 1024, qPrintable(QString::number(grown)));
    QVERIFY(orvsound_stream_free(h));
}

void TestAudio::silentDevicePlaysInRealTime()
{
    QVERIFY(orvsound_init(0, 44100));
    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(h);
    // Positions count the source's bytes: 22050 frames of 2 bytes each second, 44100 bytes.
    const double bytesPerSecond = 22050 * 2;
    auto seconds = [&] { return double(orvsound_position(h)) / bytesPerSecond; };
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_position(h), uint64_t(0));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(orvsound_play(h, 0));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PLAYING));
    // Plays for 600 ms, then checks how far the silent device got by the clock.
    QTest::qWait(600);
    // It moves, and no faster than the clock (a device that swallowed the
    // stream at once would have finished the 3 s file by now).
    const double played = seconds();
    qInfo("silent device: %.3f s played in %.3f s", played, clock.elapsed() / 1000.0);
    QVERIFY2(played > 0.05, qPrintable(QString::number(played)));
    // There is 0.1 s of slack for timing; taking the whole 3 s at once would exceed it by far.
    QVERIFY2(played <= clock.elapsed() / 1000.0 + 0.1, qPrintable(QString::number(played)));

    // Pause holds the position; resume goes on from there.
    QVERIFY(orvsound_pause(h));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PAUSED));
    const uint64_t paused = orvsound_position(h);
    QTest::qWait(300);
    // After 300 ms paused, the position must not have moved at all.
    QCOMPARE(orvsound_position(h), paused);
    QVERIFY(orvsound_play(h, 0));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PLAYING));
    QVERIFY(orvsound_position(h) >= paused);
    // The wait lasts until playback after the resume has really advanced.
    QTRY_VERIFY(orvsound_position(h) > paused);

    // Stop keeps the position too; only a restart rewinds.
    QVERIFY(orvsound_stop(h));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
    const uint64_t stopped = orvsound_position(h);
    QVERIFY(stopped > paused);
    // play(h, 0) resumes from the stopped position, while play(h, 1) restarts from the beginning.
    QVERIFY(orvsound_play(h, 0));
    QVERIFY(orvsound_position(h) >= stopped);
    QVERIFY(orvsound_play(h, 1));
    QVERIFY(orvsound_position(h) < stopped);
}

void TestAudio::playsToTheEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<uint32_t>("flags");
    QTest::addColumn<int>("outRate");
    // With flags 0 a stream stays after its end; with OS_STREAM_AUTOFREE it is freed there.
    const uint32_t held = 0, autofree = OS_STREAM_AUTOFREE;
    // Short files of every sample format, resampled to the output.
    QTest::newRow("16-bit mono, held") << pcm16Wav(6000, 1, 22050).file << held << 44100;
    QTest::newRow("16-bit mono, freed at its end") << pcm16Wav(6000, 1, 22050).file << autofree << 44100;
    QTest::newRow("8-bit, output 48000 Hz") << pcm8Wav(5000).file << held << 48000;
    QTest::newRow("24-bit stereo") << pcm24Wav(8000).file << held << 44100;
    QTest::newRow("float stereo, freed at its end") << floatWav(8000).file << autofree << 22050;
    // A file given as the bytes "mp3" makes playsToTheEnd write a quarter-second stereo MP3 with
    // sineMp3: 11025 frames at 44100 Hz.
    QTest::newRow("MP3 stereo, held") << QByteArray("mp3") << held << 44100;
}

void TestAudio::playsToTheEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(uint32_t, flags);
    QFETCH(int, outRate);
    const QString path = file == "mp3" ? m_dir.filePath("short.mp3") : write("short.wav", file);
    if (file == "mp3")
        QVERIFY(!sineMp3(path, 44100, 2, 11025).isEmpty());

    // The output rate changes per row, so each format is resampled to 22050, 44100 or 48000 Hz.
    QVERIFY(orvsound_init(0, uint32_t(outRate)));
    const OrvHandle h = orvsound_stream_create_file(0, QFile::encodeName(path).constData(), 0, 0, flags);
    QVERIFY(h);
    const uint64_t length = orvsound_length(h);
    QVERIFY(length > 0 && length != kFailed64);
    QVERIFY(orvsound_play(h, 0));
    if (flags & OS_STREAM_AUTOFREE) {
        // An auto-free stream's handle is gone after its end, so position returns kFailed64 with
        // OS_ERROR_HANDLE and a later free fails. Every file here lasts under a second, well
        // within the 10 s wait.
        QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h) == kFailed64, 10000);
        QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
        QCOMPARE(orvsound_stream_free(h), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED), 10000);
    // Held at its end; a resume without restart does not repeat it.
    QCOMPARE(orvsound_position(h), length);
    QVERIFY(orvsound_play(h, 0));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
    QCOMPARE(orvsound_position(h), length);
    QVERIFY(orvsound_play(h, 1));
    QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_PLAYING));
    // A restart rewinds, so the position is back below the length while the stream plays again.
    QVERIFY(orvsound_position(h) < length);
    QVERIFY(orvsound_stream_free(h));
}

void TestAudio::callsRaceTheOutputThread()
{
    // Streams end and free themselves on the output thread while this one
    // stops, frees and queries them: nothing may be used after it is gone.
    const QString blip = write("blip.wav", pcm16Wav(300, 2, 44100).file);
    const QByteArray name = QFile::encodeName(blip);
    QVERIFY(orvsound_init(0, 44100));
    QList<OrvHandle> handles;
    for (int round = 0; round < 200; ++round) {
        // Two rounds in three make auto-free streams that vanish on their own; every third round
        // keeps its handle.
        const uint32_t flags = round % 3 ? uint32_t(OS_STREAM_AUTOFREE) : 0u;
        const OrvHandle h = orvsound_stream_create_file(0, name.constData(), 0, 0, flags);
        QVERIFY(h);
        QVERIFY(orvsound_play(h, 0));
        handles.append(h);
        for (OrvHandle other : handles) {
            // Adding the round to the handle changes each handle's call from round to round, so
            // the calls below land on streams at every stage, ended ones included.
            switch ((other + uint32_t(round)) % 5) {
            case 0: orvsound_position(other); break;
            case 1: orvsound_pause(other); break;
            case 2: orvsound_play(other, 1); break;
            case 3: orvsound_is_active(other); break;
            case 4: orvsound_stop(other); break;
            }
        }
        // Every seventh round, starting at round 0, explicitly frees the oldest handle, which may
        // already have freed itself; the result is ignored.
        if (round % 7 == 0)
            orvsound_stream_free(handles.takeFirst());
        // The 2 ms between rounds let the output thread run and end streams between calls.
        QThread::usleep(2000);
    }
    // Frees every remaining handle; the ones already auto-freed simply fail.
    for (OrvHandle h : handles)
        orvsound_stream_free(h);
    for (OrvHandle h : handles) {
        // Afterwards no handle is valid: each reads as stopped and sets OS_ERROR_HANDLE.
        QCOMPARE(orvsound_is_active(h), uint32_t(OS_ACTIVE_STOPPED));
        QCOMPARE(orvsound_error(), OS_ERROR_HANDLE);
    }
}

void TestAudio::soundServerPlaysAudibly()
{
    const QByteArray server = qgetenv("PULSE_SERVER");
    if (server.isEmpty())
        QSKIP("needs the null-sink sound server that scripts/test starts (PULSE_SERVER is not set)");
    QProcess info;
    info.start("pactl", {"info"});
    // A server that does not answer pactl within 5 s skips the test instead of failing it.
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        QSKIP(qPrintable("the sound server at " + server + " does not answer"));

    const char* real = orvsound_device_description(1);
    QVERIFY2(real, "the sound server offers no output device");
    qInfo("device 1: %s", real);
    QVERIFY(orvsound_init(1, 44100));

    // Records the monitor of the sink the test server plays into, named by PULSE_SINK or else
    // orvtest.
    const QByteArray sink = qEnvironmentVariableIsSet("PULSE_SINK") ? qgetenv("PULSE_SINK") : "orvtest";
    QProcess rec;
    rec.start("parec", {"-d", QString::fromUtf8(sink + ".monitor"), "--raw", "--format=s16le", "--rate=44100",
                        "--channels=2", "--latency-msec=50"});
    QVERIFY(rec.waitForStarted(5000));
    QTest::qWait(300);
    // Drops the first 300 ms of recording, so only the tone's time is measured.
    rec.readAllStandardOutput(); // what came before the music

    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(h);
    QVERIFY(orvsound_play(h, 0));
    // While its monitor is recorded the null sink can take a second or two
    // to start a new stream; wait for half a second of the tone instead.
    QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h) >= 22050, 15000);
    QTest::qWait(200);
    rec.terminate();
    rec.waitForFinished(5000);
    const QByteArray heard = rec.readAllStandardOutput();
    // 44100 bytes of s16le stereo at 44100 Hz is a quarter second of recording.
    QVERIFY2(heard.size() > 44100, qPrintable(QString::number(heard.size())));
    const int peak = peak16(heard);
    qInfo("recorded %lld bytes, peak %d", qint64(heard.size()), peak);
    // The tone's amplitude is 20000, so a peak above 10000 shows it came out near its level.
    QVERIFY2(peak > 10000, qPrintable(QString::number(peak)));

    // Setting the device that is already in use succeeds.
    QVERIFY(orvsound_set_device(1));
    QVERIFY(orvsound_free());
}

// Peak of what a sink's monitor records while fn runs.
static int recordPeak(const QString& sink, const std::function<void()>& fn, QByteArray* all = nullptr)
{
    // Returns -1 when parec does not start, which makes the callers' peak checks fail.
    QProcess rec;
    rec.start("parec", {"-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                        "--latency-msec=50"});
    if (!rec.waitForStarted(5000))
        return -1;
    QTest::qWait(300);
    // Drops what the monitor recorded before fn runs.
    rec.readAllStandardOutput();
    fn();
    rec.terminate();
    rec.waitForFinished(5000);
    const QByteArray heard = rec.readAllStandardOutput();
    if (all)
        *all = heard;
    // The raw recording is handed back when asked for, so a caller can check more than the peak.
    return peak16(heard);
}

// Runs pactl with a 5 s limit and returns false on a timeout, crash or non-zero exit. On success
// the output goes to out when given, for instance the module id printed by load-module.
static bool pactl(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

void TestAudio::deviceOneIsTheDefaultOutput()
{
    if (qgetenv("PULSE_SERVER").isEmpty() || !pactl({"info"}))
        QSKIP("needs the null-sink sound server that scripts/test starts");
    // Two more outputs; the user's default is the second of them.
    QByteArray idA, idB, info;
    QVERIFY(
        pactl({"load-module", "module-null-sink", "sink_name=orvfirst", "sink_properties=device.description=OrvFirst"},
              &idA));
    QVERIFY(pactl(
        {"load-module", "module-null-sink", "sink_name=orvsecond", "sink_properties=device.description=OrvSecond"},
        &idB));
    QVERIFY(pactl({"info"}, &info));
    QByteArray oldDefault;
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("Default Sink:"))
            oldDefault = line.mid(13).trimmed();
    // Runs on every exit, failed checks included. It frees the layer before the sinks it may be
    // using are unloaded, then restores the default sink and unloads both sinks by their module
    // ids.
    auto restore = qScopeGuard([&] {
        orvsound_free();
        if (!oldDefault.isEmpty())
            pactl({"set-default-sink", QString::fromUtf8(oldDefault)});
        pactl({"unload-module", QString::fromUtf8(idA.trimmed())});
        pactl({"unload-module", QString::fromUtf8(idB.trimmed())});
    });
    QVERIFY(pactl({"set-default-sink", "orvsecond"}));
    // Not the test server's own choice of sink: the system's default.
    EnvOverride env;
    // set() saves PULSE_SINK for the destructor; the unset then removes it so that the server's
    // default decides the sink.
    env.set("PULSE_SINK", "");
    qunsetenv("PULSE_SINK");

    QStringList names;
    // The declaration in the condition ends the loop at the first index without a description, so
    // names[0] is device 1.
    for (uint32_t n = 1; const char* d = orvsound_device_description(n); ++n)
        names << QString::fromUtf8(d);
    qInfo() << "devices:" << names;
    QVERIFY(names.size() >= 3);
    // Device 1 is the system's default output, so OrvSecond comes first and is not listed again,
    // with OrvFirst among the rest.
    QCOMPARE(names.first(), QString("OrvSecond"));
    QCOMPARE(names.count("OrvSecond"), 1);
    QVERIFY(names.contains("OrvFirst"));

    QVERIFY(orvsound_init(1, 44100));
    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(h);
    QByteArray onFirst;
    QProcess other;
    // A second recorder on the other sink runs through the whole playback to show that nothing
    // reaches it.
    other.start("parec", {"-d", "orvfirst.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2"});
    QVERIFY(other.waitForStarted(5000));
    const int peak = recordPeak("orvsecond", [&] {
        QVERIFY(orvsound_play(h, 0));
        QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h) >= 22050, 15000);
        QTest::qWait(200);
    });
    other.terminate();
    other.waitForFinished(5000);
    onFirst = other.readAllStandardOutput();
    qInfo("default sink peak %d, other sink peak %d (%lld bytes)", peak, peak16(onFirst), qint64(onFirst.size()));
    QVERIFY2(peak > 10000, qPrintable(QString::number(peak)));
    // A peak under 100 on OrvFirst means silence there, against more than 10000 on the default
    // sink.
    QVERIFY2(peak16(onFirst) < 100, qPrintable(QString::number(peak16(onFirst))));

    // Another listed device opens by its name.
    QVERIFY(orvsound_free());
    // names starts at device 1, so the list index plus 1 is the device number.
    const int first = int(names.indexOf("OrvFirst")) + 1;
    QVERIFY(orvsound_init(first, 44100));
    const OrvHandle h2 = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    const int peakFirst = recordPeak("orvfirst", [&] {
        QVERIFY(orvsound_play(h2, 0));
        QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h2) >= 22050, 15000);
        QTest::qWait(200);
    });
    QVERIFY2(peakFirst > 10000, qPrintable(QString::number(peakFirst)));
}

void TestAudio::freeWhilePlayingIsPrompt()
{
    if (qgetenv("PULSE_SERVER").isEmpty() || !pactl({"info"}))
        QSKIP("needs the null-sink sound server that scripts/test starts");
    // Closing the sound card output used to hold the caller for as long as
    // the sound server took to ask for data again (1.3-1.7 s on the null
    // sink), and so kept both programs on screen after their window closed.
    for (int round = 0; round < 2; ++round) {
        // Each round opens device 1 and frees it while the tone plays; two rounds show that the
        // second open and close are just as quick.
        QVERIFY(orvsound_init(1, 44100));
        const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
        QVERIFY(orvsound_play(h, 0));
        // Waits until the output has taken data, then 300 ms more, so playback is well under way
        // before the free.
        QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h) > 0, 15000);
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(orvsound_free());
        const qint64 took = clock.elapsed();
        qInfo("orvsound_free while playing: %lld ms", took);
        QVERIFY2(took < 800, qPrintable(QString::number(took)));
    }
    // The next output opens and plays once the last one has closed.
    QVERIFY(orvsound_init(1, 44100));
    const OrvHandle h = orvsound_stream_create_file(0, qPrintable(m_tone), 0, 0, 0);
    QVERIFY(orvsound_play(h, 0));
    // 4410 bytes of the 22050 Hz mono tone is 0.1 s played on the new output.
    QTRY_VERIFY_WITH_TIMEOUT(orvsound_position(h) > 4410, 15000);
}

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
