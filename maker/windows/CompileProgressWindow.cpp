/*
 * Shows a build's progress in a fixed-size, non-modal, always-on-top dialog driven through the
 * ICompileProgress calls. beginCompile clears the panels and shows the window. showProject and
 * showCopy fill the path panels with shortened paths, showProgress updates the bar and byte count,
 * and endCompile hides the window. Each of these ends in pump, which handles pending events while
 * the build holds the thread. That is how a click on Cancel, or Escape, reaches cancel, which sets
 * the flag the build reads through cancelRequested. The two timers limit how often showProgress
 * redraws and pumps.
 */
#include "windows/CompileProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A sunken 300x19 text panel at (x, y); callers fit their text to its width less 5 pixels.
QLabel* panel(QWidget* parent, int x, int y)
{
    auto* p = new QLabel(parent);
    p->setGeometry(x, y, 300, 19);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return p;
}

void label(QWidget* parent, const char* text, int y)
{
    // Wide enough for the captions in today's desktop fonts.
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    // Captions sit at x 10 and are 64 wide, so they end before the panels, which start at x 76.
    l->setGeometry(10, y, 64, 19);
}

// A small drawn copy animation: a page moving from one folder to another.
QPixmap copyFrame(int frame)
{
    QPixmap pm(272, 60);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto folder = [&](qreal x) {
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(x, 22, 44, 30), 3, 3);
        p.drawRect(QRectF(x, 18, 18, 6));
    };
    folder(20);
    folder(208);
    // The motion repeats every 32 frames: t runs from 0 at frame 0 to 1 at frame 31, so
    // copyFrame(31) draws the page at rest beside the right folder.
    const qreal t = (frame % 32) / 31.0;
    // x moves evenly from 48 to 208, the right folder's left edge; y is 30 at both ends and 30 -
    // 22*4*0.5*0.5 = 8 at t = 0.5, so the page arcs 22 pixels upward midway.
    const qreal x = 48 + t * 160, y = 30 - 22 * 4 * t * (1 - t);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x, y, 16, 20));
    p.drawLine(QPointF(x + 3, y + 6), QPointF(x + 13, y + 6));
    p.drawLine(QPointF(x + 3, y + 10), QPointF(x + 13, y + 10));
    return pm;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the default title-bar
// buttons.
CompileProgressWindow::CompileProgressWindow(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("compileProgressWindow"));
    setWindowTitle(QStringLiteral("Compiling"));
    setModal(false);
    setFixedSize(400, 229);

    animation_ = new QLabel(this);
    animation_->setGeometry(64, 0, 272, 60);
    // Frame 31 is the resting picture, which endCompile also restores.
    animation_->setPixmap(copyFrame(31));
    label(this, "Project:", 64);
    projectPanel = panel(this, 76, 64);
    label(this, "Copying:", 88);
    sourcePanel = panel(this, 76, 88);
    label(this, "To:", 112);
    targetPanel = panel(this, 76, 112);
    label(this, "Progress:", 136);
    sizePanel = panel(this, 76, 136);
    progressBar = new QProgressBar(this);
    progressBar->setGeometry(76, 160, 300, 17);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setGeometry(162, 192, 75, 25);
    connect(cancelButton, &QPushButton::clicked, this, &CompileProgressWindow::cancel);
}

// Example: "/home/a/b/c/song.wav" too wide splits into root "" and folders home, a, b, c. The loop
// tries "/.../a/b/c/song.wav", then "/.../b/c/song.wav", "/.../c/song.wav" and "/.../song.wav",
// returning the first that fits. After that it tries ".../song.wav", and then that text elided
// from the left.
QString CompileProgressWindow::shortenPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    QStringList folders = path.left(slash).split(QLatin1Char('/'));
    // folders[0] is the root ("" for "/..."); it stays while anything can.
    const QString root = folders.isEmpty() ? QString() : folders.takeFirst();
    while (!folders.isEmpty()) {
        folders.removeFirst();
        const QString text = root + QStringLiteral("/.../")
                             + (folders.isEmpty() ? QString() : folders.join(QLatin1Char('/')) + QLatin1Char('/'))
                             + name;
        if (metrics.horizontalAdvance(text) <= width)
            return text;
    }
    const QString bare = QStringLiteral(".../") + name;
    return metrics.horizontalAdvance(bare) <= width ? bare : metrics.elidedText(bare, Qt::ElideLeft, width);
}

