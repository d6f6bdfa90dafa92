#pragma once
// Photos and the background decoded with the Windows Imaging Component:
// photos at the size they are shown (fit rule), turned upright by their
// EXIF orientation, bitmaps with their bottom-left colour keyed out.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Show.h"

struct IWICImagingFactory;

namespace win {

// Premultiplied BGRA, top-down rows without padding (0xAARRGGBB words).
class Pixels : public orv::Picture {
public:
    int w = 0, h = 0;
    bool alpha = false; // some pixels let the background through
    std::vector<uint32_t> px;
    orv::Size size() const override { return {w, h}; }
};

class WicDecoder {
public:
    // On a thread that initialised COM.
    WicDecoder();
    ~WicDecoder();
    WicDecoder(const WicDecoder&) = delete;
    WicDecoder& operator=(const WicDecoder&) = delete;
    bool ok() const { return factory_ != nullptr; }

    // Fitted into the photo box, never enlarged; stops (E_ABORT) once abandon
    // is set. The error, when there is one, says why in words.
    orv::DecodeResult photo(const std::string& path, orv::Size box, const std::atomic<bool>* abandon = nullptr);
    // Stretched: decoded straight at the screen's size. Tiled: its own size.
    orv::DecodeResult background(const std::string& path, bool tiled, orv::Size screen,
                                 const std::atomic<bool>* abandon = nullptr);

private:
    IWICImagingFactory* factory_ = nullptr;
};

} // namespace win
