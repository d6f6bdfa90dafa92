#include "OrvSound.h"

#include "CdDisc.h"
#include "Source.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace orvsound;

namespace {

// The mix is float stereo at the rate given to init; SDL converts it to
// whatever the device wants.
constexpr int kOutChannels = 2;
constexpr int kOutFrameBytes = kOutChannels * static_cast<int>(sizeof(float));
constexpr uint32_t kDefaultFreq = 44100;
constexpr int64_t kChunkFrames = 4096;

thread_local int32_t t_error = OS_OK;

template <typename T> T fail(int32_t code, T result)
{
    t_error = code;
    return result;
}

template <typename T> T ok(T result)
{
    t_error = OS_OK;
    return result;
}

constexpr uint32_t kNoData = 0xFFFFFFFFu;
constexpr uint64_t kNoLength = ~uint64_t(0);

enum class State { Stopped, Playing, Paused, Ended };

struct Stream {
    OrvHandle handle = 0;
    uint32_t flags = 0;
    std::unique_ptr<Source> source;
    int rate = 0;
    int channels = 0;
    int64_t frames = -1; // -1: unknown
    State state = State::Stopped;
    int64_t framesRead = 0; // from the source since the start
    // Played streams only.
    SDL_AudioStream* conv = nullptr;
    bool sourceDone = false;
    uint64_t framesOut = 0; // output frames mixed since the start

    ~Stream()
    {
        if (conv)
            SDL_FreeAudioStream(conv);
    }
    bool decodeOnly() const { return flags & OS_STREAM_DECODE; }
    uint64_t frameBytes() const { return static_cast<uint64_t>(channels) * 2; }
};

using MixFn = std::function<void(float*, int)>;

class Output {
public:
    virtual ~Output() = default;
};

// Device 0: nothing is heard, but a thread pulls the mix at the real rate
// so that playing streams advance and end as they would on a card.
class SilentOutput final : public Output {
public:
    SilentOutput(uint32_t freq, MixFn mix) : m_freq(freq), m_mix(std::move(mix)), m_thread([this] { run(); }) { }
    ~SilentOutput() override
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<float> buf(static_cast<size_t>(kChunkFrames) * kOutChannels);
        const auto start = Clock::now();
        uint64_t done = 0;
        std::unique_lock<std::mutex> lk(m_lock);
        while (!m_wake.wait_for(lk, std::chrono::milliseconds(10), [this] { return m_stop; })) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const uint64_t due = static_cast<uint64_t>(elapsed * m_freq);
            // A card that was not fed for long drops the gap; so do we.
            if (due > done + m_freq)
                done = due - m_freq;
            lk.unlock();
            while (done < due) {
                const int n = static_cast<int>(std::min<uint64_t>(due - done, kChunkFrames));
                m_mix(buf.data(), n);
                done += static_cast<uint64_t>(n);
            }
            lk.lock();
        }
    }

    const uint32_t m_freq;
    MixFn m_mix;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is set up
};

class SdlOutput final : public Output {
public:
    explicit SdlOutput(MixFn mix) : m_mix(std::move(mix)) { }
    ~SdlOutput() override
    {
        if (m_dev)
            SDL_CloseAudioDevice(m_dev);
    }

    bool open(const char* name, uint32_t freq)
    {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = static_cast<int>(freq);
        want.format = AUDIO_F32SYS;
        want.channels = kOutChannels;
        want.samples = 1024;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have;
        // No allowed changes: SDL converts our format to the device's.
        m_dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (!m_dev)
            return false;
        SDL_PauseAudioDevice(m_dev, 0);
        return true;
    }

private:
    static void SDLCALL callback(void* user, Uint8* data, int len)
    {
        static_cast<SdlOutput*>(user)->m_mix(reinterpret_cast<float*>(data), len / kOutFrameBytes);
    }

    MixFn m_mix;
    SDL_AudioDeviceID m_dev = 0;
};

struct Library {
    // api serialises the public calls; mix guards what the output thread
    // reads and changes (the stream table and played streams). Order: api
    // before mix. An output is never closed with mix held, because closing
    // waits for its thread, which may be waiting for mix.
    std::mutex api;
    std::mutex mix;

    bool sdlAudio = false;
    std::set<std::string> names; // node-based: returned texts stay put
    std::vector<const char*> devices;
    // What SDL opens for device n; null for the system's default output.
    std::vector<const char*> openNames;

