// viewer.exe: the Win32 layer of the album player. The show and the player
// around it (decode order, boxes, hover, what to paint) are the shared core;
// this file gives it a full-screen window, time, keys, clicks, decoded
// pictures, music and message boxes, and paints what it lists.

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>

#include "AlbumFormat.h"
#include "DecodeWorker.h"
#include "FileIo.h"
#include "MfMusic.h"
#include "Player.h"
#include "ShowLayout.h"
#include "Strings.h"
#include "WicPictures.h"
#include "WinText.h"
#include ORV_TOOLBAR_ART

namespace {

// Posted by the decode worker's callback once decodes have ended, and handled by decodesEnded on
// the window's thread.
constexpr UINT kDecodedMessage = WM_APP + 1;
// Posted by showBox, so the message box opens from the message loop and not inside the player's
// call.
constexpr UINT kBoxMessage = WM_APP + 2;
// Each WM_TIMER kills this timer, and schedule sets it again for the player's next deadline.
constexpr UINT_PTR kShowTimer = 1;
const wchar_t kTitle[] = L"Orvella Viewer";
const wchar_t kClassName[] = L"OrvellaViewer";

// The decode thread's own: COM and a WIC factory, made and ended there.
class WicDecoding : public orv::DecodeWorker::Decoder {
public:
    // COM starts here, on the thread that builds this object, before decoder_ is made. Members are
    // built in declared order and com_ comes first, so the WIC factory is created with COM already
    // running. com_ records whether the start succeeded, so only a successful start is ended.
    WicDecoding() : com_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) { }
    ~WicDecoding() override
    {
        // The factory is released while COM is still initialised, before CoUninitialize.
        decoder_.reset();
        if (com_)
            CoUninitialize();
    }
    orv::DecodeResult decode(const orv::DecodeJob& job, const std::atomic<bool>& abandon) override
    {
        // Any job that is not a photo is decoded as a background.
        if (job.kind == orv::DecodeJob::Kind::Photo)
            return decoder_->photo(job.path, job.size, &abandon);
        return decoder_->background(job.path, job.tiled, job.size, &abandon);
    }

private:
    bool com_;
    std::unique_ptr<win::WicDecoder> decoder_ = std::make_unique<win::WicDecoder>();
};

// Ties the shared player to the window. The player calls back through PlayerPlatform to decode,
// repaint, show boxes, measure text and exit, and handle turns window messages into player calls.
class Viewer : public orv::PlayerPlatform {
public:
    Viewer(const RECT& monitor, orv::Album album, int64_t startMs);
    ~Viewer() override;
    bool create(HINSTANCE instance);
    // Returns the program's exit status.
    int run();

    // PlayerPlatform
    void startDecode(const orv::DecodeJob& job) override { decoder_->post(job); }
    void cancelDecode(uint64_t id) override { decoder_->cancel(id); }
    void repaint(const orv::Rect& r) override
    {
        // orv::Rect is an origin plus a size, while RECT wants right and bottom edges. Erasing is
        // off because paint covers every pixel.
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
    void decodesEnded();

    RECT monitor_;
    orv::Size screen_;
    orv::SteadyClock clock_;
    win::MfMusic music_;
    orv::Album album_;
    int64_t startMs_;
    HWND window_ = nullptr;
    std::unique_ptr<orv::DecodeWorker> decoder_;
    std::unique_ptr<orv::Player> player_;
    win::Fonts fonts_;
    // One premultiplied picture per tool bar button, indexed by item.button in compose.
    win::Pixels art_[orv::layout::kButtonCount];
    // The frame is put together here, then copied to the window.
    HDC frameDc_ = nullptr;
    HBITMAP frameBitmap_ = nullptr;
    HGDIOBJ frameOld_ = nullptr;
    // Points into frameBitmap_'s pixels as top-down rows of screen_.w words, so pixel (x, y) is at
    // y * screen_.w + x. The bitmap owns this memory and it goes with the bitmap.
    uint32_t* frame_ = nullptr;
    // Set while a WM_MOUSELEAVE has been asked for. Windows sends one per request, so it is asked
    // for again after each leave.
    bool tracking_ = false;
    // The box the player asked for, shown from the message loop, never
    // from inside the player's own call.
    orv::Box box_;
    // boxWaiting_ means a box was asked for and not opened yet, boxOpen_ means MessageBoxW is
    // running, and exitAfterBox_ means exit came while it ran.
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
        // Each channel is multiplied by alpha with rounding: a = 128 and a channel of 200 give
        // (200 * 128 + 127) / 255 = 100.
        auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
        p.px[k] = a << 24 | mul((c >> 16) & 0xff) << 16 | mul((c >> 8) & 0xff) << 8 | mul(c & 0xff);
    }
    return p;
}

