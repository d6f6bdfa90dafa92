#pragma once
// The maker's file dialogs. Each keeps its folder between uses.

#include "platform/Prompts.h"

class FileDialogs {
public:
    FileDialogs();

    // Photos and backgrounds: JPEG and bitmap pictures, several at once.
    FileDialogSetup& pictures() { return pictures_; }
    // The wizard's photos: JPEG only.
    FileDialogSetup& jpegPhotos() { return jpegPhotos_; }
    FileDialogSetup& music() { return music_; }
    FileDialogSetup& openProject() { return openProject_; }
    FileDialogSetup& saveProject() { return saveProject_; }
    FileDialogSetup& saveVideo() { return saveVideo_; }

private:
    FileDialogSetup pictures_, jpegPhotos_, music_, openProject_, saveProject_, saveVideo_;
};
