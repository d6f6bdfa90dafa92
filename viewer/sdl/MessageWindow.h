#pragma once
// The viewer's message box: a small window of its own with the caption as
// its title, the text in the viewer's built-in font and an OK button. It
// lives in the viewer's event loop, so the show goes on behind it, and it
// needs nothing of the desktop: SDL's own X11 box draws with X core fonts,
// which many X servers no longer have, and shows nothing there.

#include <SDL.h>

#include <string>
#include <vector>

#include "Text.h"

namespace orv {

class MessageWindow {
public:
    enum class Icon { Error, Information };
    // Its text size and the width it wraps at; tests read the text back.
    static constexpr int kTextPx = 15;
    static constexpr int kWrapWidth = 560;
    static std::vector<std::string> lines(const TextRenderer& font, const std::string& text);

    // Centred on owner's display and kept above it; shown at once.
    MessageWindow(const TextRenderer& font, Icon icon, const std::string& caption, const std::string& text,
                  SDL_Window* owner);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // False when no window could be made.
    bool shown() const { return window_ != nullptr; }
    Uint32 windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
    // An event of this window; true once it is answered (OK, Return,
    // Enter, Space, Escape, or closed).
    bool handle(const SDL_Event& e);

private:
    void paint();
    SDL_Rect okButton() const;

    const TextRenderer& font_;
    Icon icon_;
    std::vector<std::string> lines_;
    SDL_Window* window_ = nullptr;
    int w_ = 0, h_ = 0, lineHeight_ = 0;
    bool pressed_ = false;
};

} // namespace orv
