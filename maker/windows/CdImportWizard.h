#pragma once
// The audio CD import wizard: pick a drive and a track (and listen to it),
// name the WAV file, rip the track, and say whether the file becomes the
// project's music. It only gathers the answer; the caller applies it.

#include <QDialog>
#include <functional>
#include <optional>

#include "platform/Prompts.h"
#include "sound/TrackRipper.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// What the wizard uses of the rest of the maker.
struct ImportServices {
    std::function<void(const QString& trackFile)> playTrack; // the sound preview's playCdTrack
    std::function<void()> stopSound;                         // the sound preview's stopSound
    std::function<void(const QString& topic, QWidget* owner)> showTopic;
    TrackRipper::StreamOpener openStream; // empty: the CD track itself
};

class CdImportWizard : public QDialog {
    Q_OBJECT
public:
    enum { PageCount = 5, LastPage = PageCount - 1 };

    CdImportWizard(IPrompts& prompts, const QString& importsFolder, ImportServices services, QWidget* parent = nullptr);

    // The new file, when Finish was pressed with the box ticked that makes
    // it the project's music; nothing when the wizard was left otherwise.
    std::optional<QString> musicChosen() const { return musicChosen_; }

    static QImage sidePicture(int width, int height);

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void listDrives();
    void fillTrackList();
    void ripTrack();
    void next();
    void back();
    void showHelp();
    void trackChosen();
    void togglePreview();
    void addDiscImage();
    void chooseWavFile();
    void importTrack();
    void pageChanged();
    void startTrackPreview();
    void stopTrackPreview();
    QWidget* makePage(int index, const QString& title, QWidget* body, bool last);

    IPrompts& prompts_;
    QString importsFolder_;
    ImportServices services_;
    QString scdFolder_; // the save dialog's initial folder, set on its first use
    bool ripping_ = false;
    QString trackFile_;
    QString targetFile_;
    std::optional<QString> musicChosen_;

    // The save dialog for the WAV file.
    FileDialogSetup saveWavDialog_;
    // Picks a disc image to list as a drive.
    FileDialogSetup openImageDialog_;

    QStackedWidget* pages_;
    QPushButton* backButton_;
    QPushButton* nextButton_;
    QComboBox* driveCombo_;
    QLineEdit* trackEdit_;
    QPushButton* playButton_;
    QListWidget* trackList_;
    QLineEdit* wavFileEdit_;
    QLabel* trackPanel_;
    QLabel* timePanel_;
    QLabel* filePanel_;
    QLabel* writtenLabel_;
    QProgressBar* progressBar_;
    QPushButton* importButton_;
    QCheckBox* useAsMusicCheck_;
};
