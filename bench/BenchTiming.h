#pragma once
// Timing helpers shared by the benchmarks: the machine is noisy, so each
// figure is the median of several rounds.

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// A figure for work that failed means nothing: the benchmark says why and
// ends with status 1.
[[noreturn]] inline void benchFailed(const char* bench, const QString& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", bench, qPrintable(why));
    std::exit(1);
}

inline double medianMs(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
