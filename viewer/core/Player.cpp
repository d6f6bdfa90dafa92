/*
 * Ties the show to a platform. Keys, touches and pointer events become show commands; the
 * background and photo decodes go to the platform one wanted job at a time; message boxes are
 * queued; and scene() builds the paint list. The start waits on three things: the background
 * decode, the audio request in begin(), and any box that holds the start. maybeStart() runs
 * whenever one of them clears. Results from decoded() are applied only in endTurn(). A background
 * that fails sets failed_, which stops service() and lets only Escape through.
 */
#include "Player.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace orv {

// The Player passes itself to show_ as its ShowPlatform, so calls the show makes on its platform
// land in this class.
Player::Player(Album album, Size screen, Music& music, PlayerPlatform& platform, const Clock& clock, int64_t startMs,
               Options options)
    : platform_(platform), options_(options), screen_(screen), backgroundFile_(album.paths.backgroundFile),
      tiled_(album.paths.tiledBackground),
      show_(std::move(album), screen, music, static_cast<ShowPlatform&>(*this), clock, startMs, options.layout)
{ }

void Player::begin()
{
    repaintAll();
    // Decoded off the player's thread while the loading text is on the
    // screen, so Escape is heard meanwhile.
    if (!backgroundFile_.empty() && platform_.fileExists(backgroundFile_)) {
        DecodeJob job;
        job.kind = DecodeJob::Kind::Background;
        job.path = backgroundFile_;
        job.size = screen_;
        job.tiled = tiled_;
        enqueue(std::move(job));
    } else {
        // With no background file, or one that is not there, there is nothing to wait for.
        backgroundReady_ = true;
    }
    show_.initAudio();
    audioAsked_ = true;
    maybeStart();
}

void Player::maybeStart()
{
    // Each flag blocks the start until it clears; started_ makes show_.start() run at most once.
    if (started_ || failed_ || !audioAsked_ || !backgroundReady_ || holdStart_)
        return;
    started_ = true;
    show_.start();
}

void Player::service()
{
    // Once the album cannot be shown its timers stop: no music behind the error.
    if (!failed_)
        show_.service();
}

int64_t Player::nextDeadline() const
{
    return failed_ ? INT64_MAX : show_.nextDeadline();
}

void Player::key(Key k, bool repeated)
{
    if (failed_ && k != Key::Escape)
        return;
    if (k == Key::Space) {
        // Held down it would switch back and forth, and each Play steps on.
        if (!repeated)
            run(show_.showTimerActive() ? Command::Pause : Command::Play);
        return;
    }
    show_.key(k);
}

void Player::touchBegan(Point p)
{
    touching_ = true;
    touchFrom_ = p;
}

void Player::touchEnded(Point p)
{
    if (!touching_)
        return;
    touching_ = false;
    const int dx = p.x - touchFrom_.x, dy = p.y - touchFrom_.y;
    // A swipe must cover kSwipeMin across and be mostly sideways, with |dx| more than 1.5 times
    // |dy|. dx -200 and dy 100 pass (400 > 300) and send Key::Right; a rightward swipe sends
    // Key::Left.
    if (std::abs(dx) >= kSwipeMin && 2 * std::abs(dx) > 3 * std::abs(dy))
        key(dx < 0 ? Key::Right : Key::Left);
}

void Player::touchCancelled()
{
    touching_ = false;
}

void Player::run(Command c)
{
    // Commands that come before the start are ignored, so buttons and Space do nothing while
    // loading.
    if (started_)
        show_.run(c);
}

// ---- decodes: one wanted at a time, the awaited photo first ----

void Player::enqueue(DecodeJob job)
{
    // photoJobs_ keeps only the newest job id for each path; cancelDecode and apply look jobs up
    // through it.
    job.id = ++lastId_;
    if (job.kind == DecodeJob::Kind::Photo)
        photoJobs_[job.path] = job.id;
    queue_.push_back(std::move(job));
    pump();
}

