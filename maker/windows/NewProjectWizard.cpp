/*
 * Builds a six-page new-project wizard: a painted side picture beside a stacked widget of pages,
 * with Back, Next/Finish, Cancel and Help buttons below. Browse buttons store the project file,
 * background, music and photos in members and show them in read-only fields or the photo list; the
 * music page also previews through the shared sound preview and sets its device. Next and Back
 * move through the stack, and pageChanged sets the buttons and focus for the page shown. Finish
 * checks the answers in page order, sends the user to the first page still missing one, and
 * otherwise stores them and accepts.
 */
#include "windows/NewProjectWizard.h"

#include "project/RegularFile.h"

#include "windows/DialogButtons.h"
#include "windows/WizardParts.h"

#include "commands/FileDialogs.h"
#include "platform/WorkingFolders.h"
#include "sound/SoundPreview.h"
#include "windows/Artwork.h"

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

using WizardParts::wrapped;

// Read-only, so only the browse handlers change the text and the field always matches its member.
QLineEdit* pathEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// Only the widget at stretchIndex gets stretch 1; for {label, edit, button} with 1 the edit takes
// the spare width, and -1 stretches none.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int stretchIndex)
{
    auto* r = new QHBoxLayout;
    int i = 0;
    for (QWidget* w : widgets)
        r->addWidget(w, i++ == stretchIndex ? 1 : 0);
    return r;
}

} // namespace

QImage NewProjectWizard::sidePicture(int width, int height)
{
    // The opener's colours, standing up: a few photos fanned out over a
    // dusk sky, with a note for the music.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QLinearGradient sky = WizardParts::duskSky(height);
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    // Six translucent discs: alpha climbs 14, 18 … 34 and the radius cycles through 0.18, 0.24 and
    // 0.30 of the width.
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(255, 255, 255, 14 + i * 4));
        const qreal r = width * (0.18 + 0.06 * (i % 3));
        p.drawEllipse(QPointF(width * (0.2 + 0.13 * i), height * (0.12 + 0.07 * (i % 4))), r, r);
    }
    const QColor photoColours[] = {QColor(0xe8, 0xb0, 0x5c), QColor(0x7f, 0xb0, 0x7a), QColor(0xd9, 0x7b, 0x6c)};
    const qreal angles[] = {-14, 8, -3};
    // At the 163 x 314 size the constructor asks for, each card is about 94.5 by 70.9, centred at
    // x 81.5 and y 131.9, 147.6 and 163.3, turned -14, 8 and -3 degrees.
    const qreal w = width * 0.58, h = w * 0.75;
    for (int i = 0; i < 3; ++i) {
        // save/restore gives each card a fresh transform, so the translations and rotations do not
        // add up from card to card.
        p.save();
        p.translate(width * 0.5, height * (0.42 + 0.05 * i));
        p.rotate(angles[i]);
        p.setBrush(QColor(0, 0, 0, 60));
        // The shadow is drawn first, offset by (3, 4), so the card covers all of it but a
        // lower-right edge.
        p.drawRect(QRectF(-w / 2 + 3, -h / 2 + 4, w, h));
        p.setBrush(QColor(0xfb, 0xf8, 0xf0));
        p.drawRect(QRectF(-w / 2, -h / 2, w, h));
        // Inset 6 on the top and sides but 12 at the bottom, leaving the wider lower border of a
        // print.
        const QRectF inner(-w / 2 + 6, -h / 2 + 6, w - 12, h - 18);
        QLinearGradient g(inner.topLeft(), inner.bottomLeft());
        g.setColorAt(0, photoColours[i].lighter(130));
        g.setColorAt(1, photoColours[i]);
        p.setBrush(g);
        p.drawRect(inner);
        // a hill and a sun in each photo
        QPainterPath hill;
        hill.moveTo(inner.bottomLeft());
        // A quadratic curve from the bottom-left to the bottom-right corner, pulled up to 35% of
        // the inner height, closes into the hill.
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
    // At 163 x 314 the first head sits at about (55.4, 270.0) with r 9.8; the second is 0.3 of the
    // width to the right and 0.8 r higher, and each stem rises 0.12 of the height from the head's
    // right side.
    const qreal nx = width * 0.34, ny = height * 0.86, r = width * 0.06;
    p.drawEllipse(QPointF(nx, ny), r * 1.2, r);
    p.drawEllipse(QPointF(nx + width * 0.3, ny - r * 0.8), r * 1.2, r);
    p.drawRect(QRectF(nx + r * 1.0, ny - height * 0.12, r * 0.35, height * 0.12));
    p.drawRect(QRectF(nx + width * 0.3 + r * 1.0, ny - r * 0.8 - height * 0.12, r * 0.35, height * 0.12));
    // The beam is a four-sided band 0.7 r thick joining the tops of the two stems.
    QPainterPath beam;
    beam.moveTo(nx + r * 1.0, ny - height * 0.12);
    beam.lineTo(nx + width * 0.3 + r * 1.35, ny - r * 0.8 - height * 0.12);
    beam.lineTo(nx + width * 0.3 + r * 1.35, ny - r * 0.8 - height * 0.12 + r * 0.7);
    beam.lineTo(nx + r * 1.0, ny - height * 0.12 + r * 0.7);
    beam.closeSubpath();
    p.drawPath(beam);
    return img;
}