Viewer::Viewer(const RECT& monitor, orv::Album album, int64_t startMs)
    : monitor_(monitor), screen_{monitor.right - monitor.left, monitor.bottom - monitor.top}, album_(std::move(album)),
      startMs_(startMs)
{
    // Each button's art is converted once here, not on every paint.
    for (int i = 0; i < orv::layout::kButtonCount; ++i)
        art_[i] = artPicture(i);
}

Viewer::~Viewer()
{
    // The decode worker is ended before the player that decodesEnded delivers its results to.
    decoder_.reset();
    player_.reset();
    music_.release();
    if (frameDc_) {
        // The DC's original bitmap is selected back first, because a bitmap still selected into a
        // DC cannot be deleted.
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
    // 32-bit rows need no padding, so the stride is exactly screen_.w words, as fill and blit
    // assume.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screenDc = GetDC(window_);
    frameDc_ = CreateCompatibleDC(screenDc);
    void* bits = nullptr;
    frameBitmap_ = CreateDIBSection(screenDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window_, screenDc);
    if (!frameDc_ || !frameBitmap_)
        return false;
    // frame_ is set only once both the DC and the bitmap exist. On failure create returns false
    // and run is never called.
    frame_ = static_cast<uint32_t*>(bits);
    frameOld_ = SelectObject(frameDc_, frameBitmap_);

    HWND window = window_;
    // The first lambda builds WicDecoding, whose COM set-up happens on whatever thread calls it.
    // The second captures only the window handle and posts kDecodedMessage, so results are taken
    // on this thread.
    decoder_ = std::make_unique<orv::DecodeWorker>([] { return std::make_unique<WicDecoding>(); },
                                                   [window] { PostMessageW(window, kDecodedMessage, 0, 0); });
    // The player is made last, since handle ignores messages until player_ exists. The window, the
    // frame DC that textSize measures with and the decode worker are all ready before then.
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
    // GetMessageW returns 0 on WM_QUIT, which WM_DESTROY posts with exitCode_, and -1 on error;
    // either ends the loop.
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
    // INT64_MAX means nothing is due, so the timer is stopped instead of set.
    const int64_t next = player_->nextDeadline();
    if (next == INT64_MAX) {
        KillTimer(window_, kShowTimer);
        return;
    }
    // The milliseconds left, clamped to 0..0x7fffffff so they fit SetTimer's UINT. A deadline 500
    // ms ahead gives 500, while one already past gives 0, which the next line raises to
    // USER_TIMER_MINIMUM.
    const int64_t wait = std::max<int64_t>(0, std::min<int64_t>(next - clock_.nowMs(), 0x7fffffff));
    // Timer messages also arrive while a message box is open, so the show
    // goes on behind it.
    SetTimer(window_, kShowTimer, UINT(std::max<int64_t>(USER_TIMER_MINIMUM, wait)), nullptr);
}

void Viewer::showBox(const orv::Box& box)
{
    // A second request made before the box opens replaces the first, so only the latest box_ is
    // shown.
    box_ = box;
    boxWaiting_ = true;
    PostMessageW(window_, kBoxMessage, 0, 0);
}

void Viewer::openBox()
{
    // MessageBoxW runs its own message loop, which can dispatch another kBoxMessage. While a box
    // is open, such a message does nothing here.
    if (!boxWaiting_ || boxOpen_)
        return;
    boxWaiting_ = false;
    boxOpen_ = true;
    const std::wstring text = win::widen(box_.text), caption = win::widen(box_.caption);
    const UINT icon = box_.icon == orv::Box::Icon::Error ? MB_ICONERROR : MB_ICONINFORMATION | MB_TOPMOST;
    // Blocks until the box closes, either by the user or through closeBox. Timer, paint and decode
    // messages keep being dispatched meanwhile.
    MessageBoxW(window_, text.c_str(), caption.c_str(), MB_OK | icon);
    boxOpen_ = false;
    // exit set this flag while the box was open. The window is now destroyed after the box's loop
    // has returned, and the player is not told the box closed.
    if (exitAfterBox_) {
        DestroyWindow(window_);
        return;
    }
    // Otherwise the player resumes, and the timer is worked out again for whatever came due while
    // the box was up.
    player_->boxClosed();
    schedule();
}

void Viewer::exit(int code)
{
    // Kept for WM_DESTROY, which passes it to PostQuitMessage and so makes it run's return value.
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
    // Goes through this thread's top-level windows for a standard dialog box (class "#32770")
    // owned by the viewer window, which is the MessageBoxW from openBox, and ends it as if OK were
    // pressed. Returning TRUE keeps the search going.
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
    // Only the panel's pixel size selects the panel font; any other size is measured with the
    // label font.
    HFONT font = px == orv::layout::kPanelTextPx ? fonts_.panel() : fonts_.label();
    const SIZE s = win::textSize(frameDc_, font, text);
    // The width is GDI's extent of the string, while the height comes from lineHeight and so
    // follows the font's tables.
    return {int(s.cx), win::lineHeight(frameDc_, font, px)};
}

LRESULT CALLBACK Viewer::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // No pointer is stored before WM_NCCREATE, so earlier messages find GWLP_USERDATA still 0 and
    // go to DefWindowProcW.
    Viewer* self = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<Viewer*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // window_ is set here, not from CreateWindowExW's return value, because handle uses it for
        // messages sent during creation.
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
    // The cast to short keeps coordinates left of or above the window negative, as a captured drag
    // can give. A low word of 0xFFFB gives -5, not 65531.
    return {short(LOWORD(lp)), short(HIWORD(lp))};
}

