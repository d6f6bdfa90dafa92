/*
 * Keeps the user settings in an INI file in user scope, under the organisation and the application
 * title, which is read afresh on each call. Every read and write opens its own QSettings, so
 * nothing is held between calls. Each write is synced at once, and a failed sync is reported
 * through writeFailed. Window placement is stored per window under its objectName. Recent files
 * are kept as one comma-separated string, newest first.
 */
#include "platform/MakerSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {
const char* kOrganization = "Quillmont";

// A value someone edited into a list by hand still reads as its text.
QString asText(const QVariant& v)
{
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
} // namespace

MakerSettings::MakerSettings(QObject* parent) : QObject(parent)
{ }

QString MakerSettings::title() const
{
    const QString t = QCoreApplication::applicationName();
    // An empty title falls back to a fixed name so the store still has a file name.
    return t.isEmpty() ? QStringLiteral("Orvella") : t;
}

QString MakerSettings::keyPath() const
{
    // Only text in registry-path style ending in a backslash; the store itself is reached through
    // storeFile's INI file.
    return QStringLiteral("\\Software\\%1\\%2\\").arg(QLatin1String(kOrganization), title());
}

QString MakerSettings::storeFile() const
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization, title()).fileName();
}

void MakerSettings::finishWrite(QSettings& s)
{
    // Syncing here writes at once, so status() reports this write rather than leaving it to the
    // destructor.
    s.sync();
    if (s.status() != QSettings::NoError)
        emit writeFailed(tr("The settings could not be written to \"%1\".").arg(s.fileName()));
}

QString MakerSettings::readSetting(const QString& subKey, const QString& name, const QString& def) const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    const QString key = subKey + QLatin1Char('/') + name;
    // contains is checked first, so a stored empty value comes back empty instead of being
    // replaced by def.
    return s.contains(key) ? asText(s.value(key)) : def;
}

void MakerSettings::writeSetting(const QString& subKey, const QString& name, const QString& value)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    s.setValue(subKey + QLatin1Char('/') + name, value);
    finishWrite(s);
}

void MakerSettings::loadWindowPlacement(QWidget* window) const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    s.beginGroup(window->objectName());
    bool ok = false;
    // A stored nonzero number maximises the window and skips everything else, so no stored size is
    // applied. A non-numeric MaxState counts as not maximised.
    if (s.contains(QStringLiteral("MaxState")) && s.value(QStringLiteral("MaxState")).toInt(&ok) != 0 && ok) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }

    QRect r = window->geometry();
    bool explicitPlacement = false;
    // Each value is applied only when it is present and numeric, and any one applied marks the
    // placement as explicit. For example, with only Left=100 stored, the window's left edge moves
    // to 100 and its top and size stay as they were.
    auto apply = [&](const char* name, auto setter) {
        bool valid = false;
        const int v = s.value(QLatin1String(name)).toInt(&valid);
        if (s.contains(QLatin1String(name)) && valid) {
            setter(v);
            explicitPlacement = true;
        }
    };
    apply("Left", [&](int v) { r.moveLeft(v); });
    apply("Top", [&](int v) { r.moveTop(v); });
    apply("Width", [&](int v) { r.setWidth(v); });
    apply("Height", [&](int v) { r.setHeight(v); });

    if (explicitPlacement) {
        window->move(r.topLeft());
        window->resize(r.size()); // the minimum size limits stored values
        return;
    }
    // With nothing stored, the window is centred on its own screen, or on the primary screen when
    // it has none yet.
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

void MakerSettings::saveWindowPlacement(QWidget* window)
{
    // A minimised window writes nothing, so the placement stored last stays in place.
    if (window->isMinimized())
        return;
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    s.beginGroup(window->objectName());
    if (window->isMaximized()) {
        // Maximised stores only the flag and leaves any earlier Left, Top, Width and Height as
        // they were.
        s.setValue(QStringLiteral("MaxState"), 1);
    } else {
        s.setValue(QStringLiteral("MaxState"), 0);
        s.setValue(QStringLiteral("Left"), window->x());
        s.setValue(QStringLiteral("Top"), window->y());
        s.setValue(QStringLiteral("Width"), window->width());
        s.setValue(QStringLiteral("Height"), window->height());
    }
    s.endGroup();
    finishWrite(s);
}

QStringList MakerSettings::splitRecentFiles(const QString& text)
{
    QString t = text;
    // Commas and line breaks both separate entries. For example, "a,b," becomes a, b and an empty
    // last entry, which is dropped; empty entries in the middle stay.
    t.replace(QLatin1Char(','), QLatin1Char('\n'));
    QStringList entries = t.split(QLatin1Char('\n'));
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast(); // a break at the very end adds no entry
    return entries;
}

void MakerSettings::addRecentFile(const QString& path)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    const QString key = QStringLiteral("MRU/RecentFiles");
    // A first entry is stored bare, without a trailing comma; later writes end every entry with a
    // comma.
    if (!s.contains(key)) {
        s.setValue(key, path);
        finishWrite(s);
        return;
    }
    QStringList entries = splitRecentFiles(asText(s.value(key)));
    int found = -1;
    for (int i = 0; i < entries.size(); ++i) {
        // Matching ignores case, so the same path in different case moves to the front instead of
        // being listed twice.
        if (entries[i].compare(path, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found >= 0)
        entries.removeAt(found);
    else if (entries.size() >= kMaxRecentFiles)
        entries.removeAt(kMaxRecentFiles - 1);
    entries.prepend(path);

    QString text;
    for (const QString& e : entries)
        text += e + QLatin1Char(',');
    s.setValue(key, text);
    finishWrite(s);
}

QString MakerSettings::readRecentFiles() const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganization, title());
    return asText(s.value(QStringLiteral("MRU/RecentFiles")));
}

QString MakerSettings::lastFile() const
{
    return readSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString());
}

void MakerSettings::setLastFile(const QString& path)
{
    writeSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), path);
}

bool MakerSettings::largePhotoIcons() const
{
    // Any stored text starting with "large" in any case counts as large; missing or other text
    // means small.
    return readSetting(QStringLiteral("Settings"), QStringLiteral("PhotoIcons"), QString())
        .startsWith(QLatin1String("large"), Qt::CaseInsensitive);
}

void MakerSettings::setLargePhotoIcons(bool large)
{
    writeSetting(QStringLiteral("Settings"), QStringLiteral("PhotoIcons"),
                 large ? QStringLiteral("Large") : QStringLiteral("Small"));
}
