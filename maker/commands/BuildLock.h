#pragma once
// What the user may still do while an album is built or a video exported.
// Two builds interleaving, or a project changing under a build, would
// corrupt the album: whatever starts one or changes the project waits
// until it is done. Leaving (it cancels the build first), help, the web
// address, the list's icon size and the preview (it makes nothing while a
// build runs) stay.

// Every command the main window offers.
enum class MakerCommand {
    RecentProject,
    NewProjectWizard,
    Open,
    Save,
    SaveAs,
    Exit,
    AddPhotos,
    InsertPhotos,
    RemovePhotos,
    MoveUp,
    MoveDown,
    PhotoDelay,
    SetBackground,
    SetMusic,
    CdImport,
    Compile,
    Burn,
    Preview,
    ExportVideo,
    Help,
    About,
    WebSite,
    SmallIcons,
    LargeIcons,
};

class BuildLock {
public:
    static bool allows(MakerCommand command);
};
