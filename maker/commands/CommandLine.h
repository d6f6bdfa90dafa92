#pragma once
// The maker's command line, for scripts and for people who prefer it:
//   orvbuild [PROJECT.orv]                 the window, with that project open
//   orvbuild --compile PROJECT.orv         the album folder, as Build > Compile writes it
//   orvbuild --export-video PROJECT.orv [OUT.mp4] [options]   the show as an MP4 video
//   orvbuild --help | --version
// Work on the command line needs no window and no display. Progress and
// messages go to the error stream, the path of a written video to the
// output stream; the exit status is 0 only when the work succeeded.

#include <QString>
#include <QStringList>

#include <cstdio>

class CommandLine {
public:
    enum Status { Succeeded = 0, Failed = 1, Usage = 2, Cancelled = 3 };

    // Whether the arguments ask for work without windows (--compile,
    // --export-video, --help, --version): main() then hands them here
    // before any window or application object exists.
    static bool wanted(int argc, char** argv);
    // Makes the application object it needs (none with windows), does the
    // work and returns the exit status. Ctrl+C cancels an export cleanly.
    // programFolder: where the album's program files are; empty: beside
    // the running program.
    static int run(int argc, char** argv, const QString& programFolder = QString(), FILE* out = stdout,
                   FILE* err = stderr);
    // The project file named for the window to open, absolute; empty when
    // none.
    static QString projectToOpen(const QStringList& arguments);

    static QString usage();
};
