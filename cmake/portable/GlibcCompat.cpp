// The C++ runtime linked into the library asks for arc4random, which glibc
// has only since 2.36; the album must run on 2.34. Our own definition is
// found first, so no newer glibc symbol is needed. It is never called by
// our code (std::random_device only).

#include <cstdint>
#include <cstring>
#include <sys/random.h>
#include <time.h>

extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random(void)
{
    uint32_t v = 0;
    if (::getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v))
        return v;
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(t.tv_nsec) ^ static_cast<uint32_t>(t.tv_sec * 2654435761u);
}
