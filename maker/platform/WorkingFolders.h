#pragma once
// Where the maker finds its program files and keeps its working folders:
// "Projects/", "Backgrounds/" and "Imports/", and the preview files the
// viewer plays a preview from. Every folder path ends in "/".

#include <QString>

class WorkingFolders {
public:
    // Beside the program in programFolder; the working folders are made
    // when missing.
    explicit WorkingFolders(const QString& programFolder);

    // The maker's own files: the album's program files, bg.jpg, help.
    const QString& programFolder() const { return programFolder_; }
    const QString& projects() const { return projects_; }
    const QString& backgrounds() const { return backgrounds_; }
    const QString& imports() const { return imports_; }
    // Where "preview.ini" and "templist.txt" are written, beside the viewer
    // that plays them.
    const QString& previewFolder() const { return previewFolder_; }
    QString viewerProgram() const;
    QString defaultBackground() const;

private:
    QString programFolder_, projects_, backgrounds_, imports_, previewFolder_;
};
