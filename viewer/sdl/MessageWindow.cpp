/*
 * Lays out, paints and answers a modal message box that the caller drives by forwarding this
 * window's events. The constructor wraps the text with lines(), takes one line's height from a
 * rendered sample, sizes the window from the widest line, the icon and the button, creates it on
 * the owner's display and paints it once. Every field paint() reads is fixed by the constructor
 * except pressed_, which handle() sets on a left press inside the button and clears on release.
 * okButton() gives the one rectangle that both painting and hit testing use.
 */
#include "MessageWindow.h"

#include <algorithm>

namespace orv {
namespace {

constexpr int kMargin = 20;
constexpr int kIcon = 32;
constexpr int kGap = 14;
constexpr int kButtonW = 88, kButtonH = 28;
constexpr Uint8 kBackground[3] = {240, 240, 240};
constexpr Uint8 kInk[3] = {20, 20, 20};

bool continuation(char c)
{
    // A UTF-8 continuation byte has the form 10xxxxxx, so cutting the text before one would split
    // a character.
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Breaks a word wider than the line at the last character that fits.
size_t fittingPrefix(const TextRenderer& font, const std::string& word, int px, int width)
{
    size_t fit = 0;
    // Only prefixes that end on a character boundary are measured, and the whole word is always
    // one of them. The longest prefix that fits is kept.
    for (size_t i = 1; i <= word.size(); ++i) {
        if (i < word.size() && continuation(word[i]))
            continue;
        if (font.width(word.substr(0, i), px) > width)
            break;
        fit = i;
    }
    // At least one byte comes back even when nothing fits, so the caller's loop always shortens
    // the word and ends.
    return std::max<size_t>(fit, 1);
}

void fillRect(SDL_Surface* s, SDL_Rect r, const Uint8 (&rgb)[3])
{
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, rgb[0], rgb[1], rgb[2]));
}

} // namespace

