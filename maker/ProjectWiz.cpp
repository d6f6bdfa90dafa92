/*
 * Runs a six-page wizard that collects a project file name, a background picture to stretch or
 * tile, a background sound with a preview device, and a list of photos, then creates the project
 * through the file manager. The pages sit in a stacked widget in the order of their Page values.
 * Next and Back move through setActivePage, which refreshes the buttons and the focus in
 * PageCChange. Files are chosen through the prompts interface using dialog setups, previews play
 * through the sound manager, and FinishWizard checks every field before calling CreateProject. The
 * outcome is reported in Cancelled, because the result code is always Rejected.
 */
#include "ProjectWiz.h"
#include "WizardParts.h"

#include "Artwork.h"
#include "FileMgr.h"
#include "MkrSoundMgr.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

bool fileExists(const QString& path)
{
    // An empty path is refused before the file system is asked; a directory also fails, because
    // only a regular file counts.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

using WizardParts::wrapped;

QPushButton* browseButton(const char* name, const QString& hint)
{
    auto* b = new QPushButton(QStringLiteral("..."));
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    // The width fits four dots plus 16 pixels of padding. Auto-default is off so that pressing
    // Enter on a page never opens a file dialog.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    b->setToolTip(hint);
    return b;
}

QLineEdit* pathEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    // Read-only, so a path gets in only through its browse button, which also sets the matching
    // member.
    e->setReadOnly(true);
    return e;
}

// The widget at stretchIndex gets stretch 1 and takes the spare width. Any other index, such as
// -1, leaves every widget at 0.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int stretchIndex)
{
    auto* r = new QHBoxLayout;
    int i = 0;
    for (QWidget* w : widgets)
        r->addWidget(w, i++ == stretchIndex ? 1 : 0);
    return r;
}

} // namespace

