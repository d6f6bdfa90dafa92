// viewer.exe: the Win32 layer of the album player. The show itself (album,
// position, timers, commands, messages, layout) is the shared core; this
// file gives it a full-screen window, time, keys, clicks, decoded photos,
// music and message boxes, and paints what it says.

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "AlbumFormat.h"
#include "FileIo.h"
#include "MfMusic.h"
#include "Show.h"
#include "ShowLayout.h"
#include "Strings.h"
#include "WicPictures.h"
#include "WinText.h"
#include ORV_TOOLBAR_ART

namespace {

constexpr UINT kDecodedMessage = WM_APP + 1;
constexpr UINT kErrorMessage = WM_APP + 2;
constexpr UINT_PTR kShowTimer = 1;
const wchar_t kTitle[] = L"Orvella Viewer";
const wchar_t kClassName[] = L"OrvellaViewer";
const char* const kWebAddress = orv::Show::webAddressText();
const char* const kCredit = orv::Show::creditText();
// What the pointer is over: a tool bar button (0..4), the web address
// label, or nothing (-1).
constexpr int kWebHover = orv::layout::kButtonCount;
const char* const kEscText = orv::Show::escapeLabelText();

struct Decoded {
    uint64_t id;
    std::string path;
    orv::DecodeResult result;
};

// Decodes photos one after another on its own thread, so the show's thread
// only ever paints ready pixels. A photo no longer wanted is dropped before
// its decode starts, or its decode is abandoned between bands of rows.
class DecodeThread {
public:
    DecodeThread(HWND window, orv::Size box) : window_(window), box_(box), thread_([this] { run(); }) { }
    ~DecodeThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            abandon_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void add(uint64_t id, const std::string& path)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back({id, path});
        }
        wake_.notify_all();
    }
    void cancel(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.path == path; }),
                    jobs_.end());
        if (busy_ && current_ == path)
            abandon_ = true;
    }

private:
    struct Job {
        uint64_t id;
        std::string path;
    };

    void run()
    {
        const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        {
            win::WicDecoder decoder;
            for (;;) {
                Job job;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    busy_ = false;
                    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                    if (stop_)
                        break;
                    job = jobs_.front();
                    jobs_.pop_front();
                    current_ = job.path;
                    busy_ = true;
                    abandon_ = false;
                }
                auto* done = new Decoded{job.id, job.path, decoder.photo(job.path, box_, &abandon_)};
                // An abandoned decode says nothing: nobody waits for it.
                if (abandon_ || !PostMessageW(window_, kDecodedMessage, 0, reinterpret_cast<LPARAM>(done)))
                    delete done;
            }
        }
        if (com)
            CoUninitialize();
    }

    HWND window_;
    orv::Size box_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::string current_;
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<bool> abandon_{false};
    std::thread thread_; // last: starts once the rest is ready
};

class Viewer : public orv::ShowPlatform {
public:
    Viewer(const RECT& monitor, orv::Album album, std::shared_ptr<win::Pixels> background, int64_t startMs);
    ~Viewer() override;
    bool create(HINSTANCE instance);
    void run();

    void decodePhoto(const std::string& path) override
    {
        photoJobs_[path] = ++lastJob_;
        decoder_->add(lastJob_, path);
    }
    void cancelDecode(const std::string& path) override
    {
        photoJobs_.erase(path);
        decoder_->cancel(path);
    }
    void repaint(const orv::Rect& r) override
    {
        RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
        InvalidateRect(window_, &rc, FALSE);
    }
    void photoError(const std::string& message) override;
    void messageBox(const std::string& caption, const std::string& text) override;
    void exitShow() override;

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void schedule();
    void paint();
    void compose(const RECT& area);
    void blit(const win::Pixels& p, int x, int y, const RECT& clip);
    void fill(const orv::Rect& r, uint32_t colour, const RECT& clip);
    void hover(orv::Point p);
    orv::Rect hintRect(int what) const;
    orv::Rect hoverArea(int what) const
    {
        return what == kWebHover ? orv::layout::webLabel(screen_) : orv::layout::toolButton(screen_, what);
    }
    static const char* hintText(int what) { return what == kWebHover ? kCredit : orv::kCommands[what].hint; }
    void showErrors();
    void closeErrorBox();

