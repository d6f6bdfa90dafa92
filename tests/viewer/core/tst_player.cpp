// The player without a window: a clock the test moves by hand, a platform
// that keeps each decode until the test finishes it, and an album whose
// files exist only as far as the platform says.
#include <QtTest>

#include <climits>
#include <optional>

#include "Player.h"
#include "ShowFakes.h"

using namespace orv;

Q_DECLARE_METATYPE(orv::Point)

namespace {

using FakeClock = ShowFakes::Clock;
using FakeMusic = ShowFakes::Music;
using ShowFakes::SizedPicture;

// Photo i of the album is 40 + 10 i pixels wide, so the one on the screen
// tells which it is.
int widthOf(const std::string& path)
{
    const size_t at = path.rfind("img");
    return 40 + 10 * std::stoi(path.substr(at + 3));
}

class FakePlatform : public PlayerPlatform {
public:
    Player* player = nullptr;
    QList<DecodeJob> started;
    QList<uint64_t> cancelled;
    QList<Box> boxes;
    QList<Rect> repaints;
    QStringList missing;
    int exitCode = -1;
    int mostAtOnce = 0, mostWantedAtOnce = 0;
    std::vector<DecodeJob> running; // oldest first

    void startDecode(const DecodeJob& job) override
    {
        started << job;
        running.push_back(job);
        mostAtOnce = std::max(mostAtOnce, int(running.size()));
        int wanted = 0;
        for (const DecodeJob& j : running)
            wanted += !cancelled.contains(j.id);
        mostWantedAtOnce = std::max(mostWantedAtOnce, wanted);
    }
    void cancelDecode(uint64_t id) override { cancelled << id; }
    void repaint(const Rect& area) override { repaints << area; }
    void showBox(const Box& box) override { boxes << box; }
    Size textSize(const std::string& text, int px) override { return {int(text.size()) * 6, px + 2}; }
    bool fileExists(const std::string& path) override { return !missing.contains(QString::fromStdString(path)); }
    void exit(int code) override { exitCode = code; }

