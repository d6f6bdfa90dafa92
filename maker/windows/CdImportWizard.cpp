/*
 * A five-page wizard that copies one audio CD track to a wav file and can offer that file as
 * background sound. The pages sit in a stack, and next, back and pageChanged move between them by
 * index while setting the buttons for each page. Drives and tracks are read through the
 * orvsound_cd_* functions, and a .cue image can be added as an extra drive. Preview, stopping
 * sound and opening the read stream go through the ImportServices callbacks. The rip runs to the
 * end inside importTrack, and PageRipView repaints the import page as it goes. While a rip runs,
 * ripping_ makes Cancel and the close box do nothing. musicChosen_ is set only by Finish with the
 * box ticked.
 */
#include "windows/CdImportWizard.h"

#include "windows/DialogButtons.h"
#include "windows/WizardParts.h"

#include "audio/OrvSound.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadialGradient>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

using WizardParts::wrapped;

// One sunken line of rip status on the import page. Plain text keeps file names from being read as
// rich text.
QLabel* panel(const QString& name)
{
    auto* l = new QLabel;
    l->setObjectName(name);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumHeight(22);
    l->setTextFormat(Qt::PlainText);
    // Long paths are cut at the panel's edge instead of widening the page.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return l;
}

// Shows the rip on the import page. Each change is drawn at once; the rest
// of the window gets a chance to repaint now and then, while clicks and
// keys wait until the rip is over.
class PageRipView final : public IRipView {
public:
    // The labels and bar belong to the import page, and the view only writes to them. since_
    // starts here, so the first breathe waits 100 ms.
    PageRipView(QLabel* track, QLabel* time, QLabel* file, QLabel* written, QProgressBar* bar)
        : track_(track), time_(time), file_(file), written_(written), bar_(bar)
    {
        since_.start();
    }

    void showTrack(const QString& text) override { set(track_, text); }
    void showTime(const QString& text) override { set(time_, text); }
    void showFile(const QString& text) override { set(file_, text); }
    void showWritten(const QString& text) override { set(written_, text); }
    void setBarMaximum(qint64 total) override
    {
        // The bar counts in int; tracks beyond that count in kilobytes.
        shift_ = total > INT_MAX ? 10 : 0;
        // Example: a total of 3,000,000,000 is above INT_MAX, so shift_ is 10 and the range is 0
        // to 2,929,687. A total of zero or less gives a placeholder range of 0 to 100.
        bar_->setRange(0, total > 0 ? int(total >> shift_) : 100);
        // repaint and not update: the rip keeps the GUI thread busy, so a queued paint would only
        // show when breathe runs.
        bar_->repaint();
    }
    void setBarPosition(qint64 position) override
    {
        // Uses the same shift as the maximum and is clamped to it, so a position past the total
        // stays full and never overflows the int.
        bar_->setValue(int(std::min<qint64>(position >> shift_, bar_->maximum())));
        bar_->repaint();
        // setBarMaximum must come before positions, since shift_ is set there.
        breathe();
    }

private:
    void set(QLabel* l, const QString& text)
    {
        l->setText(text);
        l->repaint();
    }
    void breathe()
    {
        // Events are let through at most once every 100 ms, so a quick stream of position updates
        // is not slowed by event handling.
        if (since_.elapsed() < 100)
            return;
        since_.restart();
        // Paints and other queued events run, while clicks and key presses stay queued until the
        // rip returns.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    QLabel* track_;
    QLabel* time_;
    QLabel* file_;
    QLabel* written_;
    QProgressBar* bar_;
    // Either 0 or 10: how far byte counts are shifted so they fit the bar's int range.
    int shift_ = 0;
    QElapsedTimer since_;
};

} // namespace

