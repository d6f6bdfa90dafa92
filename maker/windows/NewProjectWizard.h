#pragma once
// The new project wizard: the project file, the background and its layout,
// the music (with a preview), and the photos, one page each. Finish checks
// that every page was filled in; the answers go back to the caller.

#include <QDialog>
#include <functional>
#include <optional>

#include "commands/ProjectDialogs.h"

#include "platform/Prompts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class FileDialogs;
class WorkingFolders;
class SoundPreview;

class NewProjectWizard : public QDialog {
    Q_OBJECT
public:
    enum Page { Welcome, NamePage, BackgroundPage, MusicPage, PhotosPage, FinishPage, PageCount };

    NewProjectWizard(SoundPreview& sound, IPrompts& prompts, FileDialogs& fileDialogs, const WorkingFolders& folders,
                     QWidget* parent = nullptr);

    // The Help button shows only when there is help to show.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);

    // What Finish gathered; nothing when the wizard was left otherwise.
    std::optional<NewProjectAnswers> answers() const { return answers_; }

    int activePage() const;
    void setActivePage(int page); // runs the page change

    QLabel* picture;
    QStackedWidget* pages;
    QLabel* pageTitles[PageCount];
    QLineEdit* projectFileEdit;
    QPushButton* projectFileButton;
    QLineEdit* backgroundEdit;
    QPushButton* backgroundButton;
    QRadioButton* stretchRadio;
    QRadioButton* tiledRadio;
    QComboBox* deviceCombo;
    QLineEdit* musicEdit;
    QPushButton* musicButton;
    QPushButton* playButton;
    QPushButton* stopButton;
    QListWidget* photoList;
    QPushButton* photosButton;
    QPushButton* backButton;
    QPushButton* nextButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;

    // The picture on the left.
    static QImage sidePicture(int width, int height);

public slots:
    void pageChanged();
    void back();
    void next();
    void showHelp();
    void chooseProjectFile();
    void chooseBackground();
    void chooseMusic();
    void play();
    void stop();
    void choosePhotos();
    void chooseDevice(int index);
    void finish();

    // Every way of closing ends here.
    void done(int result) override;

private:
    QWidget* makePage(Page page, const QString& title, QWidget* body, bool last);
    void gap(const QString& caption, const QString& text, Page page);

    SoundPreview& sound_;
    IPrompts& prompts_;
    FileDialogs& fileDialogs_;
    const WorkingFolders& folders_;
    // The answers as they are being filled in.
    QString projectFile_;
    QString backgroundFile_;
    QString musicFile_;
    QStringList photos_; // as chosen, names whole
    std::optional<NewProjectAnswers> answers_;
    // The wizard's own save dialog for the project file.
    FileDialogSetup saveDialog_;
    std::function<void(const QString&, QWidget*)> showTopic_;
};