    // The oldest decode at the platform ends: a picture of the photo's
    // size, or the reason it cannot be shown.
    void finish(const std::string& error = {})
    {
        QVERIFY(!running.empty());
        const DecodeJob job = running.front();
        running.erase(running.begin());
        DecodeResult r;
        if (!error.empty())
            r.error = error;
        else if (job.kind == DecodeJob::Kind::Background)
            r.picture = std::make_shared<SizedPicture>(Size{300, 200});
        else
            r.picture = std::make_shared<SizedPicture>(Size{widthOf(job.path), 30});
        player->decoded(job.id, std::move(r));
        player->endTurn();
    }
    QString runningPhoto() const { return running.empty() ? QString() : QString::fromStdString(running.front().path); }
    QStringList runningPhotos() const
    {
        QStringList out;
        for (const DecodeJob& j : running)
            out << QString::fromStdString(j.path) + (cancelled.contains(j.id) ? " (cancelled)" : "");
        return out;
    }
};

const std::string kImages = "/album/Images/";

Album album(int photos, int delay = 3000, const std::string& background = {})
{
    Album a;
    a.paths.imagesFolder = kImages;
    a.paths.delay = delay;
    a.paths.backgroundFile = background;
    a.paths.musicFile = "/album/Wavs/song.wav";
    for (int i = 0; i < photos; ++i)
        a.photos.push_back("img" + std::to_string(i) + ".jpg");
    return a;
}

QString photo(int i)
{
    return QString::fromStdString(kImages) + QString("img%1.jpg").arg(i);
}

struct Rig {
    FakeClock clock;
    FakeMusic music;
    FakePlatform platform;
    Player player;
    explicit Rig(Album a, Size screen = {1024, 768}, Player::Options o = {})
        : player(std::move(a), screen, music, platform, clock, 1000, o)
    {
        platform.player = &player;
    }
    int width() const { return player.show().photo() ? player.show().photo()->size().w : 0; }
    // Started, the first photo decoded ahead and on the screen after one delay.
    void playFirstPhoto()
    {
        player.begin();
        platform.finish();
        clock.now += player.show().album().paths.delay;
        player.service();
    }
    QList<PaintItem::Kind> kinds() const
    {
        QList<PaintItem::Kind> out;
        for (const PaintItem& i : player.scene())
            out << i.kind;
        return out;
    }
    // The first item of a kind.
    std::optional<PaintItem> item(PaintItem::Kind k) const
    {
        for (const PaintItem& i : player.scene())
            if (i.kind == k)
                return i;
        return std::nullopt;
    }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void heldArrowKeyDecodesOnlyWhatIsWanted();
    void heldBackKeyDecodesTheAwaitedPhotoFirst();
    void lateResultOfACancelledDecodeIsDropped();
    void awaitedPhotoIsDecodedBeforeTheNextOne();
    void badPhotoMidShow();
    void boxesComeOneAtATime();
    void startWaitsForBackgroundAndSound_data();
    void startWaitsForBackgroundAndSound();
    void hoverAndHint();
    void clicks();
    void scene();
    void notesInsteadOfBoxes();
    void resizedPage();
    void inputBeforeResults();
    void spaceIsPlayAndPause();
    void swipes_data();
    void swipes();
    void keysAndCommandsByName();
    void pageBackground_data();
    void pageBackground();
    void paintedAlike();
};

// Twelve presses of Right, 20 ms apart, over photos that take longer than
// that to decode: each photo passed over is cancelled, one wanted decode at
// a time is at the platform (beside at most one cancelled that has not
// stopped yet: a browser cannot stop one), and the last press's photo is
// the next to be decoded and the one that comes on the screen.
void TestPlayer::heldArrowKeyDecodesOnlyWhatIsWanted()
{
    Rig r(album(30));
    r.playFirstPhoto();
    QCOMPARE(r.width(), 40);
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(1)}); // decoded ahead
    const int startedBefore = r.platform.started.size();
    for (int press = 0; press < 12; ++press) {
        r.clock.now += 20;
        r.player.key(Key::Right);
        r.player.service();
        QVERIFY(r.player.decodesWaiting() <= 2);
    }
    QCOMPARE(r.player.show().current(), 12);
    QCOMPARE(r.platform.mostWantedAtOnce, 1);
    QCOMPARE(r.platform.mostAtOnce, 2);
    // img1 and img2, each awaited once, were passed over and cancelled.
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(1) + " (cancelled)", photo(2) + " (cancelled)"}));
    QCOMPARE(r.platform.started.size(), startedBefore + 1);
    r.platform.finish(); // img1's late result: dropped, and room for the awaited photo
    QCOMPARE(r.width(), 40);
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(2) + " (cancelled)", photo(12)}));
    r.platform.finish();
    QCOMPARE(r.width(), 40);
    r.platform.finish();
    QCOMPARE(r.width(), 40 + 120);
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(13)}); // the next one, ahead
    // Over the whole hold, four decodes: img2, img12 and img13 besides img1.
    QCOMPARE(r.platform.started.size(), startedBefore + 3);
}

// Left held: the photo after the awaited one is the next, still wanted,
// but its decode gives way to the awaited photo's and is asked for again.
void TestPlayer::heldBackKeyDecodesTheAwaitedPhotoFirst()
{
    Rig r(album(30));
    r.playFirstPhoto();
    for (int press = 0; press < 6; ++press) {
        r.clock.now += 20;
        r.player.key(Key::Left);
        while (r.platform.running.size() == 2) // a platform that stops at once
            r.platform.finish();
    }
    QCOMPARE(r.player.show().current(), 24);
    QCOMPARE(r.platform.mostWantedAtOnce, 1);
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(24)});
    r.platform.finish();
    QCOMPARE(r.width(), 40 + 240);
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(25)}); // the next one again
    r.platform.finish();
    r.player.key(Key::Right);
    QCOMPARE(r.width(), 40 + 250);
}

