/*
 * Builds the main window from the shared project, the two command objects, the settings, the
 * folders and the prompts, and passes work between them. Actions from MainActions go into menus,
 * tool bars and the photo list's context menu, and their triggered signals go straight to
 * ProjectCommands or AlbumCommands. In the other direction, Project::changed, the size count and
 * the commands' selection signals update the status panels, the gauge, the preview pane and the
 * list's selection. buildLayout has to run before buildToolBar and connectActions, because they
 * use the tool bar and list it creates. Start-up work waits for the first show, and two flags
 * suppress previews during a removal and repeated settings error boxes within one event-loop pass.
 */
#include "windows/MainWindow.h"

#include "project/RegularFile.h"

#include "album/AlbumSize.h"
#include "commands/AlbumCommands.h"
#include "commands/BuildLock.h"
#include "commands/CloseRequest.h"
#include "commands/ProjectCommands.h"
#include "platform/MakerSettings.h"
#include "platform/Prompts.h"
#include "platform/WorkingFolders.h"
#include "windows/AboutDialog.h"
#include "windows/Artwork.h"
#include "windows/MainActions.h"
#include "windows/PhotoIcons.h"
#include "windows/PhotoListView.h"
#include "windows/PreviewPane.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A status panel that shows as much of its text as fits, cut in the middle
// with "...", and the whole text as its tool tip.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A zero minimum width lets the status bar squeeze the panel below its text width, while
    // QLabel's own height is kept so the bar doesn't shrink vertically.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    // Paints instead of QLabel so the text is elided to the current contents width on every paint;
    // a resize therefore re-cuts it, and a long path shows its start, "...", and its end.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        p.drawText(r, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

} // namespace

// Shared by the web site action and the About dialog, and both open it through
// AlbumCommands::openAddress.
const char* MainWindow::webAddress()
{
    return "https://www.quillmont.example/orvella/";
}

// Actions, photo icons and the close request are created in the initializer list with this window
// as parent, so they exist before buildLayout uses actions_ and photoIcons_. The stored references
// must outlive the window.
MainWindow::MainWindow(Project& project, ProjectCommands& projectCommands, AlbumCommands& albumCommands,
                       MakerSettings& settings, const WorkingFolders& folders, IPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), project_(project), projectCommands_(projectCommands), albumCommands_(albumCommands),
      settings_(settings), folders_(folders), prompts_(prompts), actions_(new MainActions(this)),
      photoIcons_(new PhotoIcons(*project.photos(), folders.thumbnails(), this)),
      closeRequest_(new CloseRequest(projectCommands, albumCommands, this))
{
    // The name is also the settings group of the window's placement.
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Orvella"));
    setWindowIcon(Artwork::programIcon());

    // Order matters: buildToolBar fills the tool bar made here, connectActions uses photoList_,
    // and the connects below use previewPane_ and sizeGauge_.
    buildLayout();
    buildMenus();
    buildToolBar();
    connectActions();

    project_.photos()->setPhotoIcon(Artwork::icon(Artwork::Glyph::Photo));
    project_.photos()->setUnreadableIcon(Artwork::icon(Artwork::Glyph::UnreadablePhoto));
    connect(&project_, &Project::changed, this, &MainWindow::projectChanged);
    connect(&projectCommands_, &ProjectCommands::selectPhoto, this, &MainWindow::selectRow);
    connect(&projectCommands_, &ProjectCommands::selectPhotos, this, &MainWindow::selectRows);
    connect(photoIcons_, &PhotoIcons::looked, &projectCommands_, &ProjectCommands::notePhotoLooks);
    // The first count and every refinement both redraw the size panel and the gauge through the
    // same slot.
    connect(&projectCommands_.sizeCount(), &ProjectSizeCount::counted, this, &MainWindow::showProjectSize);
    connect(&projectCommands_.sizeCount(), &ProjectSizeCount::refined, this, &MainWindow::showProjectSize);
    connect(&projectCommands_, &ProjectCommands::recentProjectsChanged, this, &MainWindow::showRecentProjects);
    connect(&albumCommands_, &AlbumCommands::buildingChanged, this, &MainWindow::lockWhileBuilding);
    // CloseRequest can ask for another close later, which runs closeEvent and mayClose again.
    connect(closeRequest_, &CloseRequest::closeAgain, this, &QWidget::close);
    connect(&settings_, &MakerSettings::writeFailed, this, &MainWindow::settingsWriteFailed);
    // A photo that cannot be shown says why in the preview pane itself.
    connect(previewPane_, &PreviewPane::backgroundFailed, &projectCommands_, &ProjectCommands::tellBackgroundFailed);

    // An empty default background leaves the window not ready (isReady is false). Otherwise it is
    // shown untiled, the same second argument projectChanged passes as backgroundTiled.
    const QString defaultBackground = projectCommands_.defaultBackground();
    ready_ = !defaultBackground.isEmpty();
    if (ready_)
        previewPane_->showBackground(defaultBackground, false);

    // The gauge counts bytes up to the CD capacity. The range is an int, so kCdCapacity is cast
    // down here.
    sizeGauge_->setRange(0, int(AlbumSize::kCdCapacity));
    sizeGauge_->setValue(0);

    // This size applies when no placement is stored; loadWindowPlacement may replace it.
    resize(760, 550);
    settings_.loadWindowPlacement(this);
    // Fills the recent-project actions from settings now instead of waiting for
    // recentProjectsChanged.
    showRecentProjects();
}

