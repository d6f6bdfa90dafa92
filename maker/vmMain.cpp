/*
 * Builds the program's main window: a preview pane that draws the current photo over a stretched
 * or tiled background, the photo list with its own tool bar, a gauge of space used on a CD, a
 * status bar, menus and a main tool bar. Commands become calls on the file manager, which owns the
 * project and signals back photos to preview, sizes, file names, recent files and build state; the
 * window also answers its dialog requests with optional choices, empty when cancelled. The
 * window's own commands are always listed; others appear only once provideCommand, setHelp or
 * setBgSoundChooser supplies them, and every such call rebuilds menus and tool bar. Photos are
 * asked of a decoder with a ticket, and only the answer to the newest ticket is shown. While a
 * build runs most commands are disabled, and a close waits until the build has stopped.
 */
#include "vmMain.h"

#include "Artwork.h"
#include "BgSet.h"
#include "FileMgr.h"
#include "PicTimer.h"
#include "Prompts.h"
#include "RegData.h"
#include "opener.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool fileExists(const QString& path)
{
    // An empty path is false without touching the file system; a folder is false too, since only a
    // file counts.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Asks for no width of its own, so a row is as wide as the list and a long
// path is elided instead of scrolled.
class NarrowRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
    }
};

// A status panel that shows as much of its text as fits, cut in the middle
// with "...", and the whole text as its tool tip.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Minimum width 0 lets the status bar squeeze the panel to nothing while its height stays that
    // of a normal label.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        // Elided to the contents width, margins excluded; TextSingleLine keeps a path with line
        // breaks on one line.
        p.drawText(r, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

} // namespace

// ------------------------------------------------------------ PreviewPane

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PBbg"));
    // Everything is painted here; nothing behind needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    // Decoded pictures come back through this signal, each with the ticket of its request.
    connect(&decoder_, &PictureDecoder::decoded, this, &PreviewPane::decoded);
}

void PreviewPane::setBackground(const QImage& picture)
{
    // The stretched copy is dropped so that the next paint scales the new picture to the pane.
    background_ = picture;
    backgroundPixmap_ = QPixmap::fromImage(picture);
    stretched_ = QPixmap();
    update();
}

QRect PreviewPane::imageBox() const
{
    // A 40-pixel margin on the left, top and right and 39 at the bottom: a 600 x 400 pane gives
    // the box (40, 40, 520, 321). std::max keeps width and height from going negative.
    return QRect(40, 40, std::max(0, width() - 80), std::max(0, height() - 40 - 39));
}