void TestPlayer::lateResultOfACancelledDecodeIsDropped()
{
    Rig r(album(5));
    r.playFirstPhoto();
    r.player.key(Key::Right); // img1, decoded ahead: at the platform
    r.player.key(Key::Right); // img2 awaited, img1 cancelled
    const uint64_t img1 = r.platform.started.at(r.platform.started.size() - 2).id;
    QCOMPARE(r.platform.cancelled, QList<uint64_t>{img1});
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(1) + " (cancelled)", photo(2)}));
    QCOMPARE(r.player.decodesAtPlatform(), size_t(2)); // img1 is the platform's until it answers
    // A result that comes after all (a decode cannot always stop in time)
    // changes nothing, nor does one for a job never asked for or answered twice.
    r.platform.finish();
    QCOMPARE(r.width(), 40);
    r.player.decoded(img1, {std::make_shared<SizedPicture>(Size{50, 30}), {}});
    r.player.decoded(999, {std::make_shared<SizedPicture>(Size{50, 30}), {}});
    r.player.endTurn();
    QCOMPARE(r.width(), 40);
    r.platform.finish();
    QCOMPARE(r.width(), 60);
    // Back to img1: decoded anew, as the late result was dropped.
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(3)});
    r.player.key(Key::Left);
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(3) + " (cancelled)", photo(1)}));
    r.platform.finish();
    r.platform.finish();
    QCOMPARE(r.width(), 50);
}

// The photo the show waits for goes before the one asked for ahead of it.
void TestPlayer::awaitedPhotoIsDecodedBeforeTheNextOne()
{
    Rig r(album(6));
    r.playFirstPhoto();
    QCOMPARE(r.platform.runningPhoto(), photo(1));
    r.player.key(Key::Left); // img5 awaited (the one before img0); img1 is no longer wanted
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(1) + " (cancelled)", photo(5)}));
    r.player.key(Key::Left); // img4 awaited; img5, the next now, gives way
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(1) + " (cancelled)", photo(5) + " (cancelled)"}));
    r.platform.finish();
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(5) + " (cancelled)", photo(4)}));
    r.platform.finish();
    r.platform.finish();
    QCOMPARE(r.width(), 80);
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(5)});
}

// A photo that cannot be decoded: a box that says which and why, the photo
// before stays, and the show goes on at the next tick.
void TestPlayer::badPhotoMidShow()
{
    Rig r(album(3));
    r.playFirstPhoto();
    r.platform.finish("Not a JPEG file"); // img1, decoded ahead
    QVERIFY(r.platform.boxes.isEmpty());
    r.clock.now += 3000;
    r.player.service(); // img1's turn
    QCOMPARE(r.platform.boxes.size(), 1);
    QCOMPARE(QString::fromStdString(r.platform.boxes[0].caption), QString("Orvella Viewer"));
    QCOMPARE(QString::fromStdString(r.platform.boxes[0].text),
             QString("The photo \"%1\" cannot be shown: Not a JPEG file").arg(photo(1)));
    QCOMPARE(r.platform.boxes[0].icon, Box::Icon::Error);
    QVERIFY(!r.platform.boxes[0].endsProgram);
    QCOMPARE(r.width(), 40);
    QVERIFY(r.player.show().showTimerActive());
    r.platform.finish(); // img2, ahead, while the box waits
    r.clock.now += 3000;
    r.player.service();
    QCOMPARE(r.width(), 60);
    QCOMPARE(r.platform.exitCode, -1);
}

void TestPlayer::boxesComeOneAtATime()
{
    Rig r(album(2, 1000));
    r.playFirstPhoto();
    // img1 is bad: every round brings another box while the first waits.
    for (int round = 0; round < 8; ++round) {
        r.platform.finish("broken");
        r.clock.now += 1000;
        r.player.service();
        if (!r.platform.running.empty())
            r.platform.finish();
        r.clock.now += 1000;
        r.player.service();
    }
    QCOMPARE(r.platform.boxes.size(), 1);
    QVERIFY(r.player.boxOpen());
    // Answered, the next comes; a few at most, not one for every round.
    int shown = 1;
    while (r.player.boxOpen() && shown < 20) {
        r.player.boxClosed();
        shown = r.platform.boxes.size();
    }
    QCOMPARE(r.platform.boxes.size(), 1 + int(Player::kQueuedBoxes));
    QCOMPARE(r.platform.exitCode, -1);
}

