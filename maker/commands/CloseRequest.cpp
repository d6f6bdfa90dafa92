/*
 * Decides whether the maker may close while a build may still be running. mayClose cancels a
 * running build and defers, and buildingChanged re-asks through closeAgain once the build reports
 * it has stopped.
 */
#include "commands/CloseRequest.h"

#include "commands/AlbumCommands.h"
#include "commands/ProjectCommands.h"

#include <QTimer>

CloseRequest::CloseRequest(ProjectCommands& projectCommands, AlbumCommands& albumCommands, QObject* parent)
    : QObject(parent), projectCommands_(projectCommands), albumCommands_(albumCommands)
{
    // The building flag's changes are the only way this class learns that a cancelled build has
    // finished.
    connect(&albumCommands_, &AlbumCommands::buildingChanged, this, &CloseRequest::buildingChanged);
}

bool CloseRequest::mayClose()
{
    // The save prompt is not shown while building; it comes on the second request, after
    // closeAgain.
    if (albumCommands_.isBuilding()) {
        albumCommands_.cancel();
        closeAfterBuild_ = true;
        return false;
    }
    return projectCommands_.querySaveChanges();
}

void CloseRequest::buildingChanged(bool building)
{
    // Acts only on the change to not building, and only after a close was deferred; the flag is
    // cleared so one close request re-asks once.
    if (building || !closeAfterBuild_)
        return;
    closeAfterBuild_ = false;
    // Once the build's calls have returned (its progress window is hidden
    // by then).
    QTimer::singleShot(0, this, &CloseRequest::closeAgain);
}
