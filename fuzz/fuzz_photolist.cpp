// Any bytes read as a photo list: no crash, and a written list reads back
// as the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PhotoListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = orv::parsePhotoList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& e : entries)
        if (e.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            std::abort();
    if (orv::parsePhotoList(orv::formatPhotoList(entries)) != entries)
        std::abort();
    return 0;
}