// Every position is a fraction of the image size, so the picture scales. At 163 x 314 the disc
// centre is (81.5, 194.68) and its radius is 65.2.
QImage CdImportWizard::sidePicture(int width, int height)
{
    // A disc over an evening sky, with a note rising from it.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QLinearGradient sky = WizardParts::duskSky(height);
    p.fillRect(img.rect(), sky);
    const QPointF c(width * 0.5, height * 0.62);
    const qreal r = width * 0.4;
    QRadialGradient shine(c, r);
    shine.setColorAt(0, QColor(0xf4, 0xf4, 0xf8));
    shine.setColorAt(0.5, QColor(0xc8, 0xd4, 0xe6));
    shine.setColorAt(0.8, QColor(0xe6, 0xc8, 0xe0));
    shine.setColorAt(1, QColor(0xb8, 0xc8, 0xe0));
    p.setPen(QPen(QColor(0x40, 0x50, 0x70), 1.5));
    p.setBrush(shine);
    p.drawEllipse(c, r, r);
    // A translucent wedge from the centre along the rim, starting at 20 degrees and spanning 35
    // degrees counter-clockwise from three o'clock. It is drawn over the disc as a glint.
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    QPainterPath glint;
    glint.moveTo(c);
    glint.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 20, 35);
    glint.closeSubpath();
    p.drawPath(glint);
    p.setPen(QPen(QColor(0x40, 0x50, 0x70), 1.5));
    // The centre hole is filled with the same sky gradient in the same coordinates, so it looks
    // cut through to the sky behind.
    p.setBrush(sky);
    p.drawEllipse(c, r * 0.14, r * 0.14);
    // The note.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x8a));
    // Two note heads offset up and to the right, each with a thin stem, joined at the top by a
    // thicker beam.
    const QPointF n(width * 0.42, height * 0.3);
    p.drawEllipse(n, r * 0.17, r * 0.12);
    p.drawEllipse(n + QPointF(r * 0.6, -r * 0.15), r * 0.17, r * 0.12);
    p.setPen(QPen(QColor(0xff, 0xe0, 0x8a), 3));
    p.drawLine(n + QPointF(r * 0.15, 0), n + QPointF(r * 0.15, -r * 0.7));
    p.drawLine(n + QPointF(r * 0.75, -r * 0.15), n + QPointF(r * 0.75, -r * 0.85));
    p.setPen(QPen(QColor(0xff, 0xe0, 0x8a), 6));
    p.drawLine(n + QPointF(r * 0.15, -r * 0.7), n + QPointF(r * 0.75, -r * 0.85));
    return img;
}

