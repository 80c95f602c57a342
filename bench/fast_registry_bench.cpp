// fast_registry_bench [KEYS]
// ReadValueEx lookups per second over a generated machine (KEYS keys of three
// values each below HKEY_LOCAL_MACHINE\Software, 100,000 by default): without
// a cache, through a warm shared cache, and, as the baseline, the plain
// RegQueryValueExW of the same values, all in the same run; on one thread and
// on eight threads that share the cache.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"

namespace {

// With the full working set, one ReadRate call makes 10 x 5,000 x 3 = 150,000 reads.
constexpr int kPasses = 10;
constexpr int kThreads = 8;
constexpr int kWorkingSet = 5000;
const char* const kNames[] = {"DisplayName", "Version", "Count"};

// Used both to write the hive and to open its keys, so the two always agree. Index 12345 gives
// Software\Vendor0123\Product45.
QString KeyPath(int Index) {
    return QStringLiteral("Software\\Vendor%1\\Product%2")
        .arg(Index / 100, 4, 10, QChar(u'0'))
        .arg(Index % 100);
}

// Builds the registry file as text, with each backslash of a key path doubled as the format's
// escape. Key 255 gets the version "1.55.2" and the count dword:000000ff. The path is filled in
// first, which is harmless to the later markers because it holds no percent sign.
QByteArray GeneratedHive(int Keys) {
    QByteArray out = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    for (int k = 0; k < Keys; ++k) {
        QString path = KeyPath(k);
        path.replace(u'\\', QStringLiteral("\\\\"));
        out += QStringLiteral(
                   "\n[%1] 1797366428\n\"DisplayName\"=\"Product %2 of vendor %3\"\n"
                   "\"Version\"=\"1.%2.%3\"\n\"Count\"=dword:%4\n")
                   .arg(path)
                   .arg(k % 100)
                   .arg(k / 100)
                   .arg(k, 8, 16, QChar(u'0'))
                   .toLatin1();
    }
    return out;
}

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

// Opens each key of the working set once per pass and reads its values; only the reads are timed.
double ReadRate(const std::vector<int>& Keys, TFastRegistryCache* Cache, bool Plain, QString& Check) {
    TFastRegistry reg(true, 1, true);
    // A null Cache is how the callers ask for reads without a cache.
    reg.SetupCacheMode(Cache);
    qint64 nanoseconds = 0;
    qint64 reads = 0;
    QElapsedTimer timer;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int k : Keys) {
            // A key that does not open is left out of both the time and the count.
            if (!reg.OpenKey("HKEY_LOCAL_MACHINE\\" + KeyPath(k))) continue;
            // Started after OpenKey, so opening is not measured. One timing covers all three
            // values, which spreads the timer's own cost over them.
            timer.start();
            for (const char* name : kNames) {
                if (Plain) {
                    BYTE data[256];
                    DWORD size = sizeof data;
                    // The name is converted from Latin-1 here as in the other branch, so both pay
                    // for it. The longest generated text is far below the 256 bytes of the buffer.
                    RegQueryValueExW(reg.CurrentKey(), QString::fromLatin1(name), nullptr, nullptr, data,
                                     &size);
                } else {
                    Check = reg.ReadValueEx(QString::fromLatin1(name));
                }
            }
            nanoseconds += timer.nsecsElapsed();
            reads += 3;
        }
    }
    return double(reads) / (double(nanoseconds) / 1e9);
}

// The summed rates of eight threads, each with its own accessor.
double ThreadedRate(const std::vector<int>& Keys, TFastRegistryCache* Cache, bool Plain) {
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed and nothing moves while they run.
    std::vector<double> rates(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // t is captured by value because the loop changes it. ReadRate makes its own
            // TFastRegistry, so Cache is the only registry object handed to all threads.
            QString check;
            rates[size_t(t)] = ReadRate(Keys, Cache, Plain, check);
        });
    // The rates may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    double sum = 0;
    for (double rate : rates) sum += rate;
    return sum;
}

void PrintRates(const char* Title, double Plain, double Uncached, double Cached) {
    printf("%s\n", Title);
    printf("  RegQueryValueExW (baseline)  %12.0f\n", Plain);
    printf("  ReadValueEx without cache    %12.0f  (%.2fx baseline)\n", Uncached, Uncached / Plain);
    printf("  ReadValueEx with warm cache  %12.0f  (%.2fx baseline, %.2fx uncached)\n", Cached,
           Cached / Plain, Cached / Uncached);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An argument that is not a number becomes 0 in atoi and is raised to one key.
    const int keys = argc > 1 ? qMax(1, atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    {
        // The block ends the file's life here, so that its contents are flushed and closed before
        // Load reads the folder.
        QFile system(folder.filePath("system.reg"));
        if (!system.open(QIODevice::WriteOnly) || system.write(GeneratedHive(keys)) < 0) return 1;
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    auto registry = TMachineRegistry::Load(folder.path(), TRegistryLoadOptions(), error);
    if (!registry) {
        fprintf(stderr, "cannot load the generated machine: %s\n", qPrintable(error));
        return 1;
    }
    // TFastRegistry is not handed a registry, so the current one is set before the detection and
    // the first reader.
    SetCurrentRegistry(registry.get());
    Detect64bitWindows();
    printf("machine of %d keys and %d values loaded in %.2f s\n", keys, keys * 3, Seconds(timer));

    std::vector<int> workingSet;
    // The fixed seed picks the same keys in each run. Keys are drawn with repetition, so the set
    // can hold fewer distinct keys than entries.
    QRandomGenerator random(7);
    for (int i = 0; i < qMin(kWorkingSet, keys); ++i) workingSet.push_back(int(random.bounded(keys)));

    QString check;
    const double plain = ReadRate(workingSet, nullptr, true, check);
    const double uncached = ReadRate(workingSet, nullptr, false, check);
    TFastRegistryCache cache;
    ReadRate(workingSet, &cache, false, check);  // fills the cache
    const double cached = ReadRate(workingSet, &cache, false, check);

    printf("ReadValueEx lookups/s over %d keys, %d passes, the key already open:\n", int(workingSet.size()),
           kPasses);
    PrintRates("one thread", plain, uncached, cached);
    // C++ leaves the order of these three calls open. That does no harm, since each joins its
    // threads before returning and the cache is already warm from the single-thread runs.
    PrintRates("eight threads, one shared cache", ThreadedRate(workingSet, nullptr, true),
               ThreadedRate(workingSet, nullptr, false), ThreadedRate(workingSet, &cache, false));
    // The global pointer is cleared before registry is destroyed at the end of main.
    SetCurrentRegistry(nullptr);
    return 0;
}
