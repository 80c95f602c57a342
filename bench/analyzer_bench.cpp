// analyzer_bench: the registry data analyzer's verdict on 100,000 registry
// texts read from a generated machine (paths present and missing, command
// lines, GUIDs, numbers, binary data, "@dll,-id" resource references), cold
// (a fresh analyzer) and warm (the same texts again), beside the file-name
// extractor alone over the same texts in the same run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_registry.h"
#include "foundation/filename_extractor.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_data_analyzer.h"

namespace {

// Times two classes over one shared list of texts, so that their rates can be compared.
// MakeMachine writes a hive and some program files to a temporary folder, ReadTexts reads the
// values back through the registry class, and main makes three timed passes: extractor, cold
// analyzer, warm analyzer. The machine has to be open and current before ReadTexts runs. The cold
// and warm passes share one analyzer object, so what it kept from the first pass is there for the
// second.
constexpr int kKeys = 25000;
constexpr int kValuesPerKey = 4;
// GeneratedHive gives each vendor 1,000 keys (k / 1000), so 25,000 keys need vendors 0 to 24. The
// divisor must stay equal to the one there and in ReadTexts.
constexpr int kVendors = kKeys / 1000;

// The generated hive, and half of the programs its paths name.
bool MakeMachine(const QString& Root) {
    if (!LayOutBenchMachine(Root, "Program Files")) return false;
    // Opening for writing truncates the empty hive that LayOutBenchMachine has just put here.
    QFile system(QDir(Root).filePath("system.reg"));
    if (!system.open(QIODevice::WriteOnly) ||
        system.write(GeneratedHive("REGISTRY\\\\Machine", kKeys, kValuesPerKey, 7)) < 0)
        return false;
    system.close();
    for (int v = 0; v < kVendors; ++v) {
        const QString bin = QDir(Root).filePath(QStringLiteral("drive_c/Program Files/Vendor%1/bin").arg(v));
        if (!QDir().mkpath(bin)) return false;
        // The hive's paths draw tool numbers from 0 to 999 and only the even ones get a file:
        // tool42.exe exists, tool43.exe is missing. The files are empty, 500 for each vendor.
        for (int t = 0; t < 1000; t += 2) {
            QFile file(QStringLiteral("%1/tool%2.exe").arg(bin).arg(t));
            if (!file.open(QIODevice::WriteOnly)) return false;
        }
    }
    return QDir().mkpath(QDir(Root).filePath("drive_c/windows/system32"));
}

// Every value of the generated keys as the walks read it, with every fifth
// path turned into a command line, every seventh text into a resource
// reference and every eleventh into a GUID.
std::vector<QString> ReadTexts() {
    std::vector<QString> texts;
    texts.reserve(std::size_t(kKeys) * kValuesPerKey);
    TFastRegistry registry(true, 1);
    for (int k = 0; k < kKeys; ++k) {
        // Has to spell the key as GeneratedHive does, or OpenKey fails and its values are left
        // out. For k = 1234 this is Vendor001\Product 11\Part14; the vendor is padded to three
        // digits here, but not in the folder names.
        const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor%1\\Product %2\\Part%3")
                                .arg(k / 1000, 3, 10, QLatin1Char('0'))
                                .arg((k / 20) % 50)
                                .arg(k % 20);
        if (!registry.OpenKey(key)) continue;
        TStringList names;
        registry.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            QString text = registry.ReadValueEx(names[i]);
            const std::size_t n = texts.size();
            // The first matching test wins: n = 58 fits both the 11 and the 7 rule and becomes a
            // GUID. As n is the text's place in the list, the same hive gives the same mix on each
            // run.
            if (n % 11 == 3)
                text = QStringLiteral("{%1-0000-0000-C000-000000000046}")
                           .arg(Scramble(quint32(n)), 8, 16, QLatin1Char('0'));
            else if (n % 7 == 2)
                text = QStringLiteral("@%SystemRoot%\\system32\\shell32.dll,-%1")
                           .arg(Scramble(quint32(n)) % 30000);
            else if (n % 5 == 1 && text.startsWith(QLatin1String("C:\\")))
                text = QLatin1Char('"') + text + QStringLiteral("\" /run %1").arg(n % 13);
            texts.push_back(text);
        }
    }
    return texts;
}

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !MakeMachine(folder.path())) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;
    Detect64bitWindows();
    const std::vector<QString> texts = ReadTexts();
    std::printf("%zu registry texts from %d generated keys\n", texts.size(), kKeys);

    // Extractor and analyzer get a pointer to this one list, so both look for the same extensions.
    // Declared before them, it also outlives them.
    TFastStringList exts;
    for (const char* e : {".exe", ".dll", ".ocx", ".sys", ".txt", ".ini", ".dat", ".cpl"}) exts.Add(e);

    // The extractor alone.
    TFilenameExtractor extractor;
    extractor.SetCommonData(&exts, nullptr, nullptr, nullptr, nullptr);
    TFastStringList found;
    int candidates = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& text : texts) {
        found.Clear();
        candidates += extractor.ExtractFilenames(text, found);
    }
    const double extract = Seconds(timer);

    TRegistryDataAnalyzer analyzer;
    TScanOptions options;
    options.Windows64bits = true;
    analyzer.SetOptions(options);
    analyzer.SetCommonData(&exts, nullptr, nullptr, nullptr, nullptr);
    int verdicts[5] = {0, 0, 0, 0, 0};
    timer.start();
    for (const QString& text : texts) ++verdicts[analyzer.AnalyzeData(text).Filename];
    const double cold = Seconds(timer);
    // Taken before the warm pass, so that the printed count belongs to the cold pass alone.
    const quint64 probes = analyzer.PathProbes();
    timer.start();
    int warmValid = 0;
    for (const QString& text : texts) warmValid += analyzer.AnalyzeData(text).Filename == arValid;
    const double warm = Seconds(timer);
    // The machine is freed when main returns, so the global pointer to it is cleared first, after
    // the last pass.
    SetCurrentMachine(nullptr);

    const double n = double(texts.size());
    std::printf("extractor alone            %10.0f texts/s  (%d candidates)\n", n / extract, candidates);
    std::printf("AnalyzeData cold           %10.0f texts/s  (%llu attribute reads)\n", n / cold,
                static_cast<unsigned long long>(probes));
    std::printf("AnalyzeData warm           %10.0f texts/s\n", n / warm);
    std::printf("verdicts: valid %d, not a file name %d, invalid %d, ignored %d\n", verdicts[arValid],
                verdicts[arNotFilename], verdicts[arInvalid], verdicts[arIgnored]);
    // The text count cancels out: 0.2 s for the extractor and 0.5 s for the cold pass print 0.40.
    std::printf("ratio cold/extractor: %.2f (aim: 0.3 or more)\n", (n / cold) / (n / extract));
    std::printf("ratio warm/cold: %.1f (aim: 20 or more)\n", (n / warm) / (n / cold));
    // The exit code checks that both passes found the same number of valid names; missing the
    // speed aims does not fail the run.
    return warmValid == verdicts[arValid] ? 0 : 1;
}
