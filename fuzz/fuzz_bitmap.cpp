// Any bytes read as a bitmap's headers: no crash, and a verdict that holds:
// what is accepted fits the budget and the file, and the first bytes alone
// (all the Windows viewer reads) give the same verdict as the whole file.
#include <cstdint>
#include <cstdlib>

#include "BitmapHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const orv::BitmapHeader whole = orv::readBitmapHeader(data, size, size);
    const size_t headSize = size < orv::kBitmapHeadBytes ? size : orv::kBitmapHeadBytes;
    const orv::BitmapHeader head = orv::readBitmapHeader(data, headSize, size);
    if (whole.refusal != head.refusal || whole.decodedBytes != head.decodedBytes)
        std::abort();
    if (whole.isBitmap != (size >= 2 && data[0] == 'B' && data[1] == 'M'))
        std::abort();
    if (!whole.refusal.empty())
        return 0;
    if (whole.width <= 0 || whole.height <= 0 || whole.pixelOffset >= size)
        std::abort();
    if (whole.decodedBytes > orv::kBitmapMemoryBudget
        || whole.decodedBytes != std::uint64_t(whole.width) * std::uint64_t(whole.height) * 4)
        std::abort();
    if (whole.compression == orv::kBitmapUncompressed || whole.compression == orv::kBitmapBitFields) {
        const std::uint64_t rowBits = std::uint64_t(whole.width) * std::uint64_t(whole.bitsPerPixel);
        const std::uint64_t lastRowStart = (rowBits + 31) / 32 * 4 * std::uint64_t(whole.height - 1);
        if (whole.pixelOffset + lastRowStart + (rowBits + 7) / 8 > size)
            std::abort();
    }
    return 0;
}
