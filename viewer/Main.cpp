/*
 * Builds the viewer's full-screen window and routes everything the show does onto the screen. The
 * constructor reads the album settings and background, builds the message panel, corner labels and
 * tool bar, then creates the slide show from the album's photo list. Each `changed` signal from
 * the show updates the panel and repaints only the photo box. Painting draws black, then the tiled
 * or stretched background, then the current photo. The header's order is constructor, then
 * `initAudio`, then `startShow`; closing releases the music once, and the destructor does so only
 * if closing never ran.
 */
#include "Main.h"

#include "Music.h"
#include "PhotoListFile.h"
#include "SlideShow.h"
#include "ToolBarArt.h"
#include "ViewerLayout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "FileIo.h"

namespace {
const char* kWebAddress = "www.quillmont.example";

// Turns a path held in the local 8-bit file name encoding back into a QString, the reverse of the
// `QFile::encodeName` used for the album folder.
QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}
} // namespace

TfrmMain::TfrmMain(const QString& albumFolder, bool previewMode, IMusic& music, const QSize& screen,
                   QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), music_(music)
{
    setWindowTitle(QStringLiteral("Orvella Viewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // `LoadAlbum` replaces the whole of `album_` with `loadAlbumConfig(albumFolder, previewMode)`,
    // so these two fields must be set first.
    album_.previewMode = previewMode;
    album_.albumFolder = QFile::encodeName(albumFolder).toStdString();

    screen_ = screen;
    // `LoadAlbum` sizes the background from `screen_`, so the fallback must be chosen before that
    // call.
    if (screen_.isEmpty())
        screen_ = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().size()
                                                   : QSize(800, 600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);

    // The panel starts with the show's loading text and is raised above the background; `sync`
    // later sets its text and visibility from the show.
    PBg_ = new QLabel(SlideShow::loadingText(), this);
    PBg_->setAlignment(Qt::AlignCenter);
    PBg_->setAutoFillBackground(true);
    QPalette panel = PBg_->palette();
    panel.setColor(QPalette::Window, Qt::black);
    panel.setColor(QPalette::WindowText, Qt::white);
    PBg_->setPalette(panel);
    QFont serif(QStringLiteral("Garamond"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(29);
    PBg_->setFont(serif);

    // The photo box is fixed here, before the show exists, because its size is what the show fits
    // photos into.
    photoBox_ = ViewerLayout::photoBox(screen_);
    setGeometry(QRect(QPoint(0, 0), screen_));

    LoadAlbum();

    LabQuillmont_ = new QLabel(QString::fromLatin1(kWebAddress), this);
    LabQuillmont_->setToolTip(QStringLiteral("Made with Orvella by Quillmont"));
    LabQuillmont_->setGeometry(screen_.width() - 112, screen_.height() - 16, 112, 17);
    EscLabel_ = new QLabel(QStringLiteral("Press Escape to Exit"), this);
    EscLabel_->setGeometry(0, screen_.height() - 16, 129, 17);
    PBg_->setGeometry(ViewerLayout::messagePanel(screen_));
    PBg_->raise();
    buildToolBar();

    // The photo list is built in a lambda that is called at once, giving the show each album path
    // as a QString.
    show_ = new SlideShow(album_, [this] {
        QStringList list;
        for (const std::string& e : orv::loadAlbumPhotoList(album_))
            list << fromNative(e);
        return list;
    }(), photoBox_.size(), music_, this);
    connect(show_, &SlideShow::changed, this, &TfrmMain::sync);
    connect(show_, &SlideShow::photoError, this, &TfrmMain::showPhotoError);
}

TfrmMain::~TfrmMain()
{
    if (!released_)
        music_.release();
}

void TfrmMain::LoadAlbum()
{
    album_ = orv::loadAlbumConfig(album_.albumFolder, album_.previewMode);
    const QString bg = fromNative(album_.backgroundFile);
    // A missing background file is not an error: `loadError_` stays empty and nothing but black is
    // painted behind the photo.
    if (!orv::isRegularFile(album_.backgroundFile))
        return;
    QImageReader reader(bg);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // A tiled image larger than the screen is cut from its top left corner. For a 2000x1000
        // tile on a 1920x1080 screen, `boundedTo` gives 1920x1000, so only that rectangle is
        // decoded.
        if (album_.tiledBackground) {
            // Tiles keep their own size; only what the screen shows is decoded.
            if (size.width() > screen_.width() || size.height() > screen_.height())
                reader.setClipRect(QRect(QPoint(0, 0), size.boundedTo(screen_)));
        } else {
            // A stretched background is decoded straight at screen size, ignoring its aspect
            // ratio, which saves decoding a large file in full.
            reader.setScaledSize(screen_);
        }
    }
    background_ = reader.read();
    if (background_.isNull()) {
        // Setting this makes `loaded()` return false; the caller decides what to do with the
        // message.
        loadError_ = QStringLiteral("The background picture \"%1\" cannot be shown: %2").arg(bg, reader.errorString());
        return;
    }
    // The stretched pixmap is made once here so that each paint only copies it. The `scaled` call
    // also covers a reader that could not report a size and so read the image at full size.
    if (!album_.tiledBackground)
        stretched_ = QPixmap::fromImage(background_.scaled(screen_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TfrmMain::buildToolBar()
{
    toolBar_ = new QWidget(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    auto* row = new QHBoxLayout(toolBar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    struct Command {
        QAction** action;
        const char* caption;
        const char* hint;
        ToolBarArt::Picture picture;
        QList<QKeySequence> keys;
    };
    // Each entry gives an action, its icon and its keys. The action pointer is written into the
    // matching public member, which the connects below rely on.
    const Command commands[] = {
        {&ActionPause, "Pause", "Pause", ToolBarArt::Pause, {}},
        {&ActionPlay, "Play", "Play/Restart", ToolBarArt::Play, {}},
        {&ActionBack, "Back", "Previous", ToolBarArt::Back, {Qt::Key_Left, Qt::Key_Up}},
        {&ActionForward, "Forward", "Next", ToolBarArt::Forward, {Qt::Key_Right, Qt::Key_Down}},
        {&ActionExit, "Exit", "Stop and Exit", ToolBarArt::Exit, {Qt::Key_Escape}},
    };
    for (const Command& c : commands) {
        auto* action = new QAction(QIcon(ToolBarArt::pixmap(c.picture)), QString::fromLatin1(c.caption), this);
        action->setToolTip(QString::fromLatin1(c.hint));
        action->setShortcuts(c.keys);
        // Each action is added to the window with a window-wide shortcut, so the arrow keys and
        // Escape work whatever has focus. The buttons never take focus.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        *c.action = action;
        auto* button = new QToolButton(toolBar_);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(ToolBarArt::kWidth, ToolBarArt::kHeight));
        button->setFixedSize(77, 34);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                             "QToolButton:hover { background: #202020; }"
                                             "QToolButton:pressed { background: #303030; }"));
        row->addWidget(button);
    }
    // The width matches five 77-pixel buttons, since the row has no margins or spacing.
    toolBar_->setFixedSize(5 * 77, 34);
    // The lambdas only use `show_` when an action fires. This is after the constructor has created
    // it.
    connect(ActionPause, &QAction::triggered, this, [this] { show_->Pause(); });
    connect(ActionPlay, &QAction::triggered, this, [this] { show_->Play(); });
    connect(ActionBack, &QAction::triggered, this, [this] { show_->Back(); });
    connect(ActionForward, &QAction::triggered, this, [this] { show_->Forward(); });
    // Exit goes through `close`, so `closeEvent` releases the music.
    connect(ActionExit, &QAction::triggered, this, &QWidget::close);
    toolBar_->move(ViewerLayout::toolBarPos(screen_, toolBar_->size()));
    toolBar_->raise();
}

void TfrmMain::initAudio()
{
    // If device 1 cannot be opened, a modal message is shown before falling back to device 0, so
    // the show then runs without sound.
    if (music_.init(1))
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("No Sound Device"), soundDeviceMessage(),
                    QMessageBox::Ok);
    box.exec();
    music_.init(0);
}

void TfrmMain::startShow()
{
    show_->start();
}

void TfrmMain::sync()
{
    PBg_->setText(show_->message());
    PBg_->setVisible(show_->messageVisible());
    // Only the photo box is repainted; the background outside it stays as it was.
    update(photoBox_);
}

void TfrmMain::showPhotoError(const QString& message)
{
    // One box that does not stop the show; a later error replaces its text.
    if (!errorBox_) {
        errorBox_ = new QMessageBox(QMessageBox::Critical, QStringLiteral("Orvella Viewer"), message,
                                    QMessageBox::Ok, this);
        errorBox_->setModal(false);
        errorBox_->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    errorBox_->setText(message);
    errorBox_->show();
    errorBox_->raise();
}

// The tile positions come from `ViewerLayout`; each copy is drawn at its natural size.
void TfrmMain::PaintTiled(QPainter& p)
{
    if (background_.isNull())
        return;
    for (const QPoint& origin : ViewerLayout::tileOrigins(background_.size(), screen_))
        p.drawImage(origin, background_);
}

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    // The window is marked as painting all its own pixels, so black is filled first wherever
    // neither the background nor the photo covers.
    p.fillRect(rect(), Qt::black);
    if (album_.tiledBackground)
        PaintTiled(p);
    else if (!stretched_.isNull())
        p.drawPixmap(0, 0, stretched_);
    // `photoRect` is relative to the photo box, so it is shifted by the box's top left corner.
    // `show_` is still null during any paint before the constructor finishes.
    if (show_ && !show_->photo().isNull())
        p.drawImage(show_->photoRect().translated(photoBox_.topLeft()).topLeft(), show_->photo());
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (toolBar_)
        toolBar_->move(ViewerLayout::toolBarPos(size(), toolBar_->size()));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // `released_` stops the destructor from releasing the music a second time after a close.
    if (!released_) {
        music_.release();
        released_ = true;
    }
    event->accept();
}
