// hive_bench [MACHINE] [--save-to DIR] | hive_bench --cache-only
// Loads and saves the registry of a machine folder (without one: a generated
// machine of 100,000 keys and 300,000 values) and times an open-key lookup,
// each figure beside a baseline measured in the same run; then ReadValueEx
// lookups per second with and without the shared registry cache over a
// generated machine (--cache-only: that part alone).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include <memory>
#include <thread>
#include "bench_machine.h"
#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"
#include "platform/machine_registry.h"
#include "platform/registry_api.h"

namespace {

// The order matters: the files are read into one buffer in this order, and the save baseline cuts
// that buffer up again by walking the same array.
const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// Fails on a short write as well as on an error. The flush hands Qt's own buffer to the system
// first, as fsync on the handle would otherwise miss those bytes. Without Sync the fsync is
// skipped.
bool WriteFile(const QString& Path, const QByteArray& Bytes, bool Sync) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.flush()) return false;
    return !Sync || ::fsync(file.handle()) == 0;
}

// Counts brackets that open a line, so "\n[A]\n[B]" gives 2. A bracket at the very start of the
// text would not count, but the hive files begin with a header line.
qint64 CountKeyLines(const QByteArray& Text) {
    qint64 count = 0;
    for (qsizetype at = Text.indexOf("\n["); at >= 0; at = Text.indexOf("\n[", at + 2)) ++count;
    return count;
}