// Windows hands out posted messages before input: the keys and clicks
// already waiting are handled here, so the turn's input goes before its
// decode results, as the player's rule has it.
void Viewer::decodesEnded()
{
    // Finished decodes go to the player before the input waiting behind them is handled.
    decoder_->deliver(*player_);
    MSG m;
    while (window_
           && (PeekMessageW(&m, window_, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)
               || PeekMessageW(&m, window_, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // endTurn closes the turn only after both the decode results and the waiting input are in.
    if (player_)
        player_->endTurn();
    schedule();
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
    // A close request is treated as the Escape key, so the player decides how to leave.
    case WM_CLOSE: player_->key(orv::Key::Escape); return 0;
    // Nothing is erased, because paint covers the area with the composed frame, which avoids a
    // flash.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(); return 0;
    case WM_TIMER:
        if (wp == kShowTimer) {
            // SetTimer repeats, so the timer is killed first, and schedule sets it again from the
            // player's new deadline.
            KillTimer(window_, kShowTimer);
            player_->service();
            schedule();
        }
        return 0;
    case kDecodedMessage: decodesEnded(); return 0;
    case kBoxMessage: openBox(); return 0;
    case WM_KEYDOWN:
        // Keys the player does not use are swallowed here and never reach DefWindowProcW.
        if (keyOf(wp) != orv::Key::Other) {
            player_->key(keyOf(wp), (lp & (LPARAM(1) << 30)) != 0); // bit 30: the key was down already
            schedule();
        }
        return 0;
    case WM_MOUSEMOVE:
        // TrackMouseEvent yields one WM_MOUSELEAVE per request. tracking_ makes it be asked for
        // again on the first move after each leave.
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
        // Capture is taken only for presses on a tool bar button, so its release is seen even if
        // the pointer leaves the window first.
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
        // Ends run's loop with the code exit set, or 0 if exit was never called.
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
    // The picture's rectangle is cut to clip, and src starts at the matching offset inside the
    // picture, so only the overlap is copied.
    const int x0 = std::max<int>(x, clip.left), x1 = std::min<int>(x + p.w, clip.right);
    const int y0 = std::max<int>(y, clip.top), y1 = std::min<int>(y + p.h, clip.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* dst = frame_ + size_t(yy) * size_t(screen_.w) + x0;
        const uint32_t* src = p.px.data() + size_t(yy - y) * size_t(p.w) + (x0 - x);
        const int n = x1 - x0;
        // Opaque pictures are copied row by row without looking at alpha.
        if (!p.alpha) {
            std::memcpy(dst, src, size_t(n) * 4);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const uint32_t s = src[i];
            // Draws the premultiplied source over the frame, giving each channel s + d * (255 - a)
            // / 255, rounded. With a = 128, s = 100 and d = 200, that is 100 + 100 = 200. An alpha
            // of 255 copies the source, and an alpha of 0 leaves the frame as it is.
            const uint32_t a = s >> 24;
            if (a == 255) {
                dst[i] = s;
            } else if (a != 0) {
                const uint32_t d = dst[i], inv = 255 - a;
                auto ch = [&](int shift) {
                    return std::min<uint32_t>(255, ((s >> shift) & 0xff) + (((d >> shift) & 0xff) * inv + 127) / 255);
                };
                // Only the colour channels are written; the frame's alpha byte plays no part when
                // it is copied to the window.
                dst[i] = ch(16) << 16 | ch(8) << 8 | ch(0);
            }
        }
    }
}

// GDI draws the texts into the same frame.
void Viewer::text(HFONT font, const std::string& s, const orv::Rect& r, bool centred, const RECT& clip)
{
    // GDI may queue its drawing. Flushing before and after keeps its text in order with the direct
    // writes that fill and blit make into the same pixels.
    GdiFlush();
    // The DC keeps its own copy of the clip region, so the region can be deleted once clipping is
    // removed.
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
    // Items are painted in the order the scene lists them, each over the ones before: its fill,
    // then its inner fill, then its picture, art or text.
    for (const orv::PaintItem& item : player_->scene()) {
        if (item.filled)
            fill(item.rect, item.fill, area);
        if (!item.inner.empty())
            fill(item.inner, item.innerFill, area);
        switch (item.kind) {
        case Kind::Background:
            if (item.picture)
                for (const orv::Point& o : item.tiles)
                    blit(static_cast<const win::Pixels&>(*item.picture), o.x, o.y, area);
            break;
        case Kind::Photo: blit(static_cast<const win::Pixels&>(*item.picture), item.rect.x, item.rect.y, area); break;
        case Kind::Button: blit(art_[item.button], item.art.x, item.art.y, area); break;
        case Kind::Label:
        case Kind::Hint: text(fonts_.label(), item.text, item.textRect, item.centred, area); break;
        case Kind::Panel: text(fonts_.panel(), item.text, item.textRect, item.centred, area); break;
        }
    }
}

void Viewer::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    // The dirty rectangle is clamped to the frame, so compose never touches pixels outside frame_,
    // and an empty result paints nothing.
    RECT area = ps.rcPaint;
    area.left = std::max<LONG>(0, area.left);
    area.top = std::max<LONG>(0, area.top);
    area.right = std::min<LONG>(screen_.w, area.right);
    area.bottom = std::min<LONG>(screen_.h, area.bottom);
    if (area.left < area.right && area.top < area.bottom) {
        compose(area);
        // Only the composed area is copied to the window.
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
    // Without monitor information, the primary screen's size at the origin is used.
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool previewArgument()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Arguments are kept as narrow strings so the pointers below stay valid while isPreviewMode
    // reads them.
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
    // The monitor rectangle, the window and the frame then all use physical pixels.
    SetProcessDPIAware();
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // Keep the display on while the album plays.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);

    const bool preview = previewArgument();
    const RECT monitor = startMonitor();
    // Stays 1 when the window or the frame cannot be made.
    int code = 1;
    {
        // Kept in its own scope so the viewer, its music and its decode worker are gone before the
        // display requirement is dropped and COM is ended.
        Viewer viewer(monitor, orv::loadAlbum(win::programFolder(), preview), startMs);
        if (viewer.create(instance))
            code = viewer.run();
    }
    // ES_CONTINUOUS alone clears the display and system requirements set at start.
    SetThreadExecutionState(ES_CONTINUOUS);
    if (com)
        CoUninitialize();
    return code;
}
