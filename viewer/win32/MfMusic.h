#pragma once
// The album's music on Windows: Media Foundation's source reader decodes
// the MP3 or WAV file to 16-bit PCM, the wave-out device plays it. Media
// Foundation is loaded at run time, so a system without it (the N
// editions) still shows the album, silently.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Show.h"

namespace win {

struct MfApi;

class MfMusic : public orv::Music {
public:
    MfMusic();
    ~MfMusic() override;
    bool init(int device) override;
    void start(const std::string& path) override;
    void pause() override;
    void resume() override;
    void release() override;

    // For tests of the layer: was any sound written to the device.
    bool playing() const;

private:
    void play(std::wstring path);

    std::unique_ptr<MfApi> mf_;
    bool silent_ = true;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    void* waveOut_ = nullptr; // HWAVEOUT while the music plays
    bool paused_ = false;
    bool stop_ = false;
    bool started_ = false;
};

} // namespace win