QRect PreviewPane::fitPhoto(const QSize& photo, const QSize& box)
{
    const QSize size = fitSize(photo, box);
    if (size.isEmpty())
        return QRect();
    // Centred in the box: a 428 x 321 photo in a 520 x 321 box sits at (46, 0), relative to the
    // box's own corner.
    return QRect(QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

QRect PreviewPane::photoRect() const
{
    const QRect box = imageBox();
    // Placed by natural_, the photo's full size, not by the decoded image, so a photo decoded
    // small lands in the same rectangle as a full decode.
    return fitPhoto(natural_, box.size()).translated(box.topLeft());
}

void PreviewPane::clearPhoto()
{
    // Everything about the current photo is reset; with scaledDecode_ false, resizeEvent asks for
    // no new decode.
    decoder_.forget();
    requestedPath_.clear();
    photo_ = QImage();
    natural_ = QSize();
    photoPath_.clear();
    scaledDecode_ = false;
    update();
}

void PreviewPane::showPhoto(const QString& path)
{
    // Only asks for a decode; the photo changes when decoded receives the answer, or photoFailed
    // is emitted.
    requestDecode(path);
}

void PreviewPane::requestDecode(const QString& path)
{
    // Kept because the decoded signal brings only a ticket and a picture, not the path.
    requestedPath_ = path;
    // The size asked for is the image box in device pixels; the new ticket makes the answers to
    // all earlier requests stale.
    ticket_ = decoder_.request({path, imageBox().size() * devicePixelRatioF(), true});
}

void PreviewPane::decoded(quint64 ticket, const DecodedPicture& picture)
{
    // An answer to an older request is dropped, so a slow decode can't replace a newer photo.
    if (ticket != ticket_)
        return;
    // Copied before any signal goes out, since a slot may start another request and change
    // requestedPath_.
    const QString path = requestedPath_;
    // On an error the photo shown before stays on screen; only photoFailed reports it.
    if (!picture.error.isEmpty()) {
        emit photoFailed(path, picture.error);
        return;
    }
    photoPath_ = path;
    photo_ = picture.image;
    natural_ = picture.natural;
    // Whether the image was decoded smaller than its natural size; resizeEvent uses it to decide
    // on a new decode.
    scaledDecode_ = picture.scaled;
    update();
    emit photoShown(path);
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cached stretched background was made for the old size and is rebuilt at the next paint.
    stretched_ = QPixmap();
    // A photo decoded small for a smaller pane is decoded again when the
    // pane grows beyond it; meanwhile the smaller one is drawn enlarged.
    if (scaledDecode_ && !photoPath_.isEmpty() && !decoder_.busy()) {
        const QSize need = photoRect().size() * devicePixelRatioF();
        // Example: a decode of 800 x 600 and a grown pane whose photo rectangle needs 1000 x 750
        // device pixels asks again at the new box size.
        if (need.width() > photo_.width() || need.height() > photo_.height())
            requestDecode(photoPath_);
    }
}

void PreviewPane::paintTiled(QPainter& p)
{
    const int w = backgroundPixmap_.width();
    const int h = backgroundPixmap_.height();
    // An empty pixmap draws nothing and leaves the dark fill.
    if (w <= 0 || h <= 0)
        return;
    // Tiles start at the top left at the pixmap's own size; those at the right and bottom edges
    // are cut by the widget.
    for (int y = 0; y < height(); y += h)
        for (int x = 0; x < width(); x += w)
            p.drawPixmap(x, y, backgroundPixmap_);
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With WA_OpaquePaintEvent nothing is erased first, so this fill covers every pixel, margins
    // and all, when there is no background.
    p.fillRect(rect(), palette().color(QPalette::Dark));
    // tiledSource is set by the main window to ask the project; unset, the background is
    // stretched.
    if (tiledSource && tiledSource()) {
        paintTiled(p);
    } else if (!backgroundPixmap_.isNull()) {
        // Scaled once in device pixels and cached until the pane's size changes; the ratio set on
        // it draws it at the pane's logical size.
        const QSize target = size() * devicePixelRatioF();
        if (stretched_.size() != target) {
            // IgnoreAspectRatio fills the pane exactly, distorting the background if its shape
            // differs.
            stretched_ = backgroundPixmap_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            stretched_.setDevicePixelRatio(devicePixelRatioF());
        }
        p.drawPixmap(0, 0, stretched_);
    }
    if (!photo_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The decoded image rarely matches the rectangle's size, hence the smooth scaling.
        p.drawImage(photoRect(), photo_);
    }
}

// --------------------------------------------------------------- TfrmMain

const char* TfrmMain::webAddress()
{
    return "https://www.quillmont.example/orvella/";
}

TfrmMain::TfrmMain(TReg& reg, TFileManager& fileManager, IPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), reg_(reg), fm_(fileManager), prompts_(prompts)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Orvella"));
    setWindowIcon(Artwork::programIcon());
    ProgramFolder = fm_.ProgramFolder();

    // Actions first, since the layout puts them on tool bars and menus; rebuildCommands needs
    // those menus and ToolBar1, made by buildLayout.
    buildActions();
    buildLayout();
    rebuildCommands();

    fm_.photos()->setPhotoIcon(Artwork::icon(Artwork::Glyph::Photo));
    // The window serves the file manager's dialogs: chooseBackground, chooseBgSound and
    // choosePhotoDelay below.
    fm_.setDialogs(this);
    connect(&fm_, &TFileManager::showPhotoPreview, this, &TfrmMain::ShowPhotoPreview);
    connect(&fm_, &TFileManager::selectPhoto, this, [this](int row) { selectRow(row, false); });
    connect(&fm_, &TFileManager::backgroundChanged, this,
            [this](const QImage& picture, bool) { PBbg->setBackground(picture); });
    connect(&fm_, &TFileManager::projectSizeChanged, this, &TfrmMain::ShowProjectSize);
    connect(&fm_, &TFileManager::projectFileChanged, this, &TfrmMain::ShowProjectFile);
    connect(&fm_, &TFileManager::recentFilesChanged, this, &TfrmMain::UpdateRecentFiles);
    connect(&fm_, &TFileManager::buildingChanged, this, &TfrmMain::lockWhileBuilding);
    // Asked at every paint, so the pane follows the project's tiling without a signal of its own.
    PBbg->tiledSource = [this] { return fm_.BgTiled(); };
    connect(&reg_, &TReg::writeFailed, this, &TfrmMain::settingsWriteFailed);

    // The default background; without it the window can't be built.
    ready_ = fm_.ShowBackground(ProgramFolder + QStringLiteral("bg.jpg"), false);

    // The gauge counts bytes, with kCdCapacity as full; ShowProjectSize keeps its value inside
    // this range.
    Progress->setRange(0, int(kCdCapacity));
    Progress->setValue(0);

    // A default size first; the stored placement, when there is one, then takes over.
    resize(760, 550);
    reg_.LoadWindowPlacement(this);
    // Fills the Reopen menu from the stored list at start.
    UpdateRecentFiles();
}

QAction* TfrmMain::makeAction(const char* name, const QString& category, const QString& caption,
                              const QString& hint)
{
    // Parented to the window, which owns and deletes every action.
    auto* a = new QAction(caption, this);
    // The object name is how isProvided recognises the window's own commands.
    a->setObjectName(QLatin1String(name));
    a->setProperty("category", category);
    // The tool tip falls back to the caption, while the hint property keeps the hint as given,
    // empty or not; for recent files it is later the path to open.
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setProperty("hint", hint);
    // ActionList1 holds every action made here; lockWhileBuilding walks it.
    ActionList1 << a;
    return a;
}

void TfrmMain::buildActions()
{
    using G = Artwork::Glyph;
    // Recent file entries are hidden and disabled until UpdateRecentFiles gives them a file; all
    // share one slot, which tells them apart by sender().
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        ActionMru[i] = makeAction(QStringLiteral("ActionMru%1").arg(i).toLatin1().constData(), QString(), QString(),
                                  QString());
        ActionMru[i]->setVisible(false);
        ActionMru[i]->setEnabled(false);
        connect(ActionMru[i], &QAction::triggered, this, &TfrmMain::ActionMru0Execute);
    }
    const QString photos = QStringLiteral("Photos"), files = QStringLiteral("Files"),
                  sounds = QStringLiteral("Sounds"), help = QStringLiteral("Help");
    ActionRemove = makeAction("ActionRemove", photos, QStringLiteral("Remove"), QStringLiteral("Remove Selected Photo"));
    ActionAdd = makeAction("ActionAdd", photos, QStringLiteral("Add Photos"), QStringLiteral("Add Photo to Project"));
    ActionCompile = makeAction("ActionCompile", QString(), QStringLiteral("Compile Project to Folder"),
                               QStringLiteral("Compile Project to Folder"));
    ActionAddWav = makeAction("ActionAddWav", sounds, QStringLiteral("Set Project Background Sound"),
                              QStringLiteral("Set Project Background Sound"));
    ActionSave = makeAction("ActionSave", files, QStringLiteral("Save Project"), QStringLiteral("Save Project"));
    ActionSaveAs = makeAction("ActionSaveAs", files, QStringLiteral("Save Project As..."),
                              QStringLiteral("Save Project As"));
    ActionExit = makeAction("ActionExit", files, QStringLiteral("Exit"), QStringLiteral("Close Program"));
    ActionBgSet = makeAction("ActionBgSet", photos, QStringLiteral("Set Background Image"),
                             QStringLiteral("Set Project Background Image"));
    ActionOpen = makeAction("ActionOpen", files, QStringLiteral("Open Project..."),
                            QStringLiteral("Open Existing Project"));
    ActionPicUp = makeAction("ActionPicUp", photos, QStringLiteral("Move Up"), QStringLiteral("Move Selected Photo Up"));
    ActionPicDown = makeAction("ActionPicDown", photos, QStringLiteral("Move Down"),
                               QStringLiteral("Move Selected Photo Down"));
    ActionCDRipper = makeAction("ActionCDRipper", sounds, QStringLiteral("Audio CD Import Wizard"),
                                QStringLiteral("Open Audio CD Import Wizard"));
    ActionNewWiz = makeAction("ActionNewWiz", files, QStringLiteral("New Project Wizard"),
                              QStringLiteral("New Project Wizard"));
    ActionBurnProject = makeAction("ActionBurnProject", QString(), QStringLiteral("Burn Project To CD"),
                                   QStringLiteral("Burn Project To CD"));
    ActionPreview = makeAction("ActionPreview", QString(), QStringLiteral("Preview Project"),
                               QStringLiteral("Preview Project"));
    ActionHelp = makeAction("ActionHelp", help, QStringLiteral("Help"), QStringLiteral("Help with Orvella"));
    ActionAbout = makeAction("ActionAbout", help, QStringLiteral("About Orvella"), QString());
    ActionQuillmontOnline = makeAction("ActionQuillmontOnline", help, QStringLiteral("Quillmont Online"), QString());
    ActionTimer = makeAction("ActionTimer", photos, QStringLiteral("Set Photo Time Delay"), QString());
    ActionInsert = makeAction("ActionInsert", photos, QStringLiteral("Insert Photos"), QString());

    // Tool bar captions where they differ from the menus.
    ActionNewWiz->setIconText(QStringLiteral("New Project"));
    ActionOpen->setIconText(QStringLiteral("Open"));
    ActionSave->setIconText(QStringLiteral("Save"));
    ActionBgSet->setIconText(QStringLiteral("Background"));
    ActionAddWav->setIconText(QStringLiteral("Set Sound"));
    ActionCDRipper->setIconText(QStringLiteral("CD Import"));
    ActionCompile->setIconText(QStringLiteral("Compile"));
    ActionBurnProject->setIconText(QStringLiteral("Burn To CD"));
    ActionPreview->setIconText(QStringLiteral("Preview"));

    ActionNewWiz->setIcon(Artwork::icon(G::NewProject));
    ActionOpen->setIcon(Artwork::icon(G::Open));
    ActionSave->setIcon(Artwork::icon(G::Save));
    ActionAdd->setIcon(Artwork::icon(G::AddPhotos));
    ActionBgSet->setIcon(Artwork::icon(G::Background));
    ActionAddWav->setIcon(Artwork::icon(G::Sound));
    ActionCDRipper->setIcon(Artwork::icon(G::CdImport));
    ActionCompile->setIcon(Artwork::icon(G::Compile));
    ActionBurnProject->setIcon(Artwork::icon(G::Burn));
    ActionPreview->setIcon(Artwork::icon(G::Preview));
    ActionHelp->setIcon(Artwork::icon(G::Help));
    ActionPicUp->setIcon(Artwork::icon(G::MoveUp));
    ActionPicDown->setIcon(Artwork::icon(G::MoveDown));
    ActionRemove->setIcon(Artwork::icon(G::Remove));
    ActionTimer->setIcon(Artwork::icon(G::Timer));
    ActionInsert->setIcon(Artwork::icon(G::Insert));

    // Burning also needs a recordable drive, checked at every showing.
    ActionBurnProject->setEnabled(false);

    connect(ActionRemove, &QAction::triggered, this, &TfrmMain::ActionRemoveExecute);
    connect(ActionAdd, &QAction::triggered, this, &TfrmMain::ActionAddExecute);
    connect(ActionInsert, &QAction::triggered, this, &TfrmMain::ActionInsertExecute);
    connect(ActionPicUp, &QAction::triggered, this, &TfrmMain::ActionPicUpExecute);
    connect(ActionPicDown, &QAction::triggered, this, &TfrmMain::ActionPicDownExecute);
    connect(ActionSave, &QAction::triggered, this, &TfrmMain::ActionSaveExecute);
    connect(ActionSaveAs, &QAction::triggered, this, &TfrmMain::ActionSaveAsExecute);
    connect(ActionOpen, &QAction::triggered, this, &TfrmMain::ActionOpenExecute);
    connect(ActionBgSet, &QAction::triggered, this, &TfrmMain::ActionBgSetExecute);
    connect(ActionTimer, &QAction::triggered, this, &TfrmMain::ActionTimerExecute);
    // close() goes through closeEvent, so Exit also waits for a build and asks to save.
    connect(ActionExit, &QAction::triggered, this, &QWidget::close);
    connect(ActionQuillmontOnline, &QAction::triggered, this, &TfrmMain::ActionQuillmontOnlineExecute);
    connect(ActionAddWav, &QAction::triggered, this, &TfrmMain::ActionAddWavExecute);
    connect(ActionNewWiz, &QAction::triggered, this, &TfrmMain::ActionNewWizExecute);
    connect(ActionHelp, &QAction::triggered, this, &TfrmMain::ActionHelpExecute);
    // These run whatever was registered through provideCommand; until then runProvided does
    // nothing. New Project is not among them: its own slot asks to save first.
    for (QAction* a : {ActionCompile, ActionBurnProject, ActionPreview, ActionCDRipper, ActionAbout})
        connect(a, &QAction::triggered, this, [this, a] { runProvided(a); });
}