void TestPlayer::startWaitsForBackgroundAndSound_data()
{
    QTest::addColumn<QString>("background"); // "": none, "ok", "broken"
    QTest::addColumn<bool>("soundDevice");
    QTest::newRow("background and sound") << "ok" << true;
    QTest::newRow("no background") << "" << true;
    QTest::newRow("no sound device") << "" << false;
    QTest::newRow("background, no sound device") << "ok" << false;
    QTest::newRow("broken background") << "broken" << true;
}

// The show starts (its first photo decoded ahead, its timer running) once
// the background is there and the "No Sound Device" box is answered; a
// background that cannot be shown ends the program once its box is.
void TestPlayer::startWaitsForBackgroundAndSound()
{
    QFETCH(QString, background);
    QFETCH(bool, soundDevice);
    Rig r(album(3, 3000, background.isEmpty() ? std::string() : "/album/bg.jpg"));
    r.music.initResult = soundDevice;
    r.player.begin();
    QVERIFY(r.platform.mostAtOnce <= 1);
    if (!background.isEmpty()) {
        QCOMPARE(r.platform.started.first().kind, DecodeJob::Kind::Background);
        QCOMPARE(r.platform.started.first().size, (Size{1024, 768}));
    }
    const auto showStarted = [&] { return r.player.show().showTimerActive(); };
    QCOMPARE(r.platform.boxes.size(), soundDevice ? 0 : 1);
    if (!soundDevice) {
        QCOMPARE(QString::fromStdString(r.platform.boxes[0].caption), QString(Show::soundCaption()));
        QCOMPARE(r.platform.boxes[0].icon, Box::Icon::Information);
    }
    if (background == "broken") {
        r.platform.finish("Not a JPEG file: starts with 0x6e 0x6f");
        QCOMPARE(r.platform.boxes.size(), 1);
        QCOMPARE(QString::fromStdString(r.platform.boxes.last().text),
                 QString("The background picture \"/album/bg.jpg\" cannot be shown: Not a JPEG file: starts with "
                         "0x6e 0x6f"));
        QVERIFY(r.platform.boxes.last().endsProgram);
        QVERIFY(r.player.failed());
        QCOMPARE(r.player.nextDeadline(), INT64_MAX);
        r.clock.now += 10000;
        r.player.service();
        r.player.key(Key::Right);
        QVERIFY(!r.music.calls.join(' ').contains("start"));
        QCOMPARE(r.platform.started.size(), 1); // no photo, ever
        QCOMPARE(r.platform.exitCode, -1);
        r.player.boxClosed();
        QCOMPARE(r.platform.exitCode, 1);
        return;
    }
    if (!background.isEmpty()) {
        QVERIFY(!showStarted());
        r.platform.finish();
        const auto bg = r.item(PaintItem::Kind::Background);
        QVERIFY(bg && bg->picture);
        QCOMPARE(int(bg->tiles.size()), 1); // stretched: once, over the screen
        QVERIFY(r.platform.repaints.last() == (Rect{0, 0, 1024, 768}));
    }
    QCOMPARE(showStarted(), soundDevice);
    if (!soundDevice) {
        r.clock.now += 5000; // the box may wait; the show does too
        r.player.service();
        QVERIFY(!showStarted());
        r.player.boxClosed();
        QVERIFY(showStarted());
    }
    QCOMPARE(r.platform.started.last().path, photo(0).toStdString());
}

