// The Linux viewer: a thin SDL2 layer around the show. It owns the window,
// paints what the show says, turns keys and clicks into commands, and
// decodes pictures on a worker thread.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "AudioMusic.h"
#include "FileIo.h"
#include "MessageWindow.h"
#include "Show.h"
#include "SurfaceDecoder.h"
#include "Text.h"
#include "toolbar_art.h"

namespace orv {
namespace {

constexpr const char* kTitle = "Orvella Viewer";
const char* const kWebAddress = Show::webAddressText();
const char* const kCredit = Show::creditText();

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

struct Job {
    uint64_t id = 0;
    bool background = false;
    std::string path;
};

struct JobResult {
    Job job;
    DecodedSurface decoded;
};

// Decodes one picture at a time, off the window thread (a big JPEG on two
// cores). A decode no longer wanted is dropped before it starts or
// abandoned between rows; every decode is abandoned so the viewer closes at
// once.
class Worker {
public:
    // format: the window's pixels, so opaque pictures are copied, not converted, when painted.
    Worker(Size screen, Size box, bool tiled, Uint32 format)
        : screen_(screen), box_(box), tiled_(tiled), format_(format)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Worker() { shutdown(); }

    void post(Job job)
    {
        std::lock_guard<std::mutex> lock(m_);
        queue_.push_back(std::move(job));
        cv_.notify_one();
    }

    // The photo path is no longer wanted.
    void cancel(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_);
        queue_.erase(
            std::remove_if(queue_.begin(), queue_.end(), [&](const Job& j) { return !j.background && j.path == path; }),
            queue_.end());
        if (busy_ && !current_.background && current_.path == path)
            abandon_ = true;
    }

    void shutdown()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            abandon_ = true;
            queue_.clear();
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_);
                busy_ = false;
                cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                current_ = job;
                busy_ = true;
                abandon_ = false;
            }
            auto* result = new JobResult{job, decode(job)};
            toWindowFormat(result->decoded.surface);
            SDL_Event e{};
            e.type = gDecodedEvent;
            e.user.data1 = result;
            // An abandoned decode says nothing: nobody waits for it.
            if (abandon_ || SDL_PushEvent(&e) <= 0) {
                SDL_FreeSurface(result->decoded.surface);
                delete result;
            }
        }
    }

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

    DecodedSurface decode(const Job& job)
    {
        DecodeOptions o;
        o.abandon = &abandon_;
        o.format = format_;
        o.threads = SDL_GetCPUCount() >= 2 ? 2 : 1;
        o.keyBmp = !job.background;
        if (!job.background)
            return decodeSurface(job.path, Fit::Box, box_, o);
        if (!tiled_)
            return decodeSurface(job.path, Fit::Exact, screen_, o);
        // Tiles from the upright picture, laid once for the whole screen.
        DecodedSurface tile = decodeSurface(job.path, Fit::Natural, {}, o);
        if (!tile.surface)
            return tile;
        DecodedSurface out;
        out.surface = SDL_CreateRGBSurfaceWithFormat(0, screen_.w, screen_.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!out.surface) {
            out.error = SDL_GetError();
        } else {
            SDL_FillRect(out.surface, nullptr, 0xff000000u);
            SDL_SetSurfaceBlendMode(tile.surface, SDL_BLENDMODE_NONE);
            for (const Point& p : layout::tileOrigins({tile.surface->w, tile.surface->h}, screen_)) {
                SDL_Rect to{p.x, p.y, tile.surface->w, tile.surface->h};
                SDL_BlitSurface(tile.surface, nullptr, out.surface, &to);
            }
        }
        SDL_FreeSurface(tile.surface);
        return out;
    }

    Size screen_, box_;
    bool tiled_;
    Uint32 format_;
    std::atomic<bool> abandon_{false};
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    Job current_;
    bool busy_ = false;
    bool stop_ = false;
};

