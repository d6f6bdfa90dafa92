/*
 * Builds the export form from the tables below, keeps dependent controls enabled through
 * updateState, and turns the widgets' state into VideoExportOptions in options(). Combo indexes
 * map straight into kFormats, kFadeMs, kMotions and kVideoFrameRates, so each table's order must
 * match the items added. Export first runs the caller's acceptFile check on the resolved path, and
 * the dialog closes only when it agrees or when there is no check.
 */
#include "windows/VideoExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct FormatChoice {
    const char* caption;
    VideoFormat format;
};
// Order is the combo's order; options() looks the format up by the selected index.
const FormatChoice kFormats[] = {
    {"Full HD 1920×1080", VideoFormat::FullHd}, {"HD 1280×720", VideoFormat::Hd},
    {"4K 3840×2160", VideoFormat::UltraHd},     {"Phone, upright 1080×1920", VideoFormat::Phone},
    {"Square 1080×1080", VideoFormat::Square},
};
// Matches the fadeLength items "0.5 s", "1 s", "2 s" by position.
const int kFadeMs[] = {500, 1000, 2000};
const struct {
    const char* caption;
    VideoMotion motion;
} kMotions[] = {{"None, as in the album", VideoMotion::None}, {"Slow zoom and pan", VideoMotion::Zoom}};
constexpr int kDefaultRate = 1; // 30 frames a second

} // namespace

QString VideoExportDialog::defaultOutputFor(const QString& projectFile)
{
    const QFileInfo info(projectFile);
    // completeBaseName drops only the last suffix: a project /p/trip.v2.proj gives /p/trip.v2.mp4.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mp4");
}

VideoExportDialog::VideoExportDialog(const QString& projectFile, bool hasMusic, ChooseFile chooseFile,
                                     AcceptFile acceptFile, QWidget* parent)
    : QDialog(parent), chooseFile_(std::move(chooseFile)), acceptFile_(std::move(acceptFile))
{
    setWindowTitle(QStringLiteral("Export Video"));

    format = new QComboBox(this);
    for (const FormatChoice& f : kFormats)
        format->addItem(QString::fromUtf8(f.caption));

    cut = new QRadioButton(QStringLiteral("Cut"), this);
    crossFade = new QRadioButton(QStringLiteral("Cross-fade"), this);
    fadeLength = new QComboBox(this);
    fadeLength->addItems({QStringLiteral("0.5 s"), QStringLiteral("1 s"), QStringLiteral("2 s")});
    // One second is preselected and kept while disabled, so it is what Cross-fade offers.
    fadeLength->setCurrentIndex(1);
    cut->setChecked(true);
    auto* between = new QHBoxLayout;
    between->addWidget(cut);
    between->addWidget(crossFade);
    between->addWidget(fadeLength);
    between->addStretch();
    // All radio buttons share the dialog as parent and would otherwise all exclude each other; the
    // two groups keep the between-photos choice apart from the music choice.
    auto* betweenGroup = new QButtonGroup(this);
    betweenGroup->addButton(cut);
    betweenGroup->addButton(crossFade);

    loopMusic = new QRadioButton(QStringLiteral("Loop the music to the end of the show"), this);
    fitToMusic = new QRadioButton(QStringLiteral("Fit the show to the music"), this);
    noMusic = new QRadioButton(QStringLiteral("No music"), this);
    auto* music = new QVBoxLayout;
    auto* musicGroup = new QButtonGroup(this);
    for (QRadioButton* b : {loopMusic, fitToMusic, noMusic}) {
        music->addWidget(b);
        musicGroup->addButton(b);
    }
    // Without music there is nothing to loop or fit to.
    loopMusic->setEnabled(hasMusic);
    fitToMusic->setEnabled(hasMusic);
    (hasMusic ? loopMusic : noMusic)->setChecked(true);

    motion = new QComboBox(this);
    for (const auto& m : kMotions)
        motion->addItem(QString::fromLatin1(m.caption));

    constantRate = new QCheckBox(QStringLiteral("Constant frame rate"), this);
    frameRate = new QComboBox(this);
    for (int rate : kVideoFrameRates)
        frameRate->addItem(QStringLiteral("%1 frames a second").arg(rate));
    // Selects the second rate of kVideoFrameRates.
    frameRate->setCurrentIndex(kDefaultRate);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(constantRate);
    rateRow->addWidget(frameRate);
    rateRow->addStretch();
    constantRateWhen = new QLabel(
        QStringLiteral("Only for a TV's or media player's USB port, or a video editor, that stutters on the video or "
                       "refuses it: every frame is written, and the export takes longer. Browsers, phones and video "
                       "sites play the video as it is."),
        this);
    constantRateWhen->setWordWrap(true);
    auto* rate = new QVBoxLayout;
    rate->addLayout(rateRow);
    rate->addWidget(constantRateWhen);

    file = new QLineEdit(defaultOutputFor(projectFile), this);
    // Wide enough for about 48 'x' characters in the field's font.
    file->setMinimumWidth(file->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    browse = new QPushButton(QStringLiteral("Browse..."), this);
    // Hidden without a chooser, so the click handler never calls an empty function.
    browse->setVisible(bool(chooseFile_));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);

    skipUnreadable = new QCheckBox(QStringLiteral("Leave out photos that cannot be shown"), this);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Format:"), format);
    form->addRow(QStringLiteral("Between photos:"), between);
    form->addRow(QStringLiteral("Movement:"), motion);
    form->addRow(QStringLiteral("Music:"), music);
    form->addRow(QStringLiteral("Frame rate:"), rate);
    form->addRow(QStringLiteral("File:"), fileRow);
    form->addRow(QString(), skipUnreadable);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog's size follows the layout and cannot be dragged.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(crossFade, &QRadioButton::toggled, this, &VideoExportDialog::updateState);
    connect(constantRate, &QCheckBox::toggled, this, &VideoExportDialog::updateState);
    connect(file, &QLineEdit::textChanged, this, &VideoExportDialog::updateState);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFile_(file->text());
        if (!chosen.isEmpty())
            file->setText(chosen);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &VideoExportDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets the enabled states once before the first show.
    updateState();
}

