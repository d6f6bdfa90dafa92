// Any bytes as a project file: no crash, no hang, and what was read is what
// a save and a second read give back, photo for photo and byte for byte
// (names that are no UTF-8, commas, line breaks and blanks at the ends
// included), with the background, the music, the tiling and the delay.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "MemoryFile.h"
#include "project/ProjectFile.h"

namespace {

// The saved project goes to a folder of its own in memory.
const QString& savedPath()
{
    static const QString path = [] {
        char folder[] = "/dev/shm/fuzz-projectfile-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        return QString::fromLatin1(folder) + QStringLiteral("/saved.orv");
    }();
    return path;
}

bool same(const ProjectFile::Content& a, const ProjectFile::Content& b)
{
    return a.photos == b.photos && a.background == b.background && a.music == b.music
           && a.backgroundTiled == b.backgroundTiled && a.delay == b.delay;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    file.hold(data, size);
    ProjectFile::Loaded read = ProjectFile::load(QString::fromStdString(file.path()));
    if (!read.ok)
        std::abort(); // every byte string is a project file, however odd
    ProjectFile::Content saved = read.content;
    QString why;
    if (!ProjectFile::save(savedPath(), saved, &why))
        std::abort();
    const ProjectFile::Loaded again = ProjectFile::load(savedPath());
    if (!again.ok || !same(read.content, again.content))
        std::abort();
    return 0;
}