void TestPlayer::hoverAndHint()
{
    Rig r(album(3), {800, 600});
    r.player.begin();
    const ScreenLayout& l = r.player.show().layout();
    // Over Back (the third button): its hint, centred just above it.
    r.platform.repaints.clear();
    r.player.pointerMoved({l.buttons[2].x + 5, l.buttons[2].y + 5});
    QCOMPARE(r.player.hover(), 2);
    auto hint = r.item(PaintItem::Kind::Hint);
    QVERIFY(hint);
    QCOMPARE(QString::fromStdString(hint->text), QString("Previous"));
    const int w = 8 * 6 + 8, h = 13 + 4;
    QVERIFY(hint->rect == (Rect{l.buttons[2].x + (77 - w) / 2, l.buttons[2].y - h - 4, w, h}));
    QVERIFY(r.platform.repaints.last() == hint->rect.united(l.buttons[2]));
    QCOMPARE(r.item(PaintItem::Kind::Button)->hovered, false); // the first button
    int hovered = -1;
    for (const PaintItem& i : r.player.scene())
        if (i.kind == PaintItem::Kind::Button && i.hovered)
            hovered = i.button;
    QCOMPARE(hovered, 2);
    // Moving within it changes nothing.
    const int repaints = r.platform.repaints.size();
    r.player.pointerMoved({l.buttons[2].x + 20, l.buttons[2].y + 20});
    QCOMPARE(r.platform.repaints.size(), repaints);
    // The web address at the right edge: the credit, kept inside the screen.
    const Rect oldHint = hint->rect;
    r.player.pointerMoved({l.webLabel.x + 100, l.webLabel.y + 5});
    QCOMPARE(r.player.hover(), Player::kWebAddress);
    hint = r.item(PaintItem::Kind::Hint);
    QCOMPARE(QString::fromStdString(hint->text), QString(Show::creditText()));
    QCOMPARE(hint->rect.x + hint->rect.w, 800);
    QVERIFY(hint->rect.y + hint->rect.h <= l.webLabel.y);
    QVERIFY(r.platform.repaints.at(repaints) == oldHint.united(l.buttons[2]));
    // Off it, and out of the window: no hint.
    r.player.pointerMoved({400, 300});
    QCOMPARE(r.player.hover(), -1);
    QVERIFY(!r.item(PaintItem::Kind::Hint));
    r.player.pointerMoved({l.buttons[0].x + 1, l.buttons[0].y + 1});
    r.player.pointerLeft();
    QCOMPARE(r.player.hover(), -1);
}

void TestPlayer::clicks()
{
    Rig r(album(3));
    const ScreenLayout& l = r.player.show().layout();
    const auto centre = [&](int i) { return Point{l.buttons[i].x + 38, l.buttons[i].y + 17}; };
    // Before the show starts a click does nothing.
    r.player.pointerPressed(centre(3));
    r.player.pointerReleased(centre(3));
    QCOMPARE(r.player.show().current(), -1);
    r.playFirstPhoto();
    // Pressed on Forward, let go on Exit: nothing; then a click on Pause.
    r.player.pointerPressed(centre(3));
    r.player.pointerReleased(centre(4));
    QCOMPARE(r.platform.exitCode, -1);
    QVERIFY(r.player.show().showTimerActive());
    r.player.pointerPressed(centre(0));
    r.player.pointerReleased(centre(0));
    QVERIFY(!r.player.show().showTimerActive());
    QVERIFY(r.music.calls.contains("pause"));
    r.player.pointerPressed(centre(4));
    r.player.pointerReleased(centre(4));
    QCOMPARE(r.platform.exitCode, 0);
}

