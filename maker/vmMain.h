#pragma once
// The maker's main window: the photo list, the preview pane with the
// background and the selected photo, the 700 MB gauge, the status bar and
// every command. It turns clicks into calls on the document and shows what
// the document tells it.

#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>

#include "PictureDecoder.h"
#include "ProjectDialogs.h"

class IPrompts;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class TFileManager;
class TReg;

// The paint box of the background with the photo preview on top of it.
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    // Where the repaint reads the layout from; stretched when unset.
    std::function<bool()> tiledSource;

    void setBackground(const QImage& picture);
    const QImage& backgroundImage() const { return background_; }

    // Decodes the photo at the size it is shown, off this thread; the
    // newest request wins. photoShown or photoFailed tells the outcome (a
    // photo that can't be shown leaves the preview as it was).
    void showPhoto(const QString& path);
    void clearPhoto();
    bool decoding() const { return decoder_.busy(); }
    bool hasPhoto() const { return !photo_.isNull(); }
    const QString& photoPath() const { return photoPath_; }
    // The photo's size upright, before any scaling.
    QSize photoSize() const { return natural_; }
    // The size it was decoded at.
    QSize decodedSize() const { return photo_.size(); }

    // The preview image: 40 from the left, top and right, 39 above the bottom.
    QRect imageBox() const;
    // Where the photo is drawn, in this widget's coordinates.
    QRect photoRect() const;
    // A photo smaller than the box in both directions keeps its size; any
    // other is scaled to the largest whole-pixel size that fits, aspect kept.
    // The result is centred in a box at (0, 0).
    static QRect fitPhoto(const QSize& photo, const QSize& box);

signals:
    void photoShown(const QString& path);
    void photoFailed(const QString& path, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintTiled(QPainter& p);
    void requestDecode(const QString& path);
    void decoded(quint64 ticket, const DecodedPicture& picture);

    QImage background_;
    QPixmap backgroundPixmap_;
    QPixmap stretched_;
    QString photoPath_;
    QImage photo_;
    QSize natural_;
    bool scaledDecode_ = false;
    PictureDecoder decoder_;
    quint64 ticket_ = 0;
    QString requestedPath_;
};

class TfrmMain : public QMainWindow, public IProjectDialogs {
    Q_OBJECT
public:
    static constexpr qint64 kCdCapacity = 734003200; // 700 x 1,048,576
    static constexpr int kMaxRecentFiles = 8;

    TfrmMain(TReg& reg, TFileManager& fileManager, IPrompts& prompts, QWidget* parent = nullptr);

    // False when the default background could not be shown; start-up ends.
    bool isReady() const { return ready_; }

    // --- what the document shows through ---
    void ShowPhotoPreview(const QString& path);
    void ShowProjectFile(const QString& path);
    void ShowProjectSize(qint64 bytes);
    void UpdateRecentFiles();
    static QString ProjectSizeText(qint64 bytes, const QLocale& locale);

    // --- the dialogs the document asks ---
    std::optional<BackgroundChoice> chooseBackground() override;
    std::optional<QString> chooseBgSound() override;
    std::optional<int> choosePhotoDelay(int current) override;

    // --- commands other modules provide ---
    // Gives one of the commands that need a later module (compile, burn,
    // preview, sound, CD import, new project wizard, about) its work and
    // puts it into the menus and tool bar. Until then it is not offered.
    void provideCommand(QAction* action, std::function<void()> run);
    bool isProvided(QAction* action) const;
    // Help topics: enables ActionHelp and the dialogs' Help buttons.
    void setHelp(std::function<void(const QString& topic, QWidget* owner)> showTopic);
    // The background music dialog behind ActionAddWav.
    void setBgSoundChooser(std::function<std::optional<QString>()> choose);
    // Checked each time the window is shown; burning stays off without it.
    void setCanBurnCd(std::function<bool()> canBurn);
    // The start-up choice; the opener by default. Receives whether the last
    // project exists and whether a wizard is there, answers the choice.
    void setStartupChooser(std::function<int(bool canOpenLast, bool wizardAvailable)> choose);

    int selectedRow() const; // the first selected photo, or -1

    // Own state.
    QString ProgramFolder;
    QString LastFile;
    bool FirstShow = true;

    // The action list, in its order (the recent files first).
    QList<QAction*> ActionList1;
    QAction* ActionMru[kMaxRecentFiles];
    QAction* ActionRemove;
    QAction* ActionAdd;
    QAction* ActionCompile;
    QAction* ActionAddWav;
    QAction* ActionSave;
    QAction* ActionSaveAs;
    QAction* ActionExit;
    QAction* ActionBgSet;
    QAction* ActionOpen;
    QAction* ActionPicUp;
    QAction* ActionPicDown;
    QAction* ActionCDRipper;
    QAction* ActionNewWiz;
    QAction* ActionBurnProject;
    QAction* ActionPreview;
    QAction* ActionHelp;
    QAction* ActionAbout;
    QAction* ActionQuillmontOnline;
    QAction* ActionTimer;
    QAction* ActionInsert;

    QMenu* MenuFiles;
    QMenu* MenuReopen;
    QMenu* MenuPhotos;
    QMenu* MenuSound;
    QMenu* MenuBuild;
    QMenu* MenuHelp;
    QMenu* PopList;
    QToolBar* ToolBar1;
    QToolBar* ToolBList;
    QSplitter* SplitRight;
    QWidget* PRight;
    QWidget* PMain;
    QListView* ListBox;
    PreviewPane* PBbg;
    QProgressBar* Progress;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;

    static const char* webAddress();

public slots:
    void ShowStartupChoice();
    void ActionMru0Execute();
    void ActionRemoveExecute();
    void ActionAddExecute();
    void ActionInsertExecute();
    void ActionPicUpExecute();
    void ActionPicDownExecute();
    void ActionSaveExecute();
    void ActionSaveAsExecute();
    void ActionOpenExecute();
    void ActionBgSetExecute();
    void ActionTimerExecute();
    void ActionAddWavExecute();
    void ActionNewWizExecute();
    void ActionHelpExecute();
    void ActionQuillmontOnlineExecute();
    // The settings store could not be written: one error box per burst.
    void settingsWriteFailed(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void lockWhileBuilding(bool building);

private:
    QAction* makeAction(const char* name, const QString& category, const QString& caption, const QString& hint);
    void buildActions();
    void buildLayout();
    void rebuildCommands();
    void fitToolBar();
    void fitSizePanel();
    void selectRow(int row, bool preview);
    void setGaugeColour(const QColor& colour);
    void photoFailed(const QString& path, const QString& error);
    void runProvided(QAction* action);

    TReg& reg_;
    TFileManager& fm_;
    IPrompts& prompts_;
    bool ready_ = false;
    QList<QAction*> lockedActions_;
    bool suppressSelectionPreview_ = false;
    bool settingsFailureShown_ = false;
    bool closeAfterBuild_ = false;
    QHash<QAction*, std::function<void()>> provided_;
    std::function<void(const QString&, QWidget*)> showTopic_;
    std::function<std::optional<QString>()> chooseBgSound_;
    std::function<bool()> canBurnCd_;
    std::function<int(bool, bool)> startupChooser_;
};
