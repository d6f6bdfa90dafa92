#pragma once
// The bytes of a build going into its album's staging folder: a user's
// file copied, or a JPEG made here written. Read and written in large
// blocks (the kernel copies where it can), reported to the listener in
// steps of kCopyChunk bytes, each a chance to stop; a stopped copy is cut
// back to the step it stopped at. A file that could not be written whole
// is taken out again and named, and so is the copy of a source that
// changed while it was copied (a photo still being written).

#include <QByteArray>
#include <QString>

#include "album/AlbumFolderWriter.h"
#include "album/CompileListener.h"

class AlbumCopier {
public:
    // The step progress is reported and stopping asked in.
    static constexpr int kCopyChunk = 10240;

    // The build's counts, failures and whether it stopped go into result.
    AlbumCopier(AlbumFolderWriter& writer, CompileListener& listener, CompileResult& result);

    // Copies source to target, a path in the album's root; false when it is
    // not there whole (said in the result) or the build stopped.
    bool copy(const QString& source, const QString& target,
              AlbumFolderWriter::Kind kind = AlbumFolderWriter::Kind::Data);
    // Writes bytes made here to target, in steps like a copy.
    bool write(const QByteArray& bytes, const QString& target);
    // Asks the listener whether to stop. Once it said so every later check
    // says so too, and asks it still, so it hears each.
    bool stopped();
    void failed(const QString& what);

private:
    // The target's path in the album, or empty (and said) outside it.
    QString inAlbum(const QString& target);
    // Closes a file written into the album and lists it, or, after failure
    // (or when closing fails), takes it away again and says why.
    bool closeWritten(int out, const QString& rel, const QString& target, QString failure);

    AlbumFolderWriter& writer_;
    CompileListener& listener_;
    CompileResult& result_;
};