    std::unique_ptr<Output> output;
    int32_t device = -1;
    uint32_t freq = 0;

    std::map<OrvHandle, std::shared_ptr<Stream>> streams;
    OrvHandle nextHandle = 1;

    std::vector<float> mixBuf;
    std::vector<float> readBuf;

    // Closes the last sound card output and leaves SDL audio after a free.
    // Closing can take seconds (SDL waits for the sound server to ask for
    // data once more), so nobody waits for it but the next user of SDL.
    std::thread closer;
};

// Never destroyed: a silent output thread may still run while the process
// exits without orvsound_free().
Library& lib()
{
    static Library* l = new Library;
    return *l;
}

void waitClosed(Library& L)
{
    if (L.closer.joinable())
        L.closer.join();
}

bool ensureSdlAudio(Library& L)
{
    waitClosed(L);
    if (L.sdlAudio)
        return true;
    // Audio pulls in SDL's event subsystem, which would otherwise take over
    // SIGINT and SIGTERM of the program that loads us.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    L.sdlAudio = true;
    return true;
}

// Closes an output and, when SDL audio is in use, leaves it on the closer
// thread. The caller holds api but not mix.
void releaseOutput(Library& L, std::unique_ptr<Output> out)
{
    const bool sdl = L.sdlAudio;
    L.sdlAudio = false;
    waitClosed(L);
    if (sdl && dynamic_cast<SdlOutput*>(out.get())) {
        try {
            L.closer = std::thread([o = std::move(out)]() mutable {
                o.reset();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            });
            return;
        } catch (const std::system_error&) {
            // no thread: close here
        }
    }
    out.reset(); // a silent output ends its thread at once
    if (sdl)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t playedBytes(const Stream& s, uint32_t outFreq)
{
    if (s.state == State::Ended)
        return static_cast<uint64_t>(s.framesRead) * s.frameBytes();
    const uint64_t heard = outFreq ? s.framesOut * static_cast<uint64_t>(s.rate) / outFreq : 0;
    return std::min<uint64_t>(heard, static_cast<uint64_t>(s.framesRead)) * s.frameBytes();
}

// Output frames of one played stream into out; the count placed.
int pull(Library& L, Stream& s, float* out, int frames)
{
    const int want = frames * kOutFrameBytes;
    const size_t readLen = static_cast<size_t>(kChunkFrames) * static_cast<size_t>(s.channels);
    if (L.readBuf.size() < readLen)
        L.readBuf.resize(readLen);
    while (!s.sourceDone && SDL_AudioStreamAvailable(s.conv) < want) {
        const int64_t n = s.source->read(L.readBuf.data(), kChunkFrames);
        if (n == Source::kNotReady)
            break; // a read-ahead source behind: silence for now, not the end
        if (n <= 0
            || SDL_AudioStreamPut(s.conv, L.readBuf.data(),
                                  static_cast<int>(n * s.channels * static_cast<int64_t>(sizeof(float))))
                   != 0) {
            SDL_AudioStreamFlush(s.conv);
            s.sourceDone = true;
            break;
        }
        s.framesRead += n;
    }
    const int got = SDL_AudioStreamGet(s.conv, out, want);
    return got > 0 ? got / kOutFrameBytes : 0;
}

// Runs on the output's thread.
void mixInto(float* out, int frames)
{
    Library& L = lib();
    std::fill(out, out + static_cast<size_t>(frames) * kOutChannels, 0.0f);
    std::lock_guard<std::mutex> lk(L.mix);
    const size_t len = static_cast<size_t>(frames) * kOutChannels;
    if (L.mixBuf.size() < len)
        L.mixBuf.resize(len);
    for (auto it = L.streams.begin(); it != L.streams.end();) {
        Stream& s = *it->second;
        if (s.decodeOnly() || s.state != State::Playing) {
            ++it;
            continue;
        }
        const int got = pull(L, s, L.mixBuf.data(), frames);
        for (size_t i = 0, n = static_cast<size_t>(got) * kOutChannels; i < n; ++i)
            out[i] += L.mixBuf[i];
        s.framesOut += static_cast<uint64_t>(got);
        if (got < frames && s.sourceDone && SDL_AudioStreamAvailable(s.conv) == 0) {
            s.state = State::Ended;
            if (s.flags & OS_STREAM_AUTOFREE) {
                it = L.streams.erase(it);
                continue;
            }
        }
        ++it;
    }
    for (size_t i = 0; i < len; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::shared_ptr<Stream> findStream(Library& L, OrvHandle h)
{
    auto it = L.streams.find(h);
    return it == L.streams.end() ? nullptr : it->second;
}

bool restart(Stream& s)
{
    if (!s.source->rewind())
        return false;
    if (s.conv)
        SDL_AudioStreamClear(s.conv);
    s.sourceDone = false;
    s.framesRead = 0;
    s.framesOut = 0;
    return true;
}

const char* keepName(Library& L, std::string text)
{
    return L.names.insert(std::move(text)).first->c_str();
}

// Device 1 is the system's default output (opened without a name, so it is
// the default whatever the user set), the other outputs after it.
void rebuildDeviceList(Library& L)
{
    L.devices.clear();
    L.openNames.clear();
    L.devices.push_back(keepName(L, "No sound"));
    L.openNames.push_back(nullptr);
    if (!ensureSdlAudio(L))
        return;
    const int n = SDL_GetNumAudioDevices(0);
    if (n <= 0)
        return;
    char* defaultName = nullptr;
    SDL_AudioSpec format;
    if (SDL_GetDefaultAudioInfo(&defaultName, &format, 0) != 0)
        defaultName = nullptr;
    L.devices.push_back(keepName(L, defaultName && *defaultName ? defaultName : "Default output"));
    L.openNames.push_back(nullptr);
    bool skipped = false;
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name || !*name)
            continue;
        if (!skipped && defaultName && !std::strcmp(name, defaultName)) {
            skipped = true; // listed first already
            continue;
        }
        const char* kept = keepName(L, name);
        L.devices.push_back(kept);
        L.openNames.push_back(kept);
    }
    SDL_free(defaultName);
}

// Creates a stream around an open source; the caller holds api.
OrvHandle addStream(Library& L, std::unique_ptr<Source> source, uint32_t flags)
{
    auto s = std::make_shared<Stream>();
    s->source = std::move(source);
    s->flags = flags;
    s->rate = s->source->rate();
    s->channels = s->source->channels();
    s->frames = s->source->frames();
    if (s->decodeOnly()) {
        s->state = s->frames == 0 ? State::Ended : State::Playing;
    } else {
        s->conv = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(s->channels), s->rate, AUDIO_F32SYS, kOutChannels,
                                     static_cast<int>(L.freq));
        if (!s->conv)
            return fail<OrvHandle>(OS_ERROR_FORMAT, 0);
    }
    std::lock_guard<std::mutex> mix(L.mix);
    OrvHandle h = L.nextHandle;
    while (h == 0 || L.streams.count(h))
        ++h;
    L.nextHandle = h + 1;
    s->handle = h;
    L.streams.emplace(h, std::move(s));
    return ok(h);
}

} // namespace