QImage TfrmProjectWiz::SidePicture(int width, int height)
{
    // The opener's colours, standing up: a few photos fanned out over a
    // dusk sky, with a note for the music.
    QImage img(width, height, QImage::Format_RGB32);
    // Everything is drawn in proportion to width and height; only the card insets and the shadow
    // offset are fixed in pixels.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    sky.setColorAt(0.7, QColor(0x5b, 0x86, 0xb0));
    sky.setColorAt(1, QColor(0xc9, 0x9a, 0x86));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Six faint circles, with alpha rising from 14 to 34. Radius and height cycle through i %
        // 3 and i % 4, so neighbouring circles do not line up.
        p.setBrush(QColor(255, 255, 255, 14 + i * 4));
        const qreal r = width * (0.18 + 0.06 * (i % 3));
        p.drawEllipse(QPointF(width * (0.2 + 0.13 * i), height * (0.12 + 0.07 * (i % 4))), r, r);
    }
    const QColor photoColours[] = {QColor(0xe8, 0xb0, 0x5c), QColor(0x7f, 0xb0, 0x7a), QColor(0xd9, 0x7b, 0x6c)};
    const qreal angles[] = {-14, 8, -3};
    // Each photo card is 58 percent of the image width, with a 4:3 shape; at a width of 163 that
    // is about 94 by 71 pixels.
    const qreal w = width * 0.58, h = w * 0.75;
    for (int i = 0; i < 3; ++i) {
        p.save();
        // Cards step down by 5 percent of the height and are rotated about their own centres. The
        // dark rectangle offset by (3, 4) is the card's shadow.
        p.translate(width * 0.5, height * (0.42 + 0.05 * i));
        p.rotate(angles[i]);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRect(QRectF(-w / 2 + 3, -h / 2 + 4, w, h));
        p.setBrush(QColor(0xfb, 0xf8, 0xf0));
        p.drawRect(QRectF(-w / 2, -h / 2, w, h));
        // The inset is 6 pixels on the top and sides and 12 at the bottom, leaving a wider strip
        // of card below the picture.
        const QRectF inner(-w / 2 + 6, -h / 2 + 6, w - 12, h - 18);
        QLinearGradient g(inner.topLeft(), inner.bottomLeft());
        g.setColorAt(0, photoColours[i].lighter(130));
        g.setColorAt(1, photoColours[i]);
        p.setBrush(g);
        p.drawRect(inner);
        // a hill and a sun in each photo
        QPainterPath hill;
        hill.moveTo(inner.bottomLeft());
        hill.quadTo(inner.center().x(), inner.top() + inner.height() * 0.35, inner.right(), inner.bottom());
        p.setBrush(photoColours[i].darker(140));
        p.drawPath(hill);
        p.setBrush(QColor(255, 250, 220, 220));
        p.drawEllipse(QPointF(inner.right() - inner.width() * 0.22, inner.top() + inner.height() * 0.28),
                      inner.height() * 0.12, inner.height() * 0.12);
        p.restore();
    }
    // a music note near the bottom
    p.setBrush(QColor(255, 255, 255, 220));
    // Two note heads, the second 30 percent of the width to the right and raised by 0.8 r, each
    // with a stem 12 percent of the height tall, joined at the top by a beam.
    const qreal nx = width * 0.34, ny = height * 0.86, r = width * 0.06;
    p.drawEllipse(QPointF(nx, ny), r * 1.2, r);
    p.drawEllipse(QPointF(nx + width * 0.3, ny - r * 0.8), r * 1.2, r);
    p.drawRect(QRectF(nx + r * 1.0, ny - height * 0.12, r * 0.35, height * 0.12));
    p.drawRect(QRectF(nx + width * 0.3 + r * 1.0, ny - r * 0.8 - height * 0.12, r * 0.35, height * 0.12));
    QPainterPath beam;
    beam.moveTo(nx + r * 1.0, ny - height * 0.12);
    beam.lineTo(nx + width * 0.3 + r * 1.35, ny - r * 0.8 - height * 0.12);
    beam.lineTo(nx + width * 0.3 + r * 1.35, ny - r * 0.8 - height * 0.12 + r * 0.7);
    beam.lineTo(nx + r * 1.0, ny - height * 0.12 + r * 0.7);
    beam.closeSubpath();
    p.drawPath(beam);
    return img;
}

