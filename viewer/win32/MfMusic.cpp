/*
 * Plays one music file on a worker thread. MfApi loads Media Foundation at run time, openReader
 * sets up a source reader that decodes the first audio stream to 16-bit PCM, and play feeds the
 * decoded bytes to a wave-out device through four rotating buffers. init must succeed with a
 * nonzero device before start does anything, and start launches play at most once. pause, resume,
 * playing and release reach the worker only through waveOut_, paused_ and stop_ under mutex_.
 * release stops and joins the worker before unloading Media Foundation.
 */
#include "MfMusic.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mmsystem.h>
#include <windows.h>

#include <vector>

#include "FileIo.h"
#include "Strings.h"

namespace win {

// Holds the two libraries and the four entry points taken from them; started records a successful
// MFStartup so the destructor pairs it with MFShutdown before freeing the libraries.
struct MfApi {
    HMODULE plat = nullptr, readwrite = nullptr;
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* createMediaType)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* createReader)(LPCWSTR, IMFAttributes*, IMFSourceReader**) = nullptr;
    bool started = false;

    bool load()
    {
        plat = LoadLibraryW(L"mfplat.dll");
        // mfreadwrite.dll is tried only after mfplat.dll loaded; whatever handles were obtained
        // before a failure are still freed by the destructor.
        readwrite = plat ? LoadLibraryW(L"mfreadwrite.dll") : nullptr;
        if (!readwrite)
            return false;
        // The cast through void* turns each FARPROC into its typed pointer; any missing export
        // makes load fail.
        startup = reinterpret_cast<decltype(startup)>(reinterpret_cast<void*>(GetProcAddress(plat, "MFStartup")));
        shutdown = reinterpret_cast<decltype(shutdown)>(reinterpret_cast<void*>(GetProcAddress(plat, "MFShutdown")));
        createMediaType = reinterpret_cast<decltype(createMediaType)>(
            reinterpret_cast<void*>(GetProcAddress(plat, "MFCreateMediaType")));
        createReader = reinterpret_cast<decltype(createReader)>(
            reinterpret_cast<void*>(GetProcAddress(readwrite, "MFCreateSourceReaderFromURL")));
        if (!startup || !shutdown || !createMediaType || !createReader)
            return false;
        // MFSTARTUP_LITE starts Media Foundation without its socket support, which local files do
        // not need.
        started = SUCCEEDED(startup(MF_VERSION, MFSTARTUP_LITE));
        return started;
    }
    ~MfApi()
    {
        if (started)
            shutdown();
        if (readwrite)
            FreeLibrary(readwrite);
        if (plat)
            FreeLibrary(plat);
    }
};

