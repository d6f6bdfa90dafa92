/*
 * Decides which main-window commands stay available while an album is built or a video exported.
 * allows answers with a single switch, true for the seven commands listed first and false for
 * every command that changes the project or starts work.
 */
#include "commands/BuildLock.h"

bool BuildLock::allows(MakerCommand command)
{
    switch (command) {
    case MakerCommand::Exit:
    case MakerCommand::Help:
    case MakerCommand::About:
    case MakerCommand::WebSite:
    case MakerCommand::Preview:
    case MakerCommand::SmallIcons:
    case MakerCommand::LargeIcons: return true;
    case MakerCommand::RecentProject:
    case MakerCommand::NewProjectWizard:
    case MakerCommand::Open:
    case MakerCommand::Save:
    case MakerCommand::SaveAs:
    case MakerCommand::AddPhotos:
    case MakerCommand::InsertPhotos:
    case MakerCommand::RemovePhotos:
    case MakerCommand::MoveUp:
    case MakerCommand::MoveDown:
    case MakerCommand::PhotoDelay:
    case MakerCommand::SetBackground:
    case MakerCommand::SetMusic:
    case MakerCommand::CdImport:
    case MakerCommand::Compile:
    case MakerCommand::Burn:
    case MakerCommand::ExportVideo: return false;
    }
    // Reached only for a value outside the enum's named commands, which is then refused like any
    // other unlisted command.
    return false;
}