TfrmProjectWiz::TfrmProjectWiz(TFileManager& fileManager, TSndMgr& sndMgr, IPrompts& prompts, QWidget* parent)
    : QDialog(parent), fm_(fileManager), snd_(sndMgr), prompts_(prompts)
{
    setObjectName(QStringLiteral("frmProjectWiz"));
    setWindowTitle(QStringLiteral("New Project Wizard"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // SD is the save-dialog setup used only by ButFileClick, which sets its initialDir again on
    // every browse.
    SD = {QStringLiteral("SD"), FileDialogSetup::Save, QStringLiteral("Save As..."),
          QStringLiteral("Orvella Project(*.orv)|*.orv"), QStringLiteral("orv"), QString(), QString(), true};

    // Left: the picture in a sunken panel.
    QFrame* PImg = WizardParts::sidePanel(SidePicture(163, 314), &Image1);

    // Pages are added below in the order of their Page values, so a stack index compares directly
    // with Welcome through FinishPage.
    PageC = new QStackedWidget;
    PageC->setObjectName(QStringLiteral("PageC"));

    // 0: welcome
    PageC->addWidget(makePage(
        Welcome, QStringLiteral("Welcome to the Project Wizard"),
        WizardParts::welcomeBody(
            QStringLiteral("This Wizard will help you create a new Orvella Project. The Wizard will gather "
                           "information needed to create the project as well as set certain properties of the "
                           "project."),
            QStringLiteral("Once the project is created, you will be able to edit, add and delete photos as well as "
                           "other properties of the project.")),
        false));
    // 1: project file
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral(
            "Please use the browse (elipse) button to select a name and location for the project.")));
        EditFile = pathEdit("EditFile");
        ButFile = browseButton("ButFile", QStringLiteral("Choose where to save the project"));
        l->addLayout(row({EditFile, ButFile}, 0));
        PageC->addWidget(makePage(NamePage, QStringLiteral("Project Name and Location"), body, false));
    }
    // 2: background
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral(
            "Please use the browse (elipse) button to select a background image for the Photo Album.")));
        EditBgImage = pathEdit("EditBgImage");
        ButBgImage = browseButton("ButBgImage", QStringLiteral("Choose the background picture"));
        l->addLayout(row({EditBgImage, ButBgImage}, 0));
        l->addSpacing(6);
        RadioStretch = new QRadioButton(QStringLiteral("Stretch the background image to full screen."));
        RadioStretch->setObjectName(QStringLiteral("RadioStretch"));
        RadioTiled = new QRadioButton(QStringLiteral("Tile the background image across the screen."));
        RadioTiled->setObjectName(QStringLiteral("RadioTiled"));
        // Stretch is checked by default; FinishWizard reads only RadioTiled, so stretch is
        // whatever is not tiled.
        RadioStretch->setChecked(true);
        l->addWidget(RadioStretch);
        l->addWidget(RadioTiled);
        PageC->addWidget(makePage(BackgroundPage, QStringLiteral("Photo Album Background Image"), body, false));
    }
    // 3: music
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Select a playback device for previewing your sound files.")));
        auto* playback = new QLabel(QStringLiteral("Playback:"));
        ComboDevices = new QComboBox;
        ComboDevices->setObjectName(QStringLiteral("ComboDevices"));
        ComboDevices->setEditable(false);
        ComboDevices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        ComboDevices->setMinimumContentsLength(12);
        playback->setBuddy(ComboDevices);
        l->addLayout(row({playback, ComboDevices}, 1));
        l->addSpacing(8);
        l->addWidget(wrapped(QStringLiteral("Use the browse (elipse) button to select a sound file. This will be "
                                            "the background sound for the Orvella Project.")));
        auto* fileLabel = new QLabel(QStringLiteral("File:"));
        EditBgSound = pathEdit("EditBgSound");
        fileLabel->setBuddy(EditBgSound);
        ButBgSound = browseButton("ButBgSound", QStringLiteral("Choose the music file"));
        l->addLayout(row({fileLabel, EditBgSound, ButBgSound}, 1));
        ButPreview = new QPushButton(QStringLiteral("Preview"));
        ButPreview->setObjectName(QStringLiteral("ButPreview"));
        ButPreview->setAutoDefault(false);
        // Preview stays disabled until a sound file is chosen, and Stop until a preview has
        // started.
        ButPreview->setEnabled(false);
        ButStop = new QPushButton(QStringLiteral("Stop"));
        ButStop->setObjectName(QStringLiteral("ButStop"));
        ButStop->setAutoDefault(false);
        ButStop->setEnabled(false);
        auto* previewRow = new QHBoxLayout;
        previewRow->addStretch(1);
        previewRow->addWidget(ButPreview);
        previewRow->addWidget(ButStop);
        l->addLayout(previewRow);
        PageC->addWidget(makePage(MusicPage, QStringLiteral("Photo Album Background Music"), body, false));
    }
    // 4: photos
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Please use the button below to add photos to the Photo Album. You will "
                                            "be able to change these later on.")));
        ListPhotos = new QListWidget;
        ListPhotos->setObjectName(QStringLiteral("ListPhotos"));
        ListPhotos->setTextElideMode(Qt::ElideLeft); // the file name is the part worth seeing
        l->addWidget(ListPhotos, 1);
        ButPhotos = new QPushButton(QStringLiteral("Add Photos"));
        ButPhotos->setObjectName(QStringLiteral("ButPhotos"));
        ButPhotos->setAutoDefault(false);
        // An index of -1 gives the button no stretch, and the stretch added next pushes it to the
        // left.
        auto* photoRow = row({ButPhotos}, -1);
        photoRow->addStretch(1);
        l->addLayout(photoRow);
        PageC->addWidget(makePage(PhotosPage, QStringLiteral("Add Photos to the Photo Album"), body, false));
    }
    // 5: finish
    {
        auto* body = wrapped(QStringLiteral(
            "Please click \"Finish\" to create the project. Once the project is created, it will be opened. Then "
            "you can make any changes you would like. You can preview the project at any time."));
        PageC->addWidget(makePage(FinishPage, QStringLiteral("Create the Photo Album Project"), body, true));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(PImg, 0, Qt::AlignTop);
    top->addWidget(PageC, 1);

    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    ButBack = new QPushButton(QStringLiteral("Back"));
    ButBack->setObjectName(QStringLiteral("ButBack"));
    ButBack->setAutoDefault(false);
    // The constructor shows the welcome page without calling PageCChange, so Back has to start
    // disabled here.
    ButBack->setEnabled(false);
    ButNext = new QPushButton(QStringLiteral("Next"));
    ButNext->setObjectName(QStringLiteral("ButNext"));
    ButNext->setAutoDefault(false);
    ButCancel = new QPushButton(QStringLiteral("Cancel"));
    ButCancel->setObjectName(QStringLiteral("ButCancel"));
    ButCancel->setAutoDefault(false);
    ButHelp = new QPushButton(QStringLiteral("Help"));
    ButHelp->setObjectName(QStringLiteral("ButHelp"));
    ButHelp->setAutoDefault(false);
    // Help stays hidden until setHelp supplies a function.
    ButHelp->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButBack);
    buttons->addWidget(ButNext);
    buttons->addSpacing(8);
    buttons->addWidget(ButCancel);
    buttons->addWidget(ButHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(rule);
    layout->addLayout(buttons);

    // Laid out for 540 x 368; larger fonts may need more, never less.
    resize(540, 368);
    // The size is fixed at no less than 540 x 368, grown to the layout's hint when the fonts need
    // more room.
    setFixedSize(size().expandedTo(sizeHint()));

    // The device box mirrors the sound manager; no selection on device 0.
    ComboDevices->addItems(snd_.DeviceNames);
    // Device numbers start at 1 for the first name. Device 0, or a number past the list, leaves no
    // selection: Device 2 selects index 1, and Device 3 with two names gives -1. The change signal
    // is connected only later, so this initial selection is not written back.
    ComboDevices->setCurrentIndex(snd_.Device - 1 < ComboDevices->count() ? snd_.Device - 1 : -1);
    PageC->setCurrentIndex(Welcome);

    connect(ButBack, &QPushButton::clicked, this, &TfrmProjectWiz::ButBackClick);
    connect(ButNext, &QPushButton::clicked, this, &TfrmProjectWiz::ButNextClick);
    connect(ButCancel, &QPushButton::clicked, this, &TfrmProjectWiz::ButCancelClick);
    connect(ButHelp, &QPushButton::clicked, this, &TfrmProjectWiz::ButHelpClick);
    connect(ButFile, &QPushButton::clicked, this, &TfrmProjectWiz::ButFileClick);
    connect(ButBgImage, &QPushButton::clicked, this, &TfrmProjectWiz::ButBgImageClick);
    connect(ButBgSound, &QPushButton::clicked, this, &TfrmProjectWiz::ButBgSoundClick);
    connect(ButPreview, &QPushButton::clicked, this, &TfrmProjectWiz::ButPreviewClick);
    connect(ButStop, &QPushButton::clicked, this, &TfrmProjectWiz::ButStopClick);
    connect(ButPhotos, &QPushButton::clicked, this, &TfrmProjectWiz::ButPhotosClick);
    connect(ComboDevices, &QComboBox::currentIndexChanged, this, &TfrmProjectWiz::ComboDevicesChange);
}