    RECT monitor_;
    orv::Size screen_;
    orv::SteadyClock clock_;
    win::MfMusic music_;
    std::shared_ptr<win::Pixels> background_;
    std::unique_ptr<orv::Show> show_;
    orv::Album album_;
    int64_t startMs_;
    HWND window_ = nullptr;
    std::unique_ptr<DecodeThread> decoder_;
    win::Fonts fonts_;
    win::Pixels art_[orv::layout::kButtonCount];
    // The frame is put together here, then copied to the window.
    HDC frameDc_ = nullptr;
    HBITMAP frameBitmap_ = nullptr;
    HGDIOBJ frameOld_ = nullptr;
    uint32_t* frame_ = nullptr;
    int hoverButton_ = -1, pressedButton_ = -1;
    bool tracking_ = false;
    std::map<std::string, uint64_t> photoJobs_; // the decode each photo waits for
    uint64_t lastJob_ = 0;
    // Photo errors wait for the box before them to be closed.
    std::deque<std::string> errors_;
    bool errorBoxOpen_ = false;
    bool exitAfterBox_ = false;
};

// The tool bar art as premultiplied pixels, the form the frame blends.
win::Pixels artPicture(int i)
{
    win::Pixels p;
    p.w = orv::kArtWidth;
    p.h = orv::kArtHeight;
    p.alpha = true;
    p.px.resize(size_t(p.w) * size_t(p.h));
    for (size_t k = 0; k < p.px.size(); ++k) {
        const uint32_t c = orv::kToolBarArt[i][k];
        const uint32_t a = c >> 24;
        auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
        p.px[k] = a << 24 | mul((c >> 16) & 0xff) << 16 | mul((c >> 8) & 0xff) << 8 | mul(c & 0xff);
    }
    return p;
}

Viewer::Viewer(const RECT& monitor, orv::Album album, std::shared_ptr<win::Pixels> background, int64_t startMs)
    : monitor_(monitor), screen_{monitor.right - monitor.left, monitor.bottom - monitor.top},
      background_(std::move(background)), album_(std::move(album)), startMs_(startMs)
{
    for (int i = 0; i < orv::layout::kButtonCount; ++i)
        art_[i] = artPicture(i);
}

Viewer::~Viewer()
{
    decoder_.reset();
    music_.release();
    if (frameDc_) {
        SelectObject(frameDc_, frameOld_);
        DeleteObject(frameBitmap_);
        DeleteDC(frameDc_);
    }
}

bool Viewer::create(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Viewer::proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr; // every pixel is painted
    wc.lpszClassName = kClassName;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    if (!RegisterClassExW(&wc))
        return false;
    // No border, no title bar, over every other window, the whole monitor.
    window_ = CreateWindowExW(WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP, monitor_.left, monitor_.top, screen_.w,
                              screen_.h, nullptr, nullptr, instance, this);
    if (!window_)
        return false;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = screen_.w;
    bi.bmiHeader.biHeight = -screen_.h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screenDc = GetDC(window_);
    frameDc_ = CreateCompatibleDC(screenDc);
    void* bits = nullptr;
    frameBitmap_ = CreateDIBSection(screenDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window_, screenDc);
    if (!frameDc_ || !frameBitmap_)
        return false;
    frame_ = static_cast<uint32_t*>(bits);
    frameOld_ = SelectObject(frameDc_, frameBitmap_);

    show_ = std::make_unique<orv::Show>(album_, screen_, music_, *this, clock_, startMs_);
    decoder_ = std::make_unique<DecodeThread>(window_, orv::Size{show_->photoBox().w, show_->photoBox().h});
    return true;
}