CdImportWizard::CdImportWizard(IPrompts& prompts, const QString& importsFolder, ImportServices services,
                               QWidget* parent)
    : QDialog(parent), prompts_(prompts), importsFolder_(importsFolder), services_(std::move(services))
{
    setObjectName(QStringLiteral("cdImportWizard"));
    setWindowTitle(QStringLiteral("Import from Audio CD"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // Both dialog setups are filled once here. chooseWavFile changes only the starting folder and
    // the suggested name on each use.
    saveWavDialog_.name = QStringLiteral("saveWavDialog");
    saveWavDialog_.kind = FileDialogSetup::Save;
    saveWavDialog_.title = QStringLiteral("Save Imported File As...");
    saveWavDialog_.filter = QStringLiteral("Wav Files (*.wav)|*.wav");
    saveWavDialog_.defaultSuffix = QStringLiteral("wav");
    saveWavDialog_.confirmOverwrite = true;
    openImageDialog_.name = QStringLiteral("openImageDialog");
    openImageDialog_.kind = FileDialogSetup::OpenOne;
    openImageDialog_.title = QStringLiteral("Open Disc Image");
    openImageDialog_.filter = QStringLiteral("CD Images (*.cue)|*.cue");

    QLabel* picture = nullptr;
    // The side picture is drawn once, at the size the layout expects.
    QFrame* PImg = WizardParts::sidePanel(sidePicture(163, 314), &picture);

    // Buttons wired below, once every page is built.
    QPushButton* imageButton = nullptr;
    QPushButton* wavFileButton = nullptr;
    // A page's index in the stack is its page number, and next, back and pageChanged work only
    // from that index.
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("pages"));

    // 0: welcome
    pages_->addWidget(makePage(
        0, QStringLiteral("Audio CD Import (Ripper) Wizard"),
        WizardParts::welcomeBody(
            QStringLiteral("This Wizard will help you import a track from a Music CD and save it as a file on your "
                           "computer. Once you import the CD track, the file can be used as background music for "
                           "your Orvella."),
            QStringLiteral("If you do not have an Audio CD in your CD Player now, please close this wizard and "
                           "insert the Audio CD. Then start the Wizard again.")),
        false));
    // 1: drive and track
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Please select the drive to import from, then select the track to "
                                            "import. You may preview the tracks.")));
        driveCombo_ = new QComboBox;
        driveCombo_->setObjectName(QStringLiteral("driveCombo"));
        // Not editable: only drives that were listed can be chosen.
        driveCombo_->setEditable(false);
        imageButton = new QPushButton(QStringLiteral("Image..."));
        imageButton->setObjectName(QStringLiteral("imageButton"));
        imageButton->setAutoDefault(false);
        imageButton->setToolTip(QStringLiteral("Open a disc image (.cue) as a drive"));
        auto* driveRow = new QHBoxLayout;
        driveRow->addWidget(driveCombo_, 1);
        driveRow->addWidget(imageButton);
        l->addLayout(driveRow);
        l->addWidget(new QLabel(QStringLiteral("Track to Import:")));
        trackEdit_ = new QLineEdit;
        trackEdit_->setObjectName(QStringLiteral("trackEdit"));
        // Filled only from a track list selection, through trackChosen.
        trackEdit_->setReadOnly(true);
        playButton_ = new QPushButton(QStringLiteral("Preview"));
        playButton_->setObjectName(QStringLiteral("playButton"));
        playButton_->setAutoDefault(false);
        auto* trackRow = new QHBoxLayout;
        trackRow->addWidget(trackEdit_, 1);
        trackRow->addWidget(playButton_);
        l->addLayout(trackRow);
        trackList_ = new QListWidget;
        trackList_->setObjectName(QStringLiteral("trackList"));
        l->addWidget(trackList_, 1);
        pages_->addWidget(makePage(1, QStringLiteral("Select a Track for Import"), body, false));
    }
    // 2: target file
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Please browse for a folder to save the imported sound file.")));
        l->addSpacing(10);
        l->addWidget(new QLabel(QStringLiteral("Save File As:")));
        wavFileEdit_ = new QLineEdit;
        wavFileEdit_->setObjectName(QStringLiteral("wavFileEdit"));
        wavFileButton = new QPushButton(QStringLiteral("..."));
        wavFileButton->setObjectName(QStringLiteral("wavFileButton"));
        wavFileButton->setAutoDefault(false);
        wavFileButton->setFixedWidth(32);
        auto* row = new QHBoxLayout;
        row->addWidget(wavFileEdit_, 1);
        row->addWidget(wavFileButton);
        l->addLayout(row);
        pages_->addWidget(makePage(2, QStringLiteral("Select Name and Location for Import"), body, false));
    }
    // 3: import
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Press the \"Import Track\" button to begin the import process.")));
        l->addSpacing(6);
        trackPanel_ = panel(QStringLiteral("trackPanel"));
        timePanel_ = panel(QStringLiteral("timePanel"));
        filePanel_ = panel(QStringLiteral("filePanel"));
        writtenLabel_ = panel(QStringLiteral("writtenLabel"));
        for (QLabel* p : {trackPanel_, timePanel_, filePanel_, writtenLabel_})
            l->addWidget(p);
        progressBar_ = new QProgressBar;
        progressBar_->setObjectName(QStringLiteral("progressBar"));
        progressBar_->setRange(0, 100);
        progressBar_->setValue(0);
        progressBar_->setTextVisible(false);
        l->addWidget(progressBar_);
        importButton_ = new QPushButton(QStringLiteral("Import Track"));
        importButton_->setObjectName(QStringLiteral("importButton"));
        importButton_->setAutoDefault(false);
        l->addWidget(importButton_, 0, Qt::AlignLeft);
        // The import page has no title, unlike the others.
        pages_->addWidget(makePage(3, QString(), body, false));
    }
    // 4: finish
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Select whether to set this file as the background sound and click "
                                            "\"Finish\" to close the Wizard.")));
        l->addSpacing(10);
        useAsMusicCheck_ = new QCheckBox(QStringLiteral("Set File as background sound when window closes."));
        useAsMusicCheck_->setObjectName(QStringLiteral("useAsMusicCheck"));
        l->addWidget(useAsMusicCheck_);
        pages_->addWidget(makePage(4, QStringLiteral("Finish and Set Sound"), body, true));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(PImg, 0, Qt::AlignTop);
    top->addWidget(pages_, 1);

    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    backButton_ = DialogButtons::make(QStringLiteral("Back"), QStringLiteral("backButton"));
    // The wizard opens on page 0, where there is nothing to go back to.
    backButton_->setEnabled(false);
    nextButton_ = DialogButtons::make(QStringLiteral("Next"), QStringLiteral("nextButton"));
    QPushButton* cancelButton = DialogButtons::make(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    QPushButton* helpButton = DialogButtons::make(QStringLiteral("Help"), QStringLiteral("helpButton"));
    // Help is shown only when a topic callback was supplied, because showHelp does nothing without
    // one.
    helpButton->setVisible(bool(services_.showTopic));
    QHBoxLayout* buttons = DialogButtons::row({backButton_, nextButton_, nullptr, cancelButton, helpButton});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(rule);
    layout->addLayout(buttons);

    // Laid out for 540 x 368; larger fonts may need more, never less.
    resize(540, 368);
    setFixedSize(size().expandedTo(sizeHint()));

    pages_->setCurrentIndex(0);

    connect(backButton_, &QPushButton::clicked, this, &CdImportWizard::back);
    connect(nextButton_, &QPushButton::clicked, this, &CdImportWizard::next);
    connect(cancelButton, &QPushButton::clicked, this, &CdImportWizard::reject);
    connect(helpButton, &QPushButton::clicked, this, &CdImportWizard::showHelp);
    connect(playButton_, &QPushButton::clicked, this, &CdImportWizard::togglePreview);
    connect(imageButton, &QPushButton::clicked, this, &CdImportWizard::addDiscImage);
    connect(wavFileButton, &QPushButton::clicked, this, &CdImportWizard::chooseWavFile);
    connect(importButton_, &QPushButton::clicked, this, &CdImportWizard::importTrack);
    connect(trackList_, &QListWidget::itemClicked, this, &CdImportWizard::trackChosen);
    // Both signals are used so that a mouse click, even on an item already selected, and a
    // keyboard move each pick the track.
    connect(trackList_, &QListWidget::itemSelectionChanged, this, &CdImportWizard::trackChosen);

    // The drives are filled before the index signal is connected. listDrives blocks that signal
    // anyway and fills the track list itself.
    listDrives();
    connect(driveCombo_, &QComboBox::currentIndexChanged, this, &CdImportWizard::fillTrackList);
}

