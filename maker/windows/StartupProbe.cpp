/*
 * An application-wide event filter that notes when the main window and a StartupDialog have each
 * painted; once both have, it prints "painted" a single time, then closes the dialog as Blank and
 * afterwards the main window. It never swallows an event.
 */
#include "windows/StartupProbe.h"

#include "windows/StartupDialog.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

StartupProbe::StartupProbe(QWidget* mainWindow) : mainWindow_(mainWindow)
{
    qApp->installEventFilter(this);
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event)
{
    // done_ keeps later paints from setting it off twice.
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || done_)
        return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    if (top == mainWindow_)
        mainPainted_ = true;
    else if (qobject_cast<StartupDialog*>(top))
        startupDialog_ = top;
    if (mainPainted_ && startupDialog_) {
        done_ = true;
        std::printf("painted\n");
        std::fflush(stdout);
        // Deferred, so nothing closes inside the paint being filtered.
        QTimer::singleShot(0, this, [this] {
            if (auto* d = qobject_cast<StartupDialog*>(startupDialog_)) {
                d->choice = StartChoice::Blank;
                d->done(QDialog::Rejected);
            }
            QTimer::singleShot(0, mainWindow_, &QWidget::close);
        });
    }
    return false;
}
