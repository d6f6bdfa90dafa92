#pragma once
// The player around the show: what the SDL window, the Win32 window and the
// web page have in common. It decodes one wanted picture at a time through
// its platform (the photo the show awaits first, then the next one; a
// decode no longer wanted is cancelled and its result dropped; results are
// used at the end of the platform's turn, after its input), starts the show
// once the background is there and the sound question answered, decides
// what keys (Space too) and swipes do, follows the pointer over the tool bar
// and the web address (hover, hint, clicks), queues the boxes (one at a
// time; a page shows them as notes instead), and hands its platform the
// list of what to paint, colours included. Plain C++17: tests drive it with
// a fake clock and platform, as they drive Show.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Show.h"

namespace orv {

struct DecodeJob {
    enum class Kind { Photo, Background };
    uint64_t id = 0;
    Kind kind = Kind::Photo;
    std::string path;
    Size size;          // a photo: the box it is fitted into; the background: the screen
    bool tiled = false; // the background is laid as tiles, so it keeps its own size
};

struct Box {
    enum class Icon { Information, Error };
    Icon icon = Icon::Error;
    std::string caption, text;
    bool endsProgram = false; // the program ends once it is answered
    bool holdsStart = false;  // the show starts once it is answered
};

// How the player's screen is painted, the same by every platform layer.
namespace paint {
inline constexpr uint32_t kBlack = 0x000000;     // colours are 0xRRGGBB
inline constexpr uint32_t kHovered = 0x202020;   // a tool bar button under the pointer
inline constexpr uint32_t kHintFrame = 0x808080; // around a hint's black
inline constexpr int kHintFrameWidth = 1;
inline constexpr Point kHintText{4, 2}; // the hint's text from its top left; as much again to its far side
inline constexpr int kHintGap = 4;      // between the hint and what it is for, below it
} // namespace paint

// One thing to paint; later ones cover earlier ones.
struct PaintItem {
    enum class Kind {
        Background, // filled, then the picture (if any) at each of tiles
        Photo,      // the picture in rect
        Label,      // text on one line from textRect's top left, cut to it
        Button,     // tool bar button `button`: filled when hovered, its art in `art`
        Panel,      // filled, text centred in textRect, cut to it
        Hint,       // filled with the frame's colour, inner with innerFill, text from textRect's top left
    };
    Kind kind = Kind::Background;
    Rect rect;
    bool filled = false; // rect is filled with fill first
    uint32_t fill = paint::kBlack;
    Rect inner; // then this with innerFill, when not empty
    uint32_t innerFill = paint::kBlack;
    std::string text;
    Rect textRect;
    bool centred = false;
    PictureRef picture;
    std::vector<Point> tiles;
    int button = -1;
    Rect art;
    bool hovered = false;
};

// What the player asks of the screen it plays on. Everything is called on
// the player's own thread.
class PlayerPlatform {
public:
    virtual ~PlayerPlatform() = default;
    // Decodes off the player's thread and hands the result to
    // Player::decoded, later, never from inside a call of the player's:
    // exactly once per job, cancelled or not, so the player knows when the
    // platform is free again (DecodeWorker does this for a native player).
    virtual void startDecode(const DecodeJob& job) = 0;
    // The job is no longer wanted: stop it if it can (its result is dropped).
    virtual void cancelDecode(uint64_t id) = 0;
    // The screen area that must be painted again.
    virtual void repaint(const Rect& area) = 0;
    // One box at a time; Player::boxClosed() once it is answered.
    virtual void showBox(const Box& box) = 0;
    // A line of text at px pixels as the platform draws it.
    virtual Size textSize(const std::string& text, int px) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // Closes the window; the program ends with this status.
    virtual void exit(int code) = 0;
};

class Player : private ShowPlatform {
public:
    struct Options {
        LayoutStyle layout = LayoutStyle::Fixed;
        // No boxes (a web page): what a box would say is a note in the
        // message panel until the next photo comes.
        bool notes = false;
    };
    static const char* title() { return "Orvella Viewer"; }
    // A burst of bad photos: the first few boxes say enough.
    static constexpr size_t kQueuedBoxes = 4;
    // What hover() is over besides the buttons (0..4).
    static constexpr int kWebAddress = layout::kButtonCount;

