// walker_bench
// The registry walker over a generated machine of 100,000 keys and 300,000
// values: keys and values per second with value names and text data
// (dpEntryNames + dpStringValues), beside a plain walk of the same keys with
// RegEnumKeyExW, RegEnumValueW and RegQueryValueExW in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/reg_iterator.h"
#include "platform/registry_api.h"

namespace {

constexpr int kRuns = 3;
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

struct TCounts {
    qint64 Keys = 0;
    qint64 Values = 0;
    qint64 Chars = 0;  // of the texts read, so that nothing is optimised away
};

// Depth-first, names of up to 1,024 characters, data into 1,024 bytes, as the walker reads.
void PlainWalk(HKEY Key, TCounts& Counts) {
    ++Counts.Keys;
    for (DWORD index = 0;; ++index) {
        QString name;
        DWORD room = 1024;
        if (RegEnumValueW(Key, index, &name, &room, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        BYTE data[1024];
        DWORD size = sizeof data, type = 0;
        if (RegQueryValueExW(Key, name, nullptr, &type, data, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            Counts.Chars += QString(reinterpret_cast<const QChar*>(data), int(size / 2)).size();
        ++Counts.Values;
    }
    for (DWORD index = 0;; ++index) {
        QString name;
        DWORD room = 1024;
        if (RegEnumKeyExW(Key, index, &name, &room, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = 0;
        if (RegOpenKeyExW(Key, name, 0, KEY_READ | KEY_WOW64_64KEY, &child) != ERROR_SUCCESS) continue;
        PlainWalk(child, Counts);
        RegCloseKey(child);
    }
}

TCounts RunPlain() {
    TCounts counts;
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) PlainWalk(root, counts);
    return counts;
}

TCounts RunWalker() {
    TCounts counts;
    for (const char* root : kRoots) {
        TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames, dpStringValues});
        walker.OnKey = [&](const QString&) { ++counts.Keys; };
        walker.OnEntry = [&](const QString&, const QString&, const QString& Value) {
            ++counts.Values;
            counts.Chars += Value.size();
        };
        walker.Start(QLatin1String(root), rs64BitView);
    }
    return counts;
}

template <class F>
double MedianMs(F Run, TCounts& Counts) {
    std::vector<qint64> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        Counts = Run();
        times.push_back(timer.nsecsElapsed());
    }
    return Median(times);
}

void PrintRates(const char* Name, const TCounts& Counts, double Ms) {
    std::printf("%-28s %8lld keys %8lld values %8.0f ms  %10.0f keys/s %10.0f values/s\n", Name,
                static_cast<long long>(Counts.Keys), static_cast<long long>(Counts.Values), Ms,
                Counts.Keys / (Ms / 1000), Counts.Values / (Ms / 1000));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!LayOutBenchMachine(folder.path(), QString())) return 1;
    std::printf("generating a machine of 100,000 keys and 300,000 values\n");
    const auto write = [&](const char* File, const QByteArray& Text) {
        QFile file(folder.filePath(QLatin1String(File)));
        return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    };
    if (!write("system.reg", GeneratedHive("REGISTRY\\\\Machine", 90000, 3, 1)) ||
        !write("user.reg", GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 9000, 3, 2)) ||
        !write("userdef.reg", GeneratedHive("REGISTRY\\\\User\\\\.Default", 1000, 3, 3)))
        return 1;
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;
    Detect64bitWindows();

    std::printf("\n== walker: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, 64-bit view, names and texts ==\n");
    TCounts plain, walked;
    const double plainMs = MedianMs(RunPlain, plain);
    const double walkerMs = MedianMs(RunWalker, walked);
    PrintRates("plain RegEnum walk", plain, plainMs);
    PrintRates("TRegIterator", walked, walkerMs);
    // The walker leaves out HKEY_LOCAL_MACHINE\Software\Classes, which the plain walk enters.
    std::printf(
        "walker speed against the plain walk: %.2fx (aim: at least 0.5x); %lld keys, %lld values fewer\n",
        plainMs / walkerMs, static_cast<long long>(plain.Keys - walked.Keys),
        static_cast<long long>(plain.Values - walked.Values));
    Report("TRegIterator walk", walkerMs, "plain walk", plainMs);

    SetCurrentMachine(nullptr);
    return 0;
}