QWidget* CdImportWizard::makePage(int index, const QString& title, QWidget* body, bool last)
{
    // The track page's list takes the free height.
    return WizardParts::page(QStringLiteral("TabSheet%1").arg(index + 1), title, body, index == 1, last);
}

void CdImportWizard::listDrives()
{
    // Without the blocker, clear and each addItem would fire currentIndexChanged and refill the
    // track list again and again. Instead it is filled once at the end.
    const QSignalBlocker quiet(driveCombo_);
    driveCombo_->clear();
    // Drives are counted from 0 until the first null description, so the combo position equals the
    // drive number passed to orvsound_cd_drive_root.
    for (uint32_t i = 0; const char* d = orvsound_cd_drive_description(i); ++i)
        driveCombo_->addItem(QString::fromUtf8(d));
    // With no drives the index is -1, and fillTrackList leaves the list empty.
    driveCombo_->setCurrentIndex(driveCombo_->count() > 0 ? 0 : -1);
    fillTrackList();
}

void CdImportWizard::fillTrackList()
{
    trackList_->clear();
    trackEdit_->clear();
    // A new drive forgets the track picked on the previous one.
    trackFile_.clear();
    const int drive = driveCombo_->currentIndex();
    if (drive < 0)
        return;
    const char* root = orvsound_cd_drive_root(uint32_t(drive));
    if (!root)
        return;
    const uint32_t count = orvsound_cd_track_count(root);
    // Entries that come back null are skipped, so a row number need not equal the track number.
    // The entry text itself becomes trackFile_, and that text is what preview and rip use.
    for (uint32_t i = 0; i < count; ++i)
        if (const char* e = orvsound_cd_track_entry(root, i))
            trackList_->addItem(QString::fromUtf8(e));
}

