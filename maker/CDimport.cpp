/*
 * Runs a five-page wizard in a stacked widget that rips one audio CD track to a WAV file. The
 * pages are welcome, drive and track, target file, import, and finish. Drives and tracks come from
 * the orvsound_cd_* functions, and a .cue disc image can be added as a drive of its own. Back and
 * Next step through the page indices, and PageCChange then sets the buttons and the focus for the
 * new page. Import runs TrackRipper::rip in place, with a PageRipView drawing its progress. While
 * ripping_ is set, Esc and the close box do nothing. Finish records SetAsBackground, and ApplyTo
 * later passes the target file to the file manager.
 */
#include "CDimport.h"
#include "WizardParts.h"

#include "FileMgr.h"
#include "OrvSound.h"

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

// Builds a sunken one-line status panel for the import page. Plain text keeps a track name or path
// containing '<' from being read as markup.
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
    // Holds the wizard by reference, so it must not outlive it; RipTrack keeps it on the stack.
    // The timer starts here, so the first breathe waits a full 100 ms.
    explicit PageRipView(TfrmImport& w) : w_(w) { since_.start(); }

    // Each text goes to its own panel on the import page.
    void showTrack(const QString& text) override { set(w_.PTrack, text); }
    void showTime(const QString& text) override { set(w_.PTime, text); }
    void showFile(const QString& text) override { set(w_.PFile, text); }
    void showWritten(const QString& text) override { set(w_.LabFile, text); }
    void setBarMaximum(qint64 total) override
    {
        // The bar counts in int; tracks beyond that count in kilobytes.
        shift_ = total > INT_MAX ? 10 : 0;
        // A total of zero or less gives a plain 0..100 bar.
        w_.PBar->setRange(0, total > 0 ? int(total >> shift_) : 100);
        // repaint draws at once, because the event loop runs only now and then during a rip, and
        // update would wait for it.
        w_.PBar->repaint();
    }
    void setBarPosition(qint64 position) override
    {
        // Positions are scaled by the same shift, and clamped so that one past the total shows a
        // full bar.
        w_.PBar->setValue(int(std::min<qint64>(position >> shift_, w_.PBar->maximum())));
        w_.PBar->repaint();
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
        if (since_.elapsed() < 100)
            return;
        since_.restart();
        // Paint, timer and other non-input events run here, at most once per 100 ms.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    TfrmImport& w_;
    // Set by setBarMaximum, which must come before the positions it scales.
    int shift_ = 0;
    QElapsedTimer since_;
};

} // namespace

// Every coordinate scales with the size given. At 163 x 314 the disc is centred at (81.5, 194.7)
// with a radius of 65.2.
QImage TfrmImport::SidePicture(int width, int height)
{
    // A disc over an evening sky, with a note rising from it.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    sky.setColorAt(0.7, QColor(0x5b, 0x86, 0xb0));
    sky.setColorAt(1, QColor(0xc9, 0x9a, 0x86));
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
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    QPainterPath glint;
    glint.moveTo(c);
    // The arc starts at 20 degrees and sweeps 35 degrees, so closing it back to the centre leaves
    // a translucent white wedge.
    glint.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 20, 35);
    glint.closeSubpath();
    p.drawPath(glint);
    p.setPen(QPen(QColor(0x40, 0x50, 0x70), 1.5));
    p.setBrush(sky);
    // The hub is filled with the sky gradient, so the background seems to show through the hole.
    p.drawEllipse(c, r * 0.14, r * 0.14);
    // The note.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x8a));
    const QPointF n(width * 0.42, height * 0.3);
    p.drawEllipse(n, r * 0.17, r * 0.12);
    p.drawEllipse(n + QPointF(r * 0.6, -r * 0.15), r * 0.17, r * 0.12);
    p.setPen(QPen(QColor(0xff, 0xe0, 0x8a), 3));
    p.drawLine(n + QPointF(r * 0.15, 0), n + QPointF(r * 0.15, -r * 0.7));
    p.drawLine(n + QPointF(r * 0.75, -r * 0.15), n + QPointF(r * 0.75, -r * 0.85));
    p.setPen(QPen(QColor(0xff, 0xe0, 0x8a), 6));
    // The beam joins the tops of the two stems and is twice as thick as they are.
    p.drawLine(n + QPointF(r * 0.15, -r * 0.7), n + QPointF(r * 0.75, -r * 0.85));
    return img;
}