namespace orvsound {
void setError(int32_t code)
{
    t_error = code;
}
} // namespace orvsound

extern "C" {

const char* orvsound_device_description(uint32_t device)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    // Asking for the first entry reads the system's list afresh.
    if (device == 0 || L.devices.empty())
        rebuildDeviceList(L);
    if (device >= L.devices.size())
        return fail<const char*>(OS_ERROR_DEVICE, nullptr);
    return ok(L.devices[device]);
}

int orvsound_init(int32_t device, uint32_t freq)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (L.output)
        return fail(OS_ERROR_ALREADY, 0);
    if (device == -1)
        device = 1;
    if (device < 0)
        return fail(OS_ERROR_DEVICE, 0);
    if (freq == 0)
        freq = kDefaultFreq;
    if (freq < 1000 || freq > 384000)
        return fail(OS_ERROR_ILLPARAM, 0);
    waitClosed(L); // the last output is gone before a new one mixes

    std::unique_ptr<Output> out;
    if (device == 0) {
        out = std::make_unique<SilentOutput>(freq, mixInto);
    } else {
        if (!ensureSdlAudio(L))
            return fail(OS_ERROR_DRIVER, 0);
        rebuildDeviceList(L);
        if (static_cast<size_t>(device) >= L.devices.size())
            return fail(OS_ERROR_DEVICE, 0);
        auto sdl = std::make_unique<SdlOutput>(mixInto);
        if (!sdl->open(L.openNames[static_cast<size_t>(device)], freq))
            return fail(OS_ERROR_DRIVER, 0);
        out = std::move(sdl);
    }
    std::lock_guard<std::mutex> mix(L.mix);
    L.output = std::move(out);
    L.device = device;
    L.freq = freq;
    return ok(1);
}

