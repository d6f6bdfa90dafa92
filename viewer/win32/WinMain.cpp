// viewer.exe: the Win32 layer of the album player. The show and the player
// around it (decode order, boxes, hover, what to paint) are the shared core;
// this file gives it a full-screen window, time, keys, clicks, decoded
// pictures, music and message boxes, and paints what it lists.

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <mutex>
#include <thread>

#include "AlbumFormat.h"
#include "FileIo.h"
#include "MfMusic.h"
#include "Player.h"
#include "ShowLayout.h"
#include "Strings.h"
#include "WicPictures.h"
#include "WinText.h"
#include ORV_TOOLBAR_ART

namespace {

constexpr UINT kDecodedMessage = WM_APP + 1;
constexpr UINT kBoxMessage = WM_APP + 2;
constexpr UINT_PTR kShowTimer = 1;
const wchar_t kTitle[] = L"Orvella Viewer";
const wchar_t kClassName[] = L"OrvellaViewer";

struct Decoded {
    orv::DecodeJob job;
    orv::DecodeResult result;
};

// Decodes one picture at a time on its own thread, so the window's thread
// only ever paints ready pixels, and reports every job it was given. A job
// no longer wanted is dropped before it starts, or abandoned between bands
// of rows.
class DecodeThread {
public:
    DecodeThread(HWND window) : window_(window), thread_([this] { run(); }) { }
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
    void add(const orv::DecodeJob& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(job);
        }
        wake_.notify_all();
    }
    void cancel(uint64_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto queued =
            std::find_if(jobs_.begin(), jobs_.end(), [&](const orv::DecodeJob& j) { return j.id == id; });
        if (queued != jobs_.end()) {
            report(new Decoded{*queued, {}});
            jobs_.erase(queued);
        } else if (busy_ && current_ == id) {
            abandon_ = true;
        }
    }

private:
    void report(Decoded* done)
    {
        if (!PostMessageW(window_, kDecodedMessage, 0, reinterpret_cast<LPARAM>(done)))
            delete done;
    }

    void run()
    {
        const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        {
            win::WicDecoder decoder;
            for (;;) {
                orv::DecodeJob job;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    busy_ = false;
                    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                    if (stop_)
                        break;
                    job = jobs_.front();
                    jobs_.pop_front();
                    current_ = job.id;
                    busy_ = true;
                    abandon_ = false;
                }
                auto* done = new Decoded{job, {}};
                if (job.kind == orv::DecodeJob::Kind::Photo)
                    done->result = decoder.photo(job.path, job.size, &abandon_);
                else
                    done->result = decoder.background(job.path, job.tiled, job.size);
                if (abandon_)
                    done->result = {};
                report(done);
            }
        }
        if (com)
            CoUninitialize();
    }

    HWND window_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<orv::DecodeJob> jobs_;
    uint64_t current_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<bool> abandon_{false};
    std::thread thread_; // last: starts once the rest is ready
};

class Viewer : public orv::PlayerPlatform {
public:
    Viewer(const RECT& monitor, orv::Album album, int64_t startMs);
    ~Viewer() override;
    bool create(HINSTANCE instance);
    // Returns the program's exit status.
    int run();

    // PlayerPlatform
    void startDecode(const orv::DecodeJob& job) override { decoder_->add(job); }
    void cancelDecode(uint64_t id) override { decoder_->cancel(id); }
    void repaint(const orv::Rect& r) override
    {
        RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
        InvalidateRect(window_, &rc, FALSE);
    }
    void showBox(const orv::Box& box) override;
    orv::Size textSize(const std::string& text, int px) override;
    bool fileExists(const std::string& path) override { return orv::isRegularFile(path); }
    void exit(int code) override;

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void schedule();
    void paint();
    void compose(const RECT& area);
    void blit(const win::Pixels& p, int x, int y, const RECT& clip);
    void fill(const orv::Rect& r, uint32_t colour, const RECT& clip);
    void text(HFONT font, const std::string& s, const orv::Rect& r, bool centred, const RECT& clip);
    void openBox();
    void closeBox();