TfrmImport::TfrmImport(IPrompts& prompts, const QString& importsFolder, ImportServices services, QWidget* parent)
    : QDialog(parent), prompts_(prompts), importsFolder_(importsFolder), services_(std::move(services))
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import from Audio CD"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    SCD.name = QStringLiteral("SCD");
    SCD.kind = FileDialogSetup::Save;
    SCD.title = QStringLiteral("Save Imported File As...");
    SCD.filter = QStringLiteral("Wav Files (*.wav)|*.wav");
    SCD.defaultSuffix = QStringLiteral("wav");
    // The save dialog asks before replacing an existing WAV.
    SCD.confirmOverwrite = true;
    OCD.name = QStringLiteral("OCD");
    OCD.kind = FileDialogSetup::OpenOne;
    OCD.title = QStringLiteral("Open Disc Image");
    OCD.filter = QStringLiteral("CD Images (*.cue)|*.cue");

    QFrame* PImg = WizardParts::sidePanel(SidePicture(163, 314), &Image1);

    PageC = new QStackedWidget;
    PageC->setObjectName(QStringLiteral("PageC"));

    // 0: welcome
    PageC->addWidget(makePage(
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
        ComboDrives = new QComboBox;
        ComboDrives->setObjectName(QStringLiteral("ComboDrives"));
        ComboDrives->setEditable(false);
        ButImage = new QPushButton(QStringLiteral("Image..."));
        ButImage->setObjectName(QStringLiteral("ButImage"));
        ButImage->setAutoDefault(false);
        ButImage->setToolTip(QStringLiteral("Open a disc image (.cue) as a drive"));
        auto* driveRow = new QHBoxLayout;
        driveRow->addWidget(ComboDrives, 1);
        driveRow->addWidget(ButImage);
        l->addLayout(driveRow);
        l->addWidget(new QLabel(QStringLiteral("Track to Import:")));
        EditTrack = new QLineEdit;
        EditTrack->setObjectName(QStringLiteral("EditTrack"));
        EditTrack->setReadOnly(true);
        ButPreview = new QPushButton(QStringLiteral("Preview"));
        ButPreview->setObjectName(QStringLiteral("ButPreview"));
        ButPreview->setAutoDefault(false);
        auto* trackRow = new QHBoxLayout;
        trackRow->addWidget(EditTrack, 1);
        trackRow->addWidget(ButPreview);
        l->addLayout(trackRow);
        ListTracks = new QListWidget;
        ListTracks->setObjectName(QStringLiteral("ListTracks"));
        l->addWidget(ListTracks, 1);
        // The order of addWidget calls sets the page indices 0 to 4, which Back, Next, PageCChange
        // and ButImportClick rely on.
        PageC->addWidget(makePage(1, QStringLiteral("Select a Track for Import"), body, false));
    }
    // 2: target file
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Please browse for a folder to save the imported sound file.")));
        l->addSpacing(10);
        l->addWidget(new QLabel(QStringLiteral("Save File As:")));
        EditFile = new QLineEdit;
        EditFile->setObjectName(QStringLiteral("EditFile"));
        ButFile = new QPushButton(QStringLiteral("..."));
        ButFile->setObjectName(QStringLiteral("ButFile"));
        ButFile->setAutoDefault(false);
        ButFile->setFixedWidth(32);
        auto* row = new QHBoxLayout;
        row->addWidget(EditFile, 1);
        row->addWidget(ButFile);
        l->addLayout(row);
        PageC->addWidget(makePage(2, QStringLiteral("Select Name and Location for Import"), body, false));
    }
    // 3: import
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Press the \"Import Track\" button to begin the import process.")));
        l->addSpacing(6);
        PTrack = panel(QStringLiteral("PTrack"));
        PTime = panel(QStringLiteral("PTime"));
        PFile = panel(QStringLiteral("PFile"));
        LabFile = panel(QStringLiteral("LabFile"));
        for (QLabel* p : {PTrack, PTime, PFile, LabFile})
            l->addWidget(p);
        PBar = new QProgressBar;
        PBar->setObjectName(QStringLiteral("PBar"));
        PBar->setRange(0, 100);
        PBar->setValue(0);
        PBar->setTextVisible(false);
        l->addWidget(PBar);
        ButImport = new QPushButton(QStringLiteral("Import Track"));
        ButImport->setObjectName(QStringLiteral("ButImport"));
        ButImport->setAutoDefault(false);
        l->addWidget(ButImport, 0, Qt::AlignLeft);
        // The import page has no title; its panels and bar fill the space.
        PageC->addWidget(makePage(3, QString(), body, false));
    }
    // 4: finish
    {
        auto* body = new QWidget;
        auto* l = new QVBoxLayout(body);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(QStringLiteral("Select whether to set this file as the background sound and click "
                                            "\"Finish\" to close the Wizard.")));
        l->addSpacing(10);
        CheckSetBg = new QCheckBox(QStringLiteral("Set File as background sound when window closes."));
        CheckSetBg->setObjectName(QStringLiteral("CheckSetBg"));
        l->addWidget(CheckSetBg);
        // Only the finish page is built with last set to true.
        PageC->addWidget(makePage(4, QStringLiteral("Finish and Set Sound"), body, true));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(PImg, 0, Qt::AlignTop);
    top->addWidget(PageC, 1);

    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    auto button = [](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    ButBack = button(QStringLiteral("Back"), QStringLiteral("ButBack"));
    // The wizard opens on the welcome page, where there is nothing to go back to.
    ButBack->setEnabled(false);
    ButNext = button(QStringLiteral("Next"), QStringLiteral("ButNext"));
    ButCancel = button(QStringLiteral("Cancel"), QStringLiteral("ButCancel"));
    ButHelp = button(QStringLiteral("Help"), QStringLiteral("ButHelp"));
    // Help shows only when a topic service was supplied.
    ButHelp->setVisible(bool(services_.showTopic));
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
    setFixedSize(size().expandedTo(sizeHint()));

    // PageCChange is not called here, so the button states set above stand for the welcome page.
    PageC->setCurrentIndex(0);

    connect(ButBack, &QPushButton::clicked, this, &TfrmImport::ButBackClick);
    connect(ButNext, &QPushButton::clicked, this, &TfrmImport::ButNextClick);
    connect(ButCancel, &QPushButton::clicked, this, &TfrmImport::ButCancelClick);
    connect(ButHelp, &QPushButton::clicked, this, &TfrmImport::ButHelpClick);
    connect(ButPreview, &QPushButton::clicked, this, &TfrmImport::ButPreviewClick);
    connect(ButImage, &QPushButton::clicked, this, &TfrmImport::ButImageClick);
    connect(ButFile, &QPushButton::clicked, this, &TfrmImport::ButFileClick);
    connect(ButImport, &QPushButton::clicked, this, &TfrmImport::ButImportClick);
    connect(ListTracks, &QListWidget::itemClicked, this, &TfrmImport::ListTracksClick);
    // Both signals are connected, so a keyboard move through the list picks the track just as a
    // click does.
    connect(ListTracks, &QListWidget::itemSelectionChanged, this, &TfrmImport::ListTracksClick);

    // ListDrives also fills the track list. The change signal is connected only afterwards, so
    // construction lists the tracks once.
    ListDrives();
    connect(ComboDrives, &QComboBox::currentIndexChanged, this, &TfrmImport::ComboDrivesChange);
}

