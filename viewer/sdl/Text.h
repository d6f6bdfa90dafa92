#pragma once
// Text in DejaVu Sans (built into the program) through stb_truetype.

#include <SDL.h>

#include <memory>
#include <string>

namespace orv {

class TextRenderer {
public:
    TextRenderer();
    bool ok() const { return ok_; }
    // White text with its coverage as alpha, px: the font's em size.
    // Owned by the caller; null for empty text.
    SDL_Surface* render(const std::string& utf8, int px) const;
    int width(const std::string& utf8, int px) const;

private:
    struct Impl;
    bool ok_ = false;
    std::shared_ptr<Impl> impl_;
};

} // namespace orv
