#pragma once
// The two files the viewer plays a preview from: "preview.ini" and the
// photo list "templist.txt", written into the folder the viewer starts in.

#include <QString>

#include "project/ProjectSnapshot.h"

class PreviewWriter {
public:
    // folder ends in "/".
    explicit PreviewWriter(const QString& folder);

    // False with the reason in error when a file could not be written.
    bool write(const ProjectSnapshot& project, QString* error) const;

private:
    QString folder_;
};