void Viewer::run()
{
    // Audio first: its message comes before the album's window.
    show_->initAudio();
    show_->start();
    schedule();
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Viewer::schedule()
{
    if (!window_ || !show_)
        return;
    const int64_t next = show_->nextDeadline();
    if (next == INT64_MAX) {
        KillTimer(window_, kShowTimer);
        return;
    }
    const int64_t wait = std::max<int64_t>(0, std::min<int64_t>(next - clock_.nowMs(), 0x7fffffff));
    // Timer messages also arrive while a message box is open, so the show
    // goes on behind it.
    SetTimer(window_, kShowTimer, UINT(std::max<int64_t>(USER_TIMER_MINIMUM, wait)), nullptr);
}

void Viewer::photoError(const std::string& message)
{
    errors_.push_back(message);
    PostMessageW(window_, kErrorMessage, 0, 0);
}

void Viewer::showErrors()
{
    // One box at a time; never from inside the show's own call.
    if (errorBoxOpen_)
        return;
    errorBoxOpen_ = true;
    while (!errors_.empty() && !exitAfterBox_) {
        const std::wstring text = win::widen(errors_.front());
        errors_.pop_front();
        MessageBoxW(window_, text.c_str(), kTitle, MB_OK | MB_ICONERROR);
    }
    errorBoxOpen_ = false;
    if (exitAfterBox_) {
        errors_.clear();
        DestroyWindow(window_);
    }
}

void Viewer::exitShow()
{
    if (!window_)
        return;
    if (errorBoxOpen_) {
        // Escape or a close request reached the window while an error box
        // waits: the box is closed and the window goes once the box's loop
        // has returned. Destroyed from inside that loop, the window went but
        // the box stayed on the screen, and the program with it, for seconds.
        exitAfterBox_ = true;
        closeErrorBox();
        return;
    }
    DestroyWindow(window_);
}

void Viewer::closeErrorBox()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM owner) -> BOOL {
            wchar_t cls[16] = L"";
            GetClassNameW(w, cls, 16);
            if (std::wcscmp(cls, L"#32770") == 0 && GetWindow(w, GW_OWNER) == reinterpret_cast<HWND>(owner))
                EndDialog(w, IDOK);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(window_));
}

void Viewer::messageBox(const std::string& caption, const std::string& text)
{
    const std::wstring c = win::widen(caption), t = win::widen(text);
    MessageBoxW(IsWindowVisible(window_) ? window_ : nullptr, t.c_str(), c.c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

LRESULT CALLBACK Viewer::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    Viewer* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<Viewer*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = hwnd;
    }
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

orv::Key keyOf(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT: return orv::Key::Left;
    case VK_UP: return orv::Key::Up;
    case VK_RIGHT: return orv::Key::Right;
    case VK_DOWN: return orv::Key::Down;
    case VK_ESCAPE: return orv::Key::Escape;
    default: return orv::Key::Other;
    }
}

LRESULT Viewer::handle(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SYSCOMMAND:
        // The screen saver does not start while the album plays.
        if ((wp & 0xfff0) == SC_SCREENSAVE)
            return 0;
        break;
    case WM_CLOSE: exitShow(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(); return 0;
    case WM_TIMER:
        if (wp == kShowTimer && show_) {
            KillTimer(window_, kShowTimer);
            show_->service();
            schedule();
        }
        return 0;
    case kDecodedMessage: {
        std::unique_ptr<Decoded> done(reinterpret_cast<Decoded*>(lp));
        // Only the result of the request still wanted.
        const auto wanted = photoJobs_.find(done->path);
        if (wanted == photoJobs_.end() || wanted->second != done->id)
            return 0;
        photoJobs_.erase(wanted);
        if (show_)
            show_->photoDecoded(done->path, std::move(done->result));
        schedule();
        return 0;
    }
    case kErrorMessage: showErrors(); return 0;
    case WM_KEYDOWN:
        if (show_ && keyOf(wp) != orv::Key::Other) {
            show_->key(keyOf(wp));
            schedule();
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, window_, 0};
            tracking_ = TrackMouseEvent(&t) != FALSE;
        }
        hover({short(LOWORD(lp)), short(HIWORD(lp))});
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        hover({-1, -1});
        return 0;
    case WM_LBUTTONDOWN:
        pressedButton_ = orv::layout::buttonAt(screen_, {short(LOWORD(lp)), short(HIWORD(lp))});
        if (pressedButton_ >= 0)
            SetCapture(window_);
        return 0;
    case WM_LBUTTONUP: {
        const int pressed = pressedButton_;
        pressedButton_ = -1;
        if (GetCapture() == window_)
            ReleaseCapture();
        if (pressed < 0)
            return 0;
        if (orv::layout::buttonAt(screen_, {short(LOWORD(lp)), short(HIWORD(lp))}) == pressed && show_) {
            show_->run(orv::kCommands[pressed].command);
            schedule();
        }
        return 0;
    }
    case WM_DESTROY:
        KillTimer(window_, kShowTimer);
        // The music stops with the window.
        music_.release();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window_, msg, wp, lp);
}