NewProjectWizard::NewProjectWizard(SoundPreview& sound, IPrompts& prompts, FileDialogs& fileDialogs,
                                   const WorkingFolders& folders, QWidget* parent)
    : QDialog(parent), sound_(sound), prompts_(prompts), fileDialogs_(fileDialogs), folders_(folders)
{
    setObjectName(QStringLiteral("newProjectWizard"));
    setWindowTitle(QStringLiteral("New Project Wizard"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The wizard keeps its own save setup; chooseProjectFile sets its starting folder before each
    // use.
    saveDialog_ = {QStringLiteral("newProject"),
                   FileDialogSetup::Save,
                   QStringLiteral("Save As..."),
                   QStringLiteral("Orvella Project(*.orv)|*.orv"),
                   QStringLiteral("orv"),
                   QString(),
                   QString(),
                   true};

    // Left: the picture in a sunken panel.
    QFrame* PImg = WizardParts::sidePanel(sidePicture(163, 314), &picture);

    // activePage() returns the stack index and it is compared with Page values, so the pages below
    // must be added in the enum's order.
    pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("pages"));

    // 0: welcome
    pages->addWidget(makePage(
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
        l->addWidget(wrapped(
            QStringLiteral("Please use the browse (elipse) button to select a name and location for the project.")));
        projectFileEdit = pathEdit("projectFileEdit");
        projectFileButton = DialogButtons::browse(QStringLiteral("projectFileButton"),
                                                  QStringLiteral("Choose where to save the project"));
        // Stretch index 0 lets the path field take the width beside the browse button.
        l->addLayout(row({projectFileEdit, projectFileButton}, 0));
        pages->addWidget(makePage(NamePage, QStringLiteral("Project Name and Location"), body, false));
    }
    // 2: background
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(
            QStringLiteral("Please use the browse (elipse) button to select a background image for the Photo Album.")));
        backgroundEdit = pathEdit("backgroundEdit");
        backgroundButton =
            DialogButtons::browse(QStringLiteral("backgroundButton"), QStringLiteral("Choose the background picture"));
        l->addLayout(row({backgroundEdit, backgroundButton}, 0));
        l->addSpacing(6);
        stretchRadio = new QRadioButton(QStringLiteral("Stretch the background image to full screen."));
        stretchRadio->setObjectName(QStringLiteral("stretchRadio"));
        tiledRadio = new QRadioButton(QStringLiteral("Tile the background image across the screen."));
        tiledRadio->setObjectName(QStringLiteral("tiledRadio"));
        // Stretch is the default, so the tiled answer is false unless Tile is picked.
        stretchRadio->setChecked(true);
        l->addWidget(stretchRadio);
        l->addWidget(tiledRadio);
        pages->addWidget(makePage(BackgroundPage, QStringLiteral("Photo Album Background Image"), body, false));
    }
    // 3: music
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Select a playback device for previewing your sound files.")));
        auto* playback = new QLabel(QStringLiteral("Playback:"));
        deviceCombo = new QComboBox;
        deviceCombo->setObjectName(QStringLiteral("deviceCombo"));
        deviceCombo->setEditable(false);
        deviceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        deviceCombo->setMinimumContentsLength(12);
        playback->setBuddy(deviceCombo);
        // The device box, not its label, takes the spare width.
        l->addLayout(row({playback, deviceCombo}, 1));
        l->addSpacing(8);
        l->addWidget(wrapped(QStringLiteral("Use the browse (elipse) button to select a sound file. This will be "
                                            "the background sound for the Orvella Project.")));
        auto* fileLabel = new QLabel(QStringLiteral("File:"));
        musicEdit = pathEdit("musicEdit");
        fileLabel->setBuddy(musicEdit);
        musicButton = DialogButtons::browse(QStringLiteral("musicButton"), QStringLiteral("Choose the music file"));
        l->addLayout(row({fileLabel, musicEdit, musicButton}, 1));
        playButton = new QPushButton(QStringLiteral("Preview"));
        playButton->setObjectName(QStringLiteral("playButton"));
        playButton->setAutoDefault(false);
        // Preview waits for a music file and Stop for a started preview; play and stop keep
        // exactly one of them enabled afterwards.
        playButton->setEnabled(false);
        stopButton = new QPushButton(QStringLiteral("Stop"));
        stopButton->setObjectName(QStringLiteral("stopButton"));
        stopButton->setAutoDefault(false);
        stopButton->setEnabled(false);
        auto* previewRow = new QHBoxLayout;
        previewRow->addStretch(1);
        previewRow->addWidget(playButton);
        previewRow->addWidget(stopButton);
        l->addLayout(previewRow);
        pages->addWidget(makePage(MusicPage, QStringLiteral("Photo Album Background Music"), body, false));
    }
    // 4: photos
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Please use the button below to add photos to the Photo Album. You will "
                                            "be able to change these later on.")));
        photoList = new QListWidget;
        photoList->setObjectName(QStringLiteral("photoList"));
        photoList->setTextElideMode(Qt::ElideLeft); // the file name is the part worth seeing
        l->addWidget(photoList, 1);
        photosButton = new QPushButton(QStringLiteral("Add Photos"));
        photosButton->setObjectName(QStringLiteral("photosButton"));
        photosButton->setAutoDefault(false);
        // -1 stretches nothing; the stretch added next pushes the button to the left.
        auto* photoRow = row({photosButton}, -1);
        photoRow->addStretch(1);
        l->addLayout(photoRow);
        pages->addWidget(makePage(PhotosPage, QStringLiteral("Add Photos to the Photo Album"), body, false));
    }
    // 5: finish
    {
        auto* body = wrapped(QStringLiteral(
            "Please click \"Finish\" to create the project. Once the project is created, it will be opened. Then "
            "you can make any changes you would like. You can preview the project at any time."));
        // Only the finish page is marked as the last one.
        pages->addWidget(makePage(FinishPage, QStringLiteral("Create the Photo Album Project"), body, true));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(PImg, 0, Qt::AlignTop);
    top->addWidget(pages, 1);

    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    backButton = DialogButtons::make(QStringLiteral("Back"), QStringLiteral("backButton"));
    // The wizard opens on Welcome; the index is set directly below without pageChanged, so Back's
    // starting state comes only from here.
    backButton->setEnabled(false);
    nextButton = DialogButtons::make(QStringLiteral("Next"), QStringLiteral("nextButton"));
    cancelButton = DialogButtons::make(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    helpButton = DialogButtons::make(QStringLiteral("Help"), QStringLiteral("helpButton"));
    // Hidden until setHelp supplies a callback.
    helpButton->hide();
    QHBoxLayout* buttons = DialogButtons::row({backButton, nextButton, nullptr, cancelButton, helpButton});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(rule);
    layout->addLayout(buttons);

    // Laid out for 540 x 368; larger fonts may need more, never less.
    resize(540, 368);
    setFixedSize(size().expandedTo(sizeHint()));

    // The device box mirrors the sound preview; no selection on device 0.
    deviceCombo->addItems(sound_.deviceNames);
    // As in the music dialog: device minus one, or no selection, set before the signal is
    // connected so it does not write back into the preview.
    deviceCombo->setCurrentIndex(sound_.device - 1 < deviceCombo->count() ? sound_.device - 1 : -1);
    pages->setCurrentIndex(Welcome);

    connect(backButton, &QPushButton::clicked, this, &NewProjectWizard::back);
    connect(nextButton, &QPushButton::clicked, this, &NewProjectWizard::next);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, &NewProjectWizard::showHelp);
    connect(projectFileButton, &QPushButton::clicked, this, &NewProjectWizard::chooseProjectFile);
    connect(backgroundButton, &QPushButton::clicked, this, &NewProjectWizard::chooseBackground);
    connect(musicButton, &QPushButton::clicked, this, &NewProjectWizard::chooseMusic);
    connect(playButton, &QPushButton::clicked, this, &NewProjectWizard::play);
    connect(stopButton, &QPushButton::clicked, this, &NewProjectWizard::stop);
    connect(photosButton, &QPushButton::clicked, this, &NewProjectWizard::choosePhotos);
    connect(deviceCombo, &QComboBox::currentIndexChanged, this, &NewProjectWizard::chooseDevice);
}

