#pragma once
// A small Windows 7 machine for the targeted scans: an analyzer set up as the
// first run leaves it (dotted common extensions), scanner objects made from
// it, and the findings of a scan described one line each.
#include <QStringList>
#include <functional>
#include <memory>

#include "analyzer_fixture.h"
#include "foundation/fast_registry_cache.h"
#include "hivescrub/registry_special_scanners.h"
#include "qstring_print.h"

// code | key | value name | data | whole key | file | found in | container | where
inline QString DescribeFinding(const TRegistryError& E) {
    QStringList parts = {QString::number(E.ErrorCode), E.Key};
    if (!E.FullKey) parts << E.Entry << E.Value;
    const TFileReference& ref = E.FileReference;
    if (!ref.ReferencedFilename.isEmpty() || ref.FileRefLocationType != frltNone)
        parts << ref.ReferencedFilename << ref.FileRefFoundFromKey << ref.FileRefDataContainer
              << QString::number(ref.FileRefLocationType);
    return parts.join(" | ");
}

inline QStringList DescribeFindings(const TRegErrorList& List) {
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i) {
        const TRegistryError item = List.GetItem(i);
        if (!item.Key.isEmpty()) lines << DescribeFinding(item);
    }
    return lines;
}

using TScan = void (TRegistrySpecialScanners::*)(bool);

class TScannerMachine {
public:
    explicit TScannerMachine(bool Win64 = true) : FMachine(Win64), FWin64(Win64) {}
    TMachineFixture& Fixture() { return FMachine.Fixture(); }

    // Dotted: the common extensions as the common-data file gives them; the
    // analyzer's built-in ones otherwise.
    TRegistryDataAnalyzer& Open(bool Dotted = true, TSafetySetting Safety = ssMostAggressive) {
        TRegistryDataAnalyzer& rda = FMachine.Open(Safety);
        rda.SetOptions(Options());
        if (Dotted) GiveDottedExtensions(rda, {".exe", ".dll", ".ico", ".txt", ".ini"});
        FSafety = Safety;
        return rda;
    }

    TScanOptions Options() const {
        TScanOptions options;
        options.Windows64bits = FWin64;
        options.SafetySetting = FSafety;
        options.ConfDir = ConfDir;
        options.RunMode = 2;
        return options;
    }

    std::unique_ptr<TRegistrySpecialScanners> NewScanner() {
        auto scanner = TRegistrySpecialScanners::Create(&FMachine.Analyzer(), &Cache, QStringLiteral("S-3"));
        scanner->SetOptions(Options());
        return scanner;
    }

    // The findings of the scans, run in this order on one object.
    QStringList Run(std::initializer_list<TScan> Scans, bool Do64BitView = false) {
        auto scanner = NewScanner();
        for (TScan scan : Scans) (scanner.get()->*scan)(Do64BitView);
        return DescribeFindings(scanner->Errors());
    }
    QStringList Run(TScan Scan, bool Do64BitView = false) { return Run({Scan}, Do64BitView); }

    QString ConfDir;
    TFastRegistryCache Cache;

private:
    TAnalyzerMachine FMachine;
    bool FWin64;
    TSafetySetting FSafety = ssMostAggressive;
};

// The machine's software branch as a finding names a key the program's own
// view reached: through Wow6432Node on a 64-bit machine.
inline QString MachineSoftware(bool Win64) {
    return Win64 ? QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\")
                 : QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
}