class Viewer : public ShowPlatform {
public:
    Viewer(SDL_Window* window, Size screen, Album album, Music& music, const Clock& clock, int64_t startMs)
        : window_(window), screen_(screen), tiled_(album.paths.tiledBackground),
          backgroundFile_(album.paths.backgroundFile), show_(std::move(album), screen, music, *this, clock, startMs),
          worker_(screen, {show_.photoBox().w, show_.photoBox().h}, tiled_, SDL_GetWindowPixelFormat(window)),
          clock_(clock)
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
        drainResults();
        for (SDL_Surface* s : art_)
            SDL_FreeSurface(s);
        for (auto& t : texts_)
            SDL_FreeSurface(t.second);
        SDL_FreeSurface(background_);
    }

    // Runs the show until it is closed; returns the exit code.
    int run(Music& music)
    {
        repaintAll();
        paint();
        // The background is decoded off this thread with the loading text on
        // the screen, so Escape is heard while it decodes.
        const bool hasBackground = isRegularFile(backgroundFile_);
        if (hasBackground)
            worker_.post({0, true, backgroundFile_});
        show_.initAudio();
        audioReady_ = true;
        if (!hasBackground || background_)
            begin();
        while (running_) {
            // Once the album cannot be shown, its timers stop: no music behind the error.
            if (gTrace && !failed_ && show_.nextDeadline() <= clock_.nowMs())
                tickAt_ = clock_.nowMs();
            if (!failed_)
                show_.service();
            if (!dirty_.empty())
                paint();
            const int64_t next = failed_ ? INT64_MAX : show_.nextDeadline();
            const int64_t now = clock_.nowMs();
            const int timeout = next == INT64_MAX ? 500 : int(std::clamp<int64_t>(next - now, 0, 500));
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, timeout)) {
                handle(e);
                while (running_ && SDL_PollEvent(&e))
                    handle(e);
            }
        }
        box_.reset();
        worker_.shutdown();
        drainResults();
        music.release();
        return exitCode_;
    }

    // ShowPlatform
    void decodePhoto(const std::string& path) override
    {
        const uint64_t id = ++lastJob_;
        photoJobs_[path] = id;
        worker_.post({id, false, path});
    }
    void cancelDecode(const std::string& path) override
    {
        photoJobs_.erase(path);
        worker_.cancel(path);
    }
    void repaint(const Rect& area) override { dirty_ = dirty_.united(area); }
    void photoError(const std::string& message) override
    {
        std::fprintf(stderr, "%s: %s\n", kTitle, message.c_str());
        queueBox({MessageWindow::Icon::Error, kTitle, message, false});
    }
    // Waits for OK; the show's timers wait too (it comes before the show starts).
    void messageBox(const std::string& caption, const std::string& text) override
    {
        queueBox({MessageWindow::Icon::Information, caption, text, false});
        SDL_Event e;
        while (running_ && box_ && SDL_WaitEvent(&e)) {
            handle(e);
            if (!dirty_.empty())
                paint();
        }
    }
    void exitShow() override { running_ = false; }