void Viewer::hover(orv::Point p)
{
    const int what = p.x < 0                                      ? -1
                     : orv::layout::webLabel(screen_).contains(p) ? kWebHover
                                                                  : orv::layout::buttonAt(screen_, p);
    if (what == hoverButton_)
        return;
    if (hoverButton_ >= 0)
        repaint(hintRect(hoverButton_).united(hoverArea(hoverButton_)));
    hoverButton_ = what;
    if (hoverButton_ >= 0)
        repaint(hintRect(hoverButton_).united(hoverArea(hoverButton_)));
}

// The hover hint, just above what it is for.
orv::Rect Viewer::hintRect(int what) const
{
    const SIZE s = win::textSize(frameDc_, fonts_.label(), hintText(what));
    const int w = s.cx + 8, h = win::lineHeight(frameDc_, fonts_.label(), orv::layout::kLabelTextPx) + 4;
    const orv::Rect b = hoverArea(what);
    const int x = std::clamp(b.x + (b.w - w) / 2, 0, std::max(0, screen_.w - w));
    return {x, b.y - h - 4, w, h};
}

void Viewer::fill(const orv::Rect& r, uint32_t colour, const RECT& clip)
{
    const int x0 = std::max<int>(r.x, clip.left), x1 = std::min<int>(r.x + r.w, clip.right);
    const int y0 = std::max<int>(r.y, clip.top), y1 = std::min<int>(r.y + r.h, clip.bottom);
    for (int y = y0; y < y1; ++y)
        std::fill(frame_ + size_t(y) * size_t(screen_.w) + x0, frame_ + size_t(y) * size_t(screen_.w) + x1, colour);
}

// Copies (or, with alpha, blends) a picture at x, y, cut to clip.
void Viewer::blit(const win::Pixels& p, int x, int y, const RECT& clip)
{
    const int x0 = std::max<int>(x, clip.left), x1 = std::min<int>(x + p.w, clip.right);
    const int y0 = std::max<int>(y, clip.top), y1 = std::min<int>(y + p.h, clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* dst = frame_ + size_t(yy) * size_t(screen_.w) + x0;
        const uint32_t* src = p.px.data() + size_t(yy - y) * size_t(p.w) + (x0 - x);
        const int n = x1 - x0;
        if (!p.alpha) {
            std::memcpy(dst, src, size_t(n) * 4);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const uint32_t s = src[i];
            const uint32_t a = s >> 24;
            if (a == 255) {
                dst[i] = s;
            } else if (a != 0) {
                const uint32_t d = dst[i], inv = 255 - a;
                auto ch = [&](int shift) {
                    return std::min<uint32_t>(255, ((s >> shift) & 0xff) + (((d >> shift) & 0xff) * inv + 127) / 255);
                };
                dst[i] = ch(16) << 16 | ch(8) << 8 | ch(0);
            }
        }
    }
}

