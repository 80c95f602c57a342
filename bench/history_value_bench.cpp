// history_value_bench: the history scan's judgement of one recent-file list
// of eight ordinary values and one long value (a 28-character command line
// repeated) from 7 KB to 1 MB, each list judged as the scan judges a key it
// walks to, with its time and the peak of the process' resident memory over
// that judgement; beside it, in the same run, the same list without the long
// value. The time and the memory stay flat as the value grows: the scan
// reads no file name out of a text longer than the verdict reads.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/threads.h"

namespace {

constexpr int kRuns = 5;
const std::vector<int> kSizes = {7168, 10240, 14336, 28672, 102400, 1048576};
const QString kPattern = QStringLiteral("\"C:\\Gone\\a.b.exe\" /x;c:\\d.e ");

QByteArray Escaped(const QString& Text) {
    return QString(Text)
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .toUtf8();
}

QString KeyOf(int Size) {
    return Size == 0 ? QStringLiteral("Software\\Bench\\Plain\\Recent File List")
                     : QStringLiteral("Software\\Bench\\Long%1\\Recent File List").arg(Size);
}

// The user's hive: one list per size, and the list without a long value.
QByteArray UserHive() {
    QByteArray out =
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
        "#arch=win64\n";
    std::vector<int> sizes = kSizes;
    sizes.insert(sizes.begin(), 0);
    for (int size : sizes) {
        out += "\n[" + Escaped(KeyOf(size)) + "] 1797366428\n#time=1dd8cd2a820f68e\n";
        for (int i = 1; i <= 8; ++i)
            out += "\"File" + QByteArray::number(i) + "\"=\"" +
                   Escaped(QStringLiteral("C:\\Users\\Me\\Documents\\report%1.doc").arg(i)) + "\"\n";
        if (size == 0) continue;
        QString text;
        text.reserve(size + kPattern.size());
        while (text.size() < size) text += kPattern;
        text.truncate(size);
        out += "\"File9\"=\"" + Escaped(text) + "\"\n";
    }
    return out;
}

// Kilobytes of a "Vm...:" line of the process' status.
long StatusKb(const char* Field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(Field)) return line.mid(qstrlen(Field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new peak of the resident memory (Linux keeps it until told).
void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct TFigures {
    double Ms = 0;
    double PeakRiseMb = 0;
    int Findings = 0;
};

TFigures JudgeList(TRegistryDataAnalyzer& Analyzer, const TScanOptions& Options, int Size) {
    TFigures f;
    TFastRegistryCache cache;
    std::vector<qint64> times;
    long rise = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new object each run: no cache of the runs before.
        auto scanner = TRegistrySpecialScanners::Create(&Analyzer, &cache, QStringLiteral("B"));
        scanner->SetOptions(Options);
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        scanner->Scan_MRU_AnalyzeKey(QStringLiteral("HKEY_CURRENT_USER\\") + KeyOf(Size));
        times.push_back(timer.nsecsElapsed());
        rise = std::max(rise, StatusKb("VmHWM:") - before);
        f.Findings = scanner->Errors().Count();
    }
    f.Ms = Median(times);
    f.PeakRiseMb = double(rise) / 1024.0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetMainThread();
    QTemporaryDir folder;
    if (!folder.isValid() || !LayOutBenchMachine(folder.path(), QStringLiteral("Users"))) return 1;
    QFile user(folder.filePath(QStringLiteral("user.reg")));
    const QByteArray hive = UserHive();
    if (!user.open(QIODevice::WriteOnly) || user.write(hive) != hive.size()) return 1;
    user.close();
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;
    Detect64bitWindows();

    THiveScrubIgnoreListBuilder builder(true);
    builder.SetSafetySetting(ssMostAggressive);
    builder.BuildLists();
    TScanOptions options;
    options.Windows64bits = true;
    options.SafetySetting = ssMostAggressive;
    options.RunMode = 2;
    TRegistryDataAnalyzer analyzer;
    analyzer.SetHSILB(&builder);
    analyzer.SetOptions(options);
    TFastStringList exts;
    for (const char* ext : {".exe", ".dll", ".ico", ".txt", ".ini"}) exts.Add(QLatin1String(ext));
    analyzer.SetCommonData(&exts, nullptr, nullptr, nullptr, nullptr);

    const TFigures base = JudgeList(analyzer, options, 0);
    std::printf(
        "a recent-file list of 8 documents and one long value; median of %d runs, peak rise of the "
        "resident memory over the judgement\n",
        kRuns);
    std::printf("%-40s %8.2f ms   %6.1f MB   %d findings\n", "without the long value (baseline)", base.Ms,
                base.PeakRiseMb, base.Findings);
    for (int size : kSizes) {
        const TFigures f = JudgeList(analyzer, options, size);
        const QByteArray name = QStringLiteral("long value of %1 characters").arg(size).toUtf8();
        Report(name.constData(), f.Ms, "baseline", base.Ms);
        std::printf("%-40s %8.1f MB   (baseline: %.1f MB)   %d findings\n", "  peak rise", f.PeakRiseMb,
                    base.PeakRiseMb, f.Findings);
    }
    return 0;
}