// What the platform paints, bottom to top.
void TestPlayer::scene()
{
    using K = PaintItem::Kind;
    Rig r(album(3), {1024, 768});
    r.player.begin();
    QCOMPARE(r.kinds(), (QList<K>{K::Background, K::Label, K::Label, K::Button, K::Button, K::Button, K::Button,
                                  K::Button, K::Panel}));
    QCOMPARE(r.item(K::Panel)->text, std::string(Show::loadingText()));
    QVERIFY(r.item(K::Panel)->rect == layout::messagePanel({1024, 768}));
    QVERIFY(!r.item(K::Background)->picture);
    r.platform.finish();
    r.clock.now += 3000;
    r.player.service();
    QCOMPARE(r.kinds(), (QList<K>{K::Background, K::Photo, K::Label, K::Label, K::Button, K::Button, K::Button,
                                  K::Button, K::Button}));
    QVERIFY(r.item(K::Photo)->rect == r.player.show().photoRect());
    const std::vector<PaintItem> items = r.player.scene();
    QCOMPARE(items[2].text, std::string(Show::escapeLabelText()));
    QVERIFY(items[2].rect == layout::escLabel({1024, 768}));
    QCOMPARE(items[3].text, std::string(Show::webAddressText()));
    for (int i = 0; i < layout::kButtonCount; ++i) {
        QCOMPARE(items[4 + i].button, i);
        QVERIFY(items[4 + i].rect == layout::toolButton({1024, 768}, i));
        QVERIFY(items[4 + i].art == layout::buttonPicture({1024, 768}, i));
    }
    // A phone held upright: no room for the labels beside the tool bar.
    Rig phone(album(3), {390, 844}, {LayoutStyle::Apart, true});
    phone.player.begin();
    QCOMPARE(phone.kinds().count(K::Label), 0);
}

// A page has no boxes: a bad photo, or what the page has to say itself, is
// a note in the message panel until the next photo comes.
void TestPlayer::notesInsteadOfBoxes()
{
    Rig r(album(3), {1920, 1080}, {LayoutStyle::Apart, true});
    r.music.initResult = false;
    r.player.begin();
    QVERIFY(r.platform.boxes.isEmpty());
    QVERIFY(r.player.show().showTimerActive()); // nothing to answer: the show starts
    r.platform.finish();
    r.clock.now += 3000;
    r.player.service();
    r.platform.finish("not a picture this browser can show");
    r.clock.now += 3000;
    r.player.service();
    QVERIFY(r.platform.boxes.isEmpty());
    const auto note = r.item(PaintItem::Kind::Panel);
    QVERIFY(note);
    QCOMPARE(QString::fromStdString(note->text),
             QString("The photo \"%1\" cannot be shown: not a picture this browser can show").arg(photo(1)));
    QCOMPARE(r.width(), 40);
    r.player.note("The music \"song.wav\" cannot be played.");
    QCOMPARE(r.item(PaintItem::Kind::Panel)->text, std::string("The music \"song.wav\" cannot be played."));
    r.platform.finish();
    r.clock.now += 3000;
    r.player.service();
    QCOMPARE(r.width(), 60);
    QVERIFY(!r.item(PaintItem::Kind::Panel));
}

// A browser window that changes its size (a phone turned over): the photo
// on the screen is placed anew by the fit rule in the new box.
void TestPlayer::resizedPage()
{
    Rig r(album(3), {390, 844}, {LayoutStyle::Apart, true});
    r.playFirstPhoto();
    r.player.resize({844, 390});
    const ScreenLayout l = screenLayout({844, 390}, LayoutStyle::Apart);
    QVERIFY(r.player.show().photoBox() == l.photoBox);
    const Rect fit = layout::fitPhoto({40, 30}, {l.photoBox.w, l.photoBox.h});
    QVERIFY(r.item(PaintItem::Kind::Photo)->rect == fit.translated(l.photoBox.x, l.photoBox.y));
    QVERIFY(r.platform.repaints.last() == (Rect{0, 0, 844, 390}));
}