void TfrmMain::buildLayout()
{
    // The minimum equals the default size; fitToolBar divides this minimum width among the
    // buttons, so it must be set before rebuildCommands runs.
    setMinimumSize(760, 550);

    ToolBar1 = new QToolBar(QStringLiteral("Main"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // No context menu on the tool bar, so it can't be hidden from there.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Right: the photo list with its own small tool bar.
    PRight = new QWidget;
    PRight->setObjectName(QStringLiteral("PRight"));
    PRight->setMinimumWidth(100);
    auto* rightLayout = new QVBoxLayout(PRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ToolBList = new QToolBar(QStringLiteral("Photos"), PRight);
    ToolBList->setObjectName(QStringLiteral("ToolBList"));
    ToolBList->setIconSize(QSize(22, 22));
    ToolBList->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBList->setFixedHeight(35);
    for (QAction* a : {ActionAdd, ActionPicUp, ActionPicDown, ActionRemove}) {
        ToolBList->addAction(a);
        if (QWidget* b = ToolBList->widgetForAction(a))
            b->setFixedSize(31, 32);
    }
    ListBox = new QListView;
    ListBox->setObjectName(QStringLiteral("ListBox"));
    // The list shows the file manager's photo model directly; its display text for a row is the
    // photo's path.
    ListBox->setModel(fm_.photos());
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox->setFrameShape(QFrame::NoFrame);
    // Every row has the same height, which saves the list measuring each one.
    ListBox->setUniformItemSizes(true);
    ListBox->setIconSize(QSize(16, 16));
    // Rows as wide as the pane, paths cut at the front: the file name is
    // the telling part, the full path shows as a tool tip.
    ListBox->setItemDelegate(new NarrowRowDelegate(ListBox));
    ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox->setTextElideMode(Qt::ElideLeft);
    // Right clicks raise customContextMenuRequested instead of a built-in menu.
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(ToolBList);
    rightLayout->addWidget(ListBox, 1);

    PopList = new QMenu(this);
    PopList->setObjectName(QStringLiteral("PopList"));
    PopList->addAction(ActionPicUp);
    PopList->addAction(ActionPicDown);
    PopList->addSeparator();
    PopList->addAction(ActionInsert);
    PopList->addSeparator();
    PopList->addAction(ActionRemove);
    connect(ListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopList->popup(ListBox->viewport()->mapToGlobal(pos)); });
    // A selection made by the user previews its row; selectRow and ActionRemoveExecute raise
    // suppressSelectionPreview_ around their own changes so those preview nothing here.
    connect(ListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // Deselection shows nothing new.
                if (suppressSelectionPreview_ || selected.indexes().isEmpty())
                    return;
                ShowPhotoPreview(selected.indexes().first().data(Qt::DisplayRole).toString());
            });

    // Middle: the preview over the background, the gauge strip below.
    PMain = new QWidget;
    PMain->setObjectName(QStringLiteral("PMain"));
    PMain->setMinimumWidth(150);
    auto* mainLayout = new QVBoxLayout(PMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    PBbg = new PreviewPane;
    // A photo that can't be decoded is reported to the user in a message box.
    connect(PBbg, &PreviewPane::photoFailed, this, &TfrmMain::photoFailed);
    auto* panelProg = new QWidget;
    panelProg->setObjectName(QStringLiteral("PanelProg"));
    panelProg->setFixedHeight(20);
    auto* progLayout = new QVBoxLayout(panelProg);
    progLayout->setContentsMargins(0, 0, 0, 0);
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setToolTip(QStringLiteral("Amount of space used so far on a standard 700 MB CD"));
    progLayout->addWidget(Progress);
    mainLayout->addWidget(PBbg, 1);
    mainLayout->addWidget(panelProg);
    // Green to start; ShowProjectSize turns it red when the project is over capacity and back
    // again.
    setGaugeColour(QColor(0, 128, 0));

    SplitRight = new QSplitter(Qt::Horizontal);
    SplitRight->setObjectName(QStringLiteral("SplitRight"));
    SplitRight->setHandleWidth(3);
    // The panes are resized when the handle is let go, not at each step of the drag.
    SplitRight->setOpaqueResize(false);
    // Neither pane can be dragged away to nothing; their minimum widths of 150 and 100 hold.
    SplitRight->setChildrenCollapsible(false);
    SplitRight->addWidget(PMain);
    SplitRight->addWidget(PRight);
    // A wider window widens the preview; the list keeps its width.
    SplitRight->setStretchFactor(0, 1);
    SplitRight->setStretchFactor(1, 0);
    SplitRight->setSizes({600, 150});
    setCentralWidget(SplitRight);

    // The size panel is as wide as its text (at least its designed 300);
    // the project panel takes the rest and cuts a long path in the middle.
    StatusPanel0 = new QLabel(QStringLiteral("Project Size:"));
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // Sized before the panel is added, so it starts at its full width.
    fitSizePanel();
    StatusPanel1 = new ElidedLabel(QStringLiteral("Project: New Project"));
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setToolTip(StatusPanel1->text());
    statusBar()->addWidget(StatusPanel0);
    // Stretch 1 gives the project panel all the width the size panel leaves.
    statusBar()->addWidget(StatusPanel1, 1);
    statusBar()->setSizeGripEnabled(true);

    // The menus start empty; rebuildCommands fills them and adds Reopen to Files as a submenu.
    MenuFiles = new QMenu(QStringLiteral("Files"), this);
    MenuReopen = new QMenu(QStringLiteral("Reopen Project"), this);
    MenuPhotos = new QMenu(QStringLiteral("Photos"), this);
    MenuSound = new QMenu(QStringLiteral("Sound"), this);
    MenuBuild = new QMenu(QStringLiteral("Build"), this);
    MenuHelp = new QMenu(QStringLiteral("Help"), this);
    for (QMenu* m : {MenuFiles, MenuPhotos, MenuSound, MenuBuild, MenuHelp})
        menuBar()->addMenu(m);
    // The recent file entries go into Reopen once, here; rebuildCommands never clears that menu.
    for (int i = 0; i < kMaxRecentFiles; ++i)
        MenuReopen->addAction(ActionMru[i]);
}

bool TfrmMain::isProvided(QAction* action) const
{
    // The window's own commands always work; the others once provided.
    static const char* own[] = {"ActionRemove", "ActionAdd",   "ActionSave",    "ActionSaveAs",
                                "ActionExit",   "ActionBgSet", "ActionOpen",    "ActionPicUp",
                                "ActionPicDown", "ActionTimer", "ActionInsert", "ActionQuillmontOnline"};
    // Compared by object name, so an action whose name string is changed in buildActions drops out
    // of this list.
    for (const char* name : own)
        if (action->objectName() == QLatin1String(name))
            return true;
    // Help and Set Sound depend on their setters rather than on provided_.
    if (action == ActionHelp)
        return bool(showTopic_);
    if (action == ActionAddWav)
        return bool(chooseBgSound_);
    // A command registered with an empty function is listed, but runProvided does nothing for it.
    return provided_.contains(action);
}

void TfrmMain::rebuildCommands()
{
    // Menus in their order; a command not provided yet is left out and the
    // separators around it fold together.
    using Entry = QAction*; // nullptr: separator
    auto fill = [this](QMenu* menu, std::initializer_list<Entry> entries) {
        // clear() before refilling, since this runs every time a command is provided.
        menu->clear();
        bool any = false;
        for (QAction* a : entries) {
            if (!a) {
                menu->addSeparator();
            } else if (a == MenuReopen->menuAction()) {
                menu->addMenu(MenuReopen);
            } else if (isProvided(a)) {
                menu->addAction(a);
                any = true;
            }
        }
        // A menu with nothing provided is hidden from the menu bar.
        menu->menuAction()->setVisible(any);
    };
    // Files: New Project, Open, Reopen, Save, Save As, Exit; New Project appears only once
    // provided.
    fill(MenuFiles, {ActionNewWiz, nullptr, ActionOpen, nullptr, MenuReopen->menuAction(), nullptr, ActionSave,
                     ActionSaveAs, nullptr, ActionExit});
    fill(MenuPhotos, {ActionAdd, nullptr, ActionTimer, nullptr, ActionPicUp, ActionPicDown, nullptr, ActionRemove,
                      nullptr, ActionBgSet});
    // Sound is hidden until a sound chooser or the CD import is provided.
    fill(MenuSound, {ActionAddWav, nullptr, ActionCDRipper});
    fill(MenuBuild, {ActionCompile, nullptr, ActionBurnProject, nullptr, ActionPreview});
    fill(MenuHelp, {ActionAbout, nullptr, ActionHelp, nullptr, ActionQuillmontOnline});

    // Tool bar groups follow the same rule; a separator goes only between groups that show at
    // least one button.
    ToolBar1->clear();
    const QList<QList<QAction*>> groups = {
        {ActionNewWiz, ActionOpen, ActionSave},
        {ActionAdd, ActionBgSet},
        {ActionAddWav, ActionCDRipper},
        {ActionCompile, ActionBurnProject},
        {ActionPreview, ActionHelp},
    };
    bool first = true;
    for (const auto& group : groups) {
        QList<QAction*> shown;
        for (QAction* a : group)
            if (isProvided(a))
                shown << a;
        if (shown.isEmpty())
            continue;
        if (!first)
            ToolBar1->addSeparator();
        first = false;
        for (QAction* a : shown)
            ToolBar1->addAction(a);
    }
    // After refilling, because the number of buttons decides their width.
    fitToolBar();
    // The Add button's tool tip differs from the action's; it is set again on every rebuild
    // because clear() made the buttons anew.
    if (QWidget* b = ToolBar1->widgetForAction(ActionAdd))
        b->setToolTip(QStringLiteral("Add Photos to Project"));
}

void TfrmMain::fitToolBar()
{
    // Every button fits at the window's minimum width, so none hides behind
    // the overflow arrow: buttons share that width (65 at most, as
    // designed), and the captions take a smaller font where they need it.
    QList<QWidget*> buttons;
    int separators = 0;
    for (QAction* a : ToolBar1->actions()) {
        if (a->isSeparator())
            ++separators;
        else if (QWidget* b = ToolBar1->widgetForAction(a))
            buttons << b;
    }
    if (buttons.isEmpty())
        return;
    QStyle* st = ToolBar1->style();
    QStyleOption opt;
    opt.initFrom(ToolBar1);
    const int spacing = st->pixelMetric(QStyle::PM_ToolBarItemSpacing, &opt, ToolBar1);
    // Both frame edges and item margins, plus a quarter of the overflow arrow's extent.
    const int edges = 2 * (st->pixelMetric(QStyle::PM_ToolBarFrameWidth, &opt, ToolBar1)
                           + st->pixelMetric(QStyle::PM_ToolBarItemMargin, &opt, ToolBar1))
        + st->pixelMetric(QStyle::PM_ToolBarExtensionExtent, &opt, ToolBar1) / 4;
    const int separatorWidth = st->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, &opt, ToolBar1);
    const int items = int(buttons.size()) + separators;
    // Four pixels more are kept spare. Example: at 760 wide, with edges of 12, four separators of
    // 6 and no spacing, room is 760 - 12 - 24 - 0 - 4 = 720.
    const int room = minimumWidth() - edges - separators * separatorWidth - (items - 1) * spacing - 4;
    // 720 shared by 11 buttons is 65 each; the result is held between 40 and 65 however many
    // buttons there are.
    const int width = std::clamp(room / int(buttons.size()), 40, 65);

    QFont font = ToolBar1->font();
    const auto widest = [&](const QFont& f) {
        const QFontMetrics m(f);
        int w = 0;
        for (QWidget* b : std::as_const(buttons))
            if (auto* tb = qobject_cast<QToolButton*>(b))
                w = std::max(w, m.horizontalAdvance(tb->text()));
        return w;
    };
    // Six pixels of each button are left for its padding.
    const int textRoom = width - 6;
    // Half a point smaller at a time, never under 6 even if the widest caption still doesn't fit;
    // a font sized in pixels reports a point size of -1, so it is left as it is.
    while (widest(font) > textRoom && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QWidget* b : std::as_const(buttons)) {
        // Every button gets the same font and width; 44 pixels high fits an icon with its caption
        // under it.
        b->setFont(font);
        b->setFixedWidth(width);
        b->setMinimumHeight(44);
    }
}

void TfrmMain::provideCommand(QAction* action, std::function<void()> run)
{
    // A second call for the same action replaces the first function.
    provided_.insert(action, std::move(run));
    rebuildCommands();
}

void TfrmMain::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    rebuildCommands();
}