QWidget* TfrmProjectWiz::makePage(Page page, const QString& title, QWidget* body, bool last)
{
    QLabel* heading = nullptr;
    // WizardParts::page fills heading through the last argument, and it is dereferenced at once,
    // so it must come back non-null.
    QWidget* w = WizardParts::page(QStringLiteral("Page%1").arg(int(page)), title, body, page == PhotosPage, last,
                                   &heading);
    heading->setObjectName(QStringLiteral("PageTitle%1").arg(int(page)));
    // PageTitle is indexed by Page value and holds one heading per page.
    PageTitle[page] = heading;
    return w;
}

void TfrmProjectWiz::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // An empty function hides the Help button again.
    ButHelp->setVisible(bool(showTopic_));
}

int TfrmProjectWiz::activePage() const
{
    return PageC->currentIndex();
}

void TfrmProjectWiz::setActivePage(int page)
{
    PageC->setCurrentIndex(page);
    // Every page change made through here calls PageCChange directly, so the buttons and focus
    // follow the new page.
    PageCChange();
}

void TfrmProjectWiz::PageCChange()
{
    const int page = activePage();
    // Welcome disables Back and enables Next. NamePage through MusicPage enable Back, while
    // PhotosPage and FinishPage leave both buttons as they were. Next reads Finish only on
    // FinishPage.
    if (page == Welcome) {
        ButBack->setEnabled(false);
        ButNext->setEnabled(true);
    } else if (page >= NamePage && page <= MusicPage) {
        ButBack->setEnabled(true);
    }
    ButNext->setText(page == FinishPage ? QStringLiteral("Finish") : QStringLiteral("Next"));

    // The first control on the page that takes the focus, else the buttons.
    QWidget* current = PageC->currentWidget();
    // The page itself takes focus first, so focus leaves the previous page even when no child
    // below qualifies.
    current->setFocus();
    for (QWidget* w : current->findChildren<QWidget*>()) {
        // The first child in findChildren order that takes Tab focus, is enabled and has not been
        // hidden explicitly wins.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
            w->setFocus();
            return;
        }
    }
    ButNext->setFocus();
}

