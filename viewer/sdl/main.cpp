// The Linux viewer: a thin SDL2 layer around the player. It owns the window,
// turns SDL's events into the player's calls, decodes the pictures it asks
// for on a worker thread, and paints what the player lists.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "AudioMusic.h"
#include "DecodeWorker.h"
#include "FileIo.h"
#include "MessageWindow.h"
#include "Player.h"
#include "SurfaceDecoder.h"
#include "Text.h"
#include "XErrors.h"
#include "toolbar_art.h"

namespace orv {
namespace {

const char* const kTitle = Player::title();

Uint32 gDecodedEvent = 0;

// ORV_VIEWER_TRACE=1 writes what reached the screen when, in milliseconds
// since the start, to stderr (tests and the bench read it).
bool gTrace = false;
int64_t gStartMs = 0;
void trace(const char* what, const std::string& detail = {})
{
    if (gTrace)
        std::fprintf(stderr, "orv-trace %lld %s %s\n", (long long)(SteadyClock().nowMs() - gStartMs), what,
                     detail.c_str());
}

SDL_Rect sdl(const Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

class SurfacePicture : public Picture {
public:
    explicit SurfacePicture(SDL_Surface* s) : s_(s) { }
    ~SurfacePicture() override { SDL_FreeSurface(s_); }
    Size size() const override { return {s_->w, s_->h}; }
    SDL_Surface* surface() const { return s_; }

private:
    SDL_Surface* s_;
};

// Decodes on the worker's thread (a big JPEG on two cores); a cancelled
// decode is abandoned between rows, every decode at the end so the viewer
// closes at once.
class SurfaceDecoding : public DecodeWorker::Decoder {
public:
    // format: the window's pixels, so opaque pictures are copied, not converted, when painted.
    explicit SurfaceDecoding(Uint32 format) : format_(format) { }

    DecodeResult decode(const DecodeJob& job, const std::atomic<bool>& abandon) override
    {
        DecodedSurface d = decodeJob(job, abandon);
        DecodeResult r;
        if (d.surface) {
            toWindowFormat(d.surface);
            r.picture = std::make_shared<SurfacePicture>(d.surface);
        }
        r.error = d.error;
        return r;
    }

private:
    void toWindowFormat(SDL_Surface*& s)
    {
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        if (!s || format_ == SDL_PIXELFORMAT_UNKNOWN || s->format->format == format_
            || SDL_GetSurfaceBlendMode(s, &mode) != 0 || mode != SDL_BLENDMODE_NONE)
            return;
        if (SDL_Surface* c = SDL_ConvertSurfaceFormat(s, format_, 0)) {
            SDL_SetSurfaceBlendMode(c, SDL_BLENDMODE_NONE);
            SDL_FreeSurface(s);
            s = c;
        }
    }

    DecodedSurface decodeJob(const DecodeJob& job, const std::atomic<bool>& abandon)
    {
        DecodeOptions o;
        o.abandon = &abandon;
        o.format = format_;
        o.threads = SDL_GetCPUCount() >= 2 ? 2 : 1;
        o.keyBmp = job.kind == DecodeJob::Kind::Photo;
        if (job.kind == DecodeJob::Kind::Photo)
            return decodeSurface(job.path, Fit::Box, job.size, o);
        if (!job.tiled)
            return decodeSurface(job.path, Fit::Exact, job.size, o);
        // Tiles from the upright picture, laid once for the whole screen.
        DecodedSurface tile = decodeSurface(job.path, Fit::Natural, {}, o);
        if (!tile.surface)
            return tile;
        DecodedSurface out;
        out.surface = SDL_CreateRGBSurfaceWithFormat(0, job.size.w, job.size.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!out.surface) {
            out.error = SDL_GetError();
        } else {
            SDL_FillRect(out.surface, nullptr, 0xff000000u);
            SDL_SetSurfaceBlendMode(tile.surface, SDL_BLENDMODE_NONE);
            for (const Point& p : layout::tileOrigins({tile.surface->w, tile.surface->h}, job.size)) {
                SDL_Rect to{p.x, p.y, tile.surface->w, tile.surface->h};
                SDL_BlitSurface(tile.surface, nullptr, out.surface, &to);
            }
        }
        SDL_FreeSurface(tile.surface);
        return out;
    }

    Uint32 format_;
};

// Wakes the window's thread: the results are taken after the events it finds.
void wakeForResults()
{
    SDL_Event e{};
    e.type = gDecodedEvent;
    SDL_PushEvent(&e);
}

// Turns SDL's events into the player's calls and paints what it lists.
class Viewer : public PlayerPlatform {
public:
    Viewer(SDL_Window* window, Size screen, Album album, Music& music, const Clock& clock, int64_t startMs)
        : window_(window), screen_(screen),
          worker_([format = SDL_GetWindowPixelFormat(window)] { return std::make_unique<SurfaceDecoding>(format); },
                  wakeForResults),
          player_(std::move(album), screen, music, *this, clock, startMs, {}), clock_(clock)
    {
        for (int i = 0; i < layout::kButtonCount; ++i) {
            art_[i] = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(kToolBarArt[i]), kArtWidth, kArtHeight,
                                                         32, kArtWidth * 4, SDL_PIXELFORMAT_ARGB8888);
            SDL_SetSurfaceBlendMode(art_[i], SDL_BLENDMODE_BLEND);
        }
    }

    ~Viewer() override
    {
        worker_.shutdown();
        for (SDL_Surface* s : art_)
            SDL_FreeSurface(s);
        for (auto& t : texts_)
            SDL_FreeSurface(t.second);
    }

    // Runs the show until it is closed; returns the exit code.
    int run(Music& music)
    {
        // The loading text first: opening the sound output can take a while.
        dirty_ = {0, 0, screen_.w, screen_.h};
        paint();
        player_.begin();
        while (running_) {
            if (gTrace && player_.nextDeadline() <= clock_.nowMs())
                tickAt_ = clock_.nowMs();
            player_.service();
            if (!dirty_.empty())
                paint();
            const int64_t next = player_.nextDeadline();
            const int64_t now = clock_.nowMs();
            const int timeout = next == INT64_MAX ? 500 : int(std::clamp<int64_t>(next - now, 0, 500));
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, timeout)) {
                do
                    handle(e);
                while (running_ && SDL_PollEvent(&e));
            }
            // The turn ends with what waited: its input first, then the
            // decode results (the player's rule).
            takeResults();
            player_.endTurn();
        }
        box_.reset();
        worker_.shutdown();
        music.release();
        return exitCode_;
    }

