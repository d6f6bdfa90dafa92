#pragma once
// A user's file opened by its name's bytes (NativePath). Qt's own file
// classes (QFile, QImageReader, QFileInfo, QDir) take a name as UTF-8 and
// cannot reach one that keeps bytes that are no UTF-8, as a photo from an
// old archive has; every room opens a user's file here and hands Qt the
// open file instead of the name. Calls that take a C file name (stat,
// libheif, the audio layer) take NativePath::encode(path).

#include <QFile>
#include <QString>
#include <QStringList>

namespace NativeFile {

// The file at path opened for reading (close-on-exec), or -1 with errno
// set. Only a regular file, links followed: a FIFO or a device is refused
// (EINVAL, a folder EISDIR) without waiting on it.
int openForReading(const QString& path);
// The same, as file (closed first) for Qt's readers: QImageReader(&file,
// format), read(), seek(). False, with the system's reason in why, when
// it cannot be opened.
bool open(QFile& file, const QString& path, QString* why = nullptr);

// Whether anything is at path (a file, a folder, a FIFO), links followed.
bool exists(const QString& path);
bool isFolder(const QString& path);
// The readable files in folder, links followed, their paths kept byte for
// byte, in no particular order; hidden ones (".name") are left out.
QStringList filesIn(const QString& folder);

// A symbolic link at link to target's absolute path, in place of whatever
// was at link: a second name of only text for a program that cannot take
// target's own (a list of one name a line, for example).
bool makeLink(const QString& target, const QString& link);
// Whether link is such a link to target.
bool linksTo(const QString& link, const QString& target);

} // namespace NativeFile
