#pragma once
// Where the mix is heard: device 0, the no-sound device, pulls it at the
// real rate; the others are the system's outputs through SDL. Also the
// list of devices, and SDL's audio itself: started for the first card
// output, and left after the last on a thread of its own, since closing
// can take seconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvsound {

// The mix is float stereo at the output's rate; SDL converts it to
// whatever the device wants.
constexpr int kOutChannels = 2;

// Called on the output's thread for frames of float stereo at its rate.
using MixFn = std::function<void(float* out, int frames)>;

class Output {
public:
    virtual ~Output() = default;
};

class Outputs {
public:
    // Device n's description (0: "No sound"); null past the last. Asking
    // for device 0 reads the system's list afresh.
    const char* description(uint32_t device);
    // Whether device n is on the list (read first when it is not yet).
    bool exists(uint32_t device);
    // Opens device n at freq once the last card output has closed. Null
    // with an OS_ERROR_* code on failure.
    std::unique_ptr<Output> open(int32_t device, uint32_t freq, MixFn mix, int32_t* error);
    // Closes an output (null: none) and leaves SDL's audio; forgets the
    // device list and its texts. The caller's mix must not wait for
    // anything the caller holds: closing waits for the output's thread.
    void close(std::unique_ptr<Output> output);

private:
    bool startSdlAudio();
    void rebuildList();
    const char* keep(std::string text);
    void waitClosed();

    bool sdlAudio_ = false;
    std::set<std::string> names_; // node-based: handed-out texts stay put
    std::vector<const char*> devices_;
    // What SDL opens for device n; null for the system's default output.
    std::vector<const char*> openNames_;
    // Closes the last card output and leaves SDL's audio; nobody waits for
    // it but the next user of SDL.
    std::thread closer_;
};

} // namespace orvsound