    // PlayerPlatform
    void startDecode(const DecodeJob& job) override { worker_.post(job); }
    void cancelDecode(uint64_t id) override { worker_.cancel(id); }
    void repaint(const Rect& area) override { dirty_ = dirty_.united(area); }
    void showBox(const Box& b) override
    {
        if (b.icon == Box::Icon::Error)
            std::fprintf(stderr, "%s: %s\n", kTitle, b.text.c_str());
        const auto icon = b.icon == Box::Icon::Error ? MessageWindow::Icon::Error : MessageWindow::Icon::Information;
        box_ = std::make_unique<MessageWindow>(font_, icon, b.caption, b.text, window_);
        if (!box_->shown()) {
            std::fprintf(stderr, "%s: no window for the message \"%s\": %s\n", kTitle, b.caption.c_str(),
                         SDL_GetError());
            box_.reset();
            player_.boxClosed();
            return;
        }
        trace("box", b.caption + "|" + b.text);
    }
    Size textSize(const std::string& s, int px) override
    {
        SDL_Surface* t = text(s, px);
        return t ? Size{t->w, t->h} : Size{};
    }
    bool fileExists(const std::string& path) override { return isRegularFile(path); }
    void exit(int code) override
    {
        exitCode_ = code;
        running_ = false;
    }

private:
    void boxAnswered()
    {
        trace("box answered");
        box_.reset();
        // The keyboard comes back to the show (without a window manager
        // nobody else gives it back).
        SDL_SetWindowInputFocus(window_);
        player_.boxClosed();
    }

