/*
 * The export's progress window and view: begin resets and shows it, progress and cancelRequested
 * are called while the export runs, and end turns it into a result or hides it. Progress from
 * another thread is queued to the window's thread; on the window's own thread cancelRequested
 * pumps events at most every 15 ms so it repaints and Cancel can be pressed. While running, Cancel
 * only sets a flag the export polls; after end the same button closes the window.
 */
#include "windows/VideoExportProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

VideoExportProgress::VideoExportProgress(OpenFile openFile, QWidget* parent)
    : QDialog(parent), openFile_(std::move(openFile))
{
    setWindowTitle(QStringLiteral("Export Video"));
    // The main window waits: nothing changes the project under the export.
    setWindowModality(Qt::WindowModal);

    what = new QLabel(this);
    what->setTextInteractionFlags(Qt::TextSelectableByMouse);
    what->setWordWrap(true);
    bar = new QProgressBar(this);
    // done, from 0 to 1, maps to thousandths: 0.25 shows as 250.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    timeLeft = new QLabel(this);
    details = new QLabel(this);
    details->setWordWrap(true);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    open = new QPushButton(QStringLiteral("Open Video"), this);
    cancelOrClose = new QPushButton(QStringLiteral("Cancel"), this);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(open);
    buttonRow->addWidget(cancelOrClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(what);
    layout->addWidget(bar);
    layout->addWidget(timeLeft);
    layout->addWidget(details);
    layout->addLayout(buttonRow);
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);

    connect(cancelOrClose, &QPushButton::clicked, this, &VideoExportProgress::reject);
    // Hides rather than closes through reject.
    connect(open, &QPushButton::clicked, this, [this] {
        if (openFile_)
            openFile_(path_);
        hide();
    });
}

QString VideoExportProgress::timeLeftText(double seconds)
{
    // A negative estimate means unknown and shows nothing.
    if (seconds < 0)
        return {};
    if (seconds < 5)
        return QStringLiteral("A few seconds left");
    // Rounded up to fives: 37 s gives ceil(7.4) = 8, "About 40 seconds"; from 90 s the nearest
    // minute, 150 s giving lround(2.5) = 3 minutes.
    if (seconds < 90)
        return QStringLiteral("About %1 seconds left").arg(int(std::ceil(seconds / 5)) * 5);
    const int minutes = int(std::lround(seconds / 60));
    return QStringLiteral("About %1 minutes left").arg(minutes);
}

void VideoExportProgress::begin(const QString& outputPath)
{
    path_ = outputPath;
    running_ = true;
    // Cleared so an earlier Cancel does not stop the new export.
    cancel_ = false;
    setWindowTitle(QStringLiteral("Export Video"));
    what->setText(QStringLiteral("Writing %1").arg(QDir::toNativeSeparators(outputPath)));
    bar->setValue(0);
    bar->show();
    timeLeft->setText(QString());
    timeLeft->show();
    details->hide();
    open->hide();
    cancelOrClose->setText(QStringLiteral("Cancel"));
    cancelOrClose->setEnabled(true);
    QDialog::show();
    // Starts the 15 ms clock that cancelRequested pumps by.
    pumped_.start();
}

void VideoExportProgress::showProgress(double done, double secondsLeft)
{
    bar->setValue(int(done * 1000));
    timeLeft->setText(timeLeftText(secondsLeft));
}

void VideoExportProgress::progress(double done, double secondsLeft)
{
    // Widgets are touched only on their own thread; the values are captured by copy for the queued
    // call.
    if (QThread::currentThread() == thread())
        showProgress(done, secondsLeft);
    else
        QMetaObject::invokeMethod(
            this, [this, done, secondsLeft] { showProgress(done, secondsLeft); }, Qt::QueuedConnection);
}

bool VideoExportProgress::cancelRequested()
{
    // Asked every few milliseconds by an export on the window's own thread:
    // that is when the window gets drawn and its Cancel pressed.
    if (QThread::currentThread() == thread() && pumped_.elapsed() >= 15) {
        pumped_.restart();
        QCoreApplication::processEvents();
    }
    return cancel_;
}

void VideoExportProgress::reject()
{
    if (running_) {
        // Covers the Cancel button and Escape or the close box: while running the window stays and
        // the export sees the flag.
        cancel_ = true;
        cancelOrClose->setEnabled(false);
        timeLeft->setText(QStringLiteral("Cancelling..."));
        return;
    }
    hide();
}

void VideoExportProgress::end(const VideoExportResult& result)
{
    running_ = false;
    cancelOrClose->setEnabled(true);
    cancelOrClose->setText(QStringLiteral("Close"));
    bar->hide();
    timeLeft->hide();
    switch (result.outcome) {
    // A cancelled export only hides the window; nothing below runs.
    case VideoExportResult::Outcome::Cancelled: hide(); return;
    case VideoExportResult::Outcome::Written:
        setWindowTitle(QStringLiteral("Success!"));
        what->setText(QStringLiteral("The video is ready:\n%1").arg(QDir::toNativeSeparators(result.outputPath)));
        path_ = result.outputPath;
        open->show();
        open->setDefault(true);
        details->setText(result.notes.join(QLatin1Char('\n')));
        break;
    case VideoExportResult::Outcome::Failed:
        setWindowTitle(QStringLiteral("Export Video"));
        what->setText(QStringLiteral("The video was not written."));
        details->setText(result.failures.join(QLatin1Char('\n')));
        break;
    }
    // The details line shows only when there are notes or failures.
    details->setVisible(!details->text().isEmpty());
    QDialog::show();
}