void TfrmMain::setBgSoundChooser(std::function<std::optional<QString>()> choose)
{
    chooseBgSound_ = std::move(choose);
    rebuildCommands();
}

void TfrmMain::setCanBurnCd(std::function<bool()> canBurn)
{
    // No rebuild: Burn is always listed once provided, and showEvent asks this at each showing
    // whether it is enabled.
    canBurnCd_ = std::move(canBurn);
}

void TfrmMain::setStartupChooser(std::function<int(bool, bool)> choose)
{
    // When set, this is asked instead of the opener dialog; it gets whether the last file can be
    // opened and whether the wizard is available.
    startupChooser_ = std::move(choose);
}

void TfrmMain::runProvided(QAction* action)
{
    // Unregistered, or registered with an empty function: nothing happens.
    if (auto it = provided_.find(action); it != provided_.end() && *it)
        (*it)();
}

// ------------------------------------------------------ showing and closing

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Unset, Burn stays disabled.
    ActionBurnProject->setEnabled(canBurnCd_ && canBurnCd_());
    // Everything below happens at the first showing only.
    if (!FirstShow)
        return;
    FirstShow = false;
    // Read here, and compared with the store again in closeEvent.
    LastFile = reg_.ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString());
    // After the window is on screen, so the choice appears over it.
    QTimer::singleShot(0, this, &TfrmMain::ShowStartupChoice);
}

