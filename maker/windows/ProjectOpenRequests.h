#pragma once
// Projects that later starts of the maker handed over (a double click on a
// project while this maker runs). Each is opened as soon as the maker is
// free for it: not under a dialog that is still waiting for an answer
// (the start-up choice, a wizard, a message) and not while an album is
// being built. Only the latest request counts.

#include <QObject>
#include <QString>
#include <QTimer>

class AlbumCommands;
class ProjectCommands;

class ProjectOpenRequests : public QObject {
    Q_OBJECT
public:
    ProjectOpenRequests(ProjectCommands& projectCommands, AlbumCommands& albumCommands, QObject* parent = nullptr);

    void open(const QString& projectFile);
    bool pending() const { return !pending_.isEmpty(); }

private:
    void tryOpen();

    ProjectCommands& projectCommands_;
    AlbumCommands& albumCommands_;
    QString pending_;
    QTimer retry_;
};