void MainWindow::buildLayout()
{
    // The same 760 by 550 as the default size. fitToolBar sizes its buttons to this minimum width.
    setMinimumSize(760, 550);

    mainToolBar_ = new QToolBar(QStringLiteral("Main"), this);
    mainToolBar_->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar_->setMovable(false);
    mainToolBar_->setFloatable(false);
    mainToolBar_->setIconSize(QSize(24, 24));
    mainToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mainToolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, mainToolBar_);

    // Right: the photo list with its own small tool bar.
    auto* listPane = new QWidget;
    listPane->setObjectName(QStringLiteral("listPane"));
    listPane->setMinimumWidth(100);
    auto* rightLayout = new QVBoxLayout(listPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    listToolBar_ = new QToolBar(QStringLiteral("Photos"), listPane);
    listToolBar_->setObjectName(QStringLiteral("listToolBar"));
    listToolBar_->setIconSize(QSize(22, 22));
    listToolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    listToolBar_->setFixedHeight(35);
    // The four list actions get fixed 31 by 32 buttons. A null from widgetForAction is skipped.
    for (QAction* a : {actions_->add, actions_->moveUp, actions_->moveDown, actions_->remove}) {
        listToolBar_->addAction(a);
        if (QWidget* b = listToolBar_->widgetForAction(a))
            b->setFixedSize(31, 32);
    }
    photoList_ = new PhotoListView(*photoIcons_);
    photoList_->setObjectName(QStringLiteral("photoList"));
    photoList_->setModel(project_.photos());
    photoList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    photoList_->setFrameShape(QFrame::NoFrame);
    // The icon size comes from settings, and the checked menu entry below is read back from the
    // list so the two agree.
    photoList_->setLargeIcons(settings_.largePhotoIcons());
    // Rows as wide as the pane, paths cut at the front: the file name is
    // the telling part, the full path shows as a tool tip.
    photoList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    photoList_->setTextElideMode(Qt::ElideLeft);
    // CustomContextMenu makes the list emit customContextMenuRequested, which pops up listMenu_
    // below.
    photoList_->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(listToolBar_);
    rightLayout->addWidget(photoList_, 1);

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    listMenu_->addAction(actions_->moveUp);
    listMenu_->addAction(actions_->moveDown);
    listMenu_->addSeparator();
    listMenu_->addAction(actions_->insert);
    listMenu_->addSeparator();
    listMenu_->addAction(actions_->remove);
    listMenu_->addSeparator();
    listMenu_->addAction(actions_->smallIcons);
    listMenu_->addAction(actions_->largeIcons);
    (photoList_->largeIcons() ? actions_->largeIcons : actions_->smallIcons)->setChecked(true);
    // The list's own keys: Delete removes the selected photos (Ctrl+A
    // selects them all, as in any list).
    auto* deleteKey = new QAction(photoList_);
    // WidgetShortcut limits Delete to the list while it has focus, so the key is not taken from
    // other widgets.
    deleteKey->setShortcut(QKeySequence::Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    photoList_->addAction(deleteKey);
    // Forwards to remove's trigger, so the same lambda as the menu entry runs, including its
    // removing_ guard.
    connect(deleteKey, &QAction::triggered, actions_->remove, &QAction::trigger);
    // pos is in viewport coordinates, which is why it is mapped through the viewport and not the
    // list.
    connect(photoList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { listMenu_->popup(photoList_->viewport()->mapToGlobal(pos)); });
    // Every selection change previews through photoSelected. The selection model exists only after
    // setModel, so this connect has to come after it.
    connect(photoList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::photoSelected);

    // Middle: the preview over the background, the gauge strip below.
    auto* mainPane = new QWidget;
    mainPane->setObjectName(QStringLiteral("mainPane"));
    mainPane->setMinimumWidth(150);
    auto* mainLayout = new QVBoxLayout(mainPane);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    previewPane_ = new PreviewPane;
    auto* gaugeStrip = new QWidget;
    gaugeStrip->setObjectName(QStringLiteral("gaugeStrip"));
    gaugeStrip->setFixedHeight(20);
    auto* gaugeLayout = new QVBoxLayout(gaugeStrip);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    sizeGauge_ = new QProgressBar;
    sizeGauge_->setObjectName(QStringLiteral("sizeGauge"));
    sizeGauge_->setTextVisible(false);
    sizeGauge_->setToolTip(QStringLiteral("Amount of space used so far on a standard 700 MB CD"));
    gaugeLayout->addWidget(sizeGauge_);
    mainLayout->addWidget(previewPane_, 1);
    mainLayout->addWidget(gaugeStrip);
    // Green until a size count reports the project is over capacity.
    setGaugeColour(QColor(0, 128, 0));

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(3);
    // With opaque resize off, the panes are laid out only when the handle is released, not on
    // every move.
    splitter->setOpaqueResize(false);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(mainPane);
    splitter->addWidget(listPane);
    // Extra width goes to the preview, and the list keeps its width when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({600, 150});
    setCentralWidget(splitter);

    // The size panel is as wide as its text (at least its designed 300);
    // the project panel takes the rest and cuts a long path in the middle.
    sizePanel_ = new QLabel(QStringLiteral("Project Size:"));
    sizePanel_->setObjectName(QStringLiteral("sizePanel"));
    // Fitted after the text is set. projectPanel_ then takes whatever remains through its stretch
    // of 1.
    fitSizePanel();
    projectPanel_ = new ElidedLabel(QStringLiteral("Project: New Project"));
    projectPanel_->setObjectName(QStringLiteral("projectPanel"));
    // The tool tip carries the full text that ElidedLabel may cut.
    projectPanel_->setToolTip(projectPanel_->text());
    statusBar()->addWidget(sizePanel_);
    statusBar()->addWidget(projectPanel_, 1);
    statusBar()->setSizeGripEnabled(true);
}

void MainWindow::buildMenus()
{
    const MainActions& a = *actions_;
    filesMenu_ = menuBar()->addMenu(QStringLiteral("Files"));
    recentMenu_ = new QMenu(QStringLiteral("Reopen Project"), this);
    // showRecentProjects later fills in the text, path and visibility of these actions.
    for (QAction* r : a.recent)
        recentMenu_->addAction(r);
    photosMenu_ = menuBar()->addMenu(QStringLiteral("Photos"));
    soundMenu_ = menuBar()->addMenu(QStringLiteral("Sound"));
    buildMenu_ = menuBar()->addMenu(QStringLiteral("Build"));
    helpMenu_ = menuBar()->addMenu(QStringLiteral("Help"));

    // nullptr: a separator.
    const auto fill = [](QMenu* menu, std::initializer_list<QAction*> entries) {
        for (QAction* e : entries) {
            if (!e)
                menu->addSeparator();
            else
                menu->addAction(e);
        }
    };
    // The Reopen Project submenu goes in as its menuAction, and showRecentProjects enables or
    // disables it.
    fill(filesMenu_, {a.newProjectWizard, nullptr, a.open, nullptr, recentMenu_->menuAction(), nullptr, a.save,
                      a.saveAs, nullptr, a.exit});
    fill(photosMenu_,
         {a.add, nullptr, a.photoDelay, nullptr, a.moveUp, a.moveDown, nullptr, a.remove, nullptr, a.setBackground});
    fill(soundMenu_, {a.setMusic, nullptr, a.cdImport});
    fill(buildMenu_, {a.compile, nullptr, a.burn, nullptr, a.preview, nullptr, a.exportVideo});
    fill(helpMenu_, {a.about, nullptr, a.help, nullptr, a.webSite});
}

void MainWindow::buildToolBar()
{
    const MainActions& a = *actions_;
    // A separator goes between groups but not before the first, so these 5 groups give 11 buttons
    // and 4 separators.
    const QList<QList<QAction*>> groups = {
        {a.newProjectWizard, a.open, a.save},
        {a.add, a.setBackground},
        {a.setMusic, a.cdImport},
        {a.compile, a.burn},
        {a.preview, a.help},
    };
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0)
            mainToolBar_->addSeparator();
        for (QAction* action : groups[g])
            mainToolBar_->addAction(action);
    }
    // Runs after every button exists, because it measures each one.
    fitToolBar();
    // Only the button's tool tip changes; the action keeps its own.
    if (QWidget* b = mainToolBar_->widgetForAction(a.add))
        b->setToolTip(QStringLiteral("Add Photos to Project"));
}