void TfrmProjectWiz::ButNextClick()
{
    // On the last page, Next reads Finish and creates the project instead of moving on.
    if (activePage() == FinishPage)
        FinishWizard();
    else
        setActivePage(activePage() + 1);
}

void TfrmProjectWiz::ButBackClick()
{
    // Back does nothing on the welcome page, so the index never drops below Welcome.
    if (activePage() > Welcome)
        setActivePage(activePage() - 1);
}

void TfrmProjectWiz::ButCancelClick()
{
    // Cancel marks Cancelled; done also stops any preview that is still playing.
    Cancelled = true;
    done(QDialog::Rejected);
}

void TfrmProjectWiz::ButHelpClick()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/projwiz.html"), this);
}

void TfrmProjectWiz::ButFileClick()
{
    // Each browse starts in the projects folder. A cancelled dialog returns an empty list and
    // keeps the earlier name, and of several files only the first is used.
    SD.initialDir = fm_.ProjectsFolder();
    const QStringList files = prompts_.fileDialog(this, SD);
    if (files.isEmpty())
        return;
    ProjectFileName = files.first();
    EditFile->setText(ProjectFileName);
}

void TfrmProjectWiz::ButBgImageClick()
{
    // OPD() is the file manager's own setup, so the new initial folder stays with it for its other
    // uses too.
    fm_.OPD().initialDir = fm_.BackgroundsFolder();
    const QStringList files = prompts_.fileDialog(this, fm_.OPD());
    if (files.isEmpty())
        return;
    BackgroundFile = files.first();
    EditBgImage->setText(BackgroundFile);
}