int orvsound_free(void)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    std::unique_ptr<Output> out;
    {
        std::lock_guard<std::mutex> mix(L.mix);
        out = std::move(L.output);
    }
    const bool wasInit = out != nullptr;
    std::map<OrvHandle, std::shared_ptr<Stream>> streams;
    {
        // A sound card output may call the mix until it is closed: from now
        // on it finds nothing to play.
        std::lock_guard<std::mutex> mix(L.mix);
        streams.swap(L.streams);
        L.device = -1;
        L.freq = 0;
        L.mixBuf = {};
        L.readBuf = {};
    }
    releaseOutput(L, std::move(out)); // mix must be free here: closing waits for the output thread
    streams.clear();
    L.devices.clear();
    L.openNames.clear();
    L.names.clear();
    return wasInit ? ok(1) : fail(OS_ERROR_INIT, 0);
}

int orvsound_set_device(uint32_t device)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    if (static_cast<int64_t>(device) == L.device)
        return ok(1);
    if (L.devices.empty())
        rebuildDeviceList(L);
    if (device >= L.devices.size())
        return fail(OS_ERROR_DEVICE, 0);
    // One output at a time: any other device is not initialised.
    return fail(OS_ERROR_INIT, 0);
}

OrvHandle orvsound_stream_create_file(int in_memory, const char* path, uint64_t offset, uint64_t length, uint32_t flags)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<OrvHandle>(OS_ERROR_INIT, 0);
    int32_t err = OS_OK;
    auto source = openFileSource(in_memory != 0, path, offset, length, &err);
    if (!source)
        return fail<OrvHandle>(err, 0);
    return addStream(L, std::move(source), flags);
}

OrvHandle orvsound_cd_stream_create(const char* trackPath, uint32_t flags)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<OrvHandle>(OS_ERROR_INIT, 0);
    int32_t err = OS_OK;
    auto source = openCdTrackSource(trackPath, &err);
    if (!source)
        return fail<OrvHandle>(err, 0);
    if (!(flags & OS_STREAM_DECODE)) {
        source = readAhead(std::move(source));
        if (!source)
            return fail<OrvHandle>(OS_ERROR_MEM, 0);
    }
    return addStream(L, std::move(source), flags);
}

int orvsound_stream_free(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> mix(L.mix);
        auto it = L.streams.find(handle);
        if (it == L.streams.end())
            return fail(OS_ERROR_HANDLE, 0);
        s = std::move(it->second);
        L.streams.erase(it);
    }
    return ok(1); // the file closes here, outside the mix lock
}

int orvsound_play(OrvHandle handle, int restartFlag)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail(OS_ERROR_HANDLE, 0);
    if (s->decodeOnly())
        return fail(OS_ERROR_DECODE, 0);
    if (restartFlag) {
        if (!restart(*s))
            return fail(OS_ERROR_POSITION, 0);
    } else if (s->state == State::Ended) {
        // Played through: only a restart plays it again, so music that has
        // ended is not repeated by a later resume.
        return ok(1);
    }
    s->state = State::Playing;
    return ok(1);
}

int orvsound_pause(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail(OS_ERROR_HANDLE, 0);
    if (s->decodeOnly())
        return fail(OS_ERROR_DECODE, 0);
    if (s->state == State::Paused)
        return fail(OS_ERROR_ALREADY, 0);
    if (s->state != State::Playing)
        return fail(OS_ERROR_NOPLAY, 0);
    s->state = State::Paused;
    return ok(1);
}

int orvsound_stop(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, 0);
    std::shared_ptr<Stream> gone;
    std::lock_guard<std::mutex> mix(L.mix);
    auto it = L.streams.find(handle);
    if (it == L.streams.end())
        return fail(OS_ERROR_HANDLE, 0);
    Stream& s = *it->second;
    if (s.decodeOnly())
        return fail(OS_ERROR_DECODE, 0);
    if (s.flags & OS_STREAM_AUTOFREE) {
        // Stopping ends playback, and so frees a self-freeing stream.
        gone = std::move(it->second);
        L.streams.erase(it);
        return ok(1);
    }
    if (s.state == State::Playing || s.state == State::Paused)
        s.state = State::Stopped;
    return ok(1);
}

