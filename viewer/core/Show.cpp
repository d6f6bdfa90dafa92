/*
 * Implements the show's clock, command and key lookup, album loading and the Show class. Timers
 * are plain deadlines that service() compares with the clock, with -1 meaning off. Decodes are
 * asked of the platform by path and tracked in inFlight_. A result goes on the screen when it is
 * the one awaited (wanted_), and is otherwise kept as the photo decoded ahead. Timer ticks and
 * commands both move position_, call showPhotoAt, then decodeAhead, which cancels every decode
 * except the awaited one and the next.
 */
#include "Show.h"

#include <chrono>
#include <climits>

#include "AlbumFileNames.h"
#include "FileIo.h"
#include "IniFile.h"
#include "PhotoListFile.h"

namespace orv {

int64_t SteadyClock::nowMs() const
{
    using namespace std::chrono;
    // Only differences between readings matter; the epoch of steady_clock is unspecified, but it
    // never goes backwards.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const CommandInfo kCommands[layout::kButtonCount] = {
    {Command::Pause, "pause", "Pause", "Pause"},      {Command::Play, "play", "Play", "Play/Restart"},
    {Command::Back, "back", "Back", "Previous"},      {Command::Forward, "forward", "Forward", "Next"},
    {Command::Exit, "exit", "Exit", "Stop and Exit"},
};

// Exact, case-sensitive match over the five tool bar entries.
const CommandInfo* commandNamed(const std::string& name)
{
    for (const CommandInfo& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Case-sensitive: "Left" gives Key::Other.
Key keyNamed(const std::string& name)
{
    static const struct {
        const char* name;
        Key key;
    } keys[] = {{"left", Key::Left}, {"right", Key::Right},   {"up", Key::Up},
                {"down", Key::Down}, {"escape", Key::Escape}, {"space", Key::Space}};
    for (const auto& k : keys)
        if (name == k.name)
            return k.key;
    return Key::Other;
}

// A config file that is too large skips the list file entirely. Any other read failure leaves
// config empty, and resolveAlbum still runs on it.
Album loadAlbum(const std::string& albumFolder, bool previewMode, size_t limit)
{
    Album a;
    std::string text;
    const std::string configFile = albumFolder + (previewMode ? kPreviewConfig : kViewerConfig);
    IniFile config;
    switch (readFile(configFile, text, limit)) {
    case ReadResult::Ok: config.parse(text); break;
    case ReadResult::TooLarge: a.oversized = true; break;
    default: break;
    }
    a.paths = resolveAlbum(albumFolder, previewMode, config);
    if (!a.oversized) {
        const ReadResult r = readFile(a.paths.listFile, text, limit);
        if (r == ReadResult::Ok)
            a.photos = parsePhotoList(text);
        // A list file that fails for another reason (not TooLarge) leaves photos empty without
        // marking the album oversized.
        a.oversized = r == ReadResult::TooLarge;
    }
    if (a.oversized)
        a.photos.clear();
    return a;
}

bool ShowPlatform::photoExists(const std::string& path)
{
    return isRegularFile(path);
}

// The show timer stays off (-1) until start(); only the start timer is armed here.
Show::Show(Album album, Size screen, Music& music, ShowPlatform& platform, const Clock& clock, int64_t startMs,
           LayoutStyle style)
    : album_(std::move(album)), screen_(screen), style_(style), layout_(screenLayout(screen, style)),
      box_(layout_.photoBox), music_(music), platform_(platform), clock_(clock),
      startDeadline_(startMs + kStartInterval)
{ }

// Equal size does nothing. Otherwise box_ is reset too, since photoRect() fits the photo into
// box_.
void Show::resize(Size screen)
{
    if (screen == screen_)
        return;
    screen_ = screen;
    layout_ = screenLayout(screen, style_);
    box_ = layout_.photoBox;
    platform_.repaint({0, 0, screen.w, screen.h});
}

// If device 1 fails, the box is shown and device 0 is opened; its result is not checked.
void Show::initAudio()
{
    if (music_.init(1))
        return;
    platform_.messageBox(soundCaption(), soundText());
    music_.init(0);
}

void Show::start()
{
    enableShowTimer();
    decodeAhead();
}

void Show::enableShowTimer()
{
    // An interval of 0 (or less) never ticks; enabling a running timer
    // changes nothing.
    if (album_.paths.delay > 0 && playDeadline_ < 0)
        playDeadline_ = clock_.nowMs() + album_.paths.delay;
}

// Example: start due at 3000 and play due at 2500 gives 2500.
int64_t Show::nextDeadline() const
{
    int64_t next = INT64_MAX;
    if (startDeadline_ >= 0)
        next = startDeadline_;
    if (playDeadline_ >= 0 && playDeadline_ < next)
        next = playDeadline_;
    return next;
}

// In each round the earlier due timer fires, and start wins ties. Example: both due at 3000, now
// 3100: start fires in round one, play in round two, and round three returns.
void Show::service()
{
    // A handful at most: a timer that fell behind fires once, not in a burst.
    for (int round = 0; round < 4; ++round) {
        const int64_t now = clock_.nowMs();
        const bool startDue = startDeadline_ >= 0 && startDeadline_ <= now;
        const bool playDue = playDeadline_ >= 0 && playDeadline_ <= now;
        if (startDue && (!playDue || startDeadline_ <= playDeadline_))
            startTimerFired();
        else if (playDue)
            showTimerFired();
        else
            return;
    }
}

// Example: n = 5, i = -1: (-1 % 5 + 5) % 5 = 4. An empty list gives 0.
int Show::wrap(int i) const
{
    const int n = int(album_.photos.size());
    return n == 0 ? 0 : ((i % n) + n) % n;
}

// vector::at throws on an index outside the list; callers pass wrapped indices.
std::string Show::timedPath(int index) const
{
    return orv::photoPath(album_.paths, album_.photos.at(size_t(index)), true);
}

std::string Show::commandPath(int index) const
{
    return orv::photoPath(album_.paths, album_.photos.at(size_t(index)), false);
}

// Repaints panel and photo only when the message was visible or becomes so, so hiding a shown
// message still clears it.
void Show::setMessage(const std::string& text, bool visible)
{
    if (text == message_ && visible == messageVisible_)
        return;
    const bool seen = messageVisible_ || visible;
    message_ = text;
    messageVisible_ = visible;
    if (seen)
        platform_.repaint(layout_.panel.united(photoRect()));
}

void Show::startTimerFired()
{
    startDeadline_ = -1;
    // Only the loading text moves on; a broken album's message stays.
    if (message_ == loadingText())
        setMessage(pleaseWaitText(), messageVisible_);
    music_.start(album_.paths.musicFile);
}

// Example: delay 5000, deadline 10000, fired at 10200: next is 15000. Fired at 16000 instead:
// 15000 ≤ 16000, so next is 21000.
void Show::showTimerFired()
{
    if (playDeadline_ >= 0) {
        // Keeps to its own schedule; one that fell behind starts afresh.
        const int64_t now = clock_.nowMs();
        playDeadline_ += album_.paths.delay;
        if (playDeadline_ <= now)
            playDeadline_ = now + album_.paths.delay;
    }
    if (album_.photos.empty()) {
        setMessage(incorrectText(), true);
        stopShowTimer();
        return;
    }
    setMessage(message_, false);
    // The entry shown is the old position_; position_ then points past it.
    const int index = position_;
    position_ = wrap(index + 1);
    showPhotoAt(index, timedPath(index));
    decodeAhead();
}

void Show::showPhotoAt(int index, const std::string& path)
{
    current_ = index;
    // A missing file clears the photo and the awaited path, repaints where it was, and stops the
    // timer.
    if (!platform_.photoExists(path)) {
        const Rect old = photoRect();
        photo_.reset();
        shownPath_.clear();
        wanted_.clear();
        platform_.repaint(old);
        setMessage(incorrectText(), true);
        stopShowTimer();
        return;
    }
    setMessage(message_, false);
    // The same file already on the screen is only repainted, with no new decode.
    if (path == shownPath_ && photo_) {
        wanted_.clear();
        platform_.repaint(photoRect());
        return;
    }
    wanted_ = path;
    // The ahead result is moved out and cleared, so it is used once.
    if (aheadPath_ == path) {
        DecodeResult r = std::move(ahead_);
        aheadPath_.clear();
        ahead_ = {};
        wanted_.clear();
        putOnScreen(path, std::move(r));
        return;
    }
    // An in-flight decode of this path is reused: its result matches wanted_ when it arrives.
    if (!inFlight_.count(path))
        request(path);
}

void Show::request(const std::string& path)
{
    inFlight_.insert(path);
    platform_.decodePhoto(path);
}

void Show::photoDecoded(const std::string& path, DecodeResult result)
{
    // Paths not in inFlight_ were cancelled by decodeAhead, so their late results are dropped
    // here.
    if (!inFlight_.erase(path))
        return; // cancelled
    if (path == wanted_) {
        wanted_.clear();
        putOnScreen(path, std::move(result));
        return;
    }
    // Any other result replaces the previous ahead one.
    aheadPath_ = path;
    ahead_ = std::move(result);
}

void Show::putOnScreen(const std::string& path, DecodeResult result)
{
    // wanted_ is already cleared by both callers, so a failed photo is not awaited again.
    if (!result.picture) {
        // The previous photo stays; the show goes on at the next tick.
        platform_.photoError(result.error);
        return;
    }
    // The old rect is taken before the swap so the repaint covers both the old and the new photo.
    const Rect old = photoRect();
    photo_ = std::move(result.picture);
    shownPath_ = path;
    platform_.repaint(old.united(photoRect()));
}

void Show::decodeAhead()
{
    std::string next;
    if (!album_.photos.empty()) {
        next = timedPath(position_);
        // After Back, Forward or Play the next tick may show the photo already
        // on the screen: nothing to decode ahead.
        const bool have = next == shownPath_ || next == wanted_ || next == aheadPath_ || inFlight_.count(next);
        // A missing next file is not requested; showPhotoAt reports it when its turn comes.
        if (!have && platform_.photoExists(next))
            request(next);
    }
    // Only the photo awaited and the next one are decoded: with an arrow key
    // held down the rest are dropped or abandoned, so the last press is
    // answered within one decode.
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
        if (*it == wanted_ || *it == next) {
            ++it;
            continue;
        }
        const std::string path = *it;
        // Erased before cancelDecode, so a result that still arrives finds no entry and is
        // dropped.
        it = inFlight_.erase(it);
        platform_.cancelDecode(path);
    }
}

Rect Show::photoRect() const
{
    if (!photo_)
        return {};
    // Fitted to the box's size, then moved to the box's origin.
    return layout::fitPhoto(photo_->size(), {box_.w, box_.h}).translated(box_.x, box_.y);
}

void Show::pause()
{
    music_.pause();
    stopShowTimer();
}

void Show::play()
{
    // forward() stops the timer and shows the next photo now. The timer is then re-armed, so the
    // next tick comes one full delay later.
    forward();
    enableShowTimer();
    music_.resume();
}

void Show::back()
{
    stopShowTimer();
    if (album_.photos.empty())
        return;
    // Before any photo (current_ < 0) this picks the last entry. Example: 5 photos, current 0:
    // index 4, position 0.
    const int index = current_ < 0 ? int(album_.photos.size()) - 1 : wrap(current_ - 1);
    position_ = wrap(index + 1);
    showPhotoAt(index, commandPath(index));
    decodeAhead();
}

void Show::forward()
{
    stopShowTimer();
    if (album_.photos.empty())
        return;
    // The photo after the one on the screen: the timer's next.
    const int index = position_;
    position_ = wrap(index + 1);
    showPhotoAt(index, commandPath(index));
    decodeAhead();
}

void Show::exit()
{
    platform_.exitShow();
}

void Show::run(Command c)
{
    switch (c) {
    case Command::Pause: pause(); break;
    case Command::Play: play(); break;
    case Command::Back: back(); break;
    case Command::Forward: forward(); break;
    case Command::Exit: exit(); break;
    }
}

void Show::key(Key k)
{
    switch (k) {
    case Key::Left:
    case Key::Up: back(); break;
    case Key::Right:
    case Key::Down: forward(); break;
    case Key::Escape: exit(); break;
    // Space is handled by Player; here it and Other do nothing.
    case Key::Space:
    case Key::Other: break;
    }
}

} // namespace orv
