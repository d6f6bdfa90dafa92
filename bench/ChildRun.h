#pragma once
// A program run to its end as a child of the benchmark, with what it cost
// (the kernel's count: wall and processor time, peak memory), and the
// machine's load to print beside the figures.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct ChildRun {
    double wallS = 0;
    double cpuS = 0;
    long peakKb = 0; // its largest resident size
    bool ok = false; // it ran and ended with status 0
};

// env: variables added to the benchmark's own ("NAME=value"). What the
// program prints goes nowhere.
inline ChildRun runCounted(const QString& program, const QStringList& args, const QStringList& env = {})
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> vars;
    for (char** e = environ; *e; ++e)
        vars.emplace_back(*e);
    for (const QString& e : env)
        vars.push_back(QFile::encodeName(e));
    std::vector<char*> envp;
    for (QByteArray& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    ChildRun r;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        struct rusage use { };
        wait4(pid, &status, 0, &use);
        r.wallS = double(t.nsecsElapsed()) / 1e9;
        r.cpuS = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
                 + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        r.peakKb = use.ru_maxrss;
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&quiet);
    return r;
}

inline QString loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QString("?");
}
