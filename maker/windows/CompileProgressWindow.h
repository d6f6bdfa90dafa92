#pragma once
// The compile progress window: what is being copied, how many bytes are
// done, and Cancel. Not modal, always on top.

#include <QDialog>
#include <QElapsedTimer>

#include "commands/CompileProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CompileProgressWindow : public QDialog, public ICompileProgress {
    Q_OBJECT
public:
    explicit CompileProgressWindow(QWidget* mainWindow);

    void beginCompile() override;
    void showProject(const QString& projectFile) override;
    void showCopy(const QString& source, const QString& target) override;
    void showProgress(qint64 total, qint64 done) override;
    void endCompile() override;
    bool cancelRequested() const override { return cancelRequested_; }

    // Cancel: the build stops at its next check.
    void cancel();

    // The path shortened to width pixels: the file name stays, leading
    // folder names give way to "..." one after the other.
    static QString shortenPath(const QString& path, const QFontMetrics& metrics, int width);

    QLabel* projectPanel;
    QLabel* sourcePanel;
    QLabel* targetPanel;
    QLabel* sizePanel;
    QProgressBar* progressBar;
    QPushButton* cancelButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void pump();
    QWidget* mainWindow_;
    QLabel* animation_;
    int animationFrame_ = 0;
    QElapsedTimer shown_;
    QElapsedTimer pumped_;
    bool cancelRequested_ = false;
};
