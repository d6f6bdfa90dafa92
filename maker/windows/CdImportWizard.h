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
    // it the project's music.
    std::optional<QString> musicChosen() const;

    QString trackFile;
    QString targetFile;
    int driveCount = 0;
    bool cancelled = true;
    bool setAsMusic = false;

    // The save dialog for the WAV file.
    FileDialogSetup saveWavDialog;
    // Picks a disc image to list as a drive.
    FileDialogSetup openImageDialog;

    QStackedWidget* pages;
    QPushButton* backButton;
    QPushButton* nextButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;
    QComboBox* driveCombo;
    QPushButton* imageButton;
    QLineEdit* trackEdit;
    QPushButton* playButton;
    QListWidget* trackList;
    QLineEdit* wavFileEdit;
    QPushButton* wavFileButton;
    QLabel* trackPanel;
    QLabel* timePanel;
    QLabel* filePanel;
    QLabel* writtenLabel;
    QProgressBar* progressBar;
    QPushButton* importButton;
    QCheckBox* useAsMusicCheck;
    QLabel* picture;

    static QImage sidePicture(int width, int height);

public slots:
    void fillTrackList();
    void ripTrack();
    void next();
    void back();
    void cancel();
    void showHelp();
    void driveChanged();
    void trackChosen();
    void togglePreview();
    void addDiscImage();
    void chooseWavFile();
    void importTrack();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void listDrives();
    void pageChanged();
    void startTrackPreview();
    void stopTrackPreview();
    QWidget* makePage(int index, const QString& title, QWidget* body, bool last);

    IPrompts& prompts_;
    QString importsFolder_;
    ImportServices services_;
    QString scdFolder_; // the save dialog's initial folder, set on its first use
    bool ripping_ = false;
};
