#include "windows/ProjectOpenRequests.h"

#include "commands/AlbumCommands.h"
#include "commands/ProjectCommands.h"

#include <QApplication>

ProjectOpenRequests::ProjectOpenRequests(ProjectCommands& projectCommands, AlbumCommands& albumCommands,
                                         QObject* parent)
    : QObject(parent), projectCommands_(projectCommands), albumCommands_(albumCommands)
{
    retry_.setInterval(200);
    connect(&retry_, &QTimer::timeout, this, &ProjectOpenRequests::tryOpen);
}

void ProjectOpenRequests::open(const QString& projectFile)
{
    pending_ = projectFile;
    // From the event loop, never inside whatever handed the request over.
    QTimer::singleShot(0, this, &ProjectOpenRequests::tryOpen);
}

void ProjectOpenRequests::tryOpen()
{
    if (pending_.isEmpty()) {
        retry_.stop();
        return;
    }
    // A dialog's answer would land in the project it was asked for.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || albumCommands_.isBuilding()
        || projectCommands_.isLocked()) {
        retry_.start();
        return;
    }
    retry_.stop();
    const QString file = pending_;
    pending_.clear();
    projectCommands_.openHandedOverProject(file);
}