void TfrmMain::ShowStartupChoice()
{
    // The last file is offered only if it still exists as a file.
    const bool canOpenLast = fileExists(LastFile);
    const bool wizard = isProvided(ActionNewWiz);
    int choice = TfrmOpener::Wizard;
    if (startupChooser_) {
        choice = startupChooser_(canOpenLast, wizard);
    } else {
        TfrmOpener opener(this);
        opener.setCanOpenLast(canOpenLast);
        opener.setWizardAvailable(wizard);
        opener.exec();
        choice = opener.Choice;
    }
    // OpenLast is checked against the file again; Wizard triggers New Project, which does nothing
    // unless provided; any other choice does nothing.
    if (choice == TfrmOpener::OpenLast && canOpenLast)
        fm_.OpenProjectAfterPrompt(LastFile);
    else if (choice == TfrmOpener::Wizard)
        ActionNewWiz->trigger();
}

void TfrmMain::lockWhileBuilding(bool building)
{
    // Two builds interleaving, or a project changing under a build, would
    // corrupt the package: such commands wait until it is done.
    if (building) {
        // Only actions that were enabled are disabled and remembered, so the end of the build
        // enables exactly those again; one already disabled stays so.
        lockedActions_.clear();
        for (QAction* a : std::as_const(ActionList1)) {
            // Exit, Help, About, the online command and Preview stay usable while building; Exit's
            // close is put off by closeEvent.
            if (a == ActionExit || a == ActionHelp || a == ActionAbout || a == ActionQuillmontOnline
                || a == ActionPreview || !a->isEnabled())
                continue;
            a->setEnabled(false);
            lockedActions_ << a;
        }
    } else {
        for (QAction* a : std::as_const(lockedActions_))
            a->setEnabled(true);
        lockedActions_.clear();
        // A close asked for during the build goes on once the build has
        // unwound (its progress window is hidden by then).
        if (closeAfterBuild_) {
            closeAfterBuild_ = false;
            // Queued, so the close runs once the current call has returned.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A build in progress runs inside this window's event handling: it is
    // cancelled, and the close (with its save prompt) follows once it has
    // stopped.
    if (fm_.Building()) {
        // The close is refused for now; lockWhileBuilding closes again when the build reports it
        // has ended.
        fm_.SetCancelRequested(true);
        closeAfterBuild_ = true;
        event->ignore();
        return;
    }
    // The user cancelled at the save prompt: the window stays.
    if (!fm_.QuerySaveChanges()) {
        event->ignore();
        return;
    }
    // Each write is a synced file replacement; the last file is normally
    // stored already (at every open and save), and writing it again only
    // keeps the window up longer.
    if (reg_.ReadSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString()) != LastFile)
        reg_.WriteSetting(QStringLiteral("Settings"), QStringLiteral("LastFile"), LastFile);
    // Saved on every close that goes through, for LoadWindowPlacement at the next start.
    reg_.SaveWindowPlacement(this);
    event->accept();
}

void TfrmMain::settingsWriteFailed(const QString& message)
{
    // One command writes several values; when the store can't be written
    // they all fail together, and one box says so. The burst ends when the
    // event loop comes round again.
    if (settingsFailureShown_)
        return;
    settingsFailureShown_ = true;
    prompts_.message(this, QStringLiteral("Orvella"), message, MsgIcon::Error, MsgButtons::Ok);
    // Queued after message() returns, so failures raised while the box is open are swallowed too.
    QTimer::singleShot(0, this, [this] { settingsFailureShown_ = false; });
}

// -------------------------------------------------------- what it shows

void TfrmMain::ShowPhotoPreview(const QString& path)
{
    // A missing file empties the preview without a message; decode errors come back through
    // photoFailed instead.
    if (!fileExists(path)) {
        PBbg->clearPhoto();
        return;
    }
    PBbg->showPhoto(path);
}

void TfrmMain::photoFailed(const QString& path, const QString& error)
{
    prompts_.message(this, QStringLiteral("Orvella"),
                     QStringLiteral("The photo \"%1\" cannot be shown: %2").arg(path, error), MsgIcon::Error,
                     MsgButtons::Ok);
}

void TfrmMain::ShowProjectFile(const QString& path)
{
    StatusPanel1->setText(QStringLiteral("Project: ") + path);
    // The tool tip keeps the whole text, since the panel may show it cut.
    StatusPanel1->setToolTip(StatusPanel1->text());
    StatusPanel1->update();
    // The document has already stored it as the last file.
    LastFile = path;
}

QString TfrmMain::ProjectSizeText(qint64 bytes, const QLocale& locale)
{
    // Megabytes in single precision, as the size has always been shown.
    const float megabytes = float(bytes) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
    // The megabytes follow the locale's decimal mark; the byte count is written without the
    // locale's grouping.
    return QStringLiteral("Project Size: ") + locale.toString(double(megabytes), 'f', 2) + QStringLiteral(" MB (")
        + QString::number(bytes) + QStringLiteral(") Total Bytes");
}

void TfrmMain::setGaugeColour(const QColor& colour)
{
    QPalette pal = Progress->palette();
    // Most styles fill the bar in the palette's Highlight colour.
    pal.setColor(QPalette::Highlight, colour);
    Progress->setPalette(pal);
}

void TfrmMain::fitSizePanel()
{
    // Contents margins plus 8 spare pixels: text 340 pixels wide with no margins gives 348;
    // anything narrower than 292 stays at 300.
    const int margin = StatusPanel0->contentsMargins().left() + StatusPanel0->contentsMargins().right() + 8;
    StatusPanel0->setFixedWidth(std::max(300, StatusPanel0->fontMetrics().horizontalAdvance(StatusPanel0->text()) + margin));
}

void TfrmMain::ShowProjectSize(qint64 bytes)
{
    StatusPanel0->setText(ProjectSizeText(bytes, QLocale()));
    StatusPanel0->setToolTip(StatusPanel0->text());
    fitSizePanel();
    // Over the capacity the bar is simply full.
    Progress->setValue(int(std::clamp<qint64>(bytes, 0, kCdCapacity)));
    // The message comes each time a size over capacity is reported, not only on crossing the
    // limit.
    if (bytes > kCdCapacity) {
        setGaugeColour(QColor(255, 0, 0));
        prompts_.message(this, QStringLiteral("Project Size"),
                         QStringLiteral("The project size is now larger than what will fit on a 700 MB CD. You will "
                                        "have to remove\r\nsome of the images or use a smaller background sound file."),
                         MsgIcon::Information, MsgButtons::Ok);
    } else {
        setGaugeColour(QColor(0, 128, 0));
    }
}

void TfrmMain::UpdateRecentFiles()
{
    const QStringList lines = TReg::SplitRecentFiles(reg_.ReadRecentFiles());
    // At most kMaxRecentFiles entries are filled, in the stored order.
    for (int k = 0; k < lines.size() && k < kMaxRecentFiles; ++k) {
        QAction* a = ActionMru[k];
        a->setText(lines[k]);
        a->setToolTip(lines[k]);
        // The hint property carries the path ActionMru0Execute opens.
        a->setProperty("hint", lines[k]);
        a->setIcon(QIcon());
        a->setVisible(true);
        a->setEnabled(true);
    }
    bool any = false;
    for (QAction* a : ActionMru)
        any = any || a->isVisible();
    // Reopen is enabled while any entry is visible.
    MenuReopen->setEnabled(any);
}

// ----------------------------------------------------------- commands

int TfrmMain::selectedRow() const
{
    const QModelIndexList rows = ListBox->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : rows)
        if (first < 0 || i.row() < first)
            first = i.row();
    // The lowest selected row, or -1 when nothing is selected; the list allows one selection at
    // most.
    return first;
}

