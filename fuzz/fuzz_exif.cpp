// Any bytes read as a JPEG's EXIF block: no crash, no read outside it, and
// always an orientation from 1 to 8.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so a read past the end is caught.
    const std::vector<uint8_t> block(data, data + size);
    const int o = orv::exifOrientation(block.data(), block.size());
    if (o < 1 || o > 8)
        std::abort();
    return 0;
}
