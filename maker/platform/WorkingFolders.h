#pragma once
// Where the maker finds its program files and keeps its working folders:
// "Projects/", "Backgrounds/" and "Imports/", and the preview files the
// viewer plays a preview from. Every folder path ends in "/".
//
// Chosen once, at start. From a program folder the user can write (the
// build folder, a portable install) everything stays beside the program.
// Installed for the whole system (read-only for the user, or anywhere
// below /usr) the working folders go to the user's data folder
// ($XDG_DATA_HOME/Quillmont/Orvella/) and the preview to the user's cache
// ($XDG_CACHE_HOME/Quillmont/Orvella/Preview/), where a copy of the
// viewer's program files plays it: the viewer reads the preview files
// from its own folder.

#include <QString>

class WorkingFolders {
public:
    enum class Place { BesideProgram, PerUser };

    // The working folders (and the preview folder) are made when missing;
    // the first start per user copies the sample backgrounds over.
    explicit WorkingFolders(const QString& programFolder);

    Place place() const { return place_; }
    // The maker's own files: the album's program files, bg.jpg, help.
    const QString& programFolder() const { return programFolder_; }
    const QString& projects() const { return projects_; }
    const QString& backgrounds() const { return backgrounds_; }
    const QString& imports() const { return imports_; }
    // Where "preview.ini" and "templist.txt" are written, beside the viewer
    // that plays them.
    const QString& previewFolder() const { return previewFolder_; }
    // Where the JPEGs made of photos the album's players cannot show as
    // they are (a HEIC, a PNG) are kept between runs: always in the user's
    // cache folder ($XDG_CACHE_HOME/Quillmont/Orvella/PhotoCache/), made
    // when first needed.
    const QString& photoCache() const { return photoCache_; }
    QString viewerProgram() const;
    QString defaultBackground() const;
    // The photo list's thumbnails: always in the user's cache folder
    // ($XDG_CACHE_HOME/Quillmont/Orvella/Thumbnails/), made when first used.
    const QString& thumbnails() const { return thumbnails_; }

    // Makes the viewer in the preview folder current: per user, the
    // viewer's program files are copied from the program folder when they
    // changed (or are missing), executable as they are there. False, with
    // the reason, when the viewer cannot be made ready.
    bool prepareViewer(QString* why) const;

    // Where the maker keeps things, in a few words for the About box.
    QString description() const;

    // The folders a per-user maker uses, from the environment, without
    // making anything: $XDG_DATA_HOME and $XDG_CACHE_HOME when they are
    // absolute paths (the only kind the XDG rules accept), else below the
    // home folder.
    struct UserFolders {
        QString data;       // .../Quillmont/Orvella/
        QString preview;    // .../Quillmont/Orvella/Preview/
        QString thumbnails; // .../Quillmont/Orvella/Thumbnails/
        QString photoCache; // .../Quillmont/Orvella/PhotoCache/
    };
    static UserFolders userFolders();
    // True when a maker in this folder keeps its working folders beside it.
    static bool keepsFoldersBeside(const QString& programFolder);

private:
    Place place_ = Place::BesideProgram;
    QString programFolder_, base_, projects_, backgrounds_, imports_, previewFolder_, thumbnails_, photoCache_;
};
