#pragma once
// The maker's main window: the photo list, the preview pane, the 700 MB
// gauge, the status bar, the menus and the tool bars. It turns clicks into
// calls on the commands and shows what the project and the commands tell
// it; it decides nothing itself.

#include <QList>
#include <QMainWindow>
#include <QString>

#include "project/Project.h"

class AlbumCommands;
class CloseRequest;
class IPrompts;
class MainActions;
class MakerSettings;
class PhotoIcons;
class PhotoListView;
class PreviewPane;
class ProjectCommands;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class WorkingFolders;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Project& project, ProjectCommands& projectCommands, AlbumCommands& albumCommands,
               MakerSettings& settings, const WorkingFolders& folders, IPrompts& prompts, QWidget* parent = nullptr);

    // False when the default background could not be shown; start-up ends.
    bool isReady() const { return ready_; }

    static const char* webAddress();
    static QString projectSizeText(qint64 bytes, const QLocale& locale);

    MainActions* actions() const { return actions_; }
    PreviewPane* previewPane() const { return previewPane_; }
    PhotoListView* photoList() const { return photoList_; }
    PhotoIcons* photoIcons() const { return photoIcons_; }
    QProgressBar* sizeGauge() const { return sizeGauge_; }
    QLabel* sizePanel() const { return sizePanel_; }
    QLabel* projectPanel() const { return projectPanel_; }
    QToolBar* mainToolBar() const { return mainToolBar_; }
    QMenu* filesMenu() const { return filesMenu_; }
    QMenu* photosMenu() const { return photosMenu_; }
    QMenu* soundMenu() const { return soundMenu_; }
    QMenu* buildMenu() const { return buildMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    // The first selected photo, or -1.
    int selectedRow() const;
    // A project to open at the first showing instead of offering the
    // start-up choice (one given on the command line).
    void setStartupProject(const QString& path) { startupProject_ = path; }
    // True once the start-up choice has been offered.
    bool startedUp() const { return startedUp_; }

    void showProjectFile(const QString& path);
    void showProjectSize(qint64 bytes, bool overCapacity);
    void showRecentProjects();

signals:
    // A help topic ("root/default.html") to show, owned by owner.
    void helpRequested(const QString& topic, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildToolBar();
    void fitToolBar();
    void fitSizePanel();
    void connectActions();
    void projectChanged(Project::Changes what);
    void selectRow(int row);
    void selectRows(int first, int count);
    void setLargeIcons(bool large);
    void photoSelected();
    void setGaugeColour(const QColor& colour);
    void lockWhileBuilding(bool building);
    void settingsWriteFailed(const QString& message);
    void showAbout();

    Project& project_;
    ProjectCommands& projectCommands_;
    AlbumCommands& albumCommands_;
    MakerSettings& settings_;
    const WorkingFolders& folders_;
    IPrompts& prompts_;

    MainActions* actions_;
    QToolBar* mainToolBar_ = nullptr;
    QToolBar* listToolBar_ = nullptr;
    QMenu* filesMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* photosMenu_ = nullptr;
    QMenu* soundMenu_ = nullptr;
    QMenu* buildMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* listMenu_ = nullptr;
    PhotoIcons* photoIcons_ = nullptr;
    CloseRequest* closeRequest_ = nullptr;
    PhotoListView* photoList_ = nullptr;
    PreviewPane* previewPane_ = nullptr;
    QProgressBar* sizeGauge_ = nullptr;
    QLabel* sizePanel_ = nullptr;
    QLabel* projectPanel_ = nullptr;

    QString startupProject_;
    bool ready_ = false;
    bool startedUp_ = false;
    bool removing_ = false;
    bool settingsFailureShown_ = false;
    QList<QAction*> lockedActions_;
};
