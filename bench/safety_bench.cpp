// safety_bench: 100,000 generated registry keys through
// TSafetyNet::CanRegKeyBeRemoved and 100,000 generated folders through
// TSafetyNet::IsDangerousDir, against the same strings each compared with
// eight fixed texts ignoring case, in the same run. Prints the best of five
// rounds in seconds, the rate and the ratio to the baseline.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_machine.h"
#include "core/safety_net.h"

namespace {

// Both the keys and the folders number this many, so one constant serves for both rates.
constexpr int kItems = 100000;
constexpr int kRounds = 5;

// The last digit of i picks one of ten shapes, giving 10,000 keys of each, and the number inside
// makes every key different. Item 12 becomes HKEY_CLASSES_ROOT\.ext12.
QStringList GeneratedKeys() {
    QStringList keys;
    keys.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const QString n = QString::number(i);
        switch (i % 10) {
            case 0:
                keys
                    << QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor %1\\Application\\Settings").arg(n);
                break;
            case 1:
                keys << QStringLiteral(
                            "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{%1-0000-4000-8000-00AA00BB00CC}")
                            .arg(n);
                break;
            case 2:
                keys << QStringLiteral("HKEY_CLASSES_ROOT\\.ext%1").arg(n);
                break;
            case 3:
                // The 32-bit branch of the software hive, beside the plain Software paths of the
                // other cases.
                keys << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Vendor%1\\Product").arg(n);
                break;
            case 4:
                // A user's hive addressed by its SID; case 8 uses the separate _Classes hive of
                // such a user.
                keys << QStringLiteral("HKEY_USERS\\S-1-5-21-%1\\Software\\Vendor\\App").arg(n);
                break;
            case 5:
                keys << QStringLiteral(
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                            "{%1}")
                            .arg(n);
                break;
            case 6:
                keys << QStringLiteral(
                            "HKEY_CURRENT_USER\\Software\\Classes\\Vendor.Document.%1\\shell\\open")
                            .arg(n);
                break;
            case 7:
                // Here the file class stays the same and only the verb under shell changes, unlike
                // case 6, where the class itself varies.
                keys << QStringLiteral("HKEY_CLASSES_ROOT\\exefile\\shell\\Entry%1").arg(n);
                break;
            case 8:
                keys << QStringLiteral("HKEY_USERS\\S-1-5-21-%1_Classes\\Vendor.Document").arg(n);
                break;
            default:
                keys << QStringLiteral(
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Entry%1")
                            .arg(n);
                break;
        }
    }
    return keys;
}

// Eight shapes in turn, 12,500 of each. They differ in spelling as well as in place, so the check
// meets paths in several written forms.
QStringList GeneratedFolders() {
    QStringList dirs;
    dirs.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const QString n = QString::number(i);
        switch (i % 8) {
            case 0:
                dirs << QStringLiteral("C:\\Program Files\\Vendor %1\\Application\\").arg(n);
                break;
            case 1:
                // The one shape without a trailing separator.
                dirs << QStringLiteral("C:\\Users\\User%1\\AppData\\Local\\Vendor\\Cache").arg(n);
                break;
            case 2:
                // Holds a parent step: Saves\..\Shots names the Shots folder beside Saves.
                dirs << QStringLiteral("D:\\Games\\Game %1\\Saves\\..\\Shots\\").arg(n);
                break;
            case 3:
                dirs << QStringLiteral("C:\\Windows\\System32\\Vendor%1\\").arg(n);
                break;
            case 4:
                // Written with forward slashes throughout.
                dirs << QStringLiteral("C:/ProgramData/Vendor%1/").arg(n);
                break;
            case 5:
                dirs << QStringLiteral("\\\\?\\C:\\Users\\User%1\\Documents\\").arg(n);
                break;
            case 6:
                dirs << QStringLiteral("C:\\Program Files (x86)\\Vendor%1\\").arg(n);
                break;
            default:
                dirs << QStringLiteral("E:\\Data\\Projects\\Project %1\\Music\\").arg(n);
                break;
        }
    }
    return dirs;
}