    Player(Album album, Size screen, Music& music, PlayerPlatform& platform, const Clock& clock, int64_t startMs,
           Options options);

    // The window is up: the background is decoded and the sound output
    // opened; the show starts once both are done.
    void begin();
    // Runs the timers that are due; nextDeadline(): when next, INT64_MAX for never.
    void service();
    int64_t nextDeadline() const;

    // repeated: the key is held down and this is the keyboard's repeat.
    // Space is Play while the show stands and Pause while it plays, once per press.
    void key(Key k, bool repeated = false);
    // A tool bar command (the page's buttons are its own).
    void run(Command c);
    void pointerMoved(Point p);
    void pointerLeft();
    void pointerPressed(Point p);
    void pointerReleased(Point p);
    // One finger on a touch screen. A swipe sideways is a step: to the left
    // the next photo (Right), to the right the one before (Left).
    void touchBegan(Point p);
    void touchEnded(Point p);
    void touchCancelled();               // a second finger, or the system took the touch
    static constexpr int kSwipeMin = 50; // pixels sideways, and more than 1.5 times as far as up or down

    // A decode the platform finished. It waits for the end of the turn.
    void decoded(uint64_t id, DecodeResult result);
    // The platform's event loop has handled what was waiting (a turn):
    // the decode results of the turn are used now, after its input. So a
    // photo whose decode ended among key presses that passed it over is
    // dropped, instead of coming on the screen after the last of them.
    void endTurn();
    size_t resultsWaiting() const { return held_.size(); }
    void boxClosed();
    // Something the platform has to say itself (the page: music that cannot play).
    void note(const std::string& text);
    void resize(Size screen);

    std::vector<PaintItem> scene() const;
    const Show& show() const { return show_; }
    bool started() const { return started_; }
    bool failed() const { return failed_; }
    // Why the album is not shown (what the box says), once failed().
    const std::string& failure() const { return failure_; }
    int hover() const { return hover_; }
    bool boxOpen() const { return boxOpen_; }
    // Decodes at the platform (a cancelled one until it has answered) and
    // those waiting their turn.
    size_t decodesAtPlatform() const { return atPlatform_.size(); }
    size_t decodesWaiting() const { return queue_.size(); }
    // A decode the platform cannot stop at once (a browser's) may go on
    // beside the next: at most this many at the platform, one of them wanted.
    static constexpr size_t kAtPlatform = 2;

private:
    // ShowPlatform
    void decodePhoto(const std::string& path) override;
    void cancelDecode(const std::string& path) override;
    void repaint(const Rect& area) override;
    void photoError(const std::string& message) override;
    void messageBox(const std::string& caption, const std::string& text) override;
    void exitShow() override;
    bool photoExists(const std::string& path) override;

    void enqueue(DecodeJob job);
    void pump();
    void apply(uint64_t id, DecodeResult result);
    void backgroundDecoded(DecodeResult result);
    void queueBox(Box b);
    void nextBox();
    void maybeStart();
    void setHover(int what);
    Rect hoverArea(int what) const;
    const char* hintText(int what) const;
    bool noteShown() const;
    void repaintAll();

    PlayerPlatform& platform_;
    Options options_;
    Size screen_;
    std::string backgroundFile_;
    bool tiled_;
    Show show_;

    std::deque<DecodeJob> queue_;
    struct Running {
        DecodeJob job;
        bool cancelled = false;
    };
    std::vector<Running> atPlatform_;
    std::map<std::string, uint64_t> photoJobs_; // the job each awaited photo waits for
    uint64_t lastId_ = 0;
    PictureRef background_;

    bool audioAsked_ = false, backgroundReady_ = false, holdStart_ = false;
    bool started_ = false, failed_ = false;
    std::string failure_;
    std::vector<std::pair<uint64_t, DecodeResult>> held_; // until the turn ends

    std::deque<Box> boxes_;
    Box box_; // on the screen while boxOpen_
    bool boxOpen_ = false;
    std::string note_;
    PictureRef notePhoto_; // the photo on the screen when the note came

    int hover_ = -1, pressed_ = -1;
    Rect hint_;
    bool touching_ = false;
    Point touchFrom_;
};

} // namespace orv