// The page builder returns the heading through its out-pointer, which is dereferenced at once, so
// it must always set it; the heading is named and stored in pageTitles under its page.
QWidget* NewProjectWizard::makePage(Page page, const QString& title, QWidget* body, bool last)
{
    QLabel* heading = nullptr;
    QWidget* w =
        WizardParts::page(QStringLiteral("Page%1").arg(int(page)), title, body, page == PhotosPage, last, &heading);
    heading->setObjectName(QStringLiteral("pageTitles%1").arg(int(page)));
    pageTitles[page] = heading;
    return w;
}

void NewProjectWizard::setHelp(std::function<void(const QString&, QWidget*)> showTopic)
{
    showTopic_ = std::move(showTopic);
    // Visible exactly when a non-empty callback was given.
    helpButton->setVisible(bool(showTopic_));
}

int NewProjectWizard::activePage() const
{
    return pages->currentIndex();
}

void NewProjectWizard::setActivePage(int page)
{
    pages->setCurrentIndex(page);
    pageChanged();
}

void NewProjectWizard::pageChanged()
{
    // Back is turned on for NamePage through MusicPage; PhotosPage and FinishPage leave it as it
    // was, which is already on when they are reached through Next or from a later page.
    const int page = activePage();
    if (page == Welcome) {
        backButton->setEnabled(false);
        nextButton->setEnabled(true);
    } else if (page >= NamePage && page <= MusicPage) {
        backButton->setEnabled(true);
    }
    nextButton->setText(page == FinishPage ? QStringLiteral("Finish") : QStringLiteral("Next"));

    // The first control on the page that takes the focus, else the buttons.
    QWidget* current = pages->currentWidget();
    current->setFocus();
    for (QWidget* w : current->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
            w->setFocus();
            return;
        }
    }
    nextButton->setFocus();
}

