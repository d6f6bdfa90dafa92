// How long the audio layer keeps a program alive after it is told to stop:
// orvsound_free() while music plays, and a whole process from its last call
// (free) to its end, on the real output (device 1) and on the no-sound
// device 0. Medians over rounds.
//
//   build/bench/bench_sound_close [rounds]

#include "OrvSound.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void fail(const std::string& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "bench_sound_close: %s\n", why.c_str());
    std::exit(1);
}

std::string writeTone()
{
    char path[] = "/tmp/orv-bench-close-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        fail(std::string("cannot make the music file: ") + std::strerror(errno));
    const int rate = 44100, frames = rate * 5;
    std::vector<unsigned char> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + frames * 4, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(frames * 4, 4);
    for (int i = 0; i < frames; ++i) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate)));
        put(s, 2), put(s, 2);
    }
    const bool written = write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    const int err = errno;
    close(fd);
    if (!written) {
        unlink(path);
        fail(std::string("cannot write the music file: ") + std::strerror(err));
    }
    return path;
}

// Why the music did not start, as a child's exit status.
enum StartFailure { DeviceClosed = 3, StreamFailed = 5, PlayFailed = 6 };

int startMusic(int device, const std::string& tone)
{
    if (!orvsound_init(device, 44100))
        return DeviceClosed;
    const OrvHandle h = orvsound_stream_create_file(0, tone.c_str(), 0, 0, 0);
    if (!h)
        return StreamFailed;
    if (!orvsound_play(h, 0))
        return PlayFailed;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 0;
}

// One round in a child process (SDL must not be shared across fork): the
// milliseconds orvsound_free() took while music played, and from its return
// to the end of the process. Empty, or why the round failed.
std::string round(int device, const std::string& tone, double* freeMs, double* endMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (const int failure = startMusic(device, tone)) {
            // The audio layer's own words go to stderr (error code).
            std::fprintf(stderr, "bench_sound_close: audio layer error %d\n", orvsound_error());
            _exit(failure);
        }
        const auto t0 = Clock::now();
        orvsound_free();
        const double took = ms(Clock::now() - t0);
        if (write(fds[1], &took, sizeof took) != sizeof took)
            _exit(4);
        std::exit(0); // the ordinary way out, static destructors included
    }
    close(fds[1]);
    double took = -1;
    const bool told = read(fds[0], &took, sizeof took) == sizeof took;
    const auto t0 = Clock::now();
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = Clock::now();
    close(fds[0]);
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0: break;
        case DeviceClosed: return "the output does not open";
        case StreamFailed: return "the music does not open";
        case PlayFailed: return "the music does not play";
        default: return "the round ended with status " + std::to_string(WEXITSTATUS(status));
        }
    } else {
        return std::string("the round was killed by signal ") + std::to_string(WTERMSIG(status));
    }
    if (!told)
        return "the round did not report its time";
    *freeMs = took;
    *endMs = ms(t1 - t0);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string tone = writeTone();
    std::printf("%-10s %22s %26s\n", "device", "free while playing ms", "then to process end ms");
    for (int device : {1, 0}) {
        std::vector<double> f, p;
        for (int i = 0; i < rounds; ++i) {
            double a = 0, b = 0;
            const std::string failure = round(device, tone, &a, &b);
            if (!failure.empty()) {
                unlink(tone.c_str());
                fail("device " + std::to_string(device) + ", round " + std::to_string(i + 1) + ": " + failure);
            }
            f.push_back(a);
            p.push_back(b);
        }
        std::printf("%-10d %22.1f %26.1f   (medians of %zu rounds; max %.1f / %.1f)\n", device, median(f), median(p),
                    f.size(), *std::max_element(f.begin(), f.end()),
                    p.empty() ? 0.0 : *std::max_element(p.begin(), p.end()));
    }
    unlink(tone.c_str());
    return 0;
}