    RECT monitor_;
    orv::Size screen_;
    orv::SteadyClock clock_;
    win::MfMusic music_;
    orv::Album album_;
    int64_t startMs_;
    HWND window_ = nullptr;
    std::unique_ptr<DecodeThread> decoder_;
    std::unique_ptr<orv::Player> player_;
    win::Fonts fonts_;
    win::Pixels art_[orv::layout::kButtonCount];
    // The frame is put together here, then copied to the window.
    HDC frameDc_ = nullptr;
    HBITMAP frameBitmap_ = nullptr;
    HGDIOBJ frameOld_ = nullptr;
    uint32_t* frame_ = nullptr;
    bool tracking_ = false;
    // The box the player asked for, shown from the message loop, never
    // from inside the player's own call.
    orv::Box box_;
    bool boxWaiting_ = false, boxOpen_ = false, exitAfterBox_ = false;
    int exitCode_ = 0;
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

Viewer::Viewer(const RECT& monitor, orv::Album album, int64_t startMs)
    : monitor_(monitor), screen_{monitor.right - monitor.left, monitor.bottom - monitor.top}, album_(std::move(album)),
      startMs_(startMs)
{
    for (int i = 0; i < orv::layout::kButtonCount; ++i)
        art_[i] = artPicture(i);
}

Viewer::~Viewer()
{
    decoder_.reset();
    player_.reset();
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

    decoder_ = std::make_unique<DecodeThread>(window_);
    player_ = std::make_unique<orv::Player>(album_, screen_, music_, *this, clock_, startMs_, orv::Player::Options{});
    return true;
}

int Viewer::run()
{
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    player_->begin();
    schedule();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return exitCode_;
}

void Viewer::schedule()
{
    if (!window_ || !player_)
        return;
    const int64_t next = player_->nextDeadline();
    if (next == INT64_MAX) {
        KillTimer(window_, kShowTimer);
        return;
    }
    const int64_t wait = std::max<int64_t>(0, std::min<int64_t>(next - clock_.nowMs(), 0x7fffffff));
    // Timer messages also arrive while a message box is open, so the show
    // goes on behind it.
    SetTimer(window_, kShowTimer, UINT(std::max<int64_t>(USER_TIMER_MINIMUM, wait)), nullptr);
}

void Viewer::showBox(const orv::Box& box)
{
    box_ = box;
    boxWaiting_ = true;
    PostMessageW(window_, kBoxMessage, 0, 0);
}

void Viewer::openBox()
{
    if (!boxWaiting_ || boxOpen_)
        return;
    boxWaiting_ = false;
    boxOpen_ = true;
    const std::wstring text = win::widen(box_.text), caption = win::widen(box_.caption);
    const UINT icon = box_.icon == orv::Box::Icon::Error ? MB_ICONERROR : MB_ICONINFORMATION | MB_TOPMOST;
    MessageBoxW(window_, text.c_str(), caption.c_str(), MB_OK | icon);
    boxOpen_ = false;
    if (exitAfterBox_) {
        DestroyWindow(window_);
        return;
    }
    player_->boxClosed();
    schedule();
}

void Viewer::exit(int code)
{
    exitCode_ = code;
    if (!window_)
        return;
    if (boxOpen_) {
        // Escape or a close request reached the window while a box waits:
        // the box is closed and the window goes once the box's loop has
        // returned. Destroyed from inside that loop, the window went but
        // the box stayed on the screen, and the program with it, for seconds.
        exitAfterBox_ = true;
        closeBox();
        return;
    }
    DestroyWindow(window_);
}

void Viewer::closeBox()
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

orv::Size Viewer::textSize(const std::string& text, int px)
{
    HFONT font = px == orv::layout::kPanelTextPx ? fonts_.panel() : fonts_.label();
    const SIZE s = win::textSize(frameDc_, font, text);
    return {int(s.cx), win::lineHeight(frameDc_, font, px)};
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

orv::Point pointOf(LPARAM lp)
{
    return {short(LOWORD(lp)), short(HIWORD(lp))};
}

LRESULT Viewer::handle(UINT msg, WPARAM wp, LPARAM lp)
{
    if (!player_) // while the window is being made
        return msg == WM_ERASEBKGND ? 1 : DefWindowProcW(window_, msg, wp, lp);
    switch (msg) {
    case WM_SYSCOMMAND:
        // The screen saver does not start while the album plays.
        if ((wp & 0xfff0) == SC_SCREENSAVE)
            return 0;
        break;
    case WM_CLOSE: player_->key(orv::Key::Escape); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(); return 0;
    case WM_TIMER:
        if (wp == kShowTimer) {
            KillTimer(window_, kShowTimer);
            player_->service();
            schedule();
        }
        return 0;
    case kDecodedMessage: {
        std::unique_ptr<Decoded> done(reinterpret_cast<Decoded*>(lp));
        player_->decoded(done->job.id, std::move(done->result));
        schedule();
        return 0;
    }
    case kBoxMessage: openBox(); return 0;
    case WM_KEYDOWN:
        if (keyOf(wp) != orv::Key::Other) {
            player_->key(keyOf(wp));
            schedule();
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, window_, 0};
            tracking_ = TrackMouseEvent(&t) != FALSE;
        }
        player_->pointerMoved(pointOf(lp));
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        player_->pointerLeft();
        return 0;
    case WM_LBUTTONDOWN:
        if (player_->show().layout().buttonAt(pointOf(lp)) >= 0)
            SetCapture(window_);
        player_->pointerPressed(pointOf(lp));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window_)
            ReleaseCapture();
        player_->pointerReleased(pointOf(lp));
        schedule();
        return 0;
    case WM_DESTROY:
        KillTimer(window_, kShowTimer);
        // The music stops with the window.
        music_.release();
        PostQuitMessage(exitCode_);
        return 0;
    }
    return DefWindowProcW(window_, msg, wp, lp);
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

// GDI draws the texts into the same frame.
void Viewer::text(HFONT font, const std::string& s, const orv::Rect& r, bool centred, const RECT& clip)
{
    GdiFlush();
    HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(frameDc_, region);
    win::drawText(frameDc_, font, s, {r.x, r.y, r.x + r.w, r.y + r.h}, centred, RGB(255, 255, 255));
    GdiFlush();
    SelectClipRgn(frameDc_, nullptr);
    DeleteObject(region);
}

void Viewer::compose(const RECT& area)
{
    using Kind = orv::PaintItem::Kind;
    for (const orv::PaintItem& item : player_->scene()) {
        switch (item.kind) {
        case Kind::Background:
            fill(item.rect, 0, area); // the window's black
            if (item.picture)
                for (const orv::Point& o : item.tiles)
                    blit(static_cast<const win::Pixels&>(*item.picture), o.x, o.y, area);
            break;
        case Kind::Photo: blit(static_cast<const win::Pixels&>(*item.picture), item.rect.x, item.rect.y, area); break;
        case Kind::Label: text(fonts_.label(), item.text, item.rect, false, area); break;
        case Kind::Button:
            if (item.hovered)
                fill(item.rect, 0x202020u, area);
            blit(art_[item.button], item.art.x, item.art.y, area);
            break;
        case Kind::Panel:
            fill(item.rect, 0, area);
            text(fonts_.panel(), item.text, item.rect, true, area);
            break;
        case Kind::Hint: {
            const orv::Rect& h = item.rect;
            fill(h, 0x808080u, area);
            fill({h.x + 1, h.y + 1, h.w - 2, h.h - 2}, 0, area);
            text(fonts_.label(), item.text, {h.x + 4, h.y + 2, h.w - 4, h.h - 2}, false, area);
            break;
        }
        }
    }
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
    int code = 1;
    {
        Viewer viewer(monitor, orv::loadAlbum(win::programFolder(), preview), startMs);
        if (viewer.create(instance))
            code = viewer.run();
    }
    SetThreadExecutionState(ES_CONTINUOUS);
    if (com)
        CoUninitialize();
    return code;
}