void Player::pump()
{
    // The photo the show awaits goes first: a decode under way for another
    // photo (the next one, when an arrow key goes back) gives way to it and
    // is asked for again after it.
    const std::string& awaited = show_.awaited();
    const bool awaitedQueued = !awaited.empty() && std::any_of(queue_.begin(), queue_.end(), [&](const DecodeJob& j) {
        return j.path == awaited;
    });
    if (awaitedQueued)
        for (Running& r : atPlatform_) {
            if (r.cancelled || r.job.kind != DecodeJob::Kind::Photo)
                continue;
            r.cancelled = true;
            platform_.cancelDecode(r.job.id);
            DecodeJob again = r.job;
            again.id = ++lastId_;
            photoJobs_[again.path] = again.id;
            queue_.push_back(std::move(again));
        }
    const bool wantedAtPlatform =
        std::any_of(atPlatform_.begin(), atPlatform_.end(), [](const Running& r) { return !r.cancelled; });
    // Only one wanted decode runs at a time, and at most kAtPlatform entries are open, counting
    // cancelled ones still unanswered.
    if (wantedAtPlatform || atPlatform_.size() >= kAtPlatform || queue_.empty())
        return;
    // The awaited photo jumps the queue; otherwise jobs start in the order they were asked for.
    auto next = std::find_if(queue_.begin(), queue_.end(), [&](const DecodeJob& j) { return j.path == awaited; });
    if (next == queue_.end())
        next = queue_.begin();
    const DecodeJob job = std::move(*next);
    queue_.erase(next);
    atPlatform_.push_back({job, false});
    platform_.startDecode(job);
}

void Player::decodePhoto(const std::string& path)
{
    DecodeJob job;
    job.path = path;
    // Photo jobs are sized to the current photo box.
    job.size = {show_.photoBox().w, show_.photoBox().h};
    enqueue(std::move(job));
}

void Player::cancelDecode(const std::string& path)
{
    const auto it = photoJobs_.find(path);
    if (it == photoJobs_.end())
        return;
    const uint64_t id = it->second;
    photoJobs_.erase(it);
    // A job that has not started is simply dropped, since the platform never saw it.
    const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const DecodeJob& j) { return j.id == id; });
    if (queued != queue_.end()) {
        queue_.erase(queued);
        return;
    }
    const auto at = std::find_if(atPlatform_.begin(), atPlatform_.end(),
                                 [&](const Running& r) { return r.job.id == id && !r.cancelled; });
    if (at == atPlatform_.end())
        return;
    // Stays the platform's until it answers: the next may start beside it,
    // but no more (a browser's decode cannot be stopped).
    at->cancelled = true;
    platform_.cancelDecode(id);
    pump();
}

void Player::decoded(uint64_t id, DecodeResult result)
{
    held_.emplace_back(id, std::move(result));
}

void Player::endTurn()
{
    std::vector<std::pair<uint64_t, DecodeResult>> results;
    // Swapping held_ out first means results handed in while these are applied wait for the next
    // endTurn.
    results.swap(held_);
    for (auto& r : results)
        apply(r.first, std::move(r.second));
}

void Player::apply(uint64_t id, DecodeResult result)
{
    const auto at = std::find_if(atPlatform_.begin(), atPlatform_.end(),
                                 [&](const Running& r) { return id != 0 && r.job.id == id; });
    if (at == atPlatform_.end())
        return; // not asked for, or answered twice
    const DecodeJob job = std::move(at->job);
    const bool cancelled = at->cancelled;
    atPlatform_.erase(at);
    if (job.kind == DecodeJob::Kind::Background) {
        backgroundDecoded(std::move(result));
    } else if (!cancelled) {
        const auto it = photoJobs_.find(job.path);
        // The entry is cleared only if it still names this job; a newer request for the same path
        // keeps its own.
        if (it != photoJobs_.end() && it->second == id)
            photoJobs_.erase(it);
        if (!result.picture)
            result.error = "The photo \"" + job.path + "\" cannot be shown: " + result.error;
        show_.photoDecoded(job.path, std::move(result));
    }
    // Each answer frees a place at the platform, so the next queued job may start.
    pump();
}

