#include "Outputs.h"

#include "OrvSound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

namespace orvsound {

namespace {

constexpr int kOutFrameBytes = kOutChannels * static_cast<int>(sizeof(float));
constexpr uint64_t kPullFrames = 4096;

// Nothing is heard, but a thread pulls the mix at the real rate so that
// playing streams advance and end as they would on a card.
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
        std::vector<float> buf(static_cast<size_t>(kPullFrames) * kOutChannels);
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
                const int n = static_cast<int>(std::min(due - done, kPullFrames));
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

} // namespace

void Outputs::waitClosed()
{
    if (closer_.joinable())
        closer_.join();
}

bool Outputs::startSdlAudio()
{
    waitClosed();
    if (sdlAudio_)
        return true;
    // Audio pulls in SDL's event subsystem, which would otherwise take over
    // SIGINT and SIGTERM of the program that loads us.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    sdlAudio_ = true;
    return true;
}

const char* Outputs::keep(std::string text)
{
    return names_.insert(std::move(text)).first->c_str();
}

// Device 1 is the system's default output (opened without a name, so it is
// the default whatever the user set), the other outputs after it.
void Outputs::rebuildList()
{
    devices_.clear();
    openNames_.clear();
    devices_.push_back(keep("No sound"));
    openNames_.push_back(nullptr);
    if (!startSdlAudio())
        return;
    const int n = SDL_GetNumAudioDevices(0);
    if (n <= 0)
        return;
    char* defaultName = nullptr;
    SDL_AudioSpec format;
    if (SDL_GetDefaultAudioInfo(&defaultName, &format, 0) != 0)
        defaultName = nullptr;
    devices_.push_back(keep(defaultName && *defaultName ? defaultName : "Default output"));
    openNames_.push_back(nullptr);
    bool skipped = false;
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name || !*name)
            continue;
        if (!skipped && defaultName && !std::strcmp(name, defaultName)) {
            skipped = true; // listed first already
            continue;
        }
        const char* kept = keep(name);
        devices_.push_back(kept);
        openNames_.push_back(kept);
    }
    SDL_free(defaultName);
}

const char* Outputs::description(uint32_t device)
{
    if (device == 0 || devices_.empty())
        rebuildList();
    return device < devices_.size() ? devices_[device] : nullptr;
}

bool Outputs::exists(uint32_t device)
{
    if (devices_.empty())
        rebuildList();
    return device < devices_.size();
}

std::unique_ptr<Output> Outputs::open(int32_t device, uint32_t freq, MixFn mix, int32_t* error)
{
    waitClosed(); // the last output is gone before a new one mixes
    if (device == 0)
        return std::make_unique<SilentOutput>(freq, std::move(mix));
    *error = OS_ERROR_DRIVER;
    if (!startSdlAudio())
        return nullptr;
    rebuildList();
    if (static_cast<size_t>(device) >= devices_.size()) {
        *error = OS_ERROR_DEVICE;
        return nullptr;
    }
    auto sdl = std::make_unique<SdlOutput>(std::move(mix));
    if (!sdl->open(openNames_[static_cast<size_t>(device)], freq))
        return nullptr;
    *error = OS_OK;
    return sdl;
}

void Outputs::close(std::unique_ptr<Output> output)
{
    const bool sdl = sdlAudio_;
    sdlAudio_ = false;
    waitClosed();
    devices_.clear();
    openNames_.clear();
    names_.clear();
    if (sdl && dynamic_cast<SdlOutput*>(output.get())) {
        try {
            closer_ = std::thread([o = std::move(output)]() mutable {
                o.reset();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            });
            return;
        } catch (const std::system_error&) {
            // no thread: close here
        }
    }
    output.reset(); // a silent output ends its thread at once
    if (sdl)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace orvsound
