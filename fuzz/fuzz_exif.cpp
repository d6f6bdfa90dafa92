// Any bytes read as a JPEG's EXIF block: no crash, no read outside it,
// always an orientation from 1 to 8, and a stored thumbnail, when one is
// found, that lies wholly inside the block.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly size bytes, so a read past the end is caught.
    const std::vector<uint8_t> block(data, data + size);
    const orv::ExifFacts facts = orv::readExif(block.data(), block.size());
    if (facts.orientation < 1 || facts.orientation > 8)
        std::abort();
    if (facts.thumbnailSize > 0
        && (facts.thumbnailAt > block.size() || facts.thumbnailSize > block.size() - facts.thumbnailAt))
        std::abort();
    return 0;
}
