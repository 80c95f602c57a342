#pragma once
// What the benchmarks print: the median of a few runs and a figure beside its
// baseline; and a cheap scramble for made-up but repeatable row texts.
#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <vector>

// Milliseconds.
inline double Median(std::vector<qint64> Times) {
    std::sort(Times.begin(), Times.end());
    return double(Times[Times.size() / 2]) / 1e6;
}

// The median milliseconds of Runs calls of Run; Result keeps the last call's
// answer (the figures a bench prints beside its time).
template <class TRun, class TResult>
double MedianMs(int Runs, TRun Run, TResult& Result) {
    std::vector<qint64> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        Result = Run();
        times.push_back(timer.nsecsElapsed());
    }
    return Median(times);
}

inline void Report(const char* Name, double Ms, const char* BaseName, double BaseMs) {
    std::printf("%-40s %8.2f ms   (%s: %.2f ms, ratio %.2f)\n", Name, Ms, BaseName, BaseMs,
                BaseMs > 0 ? Ms / BaseMs : 0.0);
}

inline quint32 Scramble(quint32 N) {
    N ^= N >> 16;
    N *= 0x45d9f3bu;
    N ^= N >> 16;
    return N;
}