void MainWindow::fitToolBar()
{
    // Every button fits at the window's minimum width, so none hides behind
    // the overflow arrow: buttons share that width (65 at most, as
    // designed), and the captions take a smaller font where they need it.
    QList<QWidget*> buttons;
    int separators = 0;
    for (QAction* a : mainToolBar_->actions()) {
        if (a->isSeparator())
            ++separators;
        else if (QWidget* b = mainToolBar_->widgetForAction(a))
            buttons << b;
    }
    if (buttons.isEmpty())
        return;
    QStyle* st = mainToolBar_->style();
    QStyleOption opt;
    opt.initFrom(mainToolBar_);
    const int spacing = st->pixelMetric(QStyle::PM_ToolBarItemSpacing, &opt, mainToolBar_);
    // Frame width and item margin count on both sides, plus a quarter of the overflow arrow's
    // extent.
    const int edges = 2
                          * (st->pixelMetric(QStyle::PM_ToolBarFrameWidth, &opt, mainToolBar_)
                             + st->pixelMetric(QStyle::PM_ToolBarItemMargin, &opt, mainToolBar_))
                      + st->pixelMetric(QStyle::PM_ToolBarExtensionExtent, &opt, mainToolBar_) / 4;
    const int separatorWidth = st->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, &opt, mainToolBar_);
    const int items = int(buttons.size()) + separators;
    // If edges were 10, each separator 6 pixels and spacing 0, then with 11 buttons and 4
    // separators: room = 760 - 10 - 24 - 0 - 4 = 722, and 722 / 11 = 65.
    const int room = minimumWidth() - edges - separators * separatorWidth - (items - 1) * spacing - 4;
    // The early return above keeps the divisor from being zero. The result is clamped to between
    // 40 and 65 pixels.
    const int width = std::clamp(room / int(buttons.size()), 40, 65);

    QFont font = mainToolBar_->font();
    const auto widest = [&](const QFont& f) {
        const QFontMetrics m(f);
        int w = 0;
        for (QWidget* b : std::as_const(buttons))
            if (auto* tb = qobject_cast<QToolButton*>(b))
                w = std::max(w, m.horizontalAdvance(tb->text()));
        return w;
    };
    const int textRoom = width - 6;
    // Shrinks the font by half a point until the widest caption fits in the width minus 6, or the
    // size reaches 6 points. A font sized in pixels reports -1 and is left unchanged.
    while (widest(font) > textRoom && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    // Every button gets the same font and width, even when only one caption needed the smaller
    // size.
    for (QWidget* b : std::as_const(buttons)) {
        b->setFont(font);
        b->setFixedWidth(width);
        b->setMinimumHeight(44);
    }
}

