#pragma once
// The maker's persistent user settings: plain strings by group and name,
// the main window's placement and the recent project files.

#include <QObject>
#include <QString>
#include <QStringList>

class QSettings;
class QWidget;

class TReg : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecentFiles = 8;

    explicit TReg(QObject* parent = nullptr);

    // Logical location of the settings; the application title is read afresh.
    QString KeyPath() const;
    // Where the settings live on disk.
    QString storeFile() const;

    QString ReadSetting(const QString& subKey, const QString& name, const QString& def) const;
    void WriteSetting(const QString& subKey, const QString& name, const QString& value);

    void LoadWindowPlacement(QWidget* window) const;
    void SaveWindowPlacement(QWidget* window);

    void AddRecentFile(const QString& path);
    QString ReadRecentFiles() const;
    // The stored text as entries, newest first (readers show at most eight).
    static QStringList SplitRecentFiles(const QString& text);

signals:
    // A write that did not reach the store (no rights, disk full).
    void writeFailed(const QString& message);

private:
    QString title() const;
    void finishWrite(QSettings& s);
};