// Each '\n' starts a new paragraph, and each paragraph is wrapped word by word at kWrapWidth.
// Every paragraph gives at least one line, so "a\n\nb" gives three lines and empty text gives one
// empty line.
std::vector<std::string> MessageWindow::lines(const TextRenderer& font, const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        const std::string paragraph = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string line;
        size_t at = 0;
        while (at < paragraph.size()) {
            // Words are split at single spaces. Two spaces in a row give an empty word, which
            // joins as one extra space.
            size_t end = paragraph.find(' ', at);
            if (end == std::string::npos)
                end = paragraph.size();
            std::string word = paragraph.substr(at, end - at);
            // After the last word, at moves past the paragraph's end, and that ends the loop.
            at = end + 1;
            // Repeats until the word, or whatever is left of it, sits on line.
            for (;;) {
                const std::string joined = line.empty() ? word : line + ' ' + word;
                if (font.width(joined, kTextPx) <= kWrapWidth) {
                    line = joined;
                    break;
                }
                // If the word does not fit after the current line, the line is emitted and the
                // word is tried again on an empty line.
                if (!line.empty()) {
                    out.push_back(line);
                    line.clear();
                    continue;
                }
                // If the word alone is wider than the wrap width, its longest fitting prefix
                // becomes a line of its own and the rest is tried again.
                const size_t cut = fittingPrefix(font, word, kTextPx, kWrapWidth);
                out.push_back(word.substr(0, cut));
                word = word.substr(cut);
            }
        }
        // The paragraph's last line is pushed even when it is empty.
        out.push_back(line);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

MessageWindow::MessageWindow(const TextRenderer& font, Icon icon, const std::string& caption, const std::string& text,
                             SDL_Window* owner)
    : font_(font), icon_(icon), lines_(lines(font, text))
{
    int textW = 0;
    for (const std::string& l : lines_)
        textW = std::max(textW, font_.width(l, kTextPx));
    // A line's height is the rendered height of a sample with an ascender and a descender. If
    // rendering fails, it is the em size plus 4.
    SDL_Surface* probe = font_.render("Ag", kTextPx);
    lineHeight_ = probe ? probe->h : kTextPx + 4;
    SDL_FreeSurface(probe);
    const int textH = int(lines_.size()) * lineHeight_;
    // The width never drops below 320. For example, a widest line of 200 px gives 20 + 32 + 14 +
    // 200 + 20 = 286, which is raised to 320.
    w_ = std::max(320, kMargin + kIcon + kGap + textW + kMargin);
    h_ = kMargin + std::max(kIcon, textH) + kGap + kButtonH + kMargin;
    // SDL_GetWindowDisplayIndex returns a negative value on failure, and that is clamped to
    // display 0.
    const int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
    window_ = SDL_CreateWindow(caption.c_str(), int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                               int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), w_, h_,
                               SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    // Without a window nothing is painted, and shown() reports false.
    if (!window_)
        return;
    if (owner)
        SDL_SetWindowModalFor(window_, owner);
    paint();
}

MessageWindow::~MessageWindow()
{
    if (window_)
        SDL_DestroyWindow(window_);
}

SDL_Rect MessageWindow::okButton() const
{
    return {(w_ - kButtonW) / 2, h_ - kMargin - kButtonH, kButtonW, kButtonH};
}

void MessageWindow::paint()
{
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s)
        return;
    fillRect(s, {0, 0, w_, h_}, kBackground);

    // The icon: a red circle with "!" for errors, a blue one with "i" otherwise.
    const Uint8 red[3] = {200, 40, 40}, blue[3] = {40, 100, 200};
    const Uint8(&disc)[3] = icon_ == Icon::Error ? red : blue;
    const int cx = kMargin + kIcon / 2, cy = kMargin + kIcon / 2, r = kIcon / 2;
    // Each pixel centre (x + 0.5, y + 0.5) is tested against radius r. Doubling everything keeps
    // the test in integers: (2x+1)² + (2y+1)² ≤ (2r)².
    for (int y = -r; y < r; ++y)
        for (int x = -r; x < r; ++x)
            if ((2 * x + 1) * (2 * x + 1) + (2 * y + 1) * (2 * y + 1) <= 4 * r * r)
                fillRect(s, {cx + x, cy + y, 1, 1}, disc);
    if (SDL_Surface* mark = font_.render(icon_ == Icon::Error ? "!" : "i", 22)) {
        SDL_Rect to{cx - mark->w / 2, cy - mark->h / 2, mark->w, mark->h};
        SDL_BlitSurface(mark, nullptr, s, &to);
        SDL_FreeSurface(mark);
    }

    const int textX = kMargin + kIcon + kGap;
    // Text shorter than the icon is centred on it vertically. Taller text starts at the top
    // margin.
    int y = kMargin + std::max(0, (kIcon - int(lines_.size()) * lineHeight_) / 2);
    for (const std::string& l : lines_) {
        if (SDL_Surface* t = font_.render(l, kTextPx)) {
            // Rendered text is white with its coverage as alpha, and the colour mod tints it to
            // kInk.
            SDL_SetSurfaceColorMod(t, kInk[0], kInk[1], kInk[2]);
            SDL_Rect to{textX, y, t->w, t->h};
            SDL_BlitSurface(t, nullptr, s, &to);
            SDL_FreeSurface(t);
        }
        y += lineHeight_;
    }

    // OK, the default button: a darker frame round it.
    const SDL_Rect b = okButton();
    const Uint8 frame[3] = {40, 90, 170}, face[3] = {225, 225, 225}, down[3] = {200, 200, 200};
    fillRect(s, b, frame);
    // The face is inset by 2 px, which leaves the frame showing as a 2 px border.
    fillRect(s, {b.x + 2, b.y + 2, b.w - 4, b.h - 4}, pressed_ ? down : face);
    if (SDL_Surface* t = font_.render("OK", kTextPx)) {
        SDL_SetSurfaceColorMod(t, kInk[0], kInk[1], kInk[2]);
        SDL_Rect to{b.x + (b.w - t->w) / 2, b.y + (b.h - t->h) / 2, t->w, t->h};
        SDL_BlitSurface(t, nullptr, s, &to);
        SDL_FreeSurface(t);
    }
    // Nothing reaches the screen until the surface is updated here.
    SDL_UpdateWindowSurface(window_);
}

bool MessageWindow::handle(const SDL_Event& e)
{
    const auto inButton = [this](int x, int y) {
        const SDL_Rect b = okButton();
        return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
    };
    switch (e.type) {
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
        // These keys answer the box on key down, without waiting for the release.
        case SDLK_ESCAPE: return true;
        default: return false;
        }
    case SDL_MOUSEBUTTONDOWN:
        // A press only arms the button and shows it pressed.
        if (e.button.button == SDL_BUTTON_LEFT && inButton(e.button.x, e.button.y)) {
            pressed_ = true;
            paint();
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        // A release answers the box only when the press was armed and the release lands inside the
        // button. A release outside disarms the button and repaints it raised.
        if (e.button.button == SDL_BUTTON_LEFT && pressed_) {
            pressed_ = false;
            if (inButton(e.button.x, e.button.y))
                return true;
            paint();
        }
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN
            || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            paint();
        return false;
    default: return false;
    }
}

} // namespace orv
