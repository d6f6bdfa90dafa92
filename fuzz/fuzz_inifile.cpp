// Any bytes read as an INI document: no crash, no hang, and what was read
// survives a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orv::IniFile ini;
    ini.parse(text);
    for (const std::string& section : ini.sectionNames())
        for (const std::string& key : ini.keyNames(section)) {
            (void)ini.readInteger(section, key, 3000);
            (void)ini.readBool(section, key, false);
        }
    ini.writeString("Settings", "PicDelay", "3000");
    const std::string once = ini.serialize();
    orv::IniFile again;
    again.parse(once);
    if (again.serialize() != once)
        std::abort();
    (void)orv::IniFile::parseInteger(text);
    return 0;
}