void Player::backgroundDecoded(DecodeResult result)
{
    // A missing file counts as no background; any other failure ends the program once its box is
    // answered.
    if (!result.picture && !result.missing) {
        // The album is not shown; the program ends once this is answered.
        failed_ = true;
        failure_ = "The background picture \"" + backgroundFile_ + "\" cannot be shown: " + result.error;
        Box b;
        b.caption = title();
        b.text = failure_;
        b.endsProgram = true;
        queueBox(std::move(b));
        return;
    }
    // One that is not there is none, as when the file is missing at the start.
    background_ = std::move(result.picture);
    backgroundReady_ = true;
    repaintAll();
    maybeStart();
}

// ---- boxes ----

void Player::photoError(const std::string& message)
{
    Box b;
    b.caption = title();
    b.text = message;
    queueBox(std::move(b));
}

void Player::messageBox(const std::string& caption, const std::string& text)
{
    Box b;
    b.icon = Box::Icon::Information;
    b.caption = caption;
    b.text = text;
    b.holdsStart = true;
    holdStart_ = true;
    queueBox(std::move(b));
}

void Player::queueBox(Box b)
{
    if (options_.notes) {
        if (b.endsProgram) {
            platform_.exit(1);
            return;
        }
        // In notes mode nothing is queued. A box that ends the program exits at once, one that
        // holds the start releases it, and the text shows as a note in the panel.
        holdStart_ = holdStart_ && !b.holdsStart;
        note(b.text);
        return;
    }
    // Boxes that decide the start or the end always come.
    if (boxes_.size() >= kQueuedBoxes && !b.endsProgram && !b.holdsStart)
        return;
    boxes_.push_back(std::move(b));
    nextBox();
}

void Player::nextBox()
{
    if (boxOpen_ || boxes_.empty())
        return;
    box_ = std::move(boxes_.front());
    boxes_.pop_front();
    boxOpen_ = true;
    // box_ keeps the open box so boxClosed() knows what it decided; the platform is handed a copy.
    const Box shown = box_;
    platform_.showBox(shown);
}

void Player::boxClosed()
{
    if (!boxOpen_)
        return;
    boxOpen_ = false;
    // The boxes still queued are discarded when the open box ends the program.
    if (box_.endsProgram) {
        boxes_.clear();
        platform_.exit(1);
        return;
    }
    if (box_.holdsStart) {
        holdStart_ = false;
        maybeStart();
    }
    nextBox();
}

void Player::note(const std::string& text)
{
    note_ = text;
    notePhoto_ = show_.photo();
    platform_.repaint(show_.layout().panel);
}

bool Player::noteShown() const
{
    // A note belongs to the photo that was up when it came; once show_.photo() differs, the note
    // no longer counts as shown.
    return !note_.empty() && show_.photo() == notePhoto_;
}

// ---- the screen ----

void Player::repaint(const Rect& area)
{
    // A note stays until the next photo comes.
    if (!note_.empty() && !noteShown()) {
        // The panel joins the repaint so the old note is painted over.
        note_.clear();
        notePhoto_.reset();
        platform_.repaint(area.united(show_.layout().panel));
        return;
    }
    platform_.repaint(area);
}

void Player::repaintAll()
{
    platform_.repaint({0, 0, screen_.w, screen_.h});
}

void Player::exitShow()
{
    platform_.exit(failed_ ? 1 : 0);
}

bool Player::photoExists(const std::string& path)
{
    return platform_.fileExists(path);
}

void Player::resize(Size screen)
{
    if (screen == screen_)
        return;
    screen_ = screen;
    // Hover and press index buttons of the old layout, so both are cleared.
    hover_ = pressed_ = -1;
    show_.resize(screen);
    repaintAll();
}

Rect Player::hoverArea(int what) const
{
    const ScreenLayout& l = show_.layout();
    // what is a button index, or kWebAddress for the web label.
    return what == kWebAddress ? l.webLabel : l.buttons[what];
}

const char* Player::hintText(int what) const
{
    return what == kWebAddress ? Show::creditText() : kCommands[what].hint;
}

