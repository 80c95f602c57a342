// walker_bench
// The registry walker over a generated machine of 100,000 keys and 300,000
// values: keys and values per second with value names and text data
// (dpEntryNames + dpStringValues), beside a plain walk of the same keys with
// RegEnumKeyExW, RegEnumValueW and RegQueryValueExW in the same run. Then,
// with every key the built-in ignore lists name added to the same machine (in
// both views where Windows keeps two), a build of those lists at the safest
// level beside plain opens of the very keys the build tried.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_string_list.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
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

void PrintRates(const char* Name, const TCounts& Counts, double Ms) {
    std::printf("%-28s %8lld keys %8lld values %8.0f ms  %10.0f keys/s %10.0f values/s\n", Name,
                static_cast<long long>(Counts.Keys), static_cast<long long>(Counts.Values), Ms,
                Counts.Keys / (Ms / 1000), Counts.Values / (Ms / 1000));
}

// --- The ignore lists' build -----------------------------------------------

constexpr int kBuildRuns = 7;

struct TRootName {
    const char* Name;
    HKEY Root;
};
constexpr TRootName kRootNames[] = {
    {"hkey_local_machine", HKEY_LOCAL_MACHINE},   {"hkey_current_user", HKEY_CURRENT_USER},
    {"hkey_classes_root", HKEY_CLASSES_ROOT},     {"hkey_users", HKEY_USERS},
    {"hkey_current_config", HKEY_CURRENT_CONFIG},
};

// The root and the path below it; false for a line without a root name.
bool SplitKey(const QString& Key, HKEY& Root, QString& Path) {
    const qsizetype slash = Key.indexOf(u'\\');
    const QString root = slash < 0 ? Key : Key.left(slash);
    for (const TRootName& r : kRootNames)
        if (root.compare(QLatin1String(r.Name), Qt::CaseInsensitive) == 0) {
            Root = r.Root;
            Path = slash < 0 ? QString() : Key.mid(slash + 1);
            return true;
        }
    return false;
}

void CreateKey(HKEY Root, const QString& Path, DWORD View) {
    HKEY key = 0;
    if (RegCreateKeyExW(Root, Path, 0, QString(), 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(key);
}

// Every key the fixed lists name, under the machine's classes for the merged
// root, and the machine's software keys in the 32-bit view as well.
int CreateListedKeys() {
    THiveScrubIgnoreListBuilder names(true);
    names.BuildLists();  // only for its raw lines; nothing exists yet
    int made = 0;
    const TStringList& raw = names.RawIgnoreKeys();
    for (int i = 0; i < raw.Count(); ++i) {
        HKEY root = 0;
        QString path;
        if (!SplitKey(raw[i], root, path) || path.isEmpty()) continue;
        if (root == HKEY_CLASSES_ROOT) {
            root = HKEY_LOCAL_MACHINE;
            path = QStringLiteral("Software\\Classes\\") + path;
        }
        if (root == HKEY_USERS || root == HKEY_CURRENT_CONFIG) continue;
        CreateKey(root, path, KEY_WOW64_64KEY);
        if (root == HKEY_LOCAL_MACHINE && path.startsWith(QLatin1String("Software\\"), Qt::CaseInsensitive))
            CreateKey(root, path, KEY_WOW64_32KEY);
        ++made;
    }
    return made;
}

// Opens each key as an accessor would: in the program's view, then in the 64-bit view.
int PlainOpens(const std::vector<QString>& Keys) {
    int opened = 0;
    for (const QString& line : Keys) {
        HKEY root = 0;
        QString path;
        if (!SplitKey(line, root, path)) continue;
        HKEY key = 0;
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS ||
            RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            ++opened;
        }
    }
    return opened;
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
    const double plainMs = MedianMs(kRuns, RunPlain, plain);
    const double walkerMs = MedianMs(kRuns, RunWalker, walked);
    PrintRates("plain RegEnum walk", plain, plainMs);
    PrintRates("TRegIterator", walked, walkerMs);
    // The walker leaves out HKEY_LOCAL_MACHINE\Software\Classes, which the plain walk enters.
    std::printf(
        "walker speed against the plain walk: %.2fx (aim: at least 0.5x); %lld keys, %lld values fewer\n",
        plainMs / walkerMs, static_cast<long long>(plain.Keys - walked.Keys),
        static_cast<long long>(plain.Values - walked.Values));
    Report("TRegIterator walk", walkerMs, "plain walk", plainMs);

    std::printf("\n== ignore lists: BuildLists at ssSafest, every listed key present ==\n");
    const int made = CreateListedKeys();

    // The keys one build tries, recorded once.
    std::vector<QString> tried;
    int verified = 0;
    {
        TStringList recorded;
        recorded.SetDuplicates(dupAccept);
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetTriedKeysRecorder(&recorded);
        builder.SetSafetySetting(ssSafest);
        builder.SetTriedKeysRecorder(nullptr);
        verified = builder.VerifiedIgnoreKeys().Count();
        for (int i = 0; i < recorded.Count(); ++i) tried.push_back(recorded[i]);
    }

    std::vector<qint64> buildTimes, openTimes;
    int opened = 0;
    QElapsedTimer timer;
    for (int run = 0; run < kBuildRuns; ++run) {
        THiveScrubIgnoreListBuilder builder(true);
        timer.start();
        builder.SetSafetySetting(ssSafest);
        buildTimes.push_back(timer.nsecsElapsed());
        timer.start();
        opened = PlainOpens(tried);
        openTimes.push_back(timer.nsecsElapsed());
    }
    std::printf("machine with %d listed keys; a build tries %zu keys (%d open), keeps %d\n", made,
                tried.size(), opened, verified);
    Report("BuildLists at ssSafest", Median(buildTimes), "plain opens of the keys it tries",
           Median(openTimes));
    std::printf("aim: BuildLists within 3x of the opens\n");

    SetCurrentMachine(nullptr);
    return 0;
}