private:
    struct Box {
        MessageWindow::Icon icon;
        std::string caption, text;
        bool endsProgram;
    };

    // One box at a time, in the order they came; the show goes on meanwhile.
    void queueBox(Box b)
    {
        if (boxes_.size() >= 4)
            return; // a burst of bad photos: the first few say enough
        boxes_.push_back(std::move(b));
        nextBox();
    }

    void nextBox()
    {
        while (!box_ && !boxes_.empty() && running_) {
            Box b = std::move(boxes_.front());
            boxes_.pop_front();
            box_ = std::make_unique<MessageWindow>(font_, b.icon, b.caption, b.text, window_);
            boxEndsProgram_ = b.endsProgram;
            if (!box_->shown()) {
                std::fprintf(stderr, "%s: no window for the message \"%s\": %s\n", kTitle, b.caption.c_str(),
                             SDL_GetError());
                box_.reset();
                if (b.endsProgram)
                    running_ = false;
                continue;
            }
            trace("box", b.caption + "|" + b.text);
        }
    }

    void boxAnswered()
    {
        trace("box answered");
        box_.reset();
        // The keyboard comes back to the show (without a window manager
        // nobody else gives it back).
        SDL_SetWindowInputFocus(window_);
        if (boxEndsProgram_)
            running_ = false;
        else
            nextBox();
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

    void begin()
    {
        started_ = true;
        show_.start();
    }

    void drainResults()
    {
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, gDecodedEvent, gDecodedEvent) > 0) {
            auto* r = static_cast<JobResult*>(e.user.data1);
            SDL_FreeSurface(r->decoded.surface);
            delete r;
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
        if (e.type == gDecodedEvent) {
            std::unique_ptr<JobResult> r(static_cast<JobResult*>(e.user.data1));
            if (!r->job.background) {
                // Only the result of the request still wanted.
                const auto wanted = photoJobs_.find(r->job.path);
                if (wanted == photoJobs_.end() || wanted->second != r->job.id) {
                    SDL_FreeSurface(r->decoded.surface);
                    return;
                }
                photoJobs_.erase(wanted);
            }
            if (r->job.background)
                backgroundDecoded(r->job.path, r->decoded);
            else if (r->decoded.surface)
                show_.photoDecoded(r->job.path, {std::make_shared<SurfacePicture>(r->decoded.surface), {}});
            else
                show_.photoDecoded(r->job.path,
                                   {nullptr, "The photo \"" + r->job.path + "\" cannot be shown: " + r->decoded.error});
            return;
        }
        switch (e.type) {
        case SDL_QUIT: running_ = false; break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = e.key.keysym.sym;
            const Key key = k == SDLK_LEFT     ? Key::Left
                            : k == SDLK_UP     ? Key::Up
                            : k == SDLK_RIGHT  ? Key::Right
                            : k == SDLK_DOWN   ? Key::Down
                            : k == SDLK_ESCAPE ? Key::Escape
                                               : Key::Other;
            if (key == Key::Escape)
                trace("escape");
            show_.key(key);
            if (key != Key::Escape && key != Key::Other)
                trace("key", std::to_string(show_.current())); // the entry it asks for
            break;
        }
        case SDL_MOUSEMOTION: {
            const Point at{e.motion.x, e.motion.y};
            setHover(layout::webLabel(screen_).contains(at) ? kWebHover : layout::buttonAt(screen_, at));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                pressed_ = layout::buttonAt(screen_, {e.button.x, e.button.y});
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) {
                const int at = layout::buttonAt(screen_, {e.button.x, e.button.y});
                const int was = pressed_;
                pressed_ = -1;
                if (at >= 0 && at == was && started_)
                    show_.run(kCommands[at].command);
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                setHover(-1);
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
                     || e.window.event == SDL_WINDOWEVENT_SHOWN)
                repaintAll();
            break;
        default: break;
        }
    }

    void backgroundDecoded(const std::string& path, DecodedSurface& d)
    {
        if (!d.surface) {
            const std::string text = "The background picture \"" + path + "\" cannot be shown: " + d.error;
            trace("background error", text);
            std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str());
            // The album is not shown; the program ends once this is answered.
            exitCode_ = 1;
            failed_ = true;
            queueBox({MessageWindow::Icon::Error, kTitle, text, true});
            return;
        }
        background_ = d.surface;
        d.surface = nullptr;
        trace("background");
        repaintAll();
        if (audioReady_)
            begin();
    }

    // What the pointer is over: a tool bar button (0..4), the web address
    // label, or nothing (-1).
    static constexpr int kWebHover = layout::kButtonCount;

    Rect hoverArea(int what) const
    {
        return what == kWebHover ? layout::webLabel(screen_) : layout::toolButton(screen_, what);
    }

    void setHover(int what)
    {
        if (what == hover_)
            return;
        if (hover_ >= 0)
            repaint(hintRect(hover_).united(hoverArea(hover_)));
        hover_ = what;
        if (hover_ >= 0)
            repaint(hintRect(hover_).united(hoverArea(hover_)));
    }

    const char* hintText(int what) const { return what == kWebHover ? kCredit : kCommands[what].hint; }

    void repaintAll() { dirty_ = {0, 0, screen_.w, screen_.h}; }

    SDL_Surface* text(const std::string& s, int px)
    {
        const std::string key = std::to_string(px) + ":" + s;
        auto it = texts_.find(key);
        if (it == texts_.end())
            it = texts_.emplace(key, font_.render(s, px)).first;
        return it->second;
    }

    // The hover hint, just above what it is for.
    Rect hintRect(int what)
    {
        SDL_Surface* t = text(hintText(what), layout::kLabelTextPx);
        const Rect b = hoverArea(what);
        const int w = (t ? t->w : 0) + 8, h = (t ? t->h : 0) + 4;
        const int x = std::clamp(b.x + (b.w - w) / 2, 0, std::max(0, screen_.w - w));
        return {x, b.y - h - 4, w, h};
    }

    void blitText(SDL_Surface* dst, SDL_Surface* t, int x, int y)
    {
        if (!t)
            return;
        SDL_Rect to{x, y, t->w, t->h};
        SDL_BlitSurface(t, nullptr, dst, &to);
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
        const Uint32 black = SDL_MapRGB(ws->format, 0, 0, 0);
        if (background_) {
            SDL_Rect from = clip, to = clip;
            SDL_BlitSurface(background_, &from, ws, &to);
        } else {
            SDL_FillRect(ws, &clip, black);
        }
        if (const PictureRef& photo = show_.photo()) {
            const auto* p = static_cast<const SurfacePicture*>(photo.get());
            SDL_Rect to = sdl(show_.photoRect());
            SDL_BlitSurface(p->surface(), nullptr, ws, &to);
        }
        const Rect esc = layout::escLabel(screen_), web = layout::webLabel(screen_);
        blitText(ws, text(Show::escapeLabelText(), layout::kLabelTextPx), esc.x, esc.y);
        blitText(ws, text(kWebAddress, layout::kLabelTextPx), web.x, web.y);
        for (int i = 0; i < layout::kButtonCount; ++i) {
            if (i == hover_) {
                SDL_Rect b = sdl(layout::toolButton(screen_, i));
                SDL_FillRect(ws, &b, SDL_MapRGB(ws->format, 0x20, 0x20, 0x20));
            }
            SDL_Rect to = sdl(layout::buttonPicture(screen_, i));
            SDL_BlitSurface(art_[i], nullptr, ws, &to);
        }
        if (show_.messageVisible()) {
            const Rect panel = layout::messagePanel(screen_);
            SDL_Rect pr = sdl(panel);
            SDL_FillRect(ws, &pr, black);
            // One line, centred; cut off by the panel's edges.
            SDL_Surface* t = text(show_.message(), layout::kPanelTextPx);
            if (t) {
                const SDL_Rect panelClip = sdl(panel.intersected(area));
                SDL_SetClipRect(ws, &panelClip);
                blitText(ws, t, panel.x + (panel.w - t->w) / 2, panel.y + (panel.h - t->h) / 2);
                SDL_SetClipRect(ws, &clip);
            }
        }
        if (hover_ >= 0) {
            const Rect h = hintRect(hover_);
            SDL_Rect hr = sdl(h);
            SDL_FillRect(ws, &hr, SDL_MapRGB(ws->format, 0x80, 0x80, 0x80));
            SDL_Rect inner{h.x + 1, h.y + 1, h.w - 2, h.h - 2};
            SDL_FillRect(ws, &inner, black);
            blitText(ws, text(hintText(hover_), layout::kLabelTextPx), h.x + 4, h.y + 2);
        }
        SDL_SetClipRect(ws, nullptr);
        SDL_UpdateWindowSurfaceRects(window_, &clip, 1);
        if (gTrace) {
            trace("painted", std::to_string(area.w) + "x" + std::to_string(area.h) + " in "
                                 + std::to_string(SteadyClock().nowMs() - paintStart) + " ms");
            if (show_.photoPath() != tracedPhoto_) {
                if (tickAt_ >= 0)
                    trace("tick-to-painted", std::to_string(SteadyClock().nowMs() - tickAt_));
                trace("photo", tracedPhoto_ = show_.photoPath());
            }
            tickAt_ = -1;
            const std::string m = show_.messageVisible() ? show_.message() : std::string();
            if (m != tracedMessage_)
                trace("message", tracedMessage_ = m);
        }
    }

    SDL_Window* window_;
    Size screen_;
    bool tiled_;
    std::string backgroundFile_;
    Show show_;
    Worker worker_;
    const Clock& clock_;
    TextRenderer font_;
    SDL_Surface* art_[layout::kButtonCount] = {};
    std::map<std::string, SDL_Surface*> texts_;
    SDL_Surface* background_ = nullptr;
    Rect dirty_;
    int hover_ = -1, pressed_ = -1;
    bool running_ = true;
    bool started_ = false;
    bool audioReady_ = false;
    bool failed_ = false;
    std::map<std::string, uint64_t> photoJobs_; // the decode each photo waits for
    uint64_t lastJob_ = 0;
    std::deque<Box> boxes_;
    std::unique_ptr<MessageWindow> box_;
    bool boxEndsProgram_ = false;
    int exitCode_ = 0;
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