void TfrmMain::selectRow(int row, bool preview)
{
    const QModelIndex index = fm_.photos()->index(row, 0);
    if (!index.isValid())
        return;
    // The selection change would otherwise preview through the list's slot; preview is decided
    // here instead.
    suppressSelectionPreview_ = true;
    // setCurrentIndex with ClearAndSelect moves both the current row and the selection, leaving no
    // other row selected.
    ListBox->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    suppressSelectionPreview_ = false;
    ListBox->scrollTo(index);
    if (preview)
        ShowPhotoPreview(fm_.photos()->at(row));
}

void TfrmMain::ActionMru0Execute()
{
    // Every recent file entry comes here; sender() says which.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->property("hint").toString();
    // An entry whose file has gone is ignored without a message.
    if (fileExists(path))
        fm_.OpenProjectAfterPrompt(path);
}

void TfrmMain::ActionRemoveExecute()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Nothing else is selected; the preview and the size stay as they
    // were. The list may move its selection to the row below while the
    // row goes: that is no choice of the user's and previews nothing.
    suppressSelectionPreview_ = true;
    // The flag is lowered on every way out of this method.
    const auto resume = qScopeGuard([this] { suppressSelectionPreview_ = false; });
    fm_.RemovePhotos({row});
    // No row stays selected after removing.
    ListBox->selectionModel()->clearSelection();
}

