#pragma once
// The show: album loading, the position in the photo list, the start and
// show timers, the five commands, and which photo and message are on the
// screen. Plain C++17 with no window: a platform layer (SDL2 on Linux,
// Win32 on Windows) feeds it time, keys and decoded photos and paints what
// it says. Tests drive it with a fake clock and platform.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AlbumFormat.h"
#include "ShowLayout.h"

namespace orv {

// Monotonic milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    int64_t nowMs() const override;
};

// A decoded picture as the platform keeps it; the show only needs its size.
class Picture {
public:
    virtual ~Picture() = default;
    virtual Size size() const = 0;
};
using PictureRef = std::shared_ptr<const Picture>;

struct DecodeResult {
    PictureRef picture; // none when the file could not be shown
    std::string error;  // why, for the error box
    // Not there: what a platform that learns it only by loading (a page)
    // says; the others ask fileExists first.
    bool missing = false;
};

// The album's background music.
class Music {
public:
    virtual ~Music() = default;
    // Opens output on a device (1: the default output, 0: no sound).
    virtual bool init(int device) = 0;
    // Starts the file from its beginning; nothing when it cannot be opened.
    virtual void start(const std::string& path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void release() = 0;
};

// What the show asks of the platform layer. Everything is called on the
// show's own thread.
class ShowPlatform {
public:
    virtual ~ShowPlatform() = default;
    // Decode path to fit the photo box, off the show's thread; hand the
    // result to Show::photoDecoded (on the show's thread) when done. Called
    // at most once per path until its result came back or it was cancelled.
    virtual void decodePhoto(const std::string& path) = 0;
    // The decode of path is no longer wanted (the arrow keys went past it):
    // drop it before it starts, or abandon it; its result never comes.
    virtual void cancelDecode(const std::string& path) = 0;
    // The screen area (screen coordinates) that must be painted again.
    virtual void repaint(const Rect& area) = 0;
    // A photo that exists but cannot be shown. Must not hold up the show.
    virtual void photoError(const std::string& message) = 0;
    // An information box; the show is not started before it is closed.
    virtual void messageBox(const std::string& caption, const std::string& text) = 0;
    // Close the window and end the program.
    virtual void exitShow() = 0;
    // Whether a photo's file is there (a page in a browser finds out only by loading it).
    virtual bool photoExists(const std::string& path);
};

// The album as the viewer reads it at start-up.
struct Album {
    AlbumPaths paths;
    std::vector<std::string> photos;
    // The list or configuration file is too big to be an album's; the
    // album is then played as one with no photos.
    bool oversized = false;
};

// Files larger than this are not read: a list of 100,000 photos is ~1.5 MB.
inline constexpr size_t kAlbumFileLimit = 8u << 20;

Album loadAlbum(const std::string& albumFolder, bool previewMode, size_t limit = kAlbumFileLimit);

enum class Command { Pause, Play, Back, Forward, Exit };

struct CommandInfo {
    Command command;
    const char* name; // how a page names it to the core
    const char* caption;
    const char* hint; // of its tool bar button
};
// In tool bar order, left to right.
extern const CommandInfo kCommands[layout::kButtonCount];
// The command of that name; null for none.
const CommandInfo* commandNamed(const std::string& name);

// Space is Play and Pause in one key (Player::key). Only the page passes it
// on: the native viewers bind the four arrows and Escape alone.
enum class Key { Left, Right, Up, Down, Escape, Space, Other };
// Key::Other for a name that is none of the keys': "left", "right", "up",
// "down", "escape", "space".
Key keyNamed(const std::string& name);

class Show {
public:
    static constexpr int kStartInterval = 3000;
    static const char* loadingText() { return "Loading... The Show starts in moments..."; }
    static const char* pleaseWaitText() { return "Loading Orvella... Please wait... "; }
    static const char* incorrectText() { return "Sorry, Orvella incorrect..."; }
    // The labels at the bottom corners and the web address label's hint; the
    // address fits its 112-pixel label in 11-pixel DejaVu Sans.
    static const char* escapeLabelText() { return "Press Escape to Exit"; }
    static const char* webAddressText() { return "quillmont.example"; }
    static const char* creditText() { return "Made with Orvella by Quillmont"; }
    static const char* soundCaption() { return "No Sound Device"; }
    static const char* soundText()
    {
        return "The Orvella Viewer can not find an available sound device to play the background music...sorry.";
    }

