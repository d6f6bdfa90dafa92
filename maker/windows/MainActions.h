#pragma once
// Every command of the main window as an action: its caption, hint, tool
// bar caption and picture. The window puts them into its menus and tool
// bars and connects them to the commands.

#include <QAction>
#include <QHash>
#include <QList>
#include <QObject>

#include "commands/BuildLock.h"
#include "platform/MakerSettings.h"

class MainActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentCount = MakerSettings::kMaxRecentFiles;

    explicit MainActions(QObject* parent);

    // In the order the window lists them, the recent projects first.
    QList<QAction*> all;
    // Which command an action of all gives.
    MakerCommand commandOf(QAction* action) const;

    QAction* recent[kRecentCount];
    QAction* remove;
    QAction* add;
    QAction* compile;
    QAction* setMusic;
    QAction* save;
    QAction* saveAs;
    QAction* exit;
    QAction* setBackground;
    QAction* open;
    QAction* moveUp;
    QAction* moveDown;
    QAction* cdImport;
    QAction* newProjectWizard;
    QAction* burn;
    QAction* preview;
    QAction* exportVideo;
    QAction* help;
    QAction* about;
    QAction* webSite;
    QAction* photoDelay;
    QAction* insert;
    // The photo list's icon size (one of the two is checked).
    QAction* smallIcons;
    QAction* largeIcons;

private:
    QAction* make(const char* objectName, MakerCommand command, const QString& caption, const QString& hint);

    QHash<QAction*, MakerCommand> commands_;
};