void Player::setHover(int what)
{
    if (what == hover_)
        return;
    // The old hint and its target are repainted so they lose their highlight.
    if (hover_ >= 0)
        platform_.repaint(hint_.united(hoverArea(hover_)));
    hover_ = what;
    hint_ = {};
    if (hover_ < 0)
        return;
    // Just above what it is for, inside the screen.
    const Size t = platform_.textSize(hintText(hover_), layout::kLabelTextPx);
    const Rect b = hoverArea(hover_);
    const int w = t.w + 2 * paint::kHintText.x, h = t.h + 2 * paint::kHintText.y;
    // The hint is centred over its target, then clamped to the screen. A 200-wide hint over a
    // button at x 0 that is 40 wide gives x -80, clamped to 0.
    const int x = std::clamp(b.x + (b.w - w) / 2, 0, std::max(0, screen_.w - w));
    hint_ = {x, b.y - h - paint::kHintGap, w, h};
    platform_.repaint(hint_.united(b));
}

void Player::pointerMoved(Point p)
{
    const ScreenLayout& l = show_.layout();
    setHover(l.webLabel.contains(p) ? kWebAddress : l.buttonAt(p));
}

void Player::pointerLeft()
{
    setHover(-1);
}

void Player::pointerPressed(Point p)
{
    // Only the pressed button is kept; pointerReleased compares the release against it.
    pressed_ = show_.layout().buttonAt(p);
}

void Player::pointerReleased(Point p)
{
    const int at = show_.layout().buttonAt(p);
    const int was = pressed_;
    pressed_ = -1;
    // A click is a press and a release on the same button.
    if (at >= 0 && at == was)
        run(kCommands[at].command);
}

std::vector<PaintItem> Player::scene() const
{
    const ScreenLayout& l = show_.layout();
    std::vector<PaintItem> items;
    PaintItem bg;
    bg.kind = PaintItem::Kind::Background;
    bg.rect = {0, 0, screen_.w, screen_.h};
    bg.filled = true;
    if (background_) {
        bg.picture = background_;
        // A tiled background gets one origin per tile; otherwise it is drawn once at the top left.
        bg.tiles = tiled_ ? layout::tileOrigins(background_->size(), screen_) : std::vector<Point>{{0, 0}};
    }
    items.push_back(std::move(bg));
    if (const PictureRef& photo = show_.photo()) {
        PaintItem p;
        p.kind = PaintItem::Kind::Photo;
        p.rect = show_.photoRect();
        p.picture = photo;
        items.push_back(std::move(p));
    }
    const auto label = [&](const Rect& r, const char* text) {
        if (r.empty())
            return;
        PaintItem t;
        t.kind = PaintItem::Kind::Label;
        t.rect = t.textRect = r;
        t.text = text;
        items.push_back(std::move(t));
    };
    label(l.escLabel, Show::escapeLabelText());
    label(l.webLabel, Show::webAddressText());
    for (int i = 0; i < layout::kButtonCount; ++i) {
        PaintItem b;
        b.kind = PaintItem::Kind::Button;
        b.rect = l.buttons[i];
        b.art = l.pictures[i];
        b.button = i;
        // Only the hovered button is filled, in kHovered.
        b.hovered = b.filled = hover_ == i;
        b.fill = paint::kHovered;
        items.push_back(std::move(b));
    }
    // A note that is shown takes the panel over the show's own message.
    if (noteShown() || show_.messageVisible()) {
        PaintItem m;
        m.kind = PaintItem::Kind::Panel;
        m.rect = m.textRect = l.panel;
        m.filled = m.centred = true;
        m.text = noteShown() ? note_ : show_.message();
        items.push_back(std::move(m));
    }
    if (hover_ >= 0) {
        PaintItem h;
        h.kind = PaintItem::Kind::Hint;
        h.rect = hint_;
        h.filled = true;
        h.fill = paint::kHintFrame;
        const int f = paint::kHintFrameWidth;
        // inner is the hint less its frame on each side; the text is inset by kHintText from the
        // hint's corner.
        h.inner = {hint_.x + f, hint_.y + f, hint_.w - 2 * f, hint_.h - 2 * f};
        h.textRect = {hint_.x + paint::kHintText.x, hint_.y + paint::kHintText.y, hint_.w - paint::kHintText.x,
                      hint_.h - paint::kHintText.y};
        h.text = hintText(hover_);
        items.push_back(std::move(h));
    }
    return items;
}

} // namespace orv