    // startMs: when the program started, on clock's time line; the start
    // timer fires 3000 ms after it.
    Show(Album album, Size screen, Music& music, ShowPlatform& platform, const Clock& clock, int64_t startMs,
         LayoutStyle style = LayoutStyle::Fixed);

    // Audio start-up: device 1, else the message and the no-sound device.
    void initAudio();
    // Last step of start-up: the show timer begins; its first tick comes one
    // delay later.
    void start();

    // Runs the timers that are due by now.
    void service();
    // When service() next has work; INT64_MAX when no timer runs.
    int64_t nextDeadline() const;

    // Once, 3 s after start: the second loading text and the music.
    void startTimerFired();
    // Every delay: the photo at the position, which then moves on.
    void showTimerFired();
    // Puts entry `index` (file `path`) on the screen, or stops the show
    // when the file is not there.
    void showPhotoAt(int index, const std::string& path);

    void run(Command c);
    void pause();
    void play();
    void back();
    void forward();
    void exit();
    // Left/Up: Back; Right/Down: Forward; Escape: Exit. Others do nothing
    // here (Space is the player's).
    void key(Key k);

    // Result of ShowPlatform::decodePhoto.
    void photoDecoded(const std::string& path, DecodeResult result);

    // Next entry the timer shows.
    int position() const { return position_; }
    // Entry of the photo on the screen (or whose turn it was), -1 before.
    int current() const { return current_; }
    bool showTimerActive() const { return playDeadline_ >= 0; }
    bool startTimerActive() const { return startDeadline_ >= 0; }
    const std::string& message() const { return message_; }
    bool messageVisible() const { return messageVisible_; }
    const PictureRef& photo() const { return photo_; }
    const std::string& photoPath() const { return shownPath_; }
    // The photo's rectangle on the screen; empty without a photo.
    Rect photoRect() const;
    Rect photoBox() const { return box_; }
    Size screen() const { return screen_; }
    const ScreenLayout& layout() const { return layout_; }
    // A browser window that changed its size: everything is laid out anew.
    void resize(Size screen);
    // The photo whose decode is awaited to go on the screen; empty when none.
    const std::string& awaited() const { return wanted_; }
    const Album& album() const { return album_; }
    bool decodePending() const { return !wanted_.empty(); }

private:
    std::string timedPath(int index) const;
    std::string commandPath(int index) const;
    void setMessage(const std::string& text, bool visible);
    void enableShowTimer();
    void stopShowTimer() { playDeadline_ = -1; }
    void decodeAhead();
    void request(const std::string& path);
    void putOnScreen(const std::string& path, DecodeResult result);
    int wrap(int i) const;

    Album album_;
    Size screen_;
    LayoutStyle style_;
    ScreenLayout layout_;
    Rect box_;
    Music& music_;
    ShowPlatform& platform_;
    const Clock& clock_;
    int64_t startDeadline_;
    int64_t playDeadline_ = -1;
    int position_ = 0;
    int current_ = -1;
    std::string message_ = loadingText();
    bool messageVisible_ = true;
    PictureRef photo_;
    std::string shownPath_; // the file photo_ was decoded from
    std::string wanted_;    // waiting for its decode to go on the screen
    std::set<std::string> inFlight_;
    std::string aheadPath_; // decoded ahead, not yet shown
    DecodeResult ahead_;
};

} // namespace orv