// Index 0 to 4 gives the names TabSheet1 to TabSheet5.
QWidget* TfrmImport::makePage(int index, const QString& title, QWidget* body, bool last)
{
    // The track page's list takes the free height.
    return WizardParts::page(QStringLiteral("TabSheet%1").arg(index + 1), title, body, index == 1, last);
}

void TfrmImport::ListDrives()
{
    // Blocked so that clearing and refilling the combo never runs ComboDrivesChange. The single
    // FillTrackList call below does that work.
    const QSignalBlocker quiet(ComboDrives);
    ComboDrives->clear();
    DriveCount = 0;
    // Drives are counted until the description call returns null, so DriveCount ends up as the
    // number of rows in the combo.
    while (const char* d = orvsound_cd_drive_description(uint32_t(DriveCount))) {
        ComboDrives->addItem(QString::fromUtf8(d));
        ++DriveCount;
    }
    // With no drives the index is -1, and FillTrackList leaves the list empty.
    ComboDrives->setCurrentIndex(DriveCount > 0 ? 0 : -1);
    FillTrackList();
}

void TfrmImport::FillTrackList()
{
    ListTracks->clear();
    EditTrack->clear();
    // Clearing the choice keeps a track from the previous drive from staying selected.
    TrackFile.clear();
    const int drive = ComboDrives->currentIndex();
    if (drive < 0)
        return;
    const char* root = orvsound_cd_drive_root(uint32_t(drive));
    if (!root)
        return;
    const uint32_t count = orvsound_cd_track_count(root);
    // Entries that come back null are skipped, so a row's position need not match its track
    // number. The row text itself becomes TrackFile.
    for (uint32_t i = 0; i < count; ++i)
        if (const char* e = orvsound_cd_track_entry(root, i))
            ListTracks->addItem(QString::fromUtf8(e));
}

