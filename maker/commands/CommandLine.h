#pragma once
// orvbuild without windows: compiling an album and exporting a video from
// a shell, with no display. Progress and messages go to the error stream,
// the path of a written video to the output stream; the exit status is 0
// only when the work succeeded.

#include <QString>

#include <cstdio>
#include <functional>

class CommandLine {
public:
    enum Status { Succeeded = 0, Failed = 1, Usage = 2, Cancelled = 3 };

    // Compiles a project's album as Build > Compile does, writing its
    // progress and failures to err; returns the exit status.
    using Compile = std::function<int(const QString& projectFile, FILE* err)>;

    // Whether the arguments ask for work without windows (--compile,
    // --export-video, --help, --version): main() then hands them here
    // before any window or application object exists.
    static bool wanted(int argc, char** argv);
    // Makes the application object it needs (none with windows), does the
    // work and returns the exit status. Ctrl+C cancels an export cleanly.
    static int run(int argc, char** argv, const Compile& compile = {}, FILE* out = stdout, FILE* err = stderr);
};
