// The show core in the web page, compiled to WebAssembly: the page's script
// (web/player.js) loads and decodes pictures, paints, plays the music and
// forwards input; the layout, the timers, the decode order and the cancels
// are the core's, as in the viewer. The functions below are the page's way
// in; the EM_JS ones are the core's way out, to the object the page puts
// at Module.orvellaPage.
#include <emscripten/emscripten.h>

#include <cmath>
#include <memory>
#include <string>

#include "AlbumFileNames.h"
#include "IniFile.h"
#include "Player.h"

namespace {

// clang-format off
EM_JS(double, pageNow, (), { return performance.now(); });
EM_JS(void, pageStartDecode, (double id, const char* kind, const char* path, int boxW, int boxH),
      { Module.orvellaPage.startDecode(id, UTF8ToString(kind), UTF8ToString(path), boxW, boxH); });
EM_JS(void, pageCancelDecode, (double id), { Module.orvellaPage.cancelDecode(id); });
EM_JS(void, pageRepaint, (), { Module.orvellaPage.repaint(); });
EM_JS(int, pageTextWidth, (const char* text, int px), { return Module.orvellaPage.textWidth(UTF8ToString(text), px); });
EM_JS(void, pageExit, (int code, const char* why), { Module.orvellaPage.exit(code, UTF8ToString(why)); });
EM_JS(void, pageReleasePicture, (double id), { Module.orvellaPage.releasePicture(id); });
EM_JS(void, pageMusic, (const char* what), { Module.orvellaPage.music(UTF8ToString(what)); });
// clang-format on

class PageClock : public orv::Clock {
public:
    int64_t nowMs() const override { return int64_t(std::floor(pageNow())); }
};

// The music is the page's <audio>: it starts with the click that starts the
// show (a browser plays sound only after one), so the start timer's call
// finds it playing already.
class PageMusic : public orv::Music {
public:
    bool init(int) override { return true; }
    void start(const std::string&) override { }
    void pause() override { pageMusic("pause"); }
    void resume() override { pageMusic("resume"); }
    void release() override { }
};

// A decoded picture the page keeps (an ImageBitmap drawn on a canvas of its
// own), known here by the id of the job that decoded it, and its size as
// the photo's own: the fit rule places it, and the browser scales it there.
class PagePicture : public orv::Picture {
public:
    PagePicture(uint64_t id, orv::Size natural) : id_(id), natural_(natural) { }
    ~PagePicture() override { pageReleasePicture(double(id_)); }
    orv::Size size() const override { return natural_; }
    uint64_t id() const { return id_; }

private:
    uint64_t id_;
    orv::Size natural_;
};

class PagePlatform : public orv::PlayerPlatform {
public:
    void startDecode(const orv::DecodeJob& job) override
    {
        const char* kind = job.kind == orv::DecodeJob::Kind::Background ? "background" : "photo";
        pageStartDecode(double(job.id), kind, job.path.c_str(), job.size.w, job.size.h);
    }
    void cancelDecode(uint64_t id) override { pageCancelDecode(double(id)); }
    void repaint(const orv::Rect&) override { pageRepaint(); }
    void showBox(const orv::Box&) override { } // a page has notes instead
    orv::Size textSize(const std::string& text, int px) override
    {
        // A line is as high as the viewer's at this size.
        return {pageTextWidth(text.c_str(), px), px + 2};
    }
    // Known only once it is loaded: a missing photo is one that cannot be shown.
    bool fileExists(const std::string&) override { return true; }
    // Why, when the album cannot be shown: the start screen says it.
    void exit(int code) override;
};

struct Page {
    PageClock clock;
    PageMusic music;
    PagePlatform platform;
    std::unique_ptr<orv::Player> player;
};

Page& page()
{
    static Page p;
    return p;
}

void PagePlatform::exit(int code)
{
    const orv::Player* player = page().player.get();
    pageExit(code, player ? player->failure().c_str() : "");
}

std::string colour(uint32_t rgb)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "#";
    for (int shift = 20; shift >= 0; shift -= 4)
        out += hex[(rgb >> shift) & 15];
    return out;
}

