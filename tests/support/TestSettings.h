#pragma once
// Points the settings store at a private temporary folder, never the
// user's own settings.

#include <QSettings>
#include <QTemporaryDir>

class PrivateSettings {
public:
    PrivateSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path()); }
    QString file() const { return dir_.filePath("Quillmont/Orvella.ini"); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};
