#pragma once
// An album of every kind of photo (PhotoKinds), compiled by the maker's own
// commands on a black background, and a walk through it on an X display as
// a person does it: look at the photo, press Right for the next. Each kind
// has a size of its own, so the screen tells which one it shows.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include "AlbumScreen.h"
#include "PhotoKinds.h"
#include "ScreenBoxes.h"
#include "TestAlbum.h"

namespace KindsAlbum {

struct Album {
    QString folder; // with a trailing '/'; empty when it could not be made
    QString error;
    QVector<PhotoKinds::Kind> kinds;
    QList<int> shown; // the kinds in the album, in show order
    QStringList skipped;
    int delayMs = 10000;
};

// The kinds made in outFolder/kinds/ and compiled into outFolder/Kinds/.
inline Album compile(const QString& programFolder, const QString& outFolder)
{
    Album a;
    const QString out = QDir(outFolder).absolutePath() + '/';
    a.kinds = PhotoKinds::make(out + "kinds/");
    TestAlbum::AlbumProject project;
    project.name = "Kinds";
    project.delayMs = a.delayMs;
    for (int i = 0; i < a.kinds.size(); ++i) {
        if (!a.kinds[i].skip.isEmpty()) {
            a.skipped << a.kinds[i].name + ": " + a.kinds[i].skip;
            continue;
        }
        project.photos << out + "kinds/" + a.kinds[i].file;
        a.shown << i;
    }
    a.folder = TestAlbum::compileProject(programFolder, out, project, &a.error);
    return a;
}

// Where a photo of this size lands on a screen of this size: the fit rule in
// the photo box.
inline QRect placed(const QSize& screen, const QSize& photo)
{
    const QRect box = AlbumScreen::photoBox(screen);
    return AlbumScreen::fitPhoto(photo, box.size()).translated(box.topLeft());
}

// Looks at each photo in turn on display, pressing Right after each once
// it showed right (or after lookMs). Returns what was wrong, one line a
// photo; lastFault receives the screenshot of the first fault.
inline QStringList walk(const Album& a, const QString& display, qint64 firstWithinMs, qint64 lookMs, QImage* faultShot)
{
    QStringList faults;
    for (int n = 0; n < a.shown.size(); ++n) {
        const PhotoKinds::Kind& k = a.kinds[a.shown[n]];
        QElapsedTimer t;
        t.start();
        QString fault = "no screenshot";
        QImage shot;
        while (t.elapsed() < (n == 0 ? firstWithinMs : lookMs)) {
            shot = AlbumScreen::grab(display);
            if (!shot.isNull()) {
                fault = PhotoKinds::check(shot, placed(shot.size(), k.size), k, 24);
                if (fault.isEmpty())
                    break;
            }
            QTest::qWait(250);
        }
        if (!fault.isEmpty()) {
            faults << QString("photo %1: %2").arg(n).arg(fault);
            if (faultShot && faultShot->isNull())
                *faultShot = shot;
        }
        if (n + 1 < a.shown.size())
            ScreenBoxes::pressKey("Right", display);
    }
    return faults;
}

} // namespace KindsAlbum
