#pragma once
// The new project wizard: the project file, the background and its layout,
// the music (with a preview), and the photos, one page each. Finish checks
// that every page was filled in and has the document build the project.

#include <QDialog>
#include <functional>

#include "Prompts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TFileManager;
class TSndMgr;

class TfrmProjectWiz : public QDialog {
    Q_OBJECT
public:
    enum Page { Welcome, NamePage, BackgroundPage, MusicPage, PhotosPage, FinishPage, PageCount };

    TfrmProjectWiz(TFileManager& fileManager, TSndMgr& sndMgr, IPrompts& prompts, QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // The answers.
    QString ProjectFileName;
    QString BackgroundFile;
    QString SoundFile;
    bool Tiled = false;
    bool Cancelled = true;

    // The wizard's own save dialog for the project file.
    FileDialogSetup SD;

    int activePage() const;
    void setActivePage(int page); // runs the page change

    QLabel* Image1;
    QStackedWidget* PageC;
    QLabel* PageTitle[PageCount];
    QLineEdit* EditFile;
    QPushButton* ButFile;
    QLineEdit* EditBgImage;
    QPushButton* ButBgImage;
    QRadioButton* RadioStretch;
    QRadioButton* RadioTiled;
    QComboBox* ComboDevices;
    QLineEdit* EditBgSound;
    QPushButton* ButBgSound;
    QPushButton* ButPreview;
    QPushButton* ButStop;
    QListWidget* ListPhotos;
    QPushButton* ButPhotos;
    QPushButton* ButBack;
    QPushButton* ButNext;
    QPushButton* ButCancel;
    QPushButton* ButHelp;

    // The picture on the left.
    static QImage SidePicture(int width, int height);

public slots:
    void PageCChange();
    void ButBackClick();
    void ButNextClick();
    void ButCancelClick();
    void ButHelpClick();
    void ButFileClick();
    void ButBgImageClick();
    void ButBgSoundClick();
    void ButPreviewClick();
    void ButStopClick();
    void ButPhotosClick();
    void ComboDevicesChange(int index);
    void FinishWizard();

    // Every way of closing ends here.
    void done(int result) override;

private:
    QWidget* makePage(Page page, const QString& title, QWidget* body, bool last);
    void gap(const QString& caption, const QString& text, Page page);

    TFileManager& fm_;
    TSndMgr& snd_;
    IPrompts& prompts_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