void NewProjectWizard::next()
{
    // On the last page Next runs finish, which either accepts or jumps back to the page missing an
    // answer.
    if (activePage() == FinishPage)
        finish();
    else
        setActivePage(activePage() + 1);
}

void NewProjectWizard::back()
{
    // Back is disabled on Welcome, but this guard also keeps the index from going below it.
    if (activePage() > Welcome)
        setActivePage(activePage() - 1);
}

void NewProjectWizard::showHelp()
{
    if (showTopic_)
        showTopic_(QStringLiteral("root/projwiz.html"), this);
}

void NewProjectWizard::chooseProjectFile()
{
    // The start is reset to the projects folder on each press.
    saveDialog_.initialDir = folders_.projects();
    const QStringList files = prompts_.fileDialog(this, saveDialog_);
    // A cancelled dialog keeps the earlier choice and field text.
    if (files.isEmpty())
        return;
    projectFile_ = files.first();
    projectFileEdit->setText(projectFile_);
}

void NewProjectWizard::chooseBackground()
{
    // The shared picture setup is pointed at the backgrounds folder before it opens.
    fileDialogs_.pictures().initialDir = folders_.backgrounds();
    const QStringList files = prompts_.fileDialog(this, fileDialogs_.pictures());
    if (files.isEmpty())
        return;
    backgroundFile_ = files.first();
    backgroundEdit->setText(backgroundFile_);
}