    static Uint32 windowOf(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        default: return 0;
        }
    }

    void takeResults()
    {
        for (DecodeWorker::Done& d : worker_.take()) {
            const bool background = d.job.kind == DecodeJob::Kind::Background;
            const bool shown = d.result.picture != nullptr;
            const std::string error = d.result.error;
            player_.decoded(d.job.id, std::move(d.result));
            if (background && shown)
                trace("background");
            else if (background)
                trace("background error", "The background picture \"" + d.job.path + "\" cannot be shown: " + error);
        }
    }

    void handle(const SDL_Event& e)
    {
        const Uint32 to = windowOf(e);
        if (box_ && to && to == box_->windowId()) {
            if (box_->handle(e))
                boxAnswered();
            return;
        }
        if (to && to != SDL_GetWindowID(window_))
            return; // a box that was just closed
        if (e.type == gDecodedEvent)
            return; // only woke the loop: results are taken at the turn's end
        switch (e.type) {
        case SDL_QUIT: running_ = false; break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = e.key.keysym.sym;
            const Key key = k == SDLK_LEFT     ? Key::Left
                            : k == SDLK_UP     ? Key::Up
                            : k == SDLK_RIGHT  ? Key::Right
                            : k == SDLK_DOWN   ? Key::Down
                            : k == SDLK_ESCAPE ? Key::Escape
                                               : Key::Other; // the viewer binds no other key
            if (key == Key::Escape)
                trace("escape");
            player_.key(key, e.key.repeat != 0);
            if (key != Key::Escape && key != Key::Other)
                trace("key", std::to_string(player_.show().current())); // the entry it asks for
            break;
        }
        case SDL_MOUSEMOTION: player_.pointerMoved({e.motion.x, e.motion.y}); break;
        case SDL_FINGERDOWN:
            // One finger is a swipe; a second one makes none of it.
            if (fingers_++ == 0)
                player_.touchBegan(fingerAt(e.tfinger));
            else
                player_.touchCancelled();
            break;
        case SDL_FINGERUP:
            if (fingers_ > 0 && --fingers_ == 0)
                player_.touchEnded(fingerAt(e.tfinger));
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                player_.pointerPressed({e.button.x, e.button.y});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                player_.pointerReleased({e.button.x, e.button.y});
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                player_.pointerLeft();
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
                     || e.window.event == SDL_WINDOWEVENT_SHOWN)
                dirty_ = {0, 0, screen_.w, screen_.h};
            break;
        default: break;
        }
    }

    Point fingerAt(const SDL_TouchFingerEvent& f) const
    {
        return {int(f.x * float(screen_.w)), int(f.y * float(screen_.h))};
    }

    SDL_Surface* text(const std::string& s, int px)
    {
        const std::string key = std::to_string(px) + ":" + s;
        auto it = texts_.find(key);
        if (it == texts_.end())
            it = texts_.emplace(key, font_.render(s, px)).first;
        return it->second;
    }

    void blitText(SDL_Surface* dst, SDL_Surface* t, int x, int y)
    {
        if (!t)
            return;
        SDL_Rect to{x, y, t->w, t->h};
        SDL_BlitSurface(t, nullptr, dst, &to);
    }

    static SDL_Surface* surfaceOf(const PictureRef& p)
    {
        return static_cast<const SurfacePicture*>(p.get())->surface();
    }

    static void fill(SDL_Surface* ws, const Rect& r, uint32_t rgb)
    {
        SDL_Rect to = sdl(r);
        SDL_FillRect(ws, &to, SDL_MapRGB(ws->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb)));
    }

    void paintItem(SDL_Surface* ws, const PaintItem& item, const SDL_Rect& clip)
    {
        if (item.filled)
            fill(ws, item.kind == PaintItem::Kind::Background ? Rect{clip.x, clip.y, clip.w, clip.h} : item.rect,
                 item.fill);
        if (!item.inner.empty())
            fill(ws, item.inner, item.innerFill);
        switch (item.kind) {
        case PaintItem::Kind::Background:
            if (item.picture)
                for (const Point& p : item.tiles) {
                    SDL_Surface* s = surfaceOf(item.picture);
                    SDL_Rect to{p.x, p.y, s->w, s->h};
                    SDL_BlitSurface(s, nullptr, ws, &to);
                }
            break;
        case PaintItem::Kind::Photo: {
            SDL_Rect to = sdl(item.rect);
            SDL_BlitSurface(surfaceOf(item.picture), nullptr, ws, &to);
            break;
        }
        case PaintItem::Kind::Button: {
            SDL_Rect to = sdl(item.art);
            SDL_BlitSurface(art_[item.button], nullptr, ws, &to);
            break;
        }
        case PaintItem::Kind::Label:
        case PaintItem::Kind::Hint:
            blitText(ws, text(item.text, layout::kLabelTextPx), item.textRect.x, item.textRect.y);
            break;
        case PaintItem::Kind::Panel:
            // One line, centred; cut off by the panel's edges.
            if (SDL_Surface* t = text(item.text, layout::kPanelTextPx)) {
                const Rect& r = item.textRect;
                const SDL_Rect panelClip = sdl(r.intersected({clip.x, clip.y, clip.w, clip.h}));
                SDL_SetClipRect(ws, &panelClip);
                blitText(ws, t, r.x + (r.w - t->w) / 2, r.y + (r.h - t->h) / 2);
                SDL_SetClipRect(ws, &clip);
            }
            break;
        }
    }

    void paint()
    {
        const int64_t paintStart = gTrace ? SteadyClock().nowMs() : 0;
        SDL_Surface* ws = SDL_GetWindowSurface(window_);
        Rect area = dirty_.intersected({0, 0, screen_.w, screen_.h});
        dirty_ = {};
        if (!ws || area.empty())
            return;
        const SDL_Rect clip = sdl(area);
        SDL_SetClipRect(ws, &clip);
        for (const PaintItem& item : player_.scene())
            paintItem(ws, item, clip);
        SDL_SetClipRect(ws, nullptr);
        SDL_UpdateWindowSurfaceRects(window_, &clip, 1);
        if (gTrace) {
            const Show& show = player_.show();
            trace("painted", std::to_string(area.w) + "x" + std::to_string(area.h) + " in "
                                 + std::to_string(SteadyClock().nowMs() - paintStart) + " ms");
            if (show.photoPath() != tracedPhoto_) {
                if (tickAt_ >= 0)
                    trace("tick-to-painted", std::to_string(SteadyClock().nowMs() - tickAt_));
                trace("photo", tracedPhoto_ = show.photoPath());
            }
            tickAt_ = -1;
            const std::string m = show.messageVisible() ? show.message() : std::string();
            if (m != tracedMessage_)
                trace("message", tracedMessage_ = m);
        }
    }

    SDL_Window* window_;
    Size screen_;
    DecodeWorker worker_;
    TextRenderer font_;
    Player player_;
    const Clock& clock_;
    SDL_Surface* art_[layout::kButtonCount] = {};
    std::map<std::string, SDL_Surface*> texts_;
    Rect dirty_;
    bool running_ = true;
    std::unique_ptr<MessageWindow> box_;
    int exitCode_ = 0;
    int fingers_ = 0;
    std::string tracedPhoto_, tracedMessage_ = "-";
    int64_t tickAt_ = -1;
};

} // namespace
} // namespace orv