void TfrmMain::ActionAddExecute()
{
    fm_.AddPhotos();
}

void TfrmMain::ActionInsertExecute()
{
    const int row = selectedRow();
    // The new photos go at the selected row; with no selection nothing happens.
    if (row >= 0)
        fm_.InsertPhotos(row);
}

void TfrmMain::ActionPicUpExecute()
{
    const int row = selectedRow();
    // The first row can't move up.
    if (row <= 0)
        return;
    // The list is repainted once, when updates come back on, rather than at the move and again at
    // the new selection.
    ListBox->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { ListBox->setUpdatesEnabled(true); });
    if (fm_.MovePhotoUp(row))
        selectRow(row - 1, true);
}

void TfrmMain::ActionPicDownExecute()
{
    const int row = selectedRow();
    // The last row can't move down.
    if (row < 0 || row >= fm_.photos()->count() - 1)
        return;
    ListBox->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { ListBox->setUpdatesEnabled(true); });
    if (fm_.MovePhotoDown(row))
        selectRow(row + 1, true);
}

void TfrmMain::ActionSaveExecute()
{
    fm_.SaveProject();
}

void TfrmMain::ActionSaveAsExecute()
{
    fm_.SaveProjectAs();
}

void TfrmMain::ActionOpenExecute()
{
    fm_.OpenProjectWithDialog();
}

