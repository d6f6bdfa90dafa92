#pragma once
// The maker's one answer to "can this photo be shown, and if not, why":
// the file is there, holds a picture in a format we read, its headers are
// sound and it asks no more than a decode may take. Answers are kept while
// the file keeps its size and modification time, so asking again for a
// list of ten thousand photos costs one look at each file. A decode that
// fails all the same (a HEIC cut short inside) is remembered here too.
// Safe to ask from any thread.

#include <QString>

#include "album/PictureReader.h"

struct PhotoStatus {
    bool showable = false;
    QString why; // empty when showable
    PictureHeader header;
};

class PhotoCheck {
public:
    static PhotoStatus of(const QString& path);
    // The answer when the file was looked at as it is now, without looking.
    static bool known(const QString& path, PhotoStatus* status);
    // A decode of the file as it is now failed for this reason.
    static void remember(const QString& path, const QString& why);
};
