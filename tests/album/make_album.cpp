// Compiles the test album (photos, tiled background, MP3) through the
// maker's own commands into a folder, for players tested outside ctest or
// on other systems:  make_album OUT_FOLDER [PROGRAM_FOLDER]
// Prints the album folder. PROGRAM_FOLDER holds the program files
// (default: ORV_BIN_DIR, else the build's bin folder beside tests/).
#include <QCoreApplication>
#include <cstdio>

#include "TestAlbum.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Orvella");
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_album OUT_FOLDER [PROGRAM_FOLDER]\n");
        return 2;
    }
    QString programs = args.size() > 2 ? args[2] : qEnvironmentVariable("ORV_BIN_DIR");
    if (programs.isEmpty())
        programs = QCoreApplication::applicationDirPath() + "/../bin";
    QDir().mkpath(args[1]);
    const TestAlbum::Result r = TestAlbum::compile(programs, args[1]);
    if (!r.error.isEmpty()) {
        std::fprintf(stderr, "make_album: %s\n", qPrintable(r.error));
        return 1;
    }
    std::printf("%s\n", qPrintable(r.folder));
    return 0;
}