// A decode that ends in the same turn as key presses that pass its photo
// over is used after them: the photo is dropped, not shown for a moment,
// and the last press's photo is the one decoded.
void TestPlayer::inputBeforeResults()
{
    Rig r(album(10));
    r.playFirstPhoto();
    r.player.key(Key::Right); // img1, decoded ahead, is awaited
    QCOMPARE(r.platform.runningPhotos(), QStringList{photo(1)});
    const DecodeJob img1 = r.platform.running.front();
    r.platform.running.clear();
    r.player.decoded(img1.id, {std::make_shared<SizedPicture>(Size{50, 30}), {}});
    QCOMPARE(r.player.resultsWaiting(), size_t(1));
    QCOMPARE(r.width(), 40); // not before the turn ends
    // In the same turn: two more presses, past img1.
    r.player.key(Key::Right);
    r.player.key(Key::Right);
    r.player.endTurn();
    QCOMPARE(r.player.resultsWaiting(), size_t(0));
    QCOMPARE(r.width(), 40); // img1 never came on the screen
    QVERIFY(r.platform.cancelled.contains(img1.id));
    QCOMPARE(r.platform.runningPhotos(), QStringList({photo(2) + " (cancelled)", photo(3)}));
    r.platform.finish();
    r.platform.finish();
    QCOMPARE(r.width(), 70);
    // Results of one turn are used in the order they came.
    r.player.key(Key::Left); // img2 awaited; img4 (ahead) gives way
    QCOMPARE(r.platform.runningPhotos().size(), 2);
    const DecodeJob first = r.platform.running[0], second = r.platform.running[1];
    r.platform.running.clear();
    r.player.decoded(first.id, {});
    r.player.decoded(second.id, {std::make_shared<SizedPicture>(Size{60, 30}), {}});
    r.player.endTurn();
    QCOMPARE(r.width(), 60);
}

// Space plays while the show stands and pauses while it plays, once per
// press: held down, the keyboard's repeats do nothing.
void TestPlayer::spaceIsPlayAndPause()
{
    Rig r(album(5));
    r.player.key(Key::Space); // not started yet: nothing
    QVERIFY(!r.player.show().showTimerActive());
    QCOMPARE(r.player.show().current(), -1);
    r.playFirstPhoto();
    QVERIFY(r.player.show().showTimerActive());
    r.player.key(Key::Space);
    QVERIFY(!r.player.show().showTimerActive());
    QCOMPARE(r.music.calls.last(), QString("pause"));
    for (int i = 0; i < 5; ++i)
        r.player.key(Key::Space, true);
    QVERIFY(!r.player.show().showTimerActive());
    QCOMPARE(r.player.show().current(), 0);
    r.player.key(Key::Space); // Play: on with the next photo at once, and the music
    QVERIFY(r.player.show().showTimerActive());
    QCOMPARE(r.player.show().current(), 1);
    QCOMPARE(r.music.calls.last(), QString("resume"));
}

void TestPlayer::swipes_data()
{
    QTest::addColumn<Point>("from");
    QTest::addColumn<Point>("to");
    QTest::addColumn<bool>("second"); // a second finger came meanwhile
    QTest::addColumn<int>("current"); // the entry on the screen after it
    QTest::newRow("to the left: the next") << Point{900, 500} << Point{200, 520} << false << 2;
    QTest::newRow("to the right: the one before") << Point{200, 500} << Point{900, 480} << false << 0;
    QTest::newRow("just far enough") << Point{500, 500} << Point{450, 500} << false << 2;
    QTest::newRow("too short") << Point{500, 500} << Point{451, 500} << false << 1;
    QTest::newRow("up: no step") << Point{540, 1400} << Point{560, 600} << false << 1;
    QTest::newRow("as much down as across") << Point{500, 500} << Point{400, 567} << false << 1;
    QTest::newRow("two fingers: no step") << Point{900, 500} << Point{200, 500} << true << 1;
}

// A swipe sideways is a step, decided here for every screen.
void TestPlayer::swipes()
{
    QFETCH(Point, from);
    QFETCH(Point, to);
    QFETCH(bool, second);
    QFETCH(int, current);
    Rig r(album(5), {1080, 1920}, {LayoutStyle::Apart, true});
    r.playFirstPhoto();
    r.player.key(Key::Right); // entry 1
    r.player.touchBegan(from);
    if (second)
        r.player.touchCancelled();
    r.player.touchEnded(to);
    QCOMPARE(r.player.show().current(), current);
    r.player.touchEnded(to); // an end without a start is nothing
    QCOMPARE(r.player.show().current(), current);
}