void TfrmProjectWiz::ButBgSoundClick()
{
    // No initial folder is set here; whatever the OWD setup already holds is used.
    const QStringList files = prompts_.fileDialog(this, fm_.OWD());
    if (files.isEmpty())
        return;
    SoundFile = files.first();
    EditBgSound->setText(SoundFile);
    // A preview that is playing goes on; Stop keeps its state.
    ButPreview->setEnabled(true);
}

void TfrmProjectWiz::ButPhotosClick()
{
    const QStringList files = prompts_.fileDialog(this, fm_.Ojpg());
    // Every chosen file is appended, repeats included; a cancelled dialog returns an empty list
    // and adds nothing.
    for (const QString& f : files) {
        // The tooltip shows the full path, because the list cuts text from the left.
        auto* item = new QListWidgetItem(f, ListPhotos);
        item->setToolTip(f);
    }
}

// The combo index is one less than the device number, so a cleared box (index -1) stores Device 0.
void TfrmProjectWiz::ComboDevicesChange(int index)
{
    // For every later preview in the maker, not only here.
    snd_.Device = index + 1;
}

void TfrmProjectWiz::ButPreviewClick()
{
    // The file is checked again at preview time, because it may have gone since it was chosen.
    if (!fileExists(SoundFile)) {
        prompts_.message(this, QStringLiteral("Invalid File"),
                         QStringLiteral("You must select a valid sound file to preview."), MsgIcon::Information,
                         MsgButtons::Ok);
        return;
    }
    // The buttons are toggled so that an enabled Stop means a preview is playing, which done
    // relies on.
    snd_.PlayFile(SoundFile);
    ButPreview->setEnabled(false);
    ButStop->setEnabled(true);
}

void TfrmProjectWiz::ButStopClick()
{
    snd_.StopSound();
    ButStop->setEnabled(false);
    ButPreview->setEnabled(true);
}

void TfrmProjectWiz::gap(const QString& caption, const QString& text, Page page)
{
    // Tells the user what is missing, then moves to the page that supplies it.
    prompts_.message(this, caption, text, MsgIcon::Information, MsgButtons::Ok);
    setActivePage(page);
}

void TfrmProjectWiz::FinishWizard()
{
    // The checks run in page order, so the earliest page with a gap is shown first, and nothing is
    // created until all four fields are filled.
    if (ProjectFileName.isEmpty())
        return gap(QStringLiteral("Need File Name"),
                   QStringLiteral("You must select a file name and a location to save the file."), NamePage);
    if (BackgroundFile.isEmpty())
        return gap(QStringLiteral("Need Background Image"),
                   QStringLiteral("You need to select a background image file for the project."), BackgroundPage);
    if (SoundFile.isEmpty())
        return gap(QStringLiteral("Need Background Sound"),
                   QStringLiteral("You need to select a background sound file for the project."), MusicPage);
    if (ListPhotos->count() == 0)
        return gap(QStringLiteral("Need Photos"), QStringLiteral("You need to add some photos to the project."),
                   PhotosPage);

    Tiled = RadioTiled->isChecked();
    QStringList photos;
    for (int i = 0; i < ListPhotos->count(); ++i)
        photos << ListPhotos->item(i)->text();
    // The photo paths go as one string, joined by CR LF in list order.
    fm_.CreateProject(ProjectFileName, BackgroundFile, photos.join(QStringLiteral("\r\n")), Tiled, SoundFile);
    // Cancelled false marks success, even though the result code is still Rejected.
    Cancelled = false;
    done(QDialog::Rejected);
}

// ButStop is enabled only between Preview and Stop, so a preview still playing is stopped here.
// This also runs on Escape or on closing the window, since reject goes through done.
void TfrmProjectWiz::done(int)
{
    // A preview started here ends with the wizard, as in the music dialog.
    if (ButStop->isEnabled())
        snd_.StopSound();
    // Whatever code is passed in, Rejected is the result reported.
    QDialog::done(QDialog::Rejected);
}
