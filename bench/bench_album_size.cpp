// What the program files add to every album: the size of each (the Linux
// viewer and its libraries, viewer.exe for Windows) and their total, from
// the program folder the maker copies them from.
//   bench_album_size [program folder]
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "AlbumFileNames.h"

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ORV_BIN_DIR;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    long long total = 0, linux = 0;
    int missing = 0;
    std::printf("%-20s %12s %10s\n", "program file", "bytes", "KiB");
    for (const char* name : orv::kProgramFiles) {
        struct stat st;
        const bool there = ::stat((dir + name).c_str(), &st) == 0;
        const long long size = there ? (long long)st.st_size : 0;
        total += size;
        if (std::string(name) != orv::kWindowsViewer)
            linux += size;
        if (there)
            std::printf("%-20s %12lld %10.1f\n", name, size, size / 1024.0);
        else {
            std::printf("%-20s %12s\n", name, "missing");
            ++missing;
        }
    }
    std::printf("%-20s %12lld %10.1f\n", "Linux programs", linux, linux / 1024.0);
    std::printf("%-20s %12lld %10.1f\n", "all program files", total, total / 1024.0);
    // Only system DLLs may be named here: the album runs where nothing was installed.
    const std::string exe = dir + orv::kWindowsViewer;
    const std::string cmd = "x86_64-w64-mingw32-objdump -p '" + exe + "' 2>/dev/null | grep 'DLL Name'";
    // A total without every file is no album's.
    if (missing > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench_album_size: %d program file(s) missing in %s\n", missing, dir.c_str());
        return 1;
    }
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[256];
        int imports = 0;
        std::printf("%s imports:", orv::kWindowsViewer);
        while (std::fgets(line, sizeof line, p)) {
            ++imports;
            std::string s(line);
            const size_t colon = s.find(':');
            s = s.substr(colon == std::string::npos ? 0 : colon + 2);
            while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
                s.pop_back();
            std::printf(" %s", s.c_str());
        }
        std::printf("\n");
        if (::pclose(p) != 0 || imports == 0) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "bench_album_size: the imports of %s cannot be listed "
                         "(x86_64-w64-mingw32-objdump)\n",
                         exe.c_str());
            return 1;
        }
    }
    return 0;
}