void MainWindow::connectActions()
{
    MainActions& a = *actions_;
    ProjectCommands& p = projectCommands_;
    AlbumCommands& album = albumCommands_;
    // Each recent action opens the path that showRecentProjects stored in its "hint" property. The
    // property is read when the action is triggered, so a later refill takes effect.
    for (QAction* recent : a.recent)
        connect(recent, &QAction::triggered, this,
                [&p, recent] { p.openProjectAfterPrompt(recent->property("hint").toString()); });
    connect(a.add, &QAction::triggered, &p, &ProjectCommands::addPhotos);
    connect(a.insert, &QAction::triggered, this, [this, &p] {
        // Insert works at the first selected row and does nothing when no row is selected.
        if (const int row = selectedRow(); row >= 0)
            p.insertPhotos(row);
    });
    connect(a.remove, &QAction::triggered, this, [this, &p] {
        const QList<int> rows = photoList_->selectedRows();
        if (rows.isEmpty())
            return;
        // Nothing else is selected; the preview and the size stay as they
        // were. The list may move its selection to the row below while the
        // rows go: that is no choice of the user's and previews nothing.
        removing_ = true;
        // The guard clears removing_ when the lambda ends, after clearSelection, so the selection
        // changes caused by removing rows and clearing are all ignored by photoSelected.
        const auto resume = qScopeGuard([this] { removing_ = false; });
        p.removePhotos(rows);
        photoList_->selectionModel()->clearSelection();
    });
    connect(photoList_, &PhotoListView::filesDropped, &p, &ProjectCommands::dropFiles);
    connect(photoList_, &PhotoListView::rowsDropped, &p, &ProjectCommands::movePhotos);
    connect(a.smallIcons, &QAction::triggered, this, [this] { setLargeIcons(false); });
    connect(a.largeIcons, &QAction::triggered, this, [this] { setLargeIcons(true); });
    for (QAction* move : {a.moveUp, a.moveDown})
        connect(move, &QAction::triggered, this, [this, &p, up = move == a.moveUp] {
            const int row = selectedRow();
            if (row < 0)
                return;
            // Updates are off during the move, so the list repaints once when the guard turns them
            // back on.
            photoList_->setUpdatesEnabled(false);
            const auto resume = qScopeGuard([this] { photoList_->setUpdatesEnabled(true); });
            if (up)
                p.movePhotoUp(row);
            else
                p.movePhotoDown(row);
        });
    connect(a.save, &QAction::triggered, &p, &ProjectCommands::save);
    connect(a.saveAs, &QAction::triggered, &p, &ProjectCommands::saveAs);
    connect(a.open, &QAction::triggered, &p, &ProjectCommands::openProjectWithDialog);
    connect(a.setBackground, &QAction::triggered, &p, &ProjectCommands::chooseBackground);
    connect(a.photoDelay, &QAction::triggered, &p, &ProjectCommands::choosePhotoDelay);
    connect(a.setMusic, &QAction::triggered, &p, &ProjectCommands::chooseMusic);
    connect(a.newProjectWizard, &QAction::triggered, &p, &ProjectCommands::newProjectWithWizard);
    connect(a.cdImport, &QAction::triggered, &p, &ProjectCommands::importCdTrack);
    connect(a.compile, &QAction::triggered, &album, &AlbumCommands::compile);
    connect(a.burn, &QAction::triggered, &album, &AlbumCommands::burn);
    connect(a.preview, &QAction::triggered, &album, &AlbumCommands::preview);
    connect(a.exportVideo, &QAction::triggered, &album, &AlbumCommands::exportVideo);
    connect(a.webSite, &QAction::triggered, this, [&album] { album.openAddress(QString::fromLatin1(webAddress())); });
    connect(a.exit, &QAction::triggered, this, &QWidget::close);
    connect(a.help, &QAction::triggered, this,
            [this] { emit helpRequested(QStringLiteral("root/default.html"), this); });
    connect(a.about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::showAbout()
{
    // Modal. The dialog opens addresses through AlbumCommands, the same way the web site action
    // does.
    AboutDialog about(
        QString::fromLatin1(webAddress()), [this](const QString& address) { albumCommands_.openAddress(address); },
        this);
    about.showFolders(folders_.description());
    about.exec();
}

// ------------------------------------------------------ showing and closing

void MainWindow::showEvent(QShowEvent* event)
{
    // Burn's enabled state is refreshed on every show, not just the first.
    QMainWindow::showEvent(event);
    actions_->burn->setEnabled(albumCommands_.canBurn());
    // Any later show event skips the start-up work.
    if (startedUp_)
        return;
    startedUp_ = true;
    // After the window is on screen, so what it asks appears over it.
    QTimer::singleShot(0, this, [this] {
        if (startupProject_.isEmpty())
            projectCommands_.startUp();
        else
            projectCommands_.openStartupProject(startupProject_);
    });
}

void MainWindow::lockWhileBuilding(bool building)
{
    if (building) {
        lockedActions_.clear();
        // Only actions that are enabled now and that BuildLock does not allow get disabled and
        // remembered. When the build ends, exactly those are re-enabled, so actions disabled for
        // other reasons stay disabled.
        for (QAction* action : std::as_const(actions_->all)) {
            if (!action->isEnabled() || BuildLock::allows(actions_->commandOf(action)))
                continue;
            action->setEnabled(false);
            lockedActions_ << action;
        }
    } else {
        for (QAction* action : std::as_const(lockedActions_))
            action->setEnabled(true);
        lockedActions_.clear();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // If mayClose refuses, the window stays open, and CloseRequest may emit closeAgain later to
    // try once more.
    if (!closeRequest_->mayClose()) {
        event->ignore();
        return;
    }
    // The last project is stored at every open and save already.
    settings_.saveWindowPlacement(this);
    event->accept();
}

void MainWindow::settingsWriteFailed(const QString& message)
{
    // One command writes several values; when the store can't be written
    // they all fail together, and one box says so. The burst ends when the
    // event loop comes round again.
    if (settingsFailureShown_)
        return;
    settingsFailureShown_ = true;
    prompts_.message(this, QStringLiteral("Orvella"), message, MsgIcon::Error, MsgButtons::Ok);
    QTimer::singleShot(0, this, [this] { settingsFailureShown_ = false; });
}

// -------------------------------------------------------- what it shows

void MainWindow::projectChanged(Project::Changes what)
{
    // what is a set of flags. File and Background are tested separately, so one change can update
    // both.
    if (what & Project::File)
        showProjectFile(project_.file());
    // A background that is not there leaves the one shown.
    if ((what & Project::Background) && RegularFile::exists(project_.background()))
        previewPane_->showBackground(project_.background(), project_.backgroundTiled());
}

void MainWindow::showProjectFile(const QString& path)
{
    projectPanel_->setText(QStringLiteral("Project: ") + path);
    projectPanel_->setToolTip(projectPanel_->text());
    projectPanel_->update();
}

QString MainWindow::projectSizeText(qint64 bytes, const QLocale& locale)
{
    // Megabytes in single precision, as the size has always been shown.
    const float megabytes = float(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
    // For 1,572,864 bytes this gives 1.5 megabytes, shown as "Project Size: 1.50 MB (1572864)
    // Total Bytes" where the locale uses a decimal point. Only the megabytes follow the locale;
    // the byte count is plain digits.
    return QStringLiteral("Project Size: ") + locale.toString(double(megabytes), 'f', 2) + QStringLiteral(" MB (")
           + QString::number(bytes) + QStringLiteral(") Total Bytes");
}

void MainWindow::setGaugeColour(const QColor& colour)
{
    QPalette pal = sizeGauge_->palette();
    pal.setColor(QPalette::Highlight, colour);
    sizeGauge_->setPalette(pal);
}

void MainWindow::fitSizePanel()
{
    // Adds 8 pixels beyond the label's left and right margins.
    const int margin = sizePanel_->contentsMargins().left() + sizePanel_->contentsMargins().right() + 8;
    // Never narrower than 300. For example, text 350 pixels wide with no margins gives 358.
    sizePanel_->setFixedWidth(std::max(300, sizePanel_->fontMetrics().horizontalAdvance(sizePanel_->text()) + margin));
}

void MainWindow::showProjectSize(qint64 bytes, bool overCapacity)
{
    sizePanel_->setText(projectSizeText(bytes, QLocale()));
    sizePanel_->setToolTip(sizePanel_->text());
    fitSizePanel();
    // Over the capacity the bar is simply full.
    sizeGauge_->setValue(int(std::clamp<qint64>(bytes, 0, AlbumSize::kCdCapacity)));
    // The colour follows the overCapacity flag from the count, not a comparison made here.
    setGaugeColour(overCapacity ? QColor(255, 0, 0) : QColor(0, 128, 0));
}

void MainWindow::showRecentProjects()
{
    // Only the first kRecentCount lines are used. Each one becomes an action's caption, tool tip
    // and "hint" path.
    const QStringList lines = MakerSettings::splitRecentFiles(settings_.readRecentFiles());
    for (int k = 0; k < lines.size() && k < MainActions::kRecentCount; ++k) {
        QAction* a = actions_->recent[k];
        a->setText(lines[k]);
        a->setToolTip(lines[k]);
        a->setProperty("hint", lines[k]);
        // Clears any icon the action had.
        a->setIcon(QIcon());
        a->setVisible(true);
        a->setEnabled(true);
    }
    // The submenu is enabled only if at least one recent action is visible.
    bool any = false;
    for (QAction* a : actions_->recent)
        any = any || a->isVisible();
    recentMenu_->setEnabled(any);
}

// ------------------------------------------------------------ the list

int MainWindow::selectedRow() const
{
    // Selected rows can come in selection order rather than row order, so the smallest row is
    // searched for. For example, selecting row 5 and then row 2 gives 2.
    const QModelIndexList rows = photoList_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

void MainWindow::selectRow(int row)
{
    // An out-of-range row gives an invalid index, and the selection is left alone.
    const QModelIndex index = project_.photos()->index(row, 0);
    if (!index.isValid())
        return;
    // A change of selection shows the photo; the row already selected alone
    // is shown again.
    QItemSelectionModel* selection = photoList_->selectionModel();
    // For example, with row 3 alone selected, selectRow(3) changes nothing, so selectionChanged
    // doesn't fire and photoSelected is called directly.
    const bool already = selection->selectedRows().size() == 1 && selection->isRowSelected(row);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    photoList_->scrollTo(index);
    if (already)
        photoSelected();
}

void MainWindow::selectRows(int first, int count)
{
    const QModelIndex top = project_.photos()->index(first, 0);
    // Both ends must be existing rows. For example, first 4 with count 3 selects rows 4 to 6.
    const QModelIndex bottom = project_.photos()->index(first + count - 1, 0);
    if (!top.isValid() || !bottom.isValid())
        return;
    QItemSelectionModel* selection = photoList_->selectionModel();
    // NoUpdate moves the current index to the top without selecting it on its own; the select call
    // then sets the whole range.
    selection->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(top, bottom), QItemSelectionModel::ClearAndSelect);
    photoList_->scrollTo(top);
}

void MainWindow::setLargeIcons(bool large)
{
    (large ? actions_->largeIcons : actions_->smallIcons)->setChecked(true);
    // The check is set before this early return, so the menu always shows the list's real size.
    if (photoList_->largeIcons() == large)
        return;
    photoList_->setLargeIcons(large);
    // The setting is written only on a real change.
    settings_.setLargePhotoIcons(large);
}

void MainWindow::photoSelected()
{
    const int row = selectedRow();
    // During a removal, and when nothing is selected, the preview stays as it is.
    if (removing_ || row < 0)
        return; // deselection shows nothing new
    // A photo's mark follows its file: one that came back is shown again.
    const QString path = project_.photos()->at(row);
    // checkPhoto(row) decides between showing the photo and a problem text built from the file's
    // current state.
    if (projectCommands_.checkPhoto(row))
        previewPane_->showPhoto(path);
    else
        previewPane_->showProblem(path, RegularFile::why(RegularFile::stateOf(path)));
}