void TfrmMain::ActionBgSetExecute()
{
    fm_.ChooseBackground();
}

void TfrmMain::ActionTimerExecute()
{
    fm_.ChoosePhotoDelay();
}

void TfrmMain::ActionAddWavExecute()
{
    fm_.ChooseBgSound();
}

void TfrmMain::ActionNewWizExecute()
{
    // Checked here as well, because the startup choice triggers this action whether provided or
    // not.
    if (!provided_.contains(ActionNewWiz))
        return;
    // QuerySaveChanges is false when the user cancels at the save prompt; the wizard then doesn't
    // open.
    if (fm_.QuerySaveChanges())
        runProvided(ActionNewWiz);
}

void TfrmMain::ActionHelpExecute()
{
    // Always the same starting topic.
    if (showTopic_)
        showTopic_(QStringLiteral("root/default.html"), this);
}

void TfrmMain::ActionQuillmontOnlineExecute()
{
    // The web address is opened through the file manager's ShellOpen.
    fm_.ShellOpen(QString::fromLatin1(webAddress()));
}

// ------------------------------------------------------------ dialogs

std::optional<BackgroundChoice> TfrmMain::chooseBackground()
{
    TfrmBgSet dialog(prompts_, fm_.OPD(), fm_.BackgroundsFolder(), this);
    // The dialog gets help only when help was provided.
    if (showTopic_)
        dialog.setHelp(showTopic_);
    dialog.exec();
    // A cancelled dialog gives an empty optional; otherwise the chosen file and whether to tile
    // it.
    if (dialog.Cancelled)
        return std::nullopt;
    return BackgroundChoice{dialog.ImageFile, dialog.Tiled};
}

std::optional<QString> TfrmMain::chooseBgSound()
{
    // With no chooser set the answer is the same as a cancel.
    return chooseBgSound_ ? chooseBgSound_() : std::nullopt;
}

std::optional<int> TfrmMain::choosePhotoDelay(int current)
{
    TfrmPicDelay dialog(this);
    // The dialog starts at the current delay.
    dialog.setDelay(current);
    if (showTopic_)
        dialog.setHelp(showTopic_);
    dialog.exec();
    // Cancelled gives an empty optional; otherwise the chosen delay.
    if (dialog.Cancelled)
        return std::nullopt;
    return dialog.ChosenDelay;
}
