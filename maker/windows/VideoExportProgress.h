#pragma once
// The video export's progress window: how far, the time left and Cancel;
// at the end "Success!" with the file's path and a button that opens it,
// or what went wrong. It is the export's listener: it answers "cancel
// requested?" and keeps itself drawn while the export runs on the thread
// that owns it (or takes the progress from another thread).

#include "commands/VideoExportView.h"

#include <QDialog>
#include <QElapsedTimer>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class VideoExportProgress : public QDialog, public IVideoExportView {
    Q_OBJECT
public:
    using OpenFile = std::function<void(const QString& path)>;

    explicit VideoExportProgress(OpenFile openFile, QWidget* parent = nullptr);

    // Shows the window for a new export to outputPath.
    void begin(const QString& outputPath) override;
    // The end: success with the path, the failures, or (cancelled) the
    // window goes away.
    void end(const VideoExportResult& result) override;

    void progress(double done, double secondsLeft) override;
    bool cancelRequested() override;

    // "About 2 minutes left" and the like; empty while unknown.
    static QString timeLeftText(double seconds);

    QLabel* what;
    QProgressBar* bar;
    QLabel* timeLeft;
    QLabel* details; // the notes or failures at the end
    QPushButton* open;
    QPushButton* cancelOrClose;

protected:
    void reject() override;

private:
    void showProgress(double done, double secondsLeft);

    OpenFile openFile_;
    QString path_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};
    QElapsedTimer pumped_;
};
