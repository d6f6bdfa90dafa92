#pragma once
// The maker's persistent user settings: plain strings by group and name,
// the main window's placement and the recent project files.

#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

class MakerSettings : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecentFiles = 8;

    explicit MakerSettings(QObject* parent = nullptr);

    // Logical location of the settings; the application title is read afresh.
    QString keyPath() const;
    // Where the settings live on disk.
    QString storeFile() const;

    QString readSetting(const QString& subKey, const QString& name, const QString& def) const;
    void writeSetting(const QString& subKey, const QString& name, const QString& value);

    void loadWindowPlacement(QWidget* window) const;
    void saveWindowPlacement(QWidget* window);

    // The project opened or saved last: the start-up choice offers it.
    QString lastFile() const;
    void setLastFile(const QString& path);

    // The photo list's icons: small, or large thumbnails.
    bool largePhotoIcons() const;
    void setLargePhotoIcons(bool large);

    void addRecentFile(const QString& path);
    QString readRecentFiles() const;
    // The stored text as entries, newest first (readers show at most eight).
    static QStringList splitRecentFiles(const QString& text);

signals:
    // A write that did not reach the store (no rights, disk full).
    void writeFailed(const QString& message);

private:
    QString title() const;
    void finishWrite(QSettings& s);
};