// Four registry texts and four folder texts. No generated string equals one of them: each is
// longer or differs, as .ext does from .exe. The baseline therefore counts no hits and measures
// comparing alone.
const QString kFixed[] = {
    QStringLiteral("HKEY_CURRENT_USER\\Software"),
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software"),
    QStringLiteral("HKEY_CLASSES_ROOT\\.exe"),
    QStringLiteral("HKEY_USERS"),
    QStringLiteral("C:\\Windows\\"),
    QStringLiteral("C:\\Program Files\\"),
    QStringLiteral("C:\\Users\\"),
    QStringLiteral("C:\\ProgramData\\"),
};

// Runs the work kRounds times and returns the shortest time, the one least disturbed by other
// load. Result is overwritten each round and ends with the last round's count, which is the same
// for all rounds if the work gives steady answers.
template <typename Work>
double BestSeconds(Work&& Run, int& Result) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Handing the count to the caller gives the work a visible result, so the loop can't be
        // dropped as unused.
        Result = Run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// The ratio is one of times, so a larger figure is slower: 0.05 s against a baseline of 0.01 s
// prints 2000000 items/s and 5.0x.
void Print(const char* What, double Seconds, double Baseline, int Count) {
    std::printf("%-34s %8.3f s  %10.0f items/s  %6.1fx baseline\n", What, Seconds, kItems / Seconds,
                Seconds / Baseline);
    std::printf("%-34s %8d of %d\n", "  answered true", Count, kItems);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // Without the folder and the machine laid out in it there is nothing to check against, so the
    // program stops before timing.
    if (!root.isValid() || !LayOutBenchMachine(root.path(), QStringLiteral("windows/system32"))) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    auto machine = OpenBenchMachine(root.path());
    if (!machine) return 1;
    // Made only once the machine is open, and used for all rounds of both checks, so anything it
    // keeps between calls carries over to later rounds.
    TSafetyNet net(QStringLiteral("Remove {1}?"));

    // Both lists are built before any timer starts, so making the strings is in none of the
    // figures.
    const QStringList keys = GeneratedKeys();
    const QStringList dirs = GeneratedFolders();
    // The inner loop doesn't stop at a match, so each item costs exactly eight compares, 800,000
    // for a list.
    const auto plain = [](const QStringList& Items) {
        int hits = 0;
        for (const QString& item : Items)
            for (const QString& fixed : kFixed)
                if (item.compare(fixed, Qt::CaseInsensitive) == 0) ++hits;
        return hits;
    };

    // Shared by all four measurements. Each overwrites it, so Print must follow its own
    // measurement directly; the baselines' counts are never printed.
    int count = 0;
    const double keyBaseline = BestSeconds([&] { return plain(keys); }, count);
    const double keySeconds = BestSeconds(
        [&] {
            // Counts the keys answered true, which Print shows below the time. A change in this
            // number between runs means that the verdicts changed, not just the speed.
            int removable = 0;
            for (const QString& key : keys) removable += net.CanRegKeyBeRemoved(key, false) ? 1 : 0;
            return removable;
        },
        count);
    std::printf("%d registry keys, %d folders, best of %d rounds\n", kItems, kItems, kRounds);
    std::printf("%-34s %8.3f s  %10.0f items/s\n", "baseline: keys, 8 compares each", keyBaseline,
                kItems / keyBaseline);
    Print("CanRegKeyBeRemoved", keySeconds, keyBaseline, count);

    // Measured again on the folders, because the cost of a compare depends on the strings; the
    // keys' baseline would not fit them.
    const double dirBaseline = BestSeconds([&] { return plain(dirs); }, count);
    const double dirSeconds = BestSeconds(
        [&] {
            int dangerous = 0;
            for (const QString& dir : dirs) dangerous += net.IsDangerousDir(dir, false) ? 1 : 0;
            return dangerous;
        },
        count);
    std::printf("%-34s %8.3f s  %10.0f items/s\n", "baseline: folders, 8 compares each", dirBaseline,
                kItems / dirBaseline);
    Print("IsDangerousDir", dirSeconds, dirBaseline, count);
    // Clears the current machine while the local machine and its temporary folder still exist;
    // both are destroyed when main returns, the machine before the folder.
    SetCurrentMachine(nullptr);
    return 0;
}