namespace {

// Releases a COM pointer if set and nulls it, so every path, including failed ones, can drop each
// pointer unconditionally.
template <class T> void drop(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Opens the file's first audio stream as 16-bit PCM; fills the format.
IMFSourceReader* openReader(MfApi& mf, const std::wstring& path, WAVEFORMATEX& fmt)
{
    IMFSourceReader* reader = nullptr;
    IMFMediaType* type = nullptr;
    IMFMediaType* actual = nullptr;
    // Each step runs only while ok is still true, so the first failure skips the rest and the
    // cleanup below releases whatever was made.
    bool ok = SUCCEEDED(mf.createReader(path.c_str(), nullptr, &reader));
    // All streams are deselected first so ReadSample delivers only the first audio stream.
    ok = ok && SUCCEEDED(reader->SetStreamSelection(DWORD(MF_SOURCE_READER_ALL_STREAMS), FALSE));
    ok = ok && SUCCEEDED(reader->SetStreamSelection(DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM), TRUE));
    ok = ok && SUCCEEDED(mf.createMediaType(&type));
    ok = ok && SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio));
    ok = ok && SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM));
    ok = ok && SUCCEEDED(type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16));
    // The requested type fixes only the major type, subtype and bit depth; the decoder chooses
    // channels and rate, which are read back from actual.
    ok = ok && SUCCEEDED(reader->SetCurrentMediaType(DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM), nullptr, type));
    ok = ok && SUCCEEDED(reader->GetCurrentMediaType(DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM), &actual));
    UINT32 channels = 0, rate = 0, bits = 0;
    ok = ok && SUCCEEDED(actual->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels));
    ok = ok && SUCCEEDED(actual->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate));
    // A type that omits the bit depth is taken as the 16 bits asked for.
    if (ok && FAILED(actual->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)))
        bits = 16;
    // Rejects zero or more than 8 channels, a zero rate, or any depth other than 16.
    ok = ok && channels > 0 && channels <= 8 && rate > 0 && bits == 16;
    drop(type);
    drop(actual);
    if (!ok) {
        drop(reader);
        return nullptr;
    }
    fmt = {};
    fmt.wFormatTag = WAVE_FORMAT_PCM;
    fmt.nChannels = WORD(channels);
    fmt.nSamplesPerSec = rate;
    fmt.wBitsPerSample = 16;
    // For stereo at 44100 Hz, nBlockAlign is 4 bytes and nAvgBytesPerSec is 176400.
    fmt.nBlockAlign = WORD(channels * 2);
    fmt.nAvgBytesPerSec = rate * fmt.nBlockAlign;
    return reader;
}

} // namespace

MfMusic::MfMusic() = default;

MfMusic::~MfMusic()
{
    release();
}

bool MfMusic::init(int device)
{
    silent_ = true;
    // Device 0 asks for silence and still counts as success; silent_ stays true so start does
    // nothing.
    if (device == 0)
        return true;
    if (waveOutGetNumDevs() == 0)
        return false;
    auto mf = std::make_unique<MfApi>();
    if (!mf->load())
        return false;
    // mf_ is set only once load succeeded, so play can dereference it whenever start ran.
    mf_ = std::move(mf);
    silent_ = false;
    return true;
}

void MfMusic::start(const std::string& path)
{
    // Only the first start after a successful init plays; a later call, or a path that is not a
    // regular file, is ignored.
    if (silent_ || started_ || !orv::isRegularFile(path))
        return;
    started_ = true;
    thread_ = std::thread(&MfMusic::play, this, widen(path));
}

void MfMusic::pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // paused_ is recorded even while no device is open, so play can apply it when it opens one.
    paused_ = true;
    if (waveOut_)
        waveOutPause(static_cast<HWAVEOUT>(waveOut_));
}

void MfMusic::resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    if (waveOut_)
        waveOutRestart(static_cast<HWAVEOUT>(waveOut_));
}

bool MfMusic::playing() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // False before the device opens, after play has finished, and while paused.
    return waveOut_ != nullptr && !paused_;
}

void MfMusic::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // waveOutReset hands back every queued buffer, so the worker stops waiting and sees stop_
        // on its next check.
        if (waveOut_)
            waveOutReset(static_cast<HWAVEOUT>(waveOut_));
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Media Foundation is unloaded only after the join, since the worker's reader depends on it.
    mf_.reset();
    // With silent_ true, any later start is ignored.
    silent_ = true;
}