void VideoExportDialog::updateState()
{
    fadeLength->setEnabled(crossFade->isChecked());
    frameRate->setEnabled(constantRate->isChecked());
    // A path that is empty or only spaces disables Export.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!file->text().trimmed().isEmpty());
}

VideoExportOptions VideoExportDialog::options() const
{
    VideoExportOptions o;
    // currentIndex is -1 only for an empty combo; max keeps the lookup inside the table.
    o.format = kFormats[std::max(0, format->currentIndex())].format;
    // 0 means a cut.
    o.crossFadeMs = crossFade->isChecked() ? kFadeMs[std::max(0, fadeLength->currentIndex())] : 0;
    // Loop when neither No music nor Fit is checked.
    o.music = noMusic->isChecked()      ? VideoMusic::None
              : fitToMusic->isChecked() ? VideoMusic::FitShow
                                        : VideoMusic::Loop;
    QString path = file->text().trimmed();
    // Adds .mp4 when missing, ignoring case: "clip" becomes "clip.mp4", "clip.MP4" stays; a
    // relative path is then made absolute from the current directory.
    if (!path.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive))
        path += QStringLiteral(".mp4");
    o.outputPath = QFileInfo(path).absoluteFilePath();
    o.skipUnreadable = skipUnreadable->isChecked();
    o.motion = kMotions[std::max(0, motion->currentIndex())].motion;
    // 0 when the constant frame rate is off.
    o.frameRate = constantRate->isChecked() ? kVideoFrameRates[std::max(0, frameRate->currentIndex())] : 0;
    return o;
}

void VideoExportDialog::tryAccept()
{
    // The check gets this dialog as owner for its message; false leaves the dialog open for
    // another name.
    if (!acceptFile_ || acceptFile_(this, options().outputPath))
        accept();
}