void TfrmImport::ComboDrivesChange()
{
    FillTrackList();
}

void TfrmImport::ListTracksClick()
{
    // Takes the first selected row. With no selection, TrackFile keeps its value.
    for (int i = 0; i < ListTracks->count(); ++i) {
        if (ListTracks->item(i)->isSelected()) {
            TrackFile = ListTracks->item(i)->text();
            EditTrack->setText(TrackFile);
            ButNext->setEnabled(true);
            return;
        }
    }
}

void TfrmImport::ButImageClick()
{
    const QStringList chosen = prompts_.fileDialog(this, OCD);
    if (chosen.isEmpty())
        return;
    if (!orvsound_cd_add_image(chosen.first().toUtf8().constData())) {
        prompts_.message(this, QStringLiteral("Disc Image"),
                         chosen.first() + QStringLiteral("\r\n\r\nis not a disc image that can be read."),
                         MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // The image's drive root is its path plus '/', for example /discs/album.cue/. Selecting that
    // row fires ComboDrivesChange, now unblocked, which lists the image's tracks. Without a match,
    // the first drive stays selected.
    ListDrives();
    const QString root = chosen.first() + QLatin1Char('/');
    for (int i = 0; i < DriveCount; ++i) {
        if (QString::fromUtf8(orvsound_cd_drive_root(uint32_t(i))) == root) {
            ComboDrives->setCurrentIndex(i);
            break;
        }
    }
}

void TfrmImport::ButPreviewClick()
{
    // The caption is the state: Preview means nothing is playing.
    if (ButPreview->text() == QLatin1String("Preview"))
        StartTrackPreview();
    else
        StopTrackPreview();
}

void TfrmImport::StartTrackPreview()
{
    // The track must still exist on the drive, not just be named. The caption turns to Stop even
    // without a playTrack service.
    if (!TrackFile.isEmpty() && orvsound_cd_track_exists(TrackFile.toUtf8().constData())) {
        if (services_.playTrack)
            services_.playTrack(TrackFile);
        ButPreview->setText(QStringLiteral("Stop"));
    } else {
        prompts_.message(this, QStringLiteral("No Track Selected"),
                         QStringLiteral("Please select a track to preview first."), MsgIcon::Information,
                         MsgButtons::Ok);
    }
}

void TfrmImport::StopTrackPreview()
{
    if (services_.stopSound)
        services_.stopSound();
    ButPreview->setText(QStringLiteral("Preview"));
}

void TfrmImport::ButFileClick()
{
    // The first browse starts in the imports folder.
    if (scdFolder_.isEmpty())
        scdFolder_ = importsFolder_;
    SCD.initialDir = scdFolder_;
    const QString name = QFileInfo(TrackFile).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The suggested name replaces only the last extension: Track02.cda becomes Track02.wav,
    // a.b.cda becomes a.b.wav, and a name without a dot gets .wav added.
    SCD.fileName = (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".wav");
    const QStringList chosen = prompts_.fileDialog(this, SCD);
    if (chosen.isEmpty())
        return;
    TargetFile = chosen.first();
    EditFile->setText(TargetFile);
    ButNext->setEnabled(true);
}

void TfrmImport::ButImportClick()
{
    if (!TrackFile.isEmpty() && !TargetFile.isEmpty()) {
        // Back and Import stay disabled through the rip and come back only after a failure.
        ButBack->setEnabled(false);
        ButImport->setEnabled(false);
        RipTrack();
        return;
    }
    prompts_.message(this, QStringLiteral("Missing Information!"),
                     QStringLiteral("You must select a track to import and a location and name to save it to."),
                     MsgIcon::Information, MsgButtons::Ok);
    // Goes straight to the page of whichever item is missing, the track first.
    PageC->setCurrentIndex(TrackFile.isEmpty() ? 1 : 2);
}

void TfrmImport::RipTrack()
{
    // Stops any preview and resets its caption before the drive is read.
    StopTrackPreview();
    // Read by reject and closeEvent while the rip runs.
    ripping_ = true;
    PageRipView view(*this);
    // The stream opener comes from the services handed in by the caller.
    const RipResult r = TrackRipper::rip(TrackFile, TargetFile, view, services_.openStream);
    ripping_ = false;
    if (r.outcome != RipOutcome::Done) {
        prompts_.message(this, TrackRipper::failureCaption(r), TrackRipper::failureText(r, TrackFile, TargetFile),
                         MsgIcon::Error, MsgButtons::Ok);
        // Nothing was written: the user may go back or try again.
        ButBack->setEnabled(true);
        ButImport->setEnabled(true);
        return;
    }
    prompts_.message(this, QStringLiteral("Import Success!"),
                     TrackFile + QStringLiteral("\r\n\r\n was successfully imported (ripped) to\r\n\r\n") + TargetFile,
                     MsgIcon::Information, MsgButtons::Ok);
    // Success moves on exactly as Next does.
    ButNextClick();
}

void TfrmImport::ButNextClick()
{
    const int page = PageC->currentIndex();
    // Below the last page Next moves on; on the last page it acts as Finish.
    if (page < LastPage) {
        PageC->setCurrentIndex(page + 1);
        PageCChange();
        return;
    }
    // The checkbox is read only here, so an earlier Cancel leaves SetAsBackground as it was.
    SetAsBackground = CheckSetBg->isChecked();
    Cancelled = false;
    // Unlike the Cancel paths, Finish ends the dialog as Accepted.
    accept();
}

void TfrmImport::ButBackClick()
{
    const int page = PageC->currentIndex();
    if (page > 0) {
        PageC->setCurrentIndex(page - 1);
        PageCChange();
    }
}

void TfrmImport::PageCChange()
{
    const int page = PageC->currentIndex();
    switch (page) {
    case 0:
        ButBack->setEnabled(false);
        ButNext->setEnabled(true);
        break;
    case 1:
        ButBack->setEnabled(true);
        ButNext->setEnabled(!TrackFile.isEmpty());
        break;
    case 2:
        ButBack->setEnabled(true);
        ButNext->setEnabled(!TargetFile.isEmpty());
        break;
    // Next keeps its state from the target page, which a chosen file already enabled.
    case 3:
        ButBack->setEnabled(true);
        break;
    default:
        break;
    }
    if (page == LastPage) {
        ButNext->setText(QStringLiteral("Finish"));
        ButBack->setEnabled(false);
    } else {
        ButNext->setText(QStringLiteral("Next"));
    }
    // Focus to the page's first control that takes it.
    QWidget* current = PageC->currentWidget();
    // The page itself takes focus first, so focus never stays on a control of the page just left
    // when none of this page's controls takes it.
    current->setFocus();
    for (QWidget* w = current->nextInFocusChain(); w && w != current; w = w->nextInFocusChain()) {
        // Following the chain past the page's own widgets ends the search.
        if (!current->isAncestorOf(w))
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            w->setFocus();
            break;
        }
    }
}

void TfrmImport::ButCancelClick()
{
    Cancelled = true;
    // Cancelled is set before the dialog ends, so ApplyTo does nothing.
    QDialog::reject();
}

void TfrmImport::ButHelpClick()
{
    if (services_.showTopic)
        services_.showTopic(QStringLiteral("root/cdimport.html"), this);
}

void TfrmImport::reject()
{
    // Esc and the close box end the wizard as Cancel does, but not while a
    // rip is writing its file.
    if (ripping_)
        return;
    Cancelled = true;
    QDialog::reject();
}

void TfrmImport::closeEvent(QCloseEvent* e)
{
    if (ripping_) {
        // Ignoring the event keeps the window open until the rip ends.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmImport::ApplyTo(TFileManager& fileManager) const
{
    // Acts only when ButNextClick has recorded Finish with the box checked.
    if (!Cancelled && SetAsBackground)
        fileManager.SetBgSound(TargetFile);
}