void CompileProgressWindow::pump()
{
    // Records when events were last handled, for showProgress's 4 ms limit.
    pumped_.start();
    QCoreApplication::processEvents();
}

void CompileProgressWindow::beginCompile()
{
    // Cleared so that a cancel from the previous compile does not stop this one.
    cancelRequested_ = false;
    projectPanel->clear();
    sourcePanel->clear();
    targetPanel->clear();
    sizePanel->clear();
    progressBar->setValue(0);
    setWindowTitle(QStringLiteral("Compiler"));
    animationFrame_ = 0;
    // Invalidated so that the first showProgress of this compile redraws at once.
    shown_.invalidate();
    if (mainWindow_)
        move(mainWindow_->geometry().center() - rect().center());
    show();
    raise();
    // Draws now rather than waiting for the build to pump events.
    repaint();
}

void CompileProgressWindow::showProject(const QString& projectFile)
{
    // lastIndexOf gives -1 when there is no slash, and mid(0) then keeps the whole path.
    setWindowTitle(QStringLiteral("Compiling ") + projectFile.mid(projectFile.lastIndexOf(QLatin1Char('/')) + 1));
    projectPanel->setText(shortenPath(projectFile, projectPanel->fontMetrics(), projectPanel->width() - 5));
    pump();
}

void CompileProgressWindow::showCopy(const QString& source, const QString& target)
{
    sourcePanel->setText(shortenPath(source, sourcePanel->fontMetrics(), sourcePanel->width() - 5));
    targetPanel->setText(shortenPath(target, targetPanel->fontMetrics(), targetPanel->width() - 5));
    // The animation moves one frame per copied file, not with time.
    animation_->setPixmap(copyFrame(++animationFrame_));
    shown_.invalidate(); // each file's first progress is shown
    pump();
}

void CompileProgressWindow::showProgress(qint64 total, qint64 done)
{
    // Chunks come thousands of times a second. Events are handled every
    // few milliseconds, so Cancel is heard at once; the texts are redrawn
    // a few dozen times a second, which is all an eye can follow.
    if (shown_.isValid() && shown_.elapsed() < 40 && done < total) {
        // While redraws are skipped, events are still handled at most once every 4 ms.
        if (!pumped_.isValid() || pumped_.elapsed() >= 4)
            pump();
        return;
    }
    // Reached on a file's first chunk, once 40 ms have passed, or when done reaches total, so the
    // finished count is always shown.
    shown_.start();
    // The bar counts in kilobytes so albums past 2 GiB still fit its range.
    progressBar->setMaximum(int(qMax<qint64>(total, 0) / 1024));
    // Example: a total of 3,000,000,000 gives a maximum of 2,929,687, well inside int. A negative
    // total counts as 0, and done is capped at total. A total under 1024 gives a 0..0 range, which
    // QProgressBar draws as a busy indicator.
    progressBar->setValue(int(qMin(done, qMax<qint64>(total, 0)) / 1024));
    sizePanel->setText(QStringLiteral("%1 of %2 bytes completed").arg(done).arg(total));
    pump();
}

void CompileProgressWindow::endCompile()
{
    animation_->setPixmap(copyFrame(31));
    hide();
}

void CompileProgressWindow::cancel()
{
    cancelRequested_ = true;
    hide();
}

void CompileProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape; here Escape cancels the build just as the button
    // does.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CompileProgressWindow::closeEvent(QCloseEvent* event)
{
    // No title-bar button closes it: only Cancel.
    event->ignore();
}