// A page names keys and commands; a name the core does not know is no key.
void TestPlayer::keysAndCommandsByName()
{
    const std::pair<const char*, Key> keys[] = {{"left", Key::Left},   {"right", Key::Right},   {"up", Key::Up},
                                                {"down", Key::Down},   {"escape", Key::Escape}, {"space", Key::Space},
                                                {"Space", Key::Other}, {"enter", Key::Other},   {"", Key::Other}};
    for (const auto& k : keys)
        QVERIFY2(keyNamed(k.first) == k.second, k.first);
    for (const CommandInfo& c : kCommands)
        QCOMPARE(commandNamed(c.name), &c);
    QCOMPARE(QString(commandNamed("forward")->caption), QString("Forward"));
    QVERIFY(!commandNamed("Forward"));
    QVERIFY(!commandNamed("4"));
}

void TestPlayer::pageBackground_data()
{
    QTest::addColumn<QString>("outcome"); // "shown", "broken", "missing"
    QTest::newRow("shown") << "shown";
    QTest::newRow("cannot be shown") << "broken";
    QTest::newRow("not there") << "missing";
}

// The page's background goes by the viewer's rule: one that cannot be
// shown ends the show and says why; one that is not there is none.
void TestPlayer::pageBackground()
{
    QFETCH(QString, outcome);
    Rig r(album(3, 3000, "Images/bg.jpg"), {1280, 720}, {LayoutStyle::Apart, true});
    r.player.begin();
    QCOMPARE(r.platform.started.size(), 1);
    QCOMPARE(r.platform.started[0].kind, DecodeJob::Kind::Background);
    QVERIFY(!r.player.show().showTimerActive());
    const DecodeJob bg = r.platform.running.front();
    r.platform.running.clear();
    DecodeResult result;
    if (outcome == "shown")
        result.picture = std::make_shared<SizedPicture>(Size{300, 200});
    else
        result.error = outcome == "missing" ? "the file is not there (HTTP 404)" : "not a picture";
    result.missing = outcome == "missing";
    r.player.decoded(bg.id, std::move(result));
    r.player.endTurn();
    if (outcome == "broken") {
        QVERIFY(r.player.failed());
        QCOMPARE(r.platform.exitCode, 1);
        QCOMPARE(QString::fromStdString(r.player.failure()),
                 QString("The background picture \"Images/bg.jpg\" cannot be shown: not a picture"));
        QVERIFY(r.platform.boxes.isEmpty());
        QVERIFY(!r.player.show().showTimerActive());
        return;
    }
    QVERIFY(!r.player.failed());
    QVERIFY(r.player.show().showTimerActive());
    QCOMPARE(bool(r.item(PaintItem::Kind::Background)->picture), outcome == "shown");
}

// Colours, the hint's frame and where its text goes are in the scene, so
// every platform paints them alike.
void TestPlayer::paintedAlike()
{
    Rig r(album(3), {800, 600});
    r.player.begin();
    const ScreenLayout& l = r.player.show().layout();
    r.player.pointerMoved({l.buttons[1].x + 5, l.buttons[1].y + 5});
    QVERIFY(r.item(PaintItem::Kind::Background)->filled);
    QCOMPARE(r.item(PaintItem::Kind::Background)->fill, paint::kBlack);
    for (const PaintItem& i : r.player.scene())
        if (i.kind == PaintItem::Kind::Button) {
            QCOMPARE(i.filled, i.button == 1);
            QCOMPARE(i.fill, paint::kHovered);
        }
    QCOMPARE(paint::kHovered, 0x202020u);
    const PaintItem panel = *r.item(PaintItem::Kind::Panel);
    QVERIFY(panel.filled && panel.centred && panel.textRect == panel.rect);
    const PaintItem hint = *r.item(PaintItem::Kind::Hint);
    QVERIFY(hint.filled);
    QCOMPARE(hint.fill, 0x808080u);
    QCOMPARE(hint.innerFill, paint::kBlack);
    const Rect& h = hint.rect;
    QVERIFY(hint.inner == (Rect{h.x + 1, h.y + 1, h.w - 2, h.h - 2}));
    QVERIFY(hint.textRect == (Rect{h.x + 4, h.y + 2, h.w - 4, h.h - 2}));
    QVERIFY(!hint.centred);
    const PaintItem label = *r.item(PaintItem::Kind::Label);
    QVERIFY(!label.filled && label.textRect == label.rect);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