void NewProjectWizard::chooseMusic()
{
    const QStringList files = prompts_.fileDialog(this, fileDialogs_.music());
    if (files.isEmpty())
        return;
    musicFile_ = files.first();
    musicEdit->setText(musicFile_);
    // A preview that is playing goes on; Stop keeps its state.
    playButton->setEnabled(true);
}

void NewProjectWizard::choosePhotos()
{
    const QStringList files = prompts_.fileDialog(this, fileDialogs_.wizardPhotos());
    // Each file becomes one row with its full path as tooltip, since the list elides the left end;
    // a cancel adds nothing, and a file picked twice is listed twice.
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(f, photoList);
        item->setToolTip(f);
    }
    // Kept as chosen: a name may hold any character, line breaks included.
    photos_ << files;
}

// Combo index 0 is device 1; a cleared box (-1) gives device 0.
void NewProjectWizard::chooseDevice(int index)
{
    // For every later preview in the maker, not only here.
    sound_.device = index + 1;
}

void NewProjectWizard::play()
{
    // Existence is checked at the press, since the chosen file may have gone since.
    if (!RegularFile::exists(musicFile_)) {
        prompts_.message(this, QStringLiteral("Invalid File"),
                         QStringLiteral("You must select a valid sound file to preview."), MsgIcon::Information,
                         MsgButtons::Ok);
        return;
    }
    sound_.playFile(musicFile_);
    // The disabled Preview and the enabled Stop also tell done() that a preview was started here.
    playButton->setEnabled(false);
    stopButton->setEnabled(true);
}

void NewProjectWizard::stop()
{
    // Stop resets both buttons, so Preview can start the file again.
    sound_.stopSound();
    stopButton->setEnabled(false);
    playButton->setEnabled(true);
}

// Reports the missing answer, then shows the page where it is given; the wizard stays open.
void NewProjectWizard::gap(const QString& caption, const QString& text, Page page)
{
    prompts_.message(this, caption, text, MsgIcon::Information, MsgButtons::Ok);
    setActivePage(page);
}

void NewProjectWizard::finish()
{
    // Checks run in page order, so the first gap wins: with no name and no photos only the name
    // message appears and NamePage is shown.
    if (projectFile_.isEmpty())
        return gap(QStringLiteral("Need File Name"),
                   QStringLiteral("You must select a file name and a location to save the file."), NamePage);
    if (backgroundFile_.isEmpty())
        return gap(QStringLiteral("Need Background Image"),
                   QStringLiteral("You need to select a background image file for the project."), BackgroundPage);
    if (musicFile_.isEmpty())
        return gap(QStringLiteral("Need Background Sound"),
                   QStringLiteral("You need to select a background sound file for the project."), MusicPage);
    // The list and photos_ grow together in choosePhotos, so their counts agree.
    if (photoList->count() == 0)
        return gap(QStringLiteral("Need Photos"), QStringLiteral("You need to add some photos to the project."),
                   PhotosPage);

    // The order here is name, background, tiled flag, music, photos.
    answers_ = NewProjectAnswers{projectFile_, backgroundFile_, tiledRadio->isChecked(), musicFile_, photos_};
    accept();
}

void NewProjectWizard::done(int result)
{
    // A preview started here ends with the wizard, as in the music dialog.
    if (stopButton->isEnabled())
        sound_.stopSound();
    QDialog::done(result);
}
