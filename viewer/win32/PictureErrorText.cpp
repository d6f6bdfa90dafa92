#include "PictureErrorText.h"

#include <cstdio>

namespace win {
namespace {

struct Known {
    uint32_t hr;
    const char* text;
};

const char kNotAPicture[] = "it is not a picture that Windows can read";
const char kDamaged[] = "the file is damaged";
const char kTooLarge[] = "the picture is too large";
const char kCannotDecode[] = "Windows could not decode the picture";

// The codes WIC and the file system give for pictures that cannot be shown.
const Known kKnown[] = {
    // The Windows Imaging Component (facility 0x898).
    {0x88982F50, kNotAPicture}, // no decoder for this file
    {0x88982F07, kNotAPicture}, // unknown image format
    {0x88982F0B, kNotAPicture}, // a version of the format the decoder does not know
    {0x88982F80, kNotAPicture}, // pixel format
    {0x88982F81, kNotAPicture}, // unsupported operation
    {0x88982F60, kDamaged},     // bad image
    {0x88982F61, kDamaged},     // bad header
    {0x88982F62, kDamaged},     // frame missing
    {0x88982F63, kDamaged},     // bad metadata header
    {0x88982F70, kDamaged},     // bad stream data
    {0x88982F46, kDamaged},     // too many scan lines
    {0x88982F8F, kDamaged},     // unexpected size
    {0x88982F95, kDamaged},     // invalid progressive level
    {0x88982F96, kDamaged},     // invalid JPEG scan index
    {0x88982F52, kDamaged},     // too much metadata
    {0x88982F51, kTooLarge},    // image size out of range
    {0x88982F05, kTooLarge},    // value out of range
    {0x88982F8C, kTooLarge},    // insufficient buffer
    {0x80070216, kTooLarge},    // arithmetic overflow (size computations)
    {0x8007000E, "there is not enough memory to show the picture (it may be too large)"},
    {0x80070008, "there is not enough memory to show the picture (it may be too large)"},
    {0x88982F72, "the file could not be read"},                    // stream read
    {0x88982F73, "the file could not be read"},                    // stream not available
    {0x8007001E, "the file could not be read"},                    // read fault
    {0x8007000D, kDamaged},                                        // invalid data
    {0x80070026, "the file ends too soon (it may be incomplete)"}, // end of file
    {0x80070002, "the file is missing"},
    {0x80030002, "the file is missing"},
    {0x80070003, "the file's folder is missing"},
    {0x80070005, "Windows does not allow the file to be read"},
    {0x80030005, "Windows does not allow the file to be read"},
    {0x80070020, "another program is using the file"},
    {0x80070021, "another program is using the file"},
    {0x80070015, "the drive is not ready (is the disc still in it?)"},
    {0x80070037, "the drive is no longer there"},
    {0x80070017, "the disc could not be read (it may be scratched or dirty)"},
    {0x8007001B, "the disc could not be read (it may be scratched or dirty)"},
    {0x800700CE, "the file's path is too long"},
    {0x80004002, "the picture decoder of Windows is not available"}, // no WIC factory
    {0x80040154, "the picture decoder of Windows is not available"}, // class not registered
};

} // namespace

std::string pictureErrorText(uint32_t hr, const std::string& systemText)
{
    std::string words;
    for (const Known& k : kKnown)
        if (k.hr == hr) {
            words = k.text;
            break;
        }
    if (words.empty()) {
        // Any other code of the imaging component has no text in the system's
        // message table; the system's words, where there are some, come next.
        const bool imaging = (hr >> 16) == 0x8898;
        words = !imaging && !systemText.empty() ? systemText : kCannotDecode;
    }
    char code[32];
    std::snprintf(code, sizeof code, " (error 0x%08lX)", static_cast<unsigned long>(hr));
    return words + code;
}

} // namespace win