orv::Album gAlbum;
std::string gScene;

// (No printf: it would be the biggest part of the page's core.)
void appendJsonString(std::string& out, const std::string& s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == '<') {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void appendRect(std::string& out, const std::string& prefix, const orv::Rect& r)
{
    out += '"' + prefix + "x\":" + std::to_string(r.x) + ",\"" + prefix + "y\":" + std::to_string(r.y) + ",\"" + prefix
           + "w\":" + std::to_string(r.w) + ",\"" + prefix + "h\":" + std::to_string(r.h);
}

const char* kindName(orv::PaintItem::Kind k)
{
    switch (k) {
    case orv::PaintItem::Kind::Background: return "background";
    case orv::PaintItem::Kind::Photo: return "photo";
    case orv::PaintItem::Kind::Label: return "label";
    case orv::PaintItem::Kind::Button: return "button";
    case orv::PaintItem::Kind::Panel: return "panel";
    case orv::PaintItem::Kind::Hint: return "hint";
    }
    return "";
}

// The delay as showdata.js gives it, read as the viewer reads its
// configuration: a number out of range or no whole number is the default.
int32_t delayOf(const char* text)
{
    return orv::IniFile::parseInteger(text ? text : "").value_or(orv::kDefaultDelay);
}

} // namespace

extern "C" {

// The album: the photos' addresses as the show data lists them, then the delay.
EMSCRIPTEN_KEEPALIVE void orv_album_clear()
{
    gAlbum = {};
}

EMSCRIPTEN_KEEPALIVE void orv_album_photo(const char* url)
{
    gAlbum.photos.push_back(url);
}

// Starts a show of the album on a page of w x h pixels, with the delay
// as showdata.js writes it and its background picture (none: "").
EMSCRIPTEN_KEEPALIVE void orv_begin(int w, int h, const char* delay, const char* background, int tiled)
{
    Page& p = page();
    p.player.reset();
    orv::Album album = gAlbum;
    album.paths.delay = delayOf(delay);
    album.paths.backgroundFile = background ? background : "";
    album.paths.tiledBackground = tiled != 0;
    orv::Player::Options options;
    options.layout = orv::LayoutStyle::Apart;
    options.notes = true;
    p.player = std::make_unique<orv::Player>(std::move(album), orv::Size{w, h}, p.music, p.platform, p.clock,
                                             p.clock.nowMs(), options);
    p.player->begin();
}

EMSCRIPTEN_KEEPALIVE void orv_end()
{
    page().player.reset();
}

EMSCRIPTEN_KEEPALIVE void orv_service()
{
    if (page().player)
        page().player->service();
}

// When the timers are next due, in the page's milliseconds; -1: never.
EMSCRIPTEN_KEEPALIVE double orv_next_deadline()
{
    if (!page().player)
        return -1;
    const int64_t next = page().player->nextDeadline();
    return next == INT64_MAX ? -1 : double(next);
}

// A key by the core's name for it ("left" .. "space"); 1: it is one of the
// show's keys (the page keeps the browser from acting on it too).
EMSCRIPTEN_KEEPALIVE int orv_key(const char* name, int repeated)
{
    const orv::Key key = orv::keyNamed(name ? name : "");
    if (key == orv::Key::Other)
        return 0;
    if (page().player)
        page().player->key(key, repeated != 0);
    return 1;
}

// A tool bar button, by its command's name ("pause" .. "exit").
EMSCRIPTEN_KEEPALIVE void orv_run(const char* name)
{
    const orv::CommandInfo* command = orv::commandNamed(name ? name : "");
    if (page().player && command)
        page().player->run(command->command);
}

// One finger on the page: down, up, or the touch is no swipe (a second finger).
EMSCRIPTEN_KEEPALIVE void orv_touch_began(int x, int y)
{
    if (page().player)
        page().player->touchBegan({x, y});
}

EMSCRIPTEN_KEEPALIVE void orv_touch_ended(int x, int y)
{
    if (page().player)
        page().player->touchEnded({x, y});
}

EMSCRIPTEN_KEEPALIVE void orv_touch_cancelled()
{
    if (page().player)
        page().player->touchCancelled();
}

// The pointer: moved to x, y, or (x < 0) gone.
EMSCRIPTEN_KEEPALIVE void orv_pointer(int x, int y)
{
    if (!page().player)
        return;
    if (x < 0)
        page().player->pointerLeft();
    else
        page().player->pointerMoved({x, y});
}

// A decode the core asked for is done: the picture's own size, or 0 x 0
// and why not (missing: the file is not there). Used at the end of the turn.
EMSCRIPTEN_KEEPALIVE void orv_decoded(double id, int w, int h, const char* error, int missing)
{
    if (!page().player)
        return;
    orv::DecodeResult r;
    if (w > 0 && h > 0) {
        r.picture = std::make_shared<PagePicture>(uint64_t(id), orv::Size{w, h});
    } else {
        r.error = error ? error : "";
        r.missing = missing != 0;
    }
    page().player->decoded(uint64_t(id), std::move(r));
}

// The input waiting when decodes ended has been handled.
EMSCRIPTEN_KEEPALIVE void orv_end_turn()
{
    if (page().player)
        page().player->endTurn();
}

EMSCRIPTEN_KEEPALIVE void orv_resize(int w, int h)
{
    if (page().player)
        page().player->resize({w, h});
}

EMSCRIPTEN_KEEPALIVE void orv_note(const char* text)
{
    if (page().player)
        page().player->note(text);
}

// The fit rule, for the size a picture is decoded at: w * 65536 + h.
EMSCRIPTEN_KEEPALIVE double orv_fit(int pw, int ph, int bw, int bh)
{
    const orv::Rect r = orv::layout::fitPhoto({pw, ph}, {bw, bh});
    return double(r.w) * 65536.0 + double(r.h);
}

// What to paint, bottom to top, as JSON.
EMSCRIPTEN_KEEPALIVE const char* orv_scene()
{
    gScene = "{\"items\":[";
    if (page().player) {
        bool first = true;
        for (const orv::PaintItem& item : page().player->scene()) {
            if (!first)
                gScene += ',';
            first = false;
            gScene += "{\"kind\":\"";
            gScene += kindName(item.kind);
            gScene += "\",";
            appendRect(gScene, "", item.rect);
            if (!item.text.empty()) {
                gScene += ",\"text\":";
                appendJsonString(gScene, item.text);
            }
            if (item.kind == orv::PaintItem::Kind::Label)
                gScene += item.text == orv::Show::escapeLabelText() ? ",\"name\":\"escape\"" : ",\"name\":\"web\"";
            if (item.kind == orv::PaintItem::Kind::Photo) {
                const auto* p = static_cast<const PagePicture*>(item.picture.get());
                gScene += ",\"picture\":" + std::to_string(p->id());
            }
            if (item.kind == orv::PaintItem::Kind::Button) {
                gScene += ",\"button\":" + std::to_string(item.button) + ",";
                appendRect(gScene, "art", item.art);
                gScene += item.hovered ? ",\"hovered\":true" : ",\"hovered\":false";
            }
            // The colours and the frame are the core's, as in the viewer.
            if (item.filled)
                gScene += ",\"fill\":\"" + colour(item.fill) + '"';
            if (!item.inner.empty()) {
                gScene += ",\"innerFill\":\"" + colour(item.innerFill) + "\",";
                appendRect(gScene, "inner", item.inner);
            }
            if (item.kind == orv::PaintItem::Kind::Hint) {
                gScene += ',';
                appendRect(gScene, "text", item.textRect);
            }
            gScene += '}';
        }
        const orv::Show& show = page().player->show();
        gScene += "],\"current\":" + std::to_string(show.current());
        gScene += ",\"playing\":";
        gScene += show.showTimerActive() ? "true" : "false";
        gScene += ",\"photo\":";
        appendJsonString(gScene, show.photoPath());
        gScene += '}';
    } else {
        gScene += "]}";
    }
    return gScene.c_str();
}

} // extern "C"
