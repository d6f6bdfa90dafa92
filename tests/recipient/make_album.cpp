// Compiles the test album (photos, tiled background, MP3) through the
// maker's own commands into a folder, for players tested outside ctest, on
// other systems or in benchmarks:
//   make_album OUT_FOLDER [PROGRAM_FOLDER] [--photos PHOTO...]
// Prints the album folder. PROGRAM_FOLDER holds the program files
// (default: ORV_BIN_DIR, else the build's bin folder beside tests/). With
// --photos the album is of those photos alone, 10 s apart, without a
// background or music.
#include <QCoreApplication>
#include <cstdio>

#include "TestAlbum.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Orvella");
    QStringList args = app.arguments();
    QStringList photos;
    const int photosAt = int(args.indexOf("--photos"));
    if (photosAt > 0) {
        photos = args.mid(photosAt + 1);
        args = args.mid(0, photosAt);
    }
    if (args.size() < 2 || (photosAt > 0 && photos.isEmpty())) {
        std::fprintf(stderr, "usage: make_album OUT_FOLDER [PROGRAM_FOLDER] [--photos PHOTO...]\n");
        return 2;
    }
    QString programs = args.size() > 2 ? args[2] : qEnvironmentVariable("ORV_BIN_DIR");
    if (programs.isEmpty())
        programs = QCoreApplication::applicationDirPath() + "/../bin";
    QDir().mkpath(args[1]);
    QString folder, error;
    if (photos.isEmpty()) {
        const TestAlbum::Result r = TestAlbum::compile(programs, args[1]);
        folder = r.folder;
        error = r.error;
    } else {
        TestAlbum::AlbumProject project;
        for (const QString& p : photos)
            project.photos << QFileInfo(p).absoluteFilePath();
        project.delayMs = 10000;
        folder = TestAlbum::compileProject(programs, args[1], project, &error);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "make_album: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(folder));
    return 0;
}
