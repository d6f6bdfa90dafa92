/*
 * Starts the viewer. It checks for preview mode, builds the Qt application and the main window
 * with the audio-layer music, and shows a load failure in a message box, returning 1. Otherwise it
 * starts audio and the show, then goes full screen.
 */
#include <QApplication>
#include <QMessageBox>

#include "Main.h"
#include "Music.h"
#include "PackageFormat.h"
#include "ScreenSaverInhibitor.h"

int main(int argc, char* argv[])
{
    // Read before Qt takes its own options out of the arguments.
    const bool preview = orv::isPreviewMode(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella Viewer"));

    AudioLayerMusic music;
    TfrmMain window(QCoreApplication::applicationDirPath() + QLatin1Char('/'), preview, music);
    if (!window.loaded()) {
        QMessageBox::critical(nullptr, QStringLiteral("Orvella Viewer"), window.loadError());
        return 1;
    }
    window.initAudio();
    window.startShow();
    // This local lives until main returns, which is after the event loop ends.
    ScreenSaverInhibitor inhibitor(QStringLiteral("Playing a photo album"));
    window.showFullScreen();
    return app.exec();
}
