// build_lists_bench
// Builds the built-in ignore lists at the safest level on a machine that has
// every key the fixed lists name (in both views where Windows keeps two), and
// prints the time beside plain opens of the very keys the build tried, made
// in the same run with the registry's own calls.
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
#include "platform/registry_api.h"

namespace {

constexpr int kRuns = 7;

struct TRootName {
    const char* Name;
    HKEY Root;
};
constexpr TRootName kRoots[] = {
    {"hkey_local_machine", HKEY_LOCAL_MACHINE},   {"hkey_current_user", HKEY_CURRENT_USER},
    {"hkey_classes_root", HKEY_CLASSES_ROOT},     {"hkey_users", HKEY_USERS},
    {"hkey_current_config", HKEY_CURRENT_CONFIG},
};

// The root and the path below it; false for a line without a root name.
bool SplitKey(const QString& Key, HKEY& Root, QString& Path) {
    const qsizetype slash = Key.indexOf(u'\\');
    const QString root = slash < 0 ? Key : Key.left(slash);
    for (const TRootName& r : kRoots)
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
    QTemporaryDir root;
    if (!root.isValid() || !LayOutBenchMachine(root.path(), QStringLiteral("windows"))) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    auto machine = OpenBenchMachine(root.path());
    if (!machine) return 1;
    Detect64bitWindows();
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
    for (int run = 0; run < kRuns; ++run) {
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
    std::printf("aim: within 3x of the opens\n");
    return 0;
}
