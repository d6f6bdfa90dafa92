/*
 * Asks the desktop's screen saver service on the session D-Bus to hold off while this object
 * lives, and releases it in the destructor. The cookie the service returns is the only state. Zero
 * means nothing was granted, so the destructor then sends nothing.
 */
#include "ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(kService, kPath, kService, bus);
    if (!saver.isValid())
        return;
    // No bus, no service or a bad reply all leave cookie_ at 0 and active() false; the show plays
    // on regardless.
    const QDBusReply<unsigned> reply = saver.call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(), reason);
    if (reply.isValid())
        cookie_ = reply.value();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    if (!cookie_)
        return;
    QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
    saver.call(QStringLiteral("UnInhibit"), cookie_);
}
