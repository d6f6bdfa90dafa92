#pragma once
// The show: position in the photo list, the start and show timers, the
// five commands, and which photo and message are on the screen. Runs
// without a window; the window paints what it says.

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "PackageFormat.h"
#include "PhotoDecoder.h"

class IMusic;

class SlideShow : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartInterval = 3000;

    SlideShow(const orv::AlbumPaths& album, const QStringList& photos, const QSize& photoBox, IMusic& music,
              QObject* parent = nullptr);

    // Last step of start-up: the show timer begins; its first tick comes
    // one delay later.
    void start();

    void TimerStartTimer();
    void TimerPlayTimer();
    void ShowPhoto(const QString& path);

    void Pause();
    void Play();
    void Back();
    void Forward();

    int Position() const { return position_; }
    bool showTimerActive() const { return timerPlay_.isActive(); }
    bool startTimerActive() const { return timerStart_.isActive(); }
    const QString& message() const { return message_; }
    bool messageVisible() const { return messageVisible_; }
    const QImage& photo() const { return photo_; }
    // The photo's rectangle inside the photo box.
    QRect photoRect() const;
    const QStringList& photoList() const { return photos_; }

    static QString loadingText() { return QStringLiteral("Loading... The Show starts in moments..."); }
    static QString pleaseWaitText() { return QStringLiteral("Loading Orvella... Please wait... "); }
    static QString incorrectText() { return QStringLiteral("Sorry, Orvella incorrect..."); }

signals:
    void changed();
    // A photo that exists but cannot be decoded; the show goes on.
    void photoError(const QString& message);

private:
    void setMessage(const QString& text, bool visible);
    void enableShowTimer();
    QString timedPath(int index) const;
    QString commandPath(int index) const;
    void prefetchNext();

    orv::AlbumPaths album_;
    QStringList photos_;
    IMusic& music_;
    PhotoDecoder decoder_;
    QTimer timerStart_, timerPlay_;
    int delay_;
    int position_ = 0;
    QString message_;
    bool messageVisible_ = true;
    QImage photo_;
    QString shownPath_; // the file photo_ was decoded from
};