int main(int argc, char* argv[])
{
    using namespace orv;
    SteadyClock clock;
    // The start timer counts from here.
    const int64_t startMs = clock.nowMs();
    const bool preview = isPreviewMode(argc, argv);
    gStartMs = startMs;
    gTrace = SDL_getenv("ORV_VIEWER_TRACE") != nullptr;

    // What the desktop calls us: the screen-saver inhibition (over D-Bus) and
    // the sound server's list of what plays.
    SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Playing an album");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // Plain surfaces in shared memory: no GL context to set up just to blit.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: no display to show the album on: %s\n", kTitle, SDL_GetError());
        return 1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr, "%s: no display to show the album on (video driver \"%s\")\n", kTitle,
                     driver ? driver : "none");
        SDL_Quit();
        return 1;
    }
    if (std::strcmp(driver, "x11") == 0)
        letWakeupsToClosedWindowsPass();
    SDL_DisableScreenSaver();
    gDecodedEvent = SDL_RegisterEvents(1);

    std::string folder;
    if (char* base = SDL_GetBasePath()) {
        folder = base;
        SDL_free(base);
    }
    Album album = loadAlbum(folder, preview);
    // The sound output opens before the music starts; its stream is named after the music.
    const std::string& music = album.paths.musicFile;
    const std::string musicName = music.substr(music.find_last_of('/') + 1);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, musicName.empty() ? kTitle : musicName.c_str());

    // On the display it is sized to, covering all of it.
    SDL_Rect bounds{0, 0, 800, 600};
    SDL_GetDisplayBounds(0, &bounds);
    SDL_Window* window =
        SDL_CreateWindow(kTitle, bounds.x, bounds.y, bounds.w, bounds.h,
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) {
        std::fprintf(stderr, "%s: cannot open the window: %s\n", kTitle, SDL_GetError());
        SDL_Quit();
        return 1;
    }
    int code;
    {
        AudioMusic music;
        Viewer viewer(window, {bounds.w, bounds.h}, std::move(album), music, clock, startMs);
        code = viewer.run(music);
    }
    // The window and the display connection are left to the system, which
    // frees them as the process ends: SDL 2.26's X11 window teardown calls a
    // function it never loaded where libXi is missing (a desktop with only
    // libX11 and libXext), and the album would end in a crash.
    std::fflush(nullptr);
    std::_Exit(code);
}
