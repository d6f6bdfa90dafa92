#pragma once
// Whether the maker may close now. A build runs inside the window's event
// handling: a close asked for meanwhile cancels it instead, and is asked
// for again (closeAgain, with the save prompt then) once the build has
// unwound.

#include <QObject>

class AlbumCommands;
class ProjectCommands;

class CloseRequest : public QObject {
    Q_OBJECT
public:
    CloseRequest(ProjectCommands& projectCommands, AlbumCommands& albumCommands, QObject* parent = nullptr);

    // True when the maker may close: no build runs and the project is saved,
    // or the user saved it now or does not want to.
    bool mayClose();

signals:
    void closeAgain();

private:
    void buildingChanged(bool building);

    ProjectCommands& projectCommands_;
    AlbumCommands& albumCommands_;
    bool closeAfterBuild_ = false;
};