void CdImportWizard::trackChosen()
{
    // Takes the first selected row. With no selection, the earlier track and the Next state are
    // left as they were.
    for (int i = 0; i < trackList_->count(); ++i) {
        if (trackList_->item(i)->isSelected()) {
            trackFile_ = trackList_->item(i)->text();
            trackEdit_->setText(trackFile_);
            nextButton_->setEnabled(true);
            return;
        }
    }
}

void CdImportWizard::addDiscImage()
{
    const QStringList chosen = prompts_.fileDialog(this, openImageDialog_);
    if (chosen.isEmpty())
        return;
    // On failure the drive list is left as it was.
    if (!orvsound_cd_add_image(chosen.first().toUtf8().constData())) {
        prompts_.message(this, QStringLiteral("Disc Image"),
                         chosen.first() + QStringLiteral("\r\n\r\nis not a disc image that can be read."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // The drives are listed again so the image shows up. It is found by comparing each root with
    // the chosen path plus a slash: "D:/rips/disc.cue" matches the root "D:/rips/disc.cue/".
    // Selecting it fires currentIndexChanged, which fills its tracks. If it is already row 0, or
    // nothing matches, the list from listDrives stays.
    listDrives();
    const QString root = chosen.first() + QLatin1Char('/');
    for (int i = 0; i < driveCombo_->count(); ++i) {
        if (QString::fromUtf8(orvsound_cd_drive_root(uint32_t(i))) == root) {
            driveCombo_->setCurrentIndex(i);
            break;
        }
    }
}

void CdImportWizard::togglePreview()
{
    // The button's caption serves as the play state: Preview means nothing is playing.
    if (playButton_->text() == QLatin1String("Preview"))
        startTrackPreview();
    else
        stopTrackPreview();
}

void CdImportWizard::startTrackPreview()
{
    // The track must still be on the disc. The caption changes to Stop even when no playTrack
    // callback was given.
    if (!trackFile_.isEmpty() && orvsound_cd_track_exists(trackFile_.toUtf8().constData())) {
        if (services_.playTrack)
            services_.playTrack(trackFile_);
        playButton_->setText(QStringLiteral("Stop"));
    } else {
        prompts_.message(this, QStringLiteral("No Track Selected"),
                         QStringLiteral("Please select a track to preview first."), MsgIcon::Information,
                         MsgButtons::Ok);
    }
}

void CdImportWizard::stopTrackPreview()
{
    if (services_.stopSound)
        services_.stopSound();
    // The caption goes back to Preview whether or not a stopSound callback exists.
    playButton_->setText(QStringLiteral("Preview"));
}

void CdImportWizard::chooseWavFile()
{
    // The first use falls back to the imports folder.
    if (scdFolder_.isEmpty())
        scdFolder_ = importsFolder_;
    saveWavDialog_.initialDir = scdFolder_;
    const QString name = QFileInfo(trackFile_).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The suggested name is the track's file name with its last extension swapped for .wav:
    // "Track01.cda" becomes "Track01.wav". A name with no dot just gets .wav added.
    saveWavDialog_.fileName = (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".wav");
    const QStringList chosen = prompts_.fileDialog(this, saveWavDialog_);
    if (chosen.isEmpty())
        return;
    targetFile_ = chosen.first();
    wavFileEdit_->setText(targetFile_);
    // A chosen target is what unlocks Next on the target page.
    nextButton_->setEnabled(true);
}

void CdImportWizard::importTrack()
{
    if (!trackFile_.isEmpty() && !targetFile_.isEmpty()) {
        // Back and Import stay off during the rip, so the page can't be left and a second rip
        // can't start.
        backButton_->setEnabled(false);
        importButton_->setEnabled(false);
        ripTrack();
        return;
    }
    prompts_.message(this, QStringLiteral("Missing Information!"),
                     QStringLiteral("You must select a track to import and a location and name to save it to."),
                     MsgIcon::Information, MsgButtons::Ok);
    // Jumps to the first page that is missing its entry: the track page if no track was chosen,
    // otherwise the target page.
    pages_->setCurrentIndex(trackFile_.isEmpty() ? 1 : 2);
}

void CdImportWizard::ripTrack()
{
    // Any preview is stopped before the rip begins.
    stopTrackPreview();
    // Set for the whole synchronous rip. breathe lets queued non-input events run, and reject and
    // closeEvent check this flag to refuse to end the wizard meanwhile.
    ripping_ = true;
    // The view lives only for this one rip and writes to the import page's panels.
    PageRipView view(trackPanel_, timePanel_, filePanel_, writtenLabel_, progressBar_);
    const RipResult r = TrackRipper::rip(trackFile_, targetFile_, view, services_.openStream);
    ripping_ = false;
    if (r.outcome != RipOutcome::Done) {
        prompts_.message(this, TrackRipper::failureCaption(r), TrackRipper::failureText(r, trackFile_, targetFile_),
                         MsgIcon::Error, MsgButtons::Ok);
        // Nothing was written: the user may go back or try again.
        backButton_->setEnabled(true);
        importButton_->setEnabled(true);
        return;
    }
    prompts_.message(this, QStringLiteral("Import Success!"),
                     trackFile_ + QStringLiteral("\r\n\r\n was successfully imported (ripped) to\r\n\r\n")
                         + targetFile_,
                     MsgIcon::Information, MsgButtons::Ok);
    // On success the wizard moves to the finish page by itself.
    next();
}

void CdImportWizard::next()
{
    const int page = pages_->currentIndex();
    // Before the last page this only advances. On the last page the button reads Finish: it
    // records the music choice and closes with accept.
    if (page < LastPage) {
        pages_->setCurrentIndex(page + 1);
        pageChanged();
        return;
    }
    if (useAsMusicCheck_->isChecked())
        musicChosen_ = targetFile_;
    accept();
}

void CdImportWizard::back()
{
    const int page = pages_->currentIndex();
    // Does nothing on page 0.
    if (page > 0) {
        pages_->setCurrentIndex(page - 1);
        pageChanged();
    }
}

void CdImportWizard::pageChanged()
{
    const int page = pages_->currentIndex();
    // Next on each page depends on that page's own entry. On page 3 the Next state is left as it
    // was.
    switch (page) {
    case 0:
        backButton_->setEnabled(false);
        nextButton_->setEnabled(true);
        break;
    case 1:
        backButton_->setEnabled(true);
        nextButton_->setEnabled(!trackFile_.isEmpty());
        break;
    case 2:
        backButton_->setEnabled(true);
        nextButton_->setEnabled(!targetFile_.isEmpty());
        break;
    case 3: backButton_->setEnabled(true); break;
    default: break;
    }
    // Back is off on the finish page, so a finished import can't be revisited.
    if (page == LastPage) {
        nextButton_->setText(QStringLiteral("Finish"));
        backButton_->setEnabled(false);
    } else {
        nextButton_->setText(QStringLiteral("Next"));
    }
    // Focus to the page's first control that takes it.
    QWidget* current = pages_->currentWidget();
    current->setFocus();
    // Walks the focus chain from the page and stops at the first widget outside it. The first
    // enabled widget that takes Tab focus gets it; if there is none, focus stays on the page
    // itself.
    for (QWidget* w = current->nextInFocusChain(); w && w != current; w = w->nextInFocusChain()) {
        if (!current->isAncestorOf(w))
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            w->setFocus();
            break;
        }
    }
}

void CdImportWizard::showHelp()
{
    if (services_.showTopic)
        services_.showTopic(QStringLiteral("root/cdimport.html"), this);
}

void CdImportWizard::reject()
{
    // Cancel, Esc and the close box end the wizard, but not while a rip is
    // writing its file.
    if (ripping_)
        return;
    QDialog::reject();
}

void CdImportWizard::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open while ripping_ is set. Otherwise QDialog's own
    // handling runs as usual.
    if (ripping_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
