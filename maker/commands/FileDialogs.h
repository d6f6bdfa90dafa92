#pragma once
// The maker's file dialogs. Each keeps its folder between uses.

#include "platform/Prompts.h"

class FileDialogs {
public:
    FileDialogs();

    // Photos and backgrounds, several at once: every format the maker
    // reads, then JPEG and bitmap pictures as before.
    FileDialogSetup& pictures() { return pictures_; }
    // The wizard's photos: every format the maker reads, then JPEG.
    FileDialogSetup& wizardPhotos() { return wizardPhotos_; }
    // The first entry of both: "All Supported Photos(...)|...|".
    static QString everyPhotoFilter();
    FileDialogSetup& music() { return music_; }
    FileDialogSetup& openProject() { return openProject_; }
    FileDialogSetup& saveProject() { return saveProject_; }
    FileDialogSetup& saveVideo() { return saveVideo_; }

private:
    FileDialogSetup pictures_, wizardPhotos_, music_, openProject_, saveProject_, saveVideo_;
};