// Walks depth first and lists a parent ahead of its subkeys. The limit is shared through Paths, so
// once a deeper call fills it the loops above stop too. A key that cannot be opened is left out
// together with everything below it.
void CollectKeys(HKEY Key, const QString& Path, std::vector<QString>& Paths, size_t Limit) {
    for (DWORD i = 0; Paths.size() < Limit; ++i) {
        QString name;
        if (RegEnumKeyExW(Key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
        const QString child = Path.isEmpty() ? name : Path + QLatin1Char('\\') + name;
        HKEY sub = 0;
        // Opens a link itself and not its target, so the recursion cannot run in circles through a
        // link that points upwards.
        if (RegOpenKeyExW(Key, name, REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY, &sub) != ERROR_SUCCESS)
            continue;
        Paths.push_back(child);
        CollectKeys(sub, child, Paths, Limit);
        RegCloseKey(sub);
    }
}

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

}  // namespace

namespace cached {

constexpr int kPasses = 10;
constexpr int kThreads = 8;
constexpr int kWorkingSet = 5000;
// ReadRate adds a fixed 3 reads per key and the generated hive writes exactly these three values,
// so a new name needs a change in both places.
const char* const kNames[] = {"DisplayName", "Version", "Count"};

// Puts 100 products under each vendor: index 12345 becomes Vendor0123\Product45. The hive
// generator and the readers both build their paths here, so the lookups hit existing keys.
QString KeyPath(int Index) {
    return QStringLiteral("Software\\Vendor%1\\Product%2")
        .arg(Index / 100, 4, 10, QChar(u'0'))
        .arg(Index % 100);
}

QByteArray GeneratedHive(int Keys) {
    QByteArray out = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    for (int k = 0; k < Keys; ++k) {
        QString path = KeyPath(k);
        // The hive format escapes backslashes in key names, so each one is doubled in the text.
        path.replace(u'\\', QStringLiteral("\\\\"));
        // Each marker is replaced wherever it occurs. Key 255 gets "Product 55 of vendor 2",
        // version "1.55.2" and the count 000000ff in hexadecimal.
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
    reg.SetupCacheMode(Cache);
    qint64 nanoseconds = 0;
    qint64 reads = 0;
    QElapsedTimer timer;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int k : Keys) {
            // A key that does not open adds neither time nor reads, so the rate covers only
            // lookups that were really made.
            if (!reg.OpenKey("HKEY_LOCAL_MACHINE\\" + KeyPath(k))) continue;
            // Restarted after the key is open, which keeps the cost of opening out of the sum.
            timer.start();
            for (const char* name : kNames) {
                if (Plain) {
                    BYTE data[256];
                    // Set anew for each call, because the call overwrites it with the length of
                    // the value it found.
                    DWORD size = sizeof data;
                    RegQueryValueExW(reg.CurrentKey(), QString::fromLatin1(name), nullptr, nullptr, data,
                                     &size);
                } else {
                    // The value goes to the caller's string, so the result of the read is used
                    // outside this function.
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
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed. The slots are read after all threads have been joined.
    std::vector<double> rates(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            QString check;
            rates[size_t(t)] = ReadRate(Keys, Cache, Plain, check);
        });
    for (std::thread& thread : threads) thread.join();
    double sum = 0;
    // Each rate rests on its own thread's reading time, so eight threads at 1,000,000 lookups per
    // second add up to 8,000,000.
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

// ReadValueEx lookups per second over a generated machine of Keys keys with
// three values each: the plain RegQueryValueExW as the baseline, the accessor
// without a cache and through a warm shared cache, on one thread and on eight.
bool BenchCachedReads(int keys) {
    QTemporaryDir folder;
    {
        // The inner scope closes the file, which writes out what is still buffered, before the
        // folder is loaded.
        QFile system(folder.filePath("system.reg"));
        if (!system.open(QIODevice::WriteOnly) || system.write(GeneratedHive(keys)) < 0) return false;
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    auto registry = TMachineRegistry::Load(folder.path(), TRegistryLoadOptions(), error);
    if (!registry) {
        fprintf(stderr, "cannot load the generated machine: %s\n", qPrintable(error));
        return false;
    }
    // The registry functions take no machine as an argument and work on the current one, so this
    // has to precede any opening of keys.
    SetCurrentRegistry(registry.get());
    Detect64bitWindows();
    printf("machine of %d keys and %d values loaded in %.2f s\n", keys, keys * 3, Seconds(timer));

    std::vector<int> workingSet;
    // The fixed seed picks the same keys in each run. Picks may repeat, so the 5,000 entries can
    // stand for somewhat fewer distinct keys.
    QRandomGenerator random(7);
    for (int i = 0; i < qMin(kWorkingSet, keys); ++i) workingSet.push_back(int(random.bounded(keys)));

    QString check;
    const double plain = ReadRate(workingSet, nullptr, true, check);
    const double uncached = ReadRate(workingSet, nullptr, false, check);
    // Filled by one untimed run over the same keys, so the next rate and the threaded one below
    // measure warm lookups.
    TFastRegistryCache cache;
    ReadRate(workingSet, &cache, false, check);  // fills the cache
    const double cached = ReadRate(workingSet, &cache, false, check);

    printf("ReadValueEx lookups/s over %d keys, %d passes, the key already open:\n", int(workingSet.size()),
           kPasses);
    PrintRates("one thread", plain, uncached, cached);
    // C++ leaves open which of the three arguments is evaluated first. That does no harm here: two
    // runs use no cache and the third uses one that is already warm.
    PrintRates("eight threads, one shared cache", ThreadedRate(workingSet, nullptr, true),
               ThreadedRate(workingSet, nullptr, false), ThreadedRate(workingSet, &cache, false));
    // Withdrawn before the registry is destroyed on return, or the current registry would point at
    // freed memory.
    SetCurrentRegistry(nullptr);
    return true;
}

}  // namespace cached

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString machine, saveTo;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == "--cache-only") {
            // Ends the program at once, so arguments after this one are not looked at.
            return cached::BenchCachedReads(100000) ? 0 : 1;
        } else if (arg == "--save-to" && i + 1 < argc) {
            // Takes the next argument as the folder. As the last argument it has none, so it falls
            // through to the next branch and prints the usage text.
            saveTo = QString::fromLocal8Bit(argv[++i]);
        } else if (arg.startsWith("-")) {
            fprintf(stderr, "usage: hive_bench [MACHINE] [--save-to DIR] | hive_bench --cache-only\n");
            return 2;
        } else {
            machine = arg;
        }
    }
    QTemporaryDir generated;
    if (machine.isEmpty()) {
        printf("generating a machine of 100,000 keys and 300,000 values in %s\n",
               qPrintable(generated.path()));
        // 90,000, 9,000 and 1,000 keys with three values each make up the 100,000 keys and 300,000
        // values announced above.
        WriteFile(generated.filePath("system.reg"), GeneratedHive("REGISTRY\\\\Machine", 90000, 3, 1), false);
        WriteFile(generated.filePath("user.reg"),
                  GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 9000, 3, 2), false);
        WriteFile(generated.filePath("userdef.reg"),
                  GeneratedHive("REGISTRY\\\\User\\\\.Default", 1000, 3, 3), false);
        machine = generated.path();
    }

    // Each figure is the best of a few rounds, the baseline's too: the first
    // round of either pays for memory the system has not handed out yet.
    constexpr int Rounds = 3;
    QElapsedTimer timer;
    QByteArray all;
    // Higher than any real round, so the first round replaces it. The load and save figures start
    // the same way.
    double readTime = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        all.clear();
        for (const char* file : kHiveFiles) {
            QFile in(QDir(machine).filePath(file));
            // A hive file that is absent adds nothing, so a machine folder without all three can
            // still be measured.
            if (in.open(QIODevice::ReadOnly)) all += in.readAll();
        }
        readTime = std::min(readTime, Seconds(timer));
    }
    // Megabytes of 1,000,000 bytes. All MB/s figures, baselines included, divide this one size by
    // their time.
    const double megabytes = double(all.size()) / 1e6;
    const qint64 keyLines = CountKeyLines(all);

    QString error;
    std::unique_ptr<TMachineRegistry> registry;
    double loadTime = 1e9, firstLoad = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The previous round's registry is freed before the timer starts, so its teardown is not
        // counted as loading and two machines are never held at once.
        registry.reset();
        timer.start();
        registry = TMachineRegistry::Load(machine, TRegistryLoadOptions(), error);
        if (round == 0) firstLoad = Seconds(timer);
        loadTime = std::min(loadTime, Seconds(timer));
        if (!registry) {
            fprintf(stderr, "cannot load the machine: %s\n", qPrintable(error));
            return 1;
        }
    }
    printf("hives: %.1f MB, %lld keys written in the files; best of %d rounds\n", megabytes,
           static_cast<long long>(keyLines), Rounds);
    printf(
        "load : %7.3f s  %8.1f MB/s  %10.0f keys/s   (baseline plain read:       %8.1f MB/s; first round "
        "%.1f MB/s)\n",
        loadTime, megabytes / loadTime, double(keyLines) / loadTime, megabytes / readTime,
        megabytes / firstLoad);

    double saveTime = 1e9, writeTime = 1e9, firstSave = 0;
    for (int round = 0; round < Rounds; ++round) {
        // A new folder for each round, made before the timer starts, so no round overwrites the
        // files of an earlier one.
        QTemporaryDir saveDir;
        timer.start();
        if (!registry->SaveCopyTo(saveDir.path(), error)) {
            fprintf(stderr, "cannot save: %s\n", qPrintable(error));
            return 1;
        }
        if (round == 0) firstSave = Seconds(timer);
        saveTime = std::min(saveTime, Seconds(timer));
        QTemporaryDir plainDir;
        timer.start();
        // Start of the current file within the joined text. With files of 10, 4 and 6 bytes the
        // slices begin at 0, 10 and 14. An absent file has size 0 and leaves the position
        // unchanged.
        qsizetype at = 0;
        for (const char* file : kHiveFiles) {
            const qsizetype length = QFileInfo(QDir(machine).filePath(file)).size();
            // Synced to the disk, so that the baseline includes the wait for the device as well as
            // the copying.
            WriteFile(plainDir.filePath(file), all.mid(at, length), true);
            at += length;
        }
        writeTime = std::min(writeTime, Seconds(timer));
    }
    printf(
        "save : %7.3f s  %8.1f MB/s  %10.0f keys/s   (baseline plain write+fsync: %8.1f MB/s; first round "
        "%.1f MB/s)\n",
        saveTime, megabytes / saveTime, double(keyLines) / saveTime, megabytes / writeTime,
        megabytes / firstSave);

    SetCurrentRegistry(registry.get());
    std::vector<QString> paths;
    CollectKeys(HKEY_LOCAL_MACHINE, QString(), paths, 20000);
    // Aims at about a million lookups whatever the size of the machine: 20,000 paths give 50
    // rounds. The inner max prevents a division by zero when no key was found, and the outer one
    // ensures at least one round.
    const int rounds = std::max<int>(1, int(1000000 / std::max<size_t>(1, paths.size())));
    timer.start();
    qint64 opened = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString& path : paths) {
            HKEY key = 0;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY,
                              &key) == ERROR_SUCCESS) {
                ++opened;
                RegCloseKey(key);
            }
        }
    }
    const double lookupTime = Seconds(timer) / double(rounds * paths.size());
    // Registry names ignore case, so the table is keyed by the lower-cased path, and the timed
    // loop lower-cases each path again as part of the lookup.
    QHash<QString, int> table;
    for (size_t i = 0; i < paths.size(); ++i) table.insert(paths[i].toLower(), int(i));
    timer.start();
    qint64 found = 0;
    for (int r = 0; r < rounds; ++r) {
        // Stored positions start at 0, so the default of -1 marks a path that is absent. The count
        // is printed, which keeps the lookups from being work without a result.
        for (const QString& path : paths) found += table.value(path.toLower(), -1) >= 0;
    }
    const double hashTime = Seconds(timer) / double(rounds * paths.size());
    printf(
        "open-key lookup (open + close, %zu keys, %lld opened): %.3f us   (baseline QHash lookup of the "
        "lower-cased path: %.3f us, %lld found)\n",
        paths.size(), static_cast<long long>(opened), lookupTime * 1e6, hashTime * 1e6,
        static_cast<long long>(found));
    // The registry object itself lives on: the save below calls it directly and does not need it
    // to be the current one.
    SetCurrentRegistry(nullptr);

    if (!saveTo.isEmpty()) {
        QDir().mkpath(saveTo);
        if (!registry->SaveCopyTo(saveTo, error)) {
            fprintf(stderr, "cannot save to %s: %s\n", qPrintable(saveTo), qPrintable(error));
            return 1;
        }
        printf("the three hives were written unchanged to %s\n", qPrintable(saveTo));
    }
    // Frees the first machine before the next part loads its own, so the two do not share the
    // memory.
    registry.reset();
    if (!cached::BenchCachedReads(100000)) return 1;
    return 0;
}
