#pragma once
// The compile progress window: what is being copied, how many bytes are
// done, and Cancel. Not modal, always on top.

#include <QDialog>
#include <QElapsedTimer>

#include "CompileServices.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TFileManager;

class TfrmCompiler : public QDialog, public ICompileProgress {
    Q_OBJECT
public:
    TfrmCompiler(TFileManager& fileManager, QWidget* mainWindow);

    void BeginCompile() override;
    void ShowProject(const QString& projectFile) override;
    void ShowCopy(const QString& source, const QString& target) override;
    void ShowProgress(qint64 total, qint64 done) override;
    void EndCompile() override;

    void Button1Click();

    // The path shortened to width pixels: the file name stays, leading
    // folder names give way to "..." one after the other.
    static QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

    QLabel* PProject;
    QLabel* PSource;
    QLabel* PDest;
    QLabel* PSize;
    QProgressBar* PBar;
    QPushButton* Button1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void pump();
    TFileManager& fm_;
    QWidget* mainWindow_;
    QLabel* animation_;
    int animationFrame_ = 0;
    QElapsedTimer shown_;
    QElapsedTimer pumped_;
};
