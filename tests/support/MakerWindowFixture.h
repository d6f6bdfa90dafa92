#pragma once
// The maker as the program builds it, main window included, over a private
// program folder: scripted prompts and shell; scripted dialogs that hand a
// question without a scripted answer to the real dialogs; the start-up
// choice answers "blank project" unless a test queues another.

#include <QCoreApplication>
#include <optional>

#include "MakerFixture.h"
#include "sound/SoundPreview.h"
#include "windows/MainActions.h"
#include "windows/MainWindow.h"
#include "windows/MakerDialogs.h"

struct MakerWithWindow {
    explicit MakerWithWindow(bool withBackground = true) : folder(withBackground) { dialogs.fallback = &realDialogs; }

    SoundPreview& sound()
    {
        if (!soundSlot)
            soundSlot.emplace(prompts, parts.settings);
        return *soundSlot;
    }
    QStringList photos() const { return parts.photos(); }

    ProgramFolder folder;
    ScriptedPrompts prompts;
    ScriptedShell shell;
    ScriptedDialogs dialogs;
    ScriptedDiscWriter disc;
    MakerParts parts{folder.path(), prompts, shell, dialogs, disc};
    std::optional<SoundPreview> soundSlot;
    MakerDialogs realDialogs{prompts, parts.fileDialogs, parts.folders, parts.settings,
                             [this]() -> SoundPreview& { return sound(); }};
    MainWindow win{parts.project, parts.projectCommands, parts.albumCommands, parts.settings, parts.folders, prompts};
    MainActions& actions = *win.actions();
    Project& project = parts.project;
    ProjectCommands& commands = parts.projectCommands;
    AlbumCommands& album = parts.albumCommands;
    const bool ownerSet = (realDialogs.setOwner(&win), true);
};