int32_t orvsound_error(void)
{
    return t_error;
}

uint64_t orvsound_length(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoLength);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail(OS_ERROR_HANDLE, kNoLength);
    if (s->frames < 0)
        return fail(OS_ERROR_NOTAVAIL, kNoLength);
    return ok(static_cast<uint64_t>(s->frames) * s->frameBytes());
}

double orvsound_bytes_to_seconds(OrvHandle handle, uint64_t bytes)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, -1.0);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail(OS_ERROR_HANDLE, -1.0);
    return ok(static_cast<double>(bytes) / (static_cast<double>(s->rate) * static_cast<double>(s->frameBytes())));
}

uint32_t orvsound_is_active(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail<uint32_t>(OS_ERROR_INIT, OS_ACTIVE_STOPPED);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail<uint32_t>(OS_ERROR_HANDLE, OS_ACTIVE_STOPPED);
    switch (s->state) {
    case State::Playing: return ok<uint32_t>(OS_ACTIVE_PLAYING);
    case State::Paused: return ok<uint32_t>(OS_ACTIVE_PAUSED);
    default: return ok<uint32_t>(OS_ACTIVE_STOPPED);
    }
}

uint32_t orvsound_get_data(OrvHandle handle, void* buffer, uint32_t length)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoData);
    std::shared_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> mix(L.mix);
        s = findStream(L, handle);
    }
    if (!s)
        return fail(OS_ERROR_HANDLE, kNoData);
    // Decode streams are never touched by the output thread, and every
    // other call waits on api, so the decoding below needs no mix lock.
    if (!s->decodeOnly())
        return fail(OS_ERROR_NOTAVAIL, kNoData);
    if (s->state == State::Ended)
        return fail(OS_ERROR_ENDED, kNoData);
    if (!buffer && length)
        return fail(OS_ERROR_ILLPARAM, kNoData);

    const int64_t ch = s->channels;
    // Whole frames only, so a caller never gets half a sample.
    int64_t want = static_cast<int64_t>(length / s->frameBytes());
    if (s->frames >= 0)
        want = std::min(want, s->frames - s->framesRead);
    auto* out = static_cast<unsigned char*>(buffer);
    std::vector<float> buf;
    int64_t done = 0;
    bool ended = false;
    // 16-bit sources straight into the caller's buffer.
    while (done < want) {
        const int64_t got = s->source->readPcm16(out, want - done);
        if (got == -2)
            break;
        if (got <= 0) {
            ended = true;
            break;
        }
        out += got * s->frameBytes();
        done += got;
        s->framesRead += got;
    }
    while (!ended && done < want) {
        const int64_t n = std::min(want - done, kChunkFrames);
        buf.resize(static_cast<size_t>(n * ch));
        const int64_t got = s->source->read(buf.data(), n);
        if (got <= 0) {
            ended = true;
            break;
        }
        for (int64_t i = 0; i < got * ch; ++i) {
            const float v = std::clamp(buf[static_cast<size_t>(i)] * 32768.0f, -32768.0f, 32767.0f);
            const auto sample = static_cast<int16_t>(std::lrint(v));
            const auto u = static_cast<uint16_t>(sample);
            *out++ = static_cast<unsigned char>(u & 0xFF);
            *out++ = static_cast<unsigned char>(u >> 8);
        }
        done += got;
        s->framesRead += got;
    }
    if (ended || (s->frames >= 0 && s->framesRead >= s->frames))
        s->state = State::Ended;
    if (done == 0 && s->state == State::Ended && length >= s->frameBytes())
        return fail(OS_ERROR_ENDED, kNoData);
    return ok(static_cast<uint32_t>(done * static_cast<int64_t>(s->frameBytes())));
}

uint64_t orvsound_position(OrvHandle handle)
{
    Library& L = lib();
    std::lock_guard<std::mutex> api(L.api);
    if (!L.output)
        return fail(OS_ERROR_INIT, kNoLength);
    std::lock_guard<std::mutex> mix(L.mix);
    auto s = findStream(L, handle);
    if (!s)
        return fail(OS_ERROR_HANDLE, kNoLength);
    if (s->decodeOnly())
        return ok(static_cast<uint64_t>(s->framesRead) * s->frameBytes());
    return ok(playedBytes(*s, L.freq));
}

} // extern "C"
