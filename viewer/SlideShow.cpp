/*
 * Drives the show. A one-shot start timer swaps the loading text for the wait text and starts the
 * music; start() then arms the repeating show timer, whose ticks step position_ through the photo
 * list and wrap at the end. After each step the decoder is asked to decode the next photo ahead.
 * Pause, Back and Forward stop the show timer; Play steps forward and arms it again. photo_,
 * message_ and shownPath_ hold what the window paints, and changed() tells it to repaint.
 */
#include "SlideShow.h"
#include "Music.h"
#include "ViewerLayout.h"

#include <QFile>

#include "FileIo.h"

namespace {
// Paths travel as QString, but file checks and orv::photoPath take native byte strings; these
// helpers convert each way with Qt's file name encoding.
bool isFile(const QString& path)
{
    return orv::isRegularFile(QFile::encodeName(path).toStdString());
}
QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}
} // namespace

SlideShow::SlideShow(const orv::AlbumPaths& album, const QStringList& photos, const QSize& photoBox,
                     IMusic& music, QObject* parent)
    : QObject(parent), album_(album), photos_(photos), music_(music), decoder_(photoBox), delay_(album.delay),
      message_(loadingText())
{
    timerStart_.setSingleShot(true);
    timerStart_.setInterval(kStartInterval);
    connect(&timerStart_, &QTimer::timeout, this, &SlideShow::TimerStartTimer);
    timerPlay_.setTimerType(Qt::PreciseTimer);
    // With a delay_ of 0 or less the interval stays unset and enableShowTimer never starts the
    // timer, so the show moves only on commands.
    if (delay_ > 0)
        timerPlay_.setInterval(delay_);
    connect(&timerPlay_, &QTimer::timeout, this, &SlideShow::TimerPlayTimer);
    timerStart_.start();
}

void SlideShow::start()
{
    enableShowTimer();
    prefetchNext();
}

void SlideShow::enableShowTimer()
{
    // An interval of 0 (or less) never ticks.
    if (delay_ > 0 && !timerPlay_.isActive())
        timerPlay_.start();
}

QString SlideShow::timedPath(int index) const
{
    // Differs from commandPath only in the flag passed to orv::photoPath: timer ticks use this
    // one, the commands the other.
    return fromNative(orv::photoPath(album_, QFile::encodeName(photos_.at(index)).toStdString(), true));
}

QString SlideShow::commandPath(int index) const
{
    return fromNative(orv::photoPath(album_, QFile::encodeName(photos_.at(index)).toStdString(), false));
}

void SlideShow::prefetchNext()
{
    if (photos_.isEmpty())
        return;
    // position_ already points past the photo just shown, so this is what the next tick shows.
    // With three photos and position_ 2, the photo at index 2 is decoded ahead.
    const QString next = timedPath(position_);
    // After Back, Forward or Play the next tick shows the photo already on
    // the screen: nothing to decode ahead.
    if (next != shownPath_ && isFile(next))
        decoder_.prefetch(next);
}

void SlideShow::setMessage(const QString& text, bool visible)
{
    message_ = text;
    messageVisible_ = visible;
}

void SlideShow::TimerStartTimer()
{
    timerStart_.stop();
    message_ = pleaseWaitText();
    music_.start(fromNative(album_.musicFile));
    emit changed();
}

void SlideShow::TimerPlayTimer()
{
    if (photos_.isEmpty()) {
        setMessage(incorrectText(), true);
        timerPlay_.stop();
        emit changed();
        return;
    }
    messageVisible_ = false;
    const QString path = timedPath(position_);
    // The step comes before the show, so prefetchNext sees the following index. With 4 photos,
    // position_ 3 wraps to 0.
    position_ = position_ == photos_.size() - 1 ? 0 : position_ + 1;
    ShowPhoto(path);
    prefetchNext();
}

void SlideShow::ShowPhoto(const QString& path)
{
    // A missing file ends the timed show: the picture is cleared, the error text is shown and the
    // show timer stops until Play arms it again.
    if (!isFile(path)) {
        photo_ = QImage();
        shownPath_.clear();
        setMessage(incorrectText(), true);
        timerPlay_.stop();
        emit changed();
        return;
    }
    messageVisible_ = false;
    // Showing the same file again only hides the message and repaints; nothing is decoded.
    if (path == shownPath_ && !photo_.isNull()) {
        emit changed();
        return;
    }
    // take() hands back the result decoded ahead when its path matches; otherwise it decodes now,
    // on this thread.
    DecodedPhoto decoded = decoder_.take(path);
    if (decoded.image.isNull()) {
        // The previous photo stays; the show goes on at the next tick.
        emit changed();
        emit photoError(decoded.error);
        return;
    }
    photo_ = decoded.image;
    shownPath_ = path;
    emit changed();
}

QRect SlideShow::photoRect() const
{
    return ViewerLayout::fitPhoto(photo_.size(), decoder_.box());
}

void SlideShow::Pause()
{
    music_.pause();
    timerPlay_.stop();
}

void SlideShow::Play()
{
    // Play first moves one photo forward at once, then lets the timer carry on from there.
    Forward();
    enableShowTimer();
    music_.resume();
}

void SlideShow::Back()
{
    timerPlay_.stop();
    if (photos_.isEmpty())
        return;
    // Wraps from index 0 to the last photo. position_ is left on the photo shown, not past it.
    position_ = position_ == 0 ? photos_.size() - 1 : position_ - 1;
    ShowPhoto(commandPath(position_));
}

void SlideShow::Forward()
{
    timerPlay_.stop();
    if (photos_.isEmpty())
        return;
    position_ = position_ == photos_.size() - 1 ? 0 : position_ + 1;
    ShowPhoto(commandPath(position_));
    prefetchNext();
}