void MfMusic::play(std::wstring path)
{
    // COM is uninitialized at the end only if this thread's initialization succeeded.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    WAVEFORMATEX fmt{};
    IMFSourceReader* reader = openReader(*mf_, path, fmt);
    // Auto-reset event the device signals each time it finishes a buffer (CALLBACK_EVENT), waking
    // the wait below.
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HWAVEOUT out = nullptr;
    // A file the decoder cannot read plays as silence: nothing is reported.
    if (reader && done
        && waveOutOpen(&out, WAVE_MAPPER, &fmt, DWORD_PTR(done), 0, CALLBACK_EVENT) == MMSYSERR_NOERROR) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Publishing the handle under the lock lets pause and resume act on the device from
            // now on.
            waveOut_ = out;
            if (paused_) // paused before the file was open
                waveOutPause(out);
        }
        // A few buffers of about a quarter second each keep the device fed.
        constexpr int kBuffers = 4;
        // Rounded down to whole frames: mono at 22050 Hz gives 44100 / 4 = 11025 bytes, 5512
        // frames of 2 bytes, so 11024 bytes.
        const size_t quarter = size_t(fmt.nAvgBytesPerSec / 4 / fmt.nBlockAlign) * fmt.nBlockAlign;
        std::vector<std::vector<char>> data(kBuffers);
        std::vector<WAVEHDR> headers(kBuffers);
        std::vector<char> pending; // decoded but not yet queued
        bool end = false;
        auto stopping = [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return stop_;
        };
        while (!stopping()) {
            bool queued = false, busy = false;
            for (int i = 0; i < kBuffers; ++i) {
                WAVEHDR& h = headers[size_t(i)];
                // A prepared header without WHDR_DONE is still in the device; it counts as busy
                // and is left alone.
                if ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE)) {
                    busy = true;
                    continue;
                }
                // A finished header is unprepared before its buffer is refilled.
                if (h.dwFlags & WHDR_PREPARED)
                    waveOutUnprepareHeader(out, &h, sizeof h);
                // Fill a quarter second from the decoder.
                while (!end && pending.size() < quarter) {
                    DWORD flags = 0;
                    IMFSample* sample = nullptr;
                    HRESULT hr = reader->ReadSample(DWORD(MF_SOURCE_READER_FIRST_AUDIO_STREAM), 0, nullptr, &flags,
                                                    nullptr, &sample);
                    // End of stream, a reader error or a failed read ends decoding; a sample
                    // delivered along with the flag is still used.
                    if (FAILED(hr) || (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR))) {
                        end = true;
                    }
                    if (sample) {
                        IMFMediaBuffer* buffer = nullptr;
                        if (SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer))) {
                            BYTE* p = nullptr;
                            DWORD n = 0;
                            if (SUCCEEDED(buffer->Lock(&p, nullptr, &n))) {
                                // Samples vary in size, so bytes collect in pending and are cut
                                // into quarter-second pieces below.
                                pending.insert(pending.end(), p, p + n);
                                buffer->Unlock();
                            }
                            buffer->Release();
                        }
                        sample->Release();
                    }
                }
                // Once decoding has ended and pending is drained, this slot stays empty.
                if (pending.empty())
                    continue;
                const size_t n = std::min(pending.size(), quarter);
                // Each slot's vector in data owns its bytes until the device returns the header.
                data[size_t(i)].assign(pending.begin(), pending.begin() + std::ptrdiff_t(n));
                pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(n));
                // The header is cleared before reuse so flags from its last trip do not carry
                // over.
                h = {};
                h.lpData = data[size_t(i)].data();
                h.dwBufferLength = DWORD(n);
                waveOutPrepareHeader(out, &h, sizeof h);
                waveOutWrite(out, &h, sizeof h);
                // Having queued, the loop goes round again at once instead of waiting.
                queued = busy = true;
            }
            // Ends once decoding has finished, every byte is queued and no header remains in the
            // device.
            if (end && pending.empty() && !busy)
                break; // played through; the viewer does not repeat it
            if (!queued)
                WaitForSingleObject(done, 200);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The handle is cleared first so pause, resume and playing no longer touch the device
            // being closed.
            waveOut_ = nullptr;
        }
        // Reset returns any queued buffers so each can be unprepared before the device closes.
        waveOutReset(out);
        for (WAVEHDR& h : headers)
            if (h.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(out, &h, sizeof h);
        waveOutClose(out);
    }
    if (done)
        CloseHandle(done);
    drop(reader);
    if (com)
        CoUninitialize();
}

} // namespace win