void Viewer::compose(const RECT& area)
{
    const orv::Rect all{0, 0, screen_.w, screen_.h};
    fill(all, 0, area); // the window's black
    if (background_) {
        if (album_.paths.tiledBackground) {
            for (const orv::Point& o : orv::layout::tileOrigins(background_->size(), screen_))
                blit(*background_, o.x, o.y, area);
        } else {
            blit(*background_, 0, 0, area);
        }
    }
    if (show_ && show_->photo()) {
        const orv::Rect r = show_->photoRect();
        blit(static_cast<const win::Pixels&>(*show_->photo()), r.x, r.y, area);
    }
    // GDI draws the texts into the same frame.
    GdiFlush();
    HRGN clip = CreateRectRgnIndirect(&area);
    SelectClipRgn(frameDc_, clip);
    const orv::Rect web = orv::layout::webLabel(screen_), esc = orv::layout::escLabel(screen_);
    const COLORREF white = RGB(255, 255, 255);
    win::drawText(frameDc_, fonts_.label(), kWebAddress, {web.x, web.y, web.x + web.w, web.y + web.h}, false, white);
    win::drawText(frameDc_, fonts_.label(), kEscText, {esc.x, esc.y, esc.x + esc.w, esc.y + esc.h}, false, white);
    GdiFlush();
    if (show_ && show_->messageVisible()) {
        const orv::Rect p = orv::layout::messagePanel(screen_);
        fill(p, 0, area);
        GdiFlush();
        win::drawText(frameDc_, fonts_.panel(), show_->message(), {p.x, p.y, p.x + p.w, p.y + p.h}, true, white);
        GdiFlush();
    }
    for (int i = 0; i < orv::layout::kButtonCount; ++i) {
        if (i == hoverButton_)
            fill(orv::layout::toolButton(screen_, i), 0x202020u, area);
        const orv::Rect pic = orv::layout::buttonPicture(screen_, i);
        blit(art_[i], pic.x, pic.y, area);
    }
    if (hoverButton_ >= 0) {
        const orv::Rect h = hintRect(hoverButton_);
        fill(h, 0x808080u, area);
        fill({h.x + 1, h.y + 1, h.w - 2, h.h - 2}, 0, area);
        GdiFlush();
        win::drawText(frameDc_, fonts_.label(), hintText(hoverButton_), {h.x + 4, h.y + 2, h.x + h.w, h.y + h.h}, false,
                      white);
    }
    GdiFlush();
    SelectClipRgn(frameDc_, nullptr);
    DeleteObject(clip);
}

void Viewer::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    RECT area = ps.rcPaint;
    area.left = std::max<LONG>(0, area.left);
    area.top = std::max<LONG>(0, area.top);
    area.right = std::min<LONG>(screen_.w, area.right);
    area.bottom = std::min<LONG>(screen_.h, area.bottom);
    if (area.left < area.right && area.top < area.bottom) {
        compose(area);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, frameDc_, area.left, area.top,
               SRCCOPY);
    }
    EndPaint(window_, &ps);
}

RECT startMonitor()
{
    // The monitor the user started the album on: where the pointer is.
    POINT at{0, 0};
    GetCursorPos(&at);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR m = MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY);
    if (m && GetMonitorInfoW(m, &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool previewArgument()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; argv && i < argc; ++i)
        args.push_back(win::narrow(argv[i]));
    if (argv)
        LocalFree(argv);
    std::vector<const char*> ptrs;
    for (const std::string& a : args)
        ptrs.push_back(a.c_str());
    return orv::isPreviewMode(int(ptrs.size()), ptrs.data());
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    orv::SteadyClock clock;
    const int64_t startMs = clock.nowMs(); // the start timer counts from here
    SetProcessDPIAware();
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Keep the display on while the album plays.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);

    const bool preview = previewArgument();
    const RECT monitor = startMonitor();
    const orv::Size screen{monitor.right - monitor.left, monitor.bottom - monitor.top};
    orv::Album album = orv::loadAlbum(win::programFolder(), preview);

    std::shared_ptr<win::Pixels> background;
    int code = 0;
    if (orv::isRegularFile(album.paths.backgroundFile)) {
        win::WicDecoder decoder;
        std::string error;
        background = decoder.background(album.paths.backgroundFile, album.paths.tiledBackground, screen, error);
        if (!background) {
            // A background that is there but cannot be shown ends the program.
            MessageBoxW(nullptr, win::widen(error).c_str(), kTitle, MB_OK | MB_ICONERROR);
            code = 1;
        }
    }
    if (code == 0) {
        Viewer viewer(monitor, std::move(album), background, startMs);
        if (viewer.create(instance))
            viewer.run();
        else
            code = 1;
    }
    SetThreadExecutionState(ES_CONTINUOUS);
    if (com)
        CoUninitialize();
    return code;
}
